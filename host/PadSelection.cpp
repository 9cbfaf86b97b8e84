// The selection tracker: the control's growth rule replayed from its events.
#include "PadSelection.h"

namespace pad {

void TSelectionTracker::Change(bool sel, long start, long end, long caret, bool mouseDown, bool shiftDown) {
    FSelected = sel;
    FStart = start;
    FEnd = end;
    FGrowing = false;
    if (!sel) return;
    if (mouseDown) {
        // A drag: the event carries (anchor, anchor) and the caret has already moved; the
        // control then stores the start beside the anchor on the side the drag went.
        FAnchor = start;
        FStart = caret > FAnchor ? FAnchor : FAnchor - 1;
        FEnd = caret > FAnchor ? caret - 1 : caret;
        FGrowing = true;
    } else if (shiftDown) {
        // Shift+key: the event comes before the first step, with the caret on the anchor
        // and the start already set; the end follows with the caret.
        FAnchor = caret;
        FGrowing = true;
    }
}

void TSelectionTracker::Caret(long caret, bool mouseDown, bool shiftDown) {
    if (!FSelected || !FGrowing || !(mouseDown || shiftDown)) return;
    if (caret > FAnchor) FEnd = caret - 1;
    else if (caret < FAnchor) FEnd = caret;
}

long TSelectionTracker::Low(long dataSize) const {
    long lo = FStart < FEnd ? FStart : FEnd;
    if (lo < 0) lo = 0;
    return lo < dataSize ? lo : (dataSize > 0 ? dataSize - 1 : 0);
}

long TSelectionTracker::High(long dataSize) const {
    long hi = FStart < FEnd ? FEnd : FStart;
    if (hi >= dataSize) hi = dataSize - 1;
    return hi < Low(dataSize) ? Low(dataSize) : hi;
}

}  // namespace pad
