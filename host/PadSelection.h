// Following the control's selection from its events, for the status bar.
#pragma once

namespace pad {

// IVeldanX has no getter for the selection, and OnChangeSelection is raised when a
// selection starts or ends, not while Shift+arrows or a mouse drag grow it (and the event
// that starts one carries the bounds from before the first step). The tracker replays the
// control's rule for a growing selection from the caret events: with A the anchor (where
// the growth began) and C the caret, the end is C - 1 when C > A and C when C < A.
class TSelectionTracker {
public:
    // OnChangeSelection(sel, start, end), with the caret offset read during the event and
    // whether the left button or Shift is down (a drag or Shift+key is growing it).
    void Change(bool sel, long start, long end, long caret, bool mouseDown, bool shiftDown);
    // OnMoveCaret(caret); only counts while the selection grows.
    void Caret(long caret, bool mouseDown, bool shiftDown);

    bool Selected() const { return FSelected; }
    // The range as the control uses it: ordered, inclusive, the end clamped to the last byte.
    long Low(long dataSize) const;
    long High(long dataSize) const;

private:
    bool FSelected = false, FGrowing = false;
    long FStart = 0, FEnd = 0, FAnchor = 0;
};

}  // namespace pad
