// The two scroll states and the window frame: the control keeps the view's position and hands
// the window what it is to show.
#include <algorithm>
#include <climits>

#include "Veldan.h"
#include "numeric.h"

namespace veldan {

namespace {


// Holds FScroll.Updating set while a scroll state is handed to the window: showing or hiding a
// bar resizes the client area synchronously, and UpdateLayout must not run then. The previous
// value comes back at the end, because that resize sets a scroll state of its own.
class TScrollUpdate {
public:
    explicit TScrollUpdate(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
    ~TScrollUpdate() { FFlag = FOld; }
    TScrollUpdate(const TScrollUpdate&) = delete;
    TScrollUpdate& operator=(const TScrollUpdate&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

// The window system's rule, kept here once: a range it cannot hold (maximum below minimum, or
// wider than widest) becomes 0 .. 0; the page lies within 0 .. the range's length, a negative one
// counting as larger (the system's page is unsigned); the position lies within minimum ..
// maximum - (page - 1), and at the minimum when that bound is below it. Values that came as 32
// bits are held to 2^31 wide, as the system holds them; the control's own vertical state (one
// position per byte of the document) may be as wide as the document, and is mapped onto the bar.
constexpr int64_t kBarWidest = int64_t(1) << 31;
constexpr int64_t kViewWidest = INT64_MAX / 4;

void ApplyRule(TViewScroll& s, bool rangeNamed, int64_t widest) {
    if (s.Max < s.Min || (rangeNamed && s.Max - s.Min >= widest)) s.Min = s.Max = 0;
    const int64_t range = s.Max - s.Min + 1;
    if (s.Page < 0 || s.Page > range) s.Page = range > kBarWidest ? range : std::min<int64_t>(range, INT32_MAX);
    const int64_t hi = s.Max - std::max<int64_t>(s.Page - 1, 0);
    if (s.Pos > hi) s.Pos = hi;
    if (s.Pos < s.Min) s.Pos = s.Min;
}

// What one change hands the window: the values it named, and the position when the rule
// moved it (the window keeps what it is given and applies no rule of its own).
struct TPush {
    unsigned Named = 0;
    bool Moved = false;
};

TPush Change(TViewScroll& s, unsigned mask, int64_t min, int64_t max, int64_t page, int64_t pos,
             int64_t widest = kBarWidest) {
    const int64_t oldPos = s.Pos;
    if (mask & sifRange) {
        s.Min = min;
        s.Max = max;
    }
    if (mask & sifPage) s.Page = page;
    if (mask & sifPos) s.Pos = pos;
    ApplyRule(s, (mask & sifRange) != 0, widest);
    return TPush{mask & (sifRange | sifPage | sifPos), s.Pos != oldPos};
}

// The scroll bar stays 32-bit. A state wider than that is shown in units of Div positions,
// with the ends kept exact: the state's last position is the bar's last and back. Within 32
// bits Div is 1 and the bar shows the state as it is.
struct TBarMap {
    int64_t Div = 1;
    int64_t Hi = 0;     // the state's last position
    int64_t BarHi = 0;  // the bar's

    explicit TBarMap(const TViewScroll& s) {
        const int64_t width = s.Max - s.Min;
        if (width <= INT32_MAX) return;
        Div = width / INT32_MAX + 1;
        Hi = s.Max - std::max<int64_t>(s.Page - 1, 0);
        BarHi = width / Div - std::max<int64_t>(BarPage(s) - 1, 0);
    }
    int64_t BarPage(const TViewScroll& s) const { return s.Page > 0 ? std::max<int64_t>(s.Page / Div, 1) : 0; }
    int64_t ToBar(const TViewScroll& s, int64_t pos) const {
        return pos >= Hi ? BarHi : std::min((pos - s.Min) / Div, BarHi);
    }
    int64_t FromBar(const TViewScroll& s, int64_t barPos) const {
        if (barPos >= BarHi) return Hi;
        return s.Min + std::max<int64_t>(barPos, 0) * Div;
    }
};

TScrollInfo ToInfo(const TViewScroll& s, unsigned mask) {
    TScrollInfo i;
    i.Mask = mask;
    const TBarMap map(s);
    if (map.Div == 1) {
        i.Min = Saturate32(s.Min);
        i.Max = Saturate32(s.Max);
        i.Page = Saturate32(s.Page);
        i.Pos = Saturate32(s.Pos);
    } else {
        i.Min = 0;
        i.Max = Saturate32((s.Max - s.Min) / map.Div);
        i.Page = Saturate32(map.BarPage(s));
        i.Pos = Saturate32(map.ToBar(s, s.Pos));
    }
    i.TrackPos = i.Pos;
    return i;
}

// Hands one state to the window, then hides its bar again when the property forbids it. The
// hide happens under the same guard: the platform shows a bar whose range needs it, and a
// layout run by the resize of the hide would set the state again, show the bar again and hide
// it again without end. Shown and hidden inside one guard, the client size is as before.
// A page alone never shows a bar on the system, a page with a position may: a position moved
// by a page change goes in a call of its own.
void Push(IWindow& w, bool& updating, TScrollBarKind bar, const TViewScroll& s, TPush p, bool redraw,
          bool barAllowed) {
    if (!p.Named && !p.Moved) return;
    TScrollUpdate guard(updating);
    if (p.Named == sifPage && p.Moved) {
        w.SetScrollInfo(bar, ToInfo(s, sifPage), redraw);
        w.SetScrollInfo(bar, ToInfo(s, sifPos), redraw);
    } else {
        w.SetScrollInfo(bar, ToInfo(s, p.Named | (p.Moved ? unsigned(sifPos) : 0u)), redraw);
    }
    if (!barAllowed) w.ShowScrollBar(bar, false);
}
}  // namespace

void TVeldan::SetupWindowParams(TWindowParams& params) {
    // The window is about to be made again, and may not be there after: the next size change
    // asks for it again.
    FScroll.VertGrowing = false;
    if (FStyle.VertScrollBar) params.Style |= wsVScroll;
    if (FStyle.HorzScrollBar) params.Style |= wsHScroll;
    if (FStyle.Border) params.Style |= wsBorder;
    if (FStyle.ClientEdge) params.ExStyle |= wsExClientEdge;
    // A size change repaints only what UpdateLayout invalidates.
    params.ClassStyle &= ~uint32_t(csHRedraw | csVRedraw);
}

void TVeldan::SetHorzScrollInfo(const TScrollInfo& info, bool redraw) {
    FlushView();
    const TPush p = Change(FScroll.Horz, info.Mask, info.Min, info.Max, info.Page, info.Pos);
    Push(*FWindow, FScroll.Updating, TScrollBarKind::Horz, FScroll.Horz, p, redraw, FStyle.HorzScrollBar);
}

void TVeldan::SetVertScrollInfo(const TScrollInfo& info, bool redraw) {
    FlushView();
    const TPush p = Change(FScroll.Vert, info.Mask, info.Min, info.Max, info.Page, info.Pos);
    Push(*FWindow, FScroll.Updating, TScrollBarKind::Vert, FScroll.Vert, p, redraw, FStyle.VertScrollBar);
}

void TVeldan::GetVertScrollInfo(TScrollInfo& info) const { info = ToInfo(FScroll.Vert, sifAll); }

TScrollInfo TVeldan::GetHorzScrollInfo() const {
    // The horizontal page follows the client width, which a waiting vertical push may change.
    const_cast<TVeldan*>(this)->FlushView();
    return ToInfo(FScroll.Horz, sifAll);
}

void TVeldan::SetHorzScrollPos(int32_t pos) {
    FlushView();
    const TPush p = Change(FScroll.Horz, sifPos, 0, 0, 0, pos);
    Push(*FWindow, FScroll.Updating, TScrollBarKind::Horz, FScroll.Horz, p, true, FStyle.HorzScrollBar);
}

int32_t TVeldan::GetHorzScrollPos() const {
    const_cast<TVeldan*>(this)->FlushView();
    return Saturate32(FScroll.Horz.Pos);
}

void TVeldan::SetTopOffset(int64_t offset) {
    FlushView();
    const TPush p = Change(FScroll.Vert, sifPos, 0, 0, 0, offset);
    Push(*FWindow, FScroll.Updating, TScrollBarKind::Vert, FScroll.Vert, p, true, FStyle.VertScrollBar);
}

void TVeldan::SetVertPageAndTop(int64_t page, int64_t top, bool redraw) {
    FlushView();
    const TPush p = Change(FScroll.Vert, sifPage | sifPos, 0, 0, page, top);
    Push(*FWindow, FScroll.Updating, TScrollBarKind::Vert, FScroll.Vert, p, redraw, FStyle.VertScrollBar);
}

int64_t TVeldan::VertBarToOffset(int32_t barPos) {
    FlushView();
    const TBarMap map(FScroll.Vert);
    if (map.Div == 1) return barPos;
    // The thumb taken and let go where it was keeps the top row, which the coarser bar
    // position alone would not name.
    if (barPos == ToInfo(FScroll.Vert, sifPos).Pos) return FScroll.Vert.Pos;
    return map.FromBar(FScroll.Vert, barPos);
}

void TVeldan::ApplyVertRange() {
    // The scroll states exist with the window, and its creation takes the range from the size,
    // so there is nothing to set without one.
    if (!FWindow->HasHandle()) return;
    Change(FScroll.Vert, sifRange | sifPage, 0, std::max<int64_t>(DataSize(), 0), VertPage(), 0, kViewWidest);
    FScroll.VertPending = true;
    // Every other change of the vertical state flushes first, which ends this.
    FScroll.VertGrowing = true;
    if (!FScroll.Held) FlushView();
}

void TVeldan::FlushView() {
    if (!FScroll.VertPending) return;
    FScroll.VertPending = false;
    FScroll.VertGrowing = false;
    // The range, the page and the position that the rule gave them, with the bar redrawn.
    if (FWindow->HasHandle())
        Push(*FWindow, FScroll.Updating, TScrollBarKind::Vert, FScroll.Vert, TPush{sifRange | sifPage | sifPos, false},
             true, FStyle.VertScrollBar);
}

void TVeldan::HoldViewPushes(bool hold) {
    FScroll.Held = hold;
    if (!hold) FlushView();
}

int TVeldan::ClientWidth() {
    FlushView();
    return FWindow->ClientWidth();
}

int TVeldan::ClientHeight() {
    FlushView();
    return FWindow->ClientHeight();
}

void TVeldan::SetVertScrollBar(bool v) {
    FlushView();
    FStyle.VertScrollBar = v;
    // Showing waits for the next change of the scroll state, which shows the bar if needed.
    // Hiding resizes the client area for good, so the layout follows it (no guard here).
    if (!v && FWindow->HasHandle()) FWindow->ShowScrollBar(TScrollBarKind::Vert, false);
}

void TVeldan::SetHorzScrollBar(bool v) {
    FlushView();
    FStyle.HorzScrollBar = v;
    if (!v && FWindow->HasHandle()) FWindow->ShowScrollBar(TScrollBarKind::Horz, false);
}

}  // namespace veldan
