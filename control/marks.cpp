// Highlights: adding and removing them, following the document's edits, hints and clicks.
#include <algorithm>
#include <new>

#include "Veldan.h"

namespace veldan {

int32_t TVeldan::AddHighlight(int64_t start, int64_t length, THighlightLook look, std::string hint) {
    const int64_t size = DataSize();
    if (start < 0 || length < 1 || start > size || length > size - start) return 0;
    const int32_t id = FHighlights.Add(start, length, look, std::move(hint));
    if (id != 0 && FWindow) FWindow->Invalidate();
    return id;
}

bool TVeldan::RemoveHighlight(int32_t id) {
    if (!FHighlights.Remove(id)) return false;
    if (FWindow) FWindow->Invalidate();
    return true;
}

void TVeldan::ClearHighlights() {
    FHighlights.Clear();
    FHighlightsGone.clear();
    if (FWindow) FWindow->Invalidate();
}

void TVeldan::DocumentEdited(int64_t first, int64_t removed, int64_t inserted) {
    // The change is made by now and must not fail: out of memory halfway, the highlights go
    // rather than stand where their bytes no longer are.
    try {
        FHighlights.Edited(first, removed, inserted, FHighlightsGone);
    } catch (const std::bad_alloc&) {
        FHighlights.Clear();
    }
}

void TVeldan::EditSettled() {
    // Not in DocumentResized: a layout places the caret, and that reaches host code.
    FitOffsetColumn();
    if (FHighlightsGone.empty()) return;
    // Taken first: a handler may edit again, and what that removes is told by its own settling.
    std::vector<int32_t> gone;
    gone.swap(FHighlightsGone);
    for (int32_t id : gone)
        if (OnHighlightRemoved) OnHighlightRemoved(id);
}

int64_t TVeldan::ByteAtPoint(int x, int y) const {
    const int B = int(BplOf(FBytesPerLine));
    const int64_t lineHeight = std::max(FLineHeight, 1);
    if (y < FTopMargin) return -1;
    const int64_t row = (int64_t(y) - FTopMargin) / lineHeight;
    if (row > FVisibleLines) return -1;
    const int64_t px = int64_t(x) + GetHorzScrollPos();
    for (int j = 0; j < B; ++j) {
        const bool onHex = FHexVisible && px >= FColumnX[size_t(j + 1)] &&
                           px < int64_t(FColumnX[size_t(j + 1)]) + FHexCellWidth + FHexGap;
        const bool onText = FTextVisible && px >= FColumnX[size_t(B + j + 1)] &&
                            px < int64_t(FColumnX[size_t(B + j + 1)]) + FTextCellWidth;
        if (onHex || onText) {
            const int64_t offset = GetTopOffset() + row * B + j;
            return offset < DataSize() ? offset : -1;
        }
    }
    return -1;
}

void TVeldan::ShowHighlightTip(int x, int y) {
    if (!FWindow) return;
    const int64_t offset = ByteAtPoint(x, y);
    const int32_t id = offset >= 0 ? FHighlights.At(offset) : 0;
    THighlight h;
    if (id != 0 && !FHighlights.Get(id, h)) return;
    // Told only when it changes, so that a resting tip is not restarted by every move.
    if (id == FTipId) return;
    FTipId = id;
    FWindow->SetTip(id != 0 ? h.Hint : std::string());
}

void TVeldan::ClickHighlight(int x, int y) {
    const int64_t offset = ByteAtPoint(x, y);
    if (offset < 0) return;
    const int32_t id = FHighlights.At(offset);
    if (id != 0 && OnHighlightClick) OnHighlightClick(id, offset);
}

}  // namespace veldan
