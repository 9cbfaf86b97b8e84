// Scroll bar notifications and the mouse wheel.
#include "Veldan.h"
#include "numeric.h"

#include <algorithm>
#include <cstdlib>

namespace veldan {

void TVeldan::HandleHScroll(int code, int32_t trackPos) {
    TScrollInfo si = GetHorzScrollInfo();
    int64_t pos = si.Pos;
    switch (code) {
        case sbLineUp: pos -= 10; break;
        case sbLineDown: pos += 10; break;
        case sbPageUp: pos -= si.Page; break;
        case sbPageDown: pos += si.Page; break;
        case sbThumbPosition: pos = trackPos; break;
        default: return;  // dragging, leftmost, rightmost and end of scrolling move nothing
    }
    if (pos < 0) pos = 0;
    int64_t hi = int64_t(si.Max) - si.Page;
    if (pos > hi) pos = hi;
    si.Mask = sifAll;
    si.Pos = Saturate32(pos);
    SetHorzScrollInfo(si, true);
    FWindow->Invalidate();
}

void TVeldan::HandleVScroll(int code, int32_t trackPos) {
    switch (code) {
        case sbLineUp: ScrollLinePrev(); break;
        case sbLineDown: ScrollLineNext(); break;
        case sbPageUp: ScrollPagePrev(true); break;
        case sbPageDown: ScrollPageNext(true); break;
        case sbThumbTrack:
            // The view follows the thumb while it is dragged, always to a line start.
            SetTopOffset(ClampTopOffset(VertBarToOffset(trackPos)));
            DrawGrid();
            break;
        default: break;  // released, top, bottom and end of scrolling change nothing
    }
}

void TVeldan::HandleMouseWheel(int delta, TShiftState) {
    // Three lines per 120-unit notch; finer wheels get proportionally fewer lines.
    int64_t lines = int64_t(delta) * 3 / 120;
    if (lines == 0) return;
    // Beyond the document's line count every further line is a no-op; cap the loop there.
    int64_t cap = DataSize() / std::max<int>(FStyle.BytesPerLine, 1) + 2;
    int64_t n = std::min<int64_t>(std::llabs(lines), cap);
    for (int64_t i = 0; i < n; ++i) {
        if (lines > 0) ScrollLinePrev();
        else ScrollLineNext();
    }
}

}  // namespace veldan
