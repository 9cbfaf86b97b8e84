// The two scroll states and the window frame: the only way the view's position is read or set.
#include "Veldan.h"

namespace veldan {

namespace {
// Holds FScrollUpdating set while a scroll state is being changed: showing or hiding a bar
// resizes the client area synchronously, and UpdateLayout must not run then. The previous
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

// Sets the named values of one state, then hides its bar again when the property forbids it.
// The hide happens under the same guard: the platform shows a bar whose range needs it, and
// a layout run by the resize of the hide would set the state again, show the bar again and
// hide it again without end. Shown and hidden inside one guard, the client size is as before.
void SetState(IWindow& w, bool& updating, TScrollBarKind bar, const TScrollInfo& info, bool redraw,
              bool barAllowed) {
    TScrollUpdate guard(updating);
    w.SetScrollInfo(bar, info, redraw);
    if (!barAllowed) w.ShowScrollBar(bar, false);
}
}  // namespace

void TVeldan::SetupWindowParams(TWindowParams& params) {
    if (FVertScrollBar) params.Style |= wsVScroll;
    if (FHorzScrollBar) params.Style |= wsHScroll;
    if (FBorder) params.Style |= wsBorder;
    if (FClientEdge) params.ExStyle |= wsExClientEdge;
    // A size change repaints only what UpdateLayout invalidates.
    params.ClassStyle &= ~uint32_t(csHRedraw | csVRedraw);
}

void TVeldan::SetHorzScrollInfo(const TScrollInfo& info, bool redraw) {
    SetState(*FWindow, FScrollUpdating, TScrollBarKind::Horz, info, redraw, FHorzScrollBar);
}

void TVeldan::SetVertScrollInfo(const TScrollInfo& info, bool redraw) {
    SetState(*FWindow, FScrollUpdating, TScrollBarKind::Vert, info, redraw, FVertScrollBar);
}

void TVeldan::GetVertScrollInfo(TScrollInfo& info) const {
    info = FWindow->GetScrollInfo(TScrollBarKind::Vert);
}

TScrollInfo TVeldan::GetHorzScrollInfo() const { return FWindow->GetScrollInfo(TScrollBarKind::Horz); }

void TVeldan::SetHorzScrollPos(int32_t pos) {
    TScrollInfo si;
    si.Mask = sifPos;
    si.Pos = pos;
    SetState(*FWindow, FScrollUpdating, TScrollBarKind::Horz, si, true, FHorzScrollBar);
}

int32_t TVeldan::GetHorzScrollPos() const { return FWindow->GetScrollInfo(TScrollBarKind::Horz).Pos; }

void TVeldan::SetTopOffset(int32_t offset) {
    TScrollInfo si;
    si.Mask = sifPos;
    si.Pos = offset;
    SetState(*FWindow, FScrollUpdating, TScrollBarKind::Vert, si, true, FVertScrollBar);
}

int32_t TVeldan::GetTopOffset() const { return FWindow->GetScrollInfo(TScrollBarKind::Vert).Pos; }

void TVeldan::SetVertScrollBar(bool v) {
    FVertScrollBar = v;
    // Showing waits for the next change of the scroll state, which shows the bar if needed.
    // Hiding resizes the client area for good, so the layout follows it (no guard here).
    if (!v && FWindow->HasHandle()) FWindow->ShowScrollBar(TScrollBarKind::Vert, false);
}

void TVeldan::SetHorzScrollBar(bool v) {
    FHorzScrollBar = v;
    if (!v && FWindow->HasHandle()) FWindow->ShowScrollBar(TScrollBarKind::Horz, false);
}

}  // namespace veldan
