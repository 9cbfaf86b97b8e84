// The two scroll states and the window frame: the only way the view's position is read or set.
#include "Veldan.h"

namespace veldan {

namespace {
// Sets FScrollUpdating for exactly the time a scroll state is being changed: showing or
// hiding a bar resizes the client area synchronously, and UpdateLayout must not run then.
class TScrollUpdate {
public:
    explicit TScrollUpdate(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TScrollUpdate() { FFlag = false; }
    TScrollUpdate(const TScrollUpdate&) = delete;
    TScrollUpdate& operator=(const TScrollUpdate&) = delete;

private:
    bool& FFlag;
};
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
    {
        TScrollUpdate guard(FScrollUpdating);
        FWindow->SetScrollInfo(TScrollBarKind::Horz, info, redraw);
    }
    if (!FHorzScrollBar) FWindow->ShowScrollBar(TScrollBarKind::Horz, false);
}

void TVeldan::SetVertScrollInfo(const TScrollInfo& info, bool redraw) {
    {
        TScrollUpdate guard(FScrollUpdating);
        FWindow->SetScrollInfo(TScrollBarKind::Vert, info, redraw);
    }
    if (!FVertScrollBar) FWindow->ShowScrollBar(TScrollBarKind::Vert, false);
}

void TVeldan::GetVertScrollInfo(TScrollInfo& info) const {
    info = FWindow->GetScrollInfo(TScrollBarKind::Vert);
}

TScrollInfo TVeldan::GetHorzScrollInfo() const { return FWindow->GetScrollInfo(TScrollBarKind::Horz); }

void TVeldan::SetHorzScrollPos(int32_t pos) {
    TScrollInfo si;
    si.Mask = sifPos;
    si.Pos = pos;
    {
        TScrollUpdate guard(FScrollUpdating);
        FWindow->SetScrollInfo(TScrollBarKind::Horz, si, true);
    }
    if (!FHorzScrollBar) FWindow->ShowScrollBar(TScrollBarKind::Horz, false);
}

int32_t TVeldan::GetHorzScrollPos() const { return FWindow->GetScrollInfo(TScrollBarKind::Horz).Pos; }

void TVeldan::SetTopOffset(int32_t offset) {
    TScrollInfo si;
    si.Mask = sifPos;
    si.Pos = offset;
    {
        TScrollUpdate guard(FScrollUpdating);
        FWindow->SetScrollInfo(TScrollBarKind::Vert, si, true);
    }
    if (!FVertScrollBar) FWindow->ShowScrollBar(TScrollBarKind::Vert, false);
}

int32_t TVeldan::GetTopOffset() const { return FWindow->GetScrollInfo(TScrollBarKind::Vert).Pos; }

void TVeldan::SetVertScrollBar(bool v) {
    FVertScrollBar = v;
    // Showing waits for the next change of the scroll state, which shows the bar if needed.
    if (!v && FWindow->HasHandle()) FWindow->ShowScrollBar(TScrollBarKind::Vert, false);
}

void TVeldan::SetHorzScrollBar(bool v) {
    FHorzScrollBar = v;
    if (!v && FWindow->HasHandle()) FWindow->ShowScrollBar(TScrollBarKind::Horz, false);
}

}  // namespace veldan
