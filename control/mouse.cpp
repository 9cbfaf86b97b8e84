// Mouse selection and autoscroll.
#include "Veldan.h"

namespace veldan {

namespace {

// The extension rule: the start is fixed by the direction of the first move off the anchor,
// the end follows the caret, and a return to the anchor switches the selection off.
void ExtendToCaret(TVeldan& v) {
    const int64_t c = v.CellToOffset(v.FCaretCol, v.FCaretRow);
    const int64_t a = v.FSelAnchor;
    if (!v.FSelected) {
        if (c > a) {
            v.SetSelectionState(true);
            v.FSelStart = a;
            v.FSelEnd = c - 1;
        } else if (c < a) {
            v.SetSelectionState(true);
            v.FSelStart = a - 1;
            v.FSelEnd = c;
        }
        return;
    }
    if (c > a) v.FSelEnd = c - 1;
    else if (c < a) v.FSelEnd = c;
    else v.ClearSelection();
}

}  // namespace

void TVeldan::HandleMouseDown(TMouseButton button, TShiftState, int x, int y) {
    // A new press never inherits the direction of the previous drag.
    FAutoScrollUp = false;
    FAutoScrollDown = false;
    FWindow->SetFocus();
    PointToCell(x, y);
    FWindow->ShowCaret();
    if (button != TMouseButton::Left) return;  // other buttons only place the caret

    FWindow->HideCaret();
    PointToCell(x, y);
    FMouseSelecting = true;
    ClearSelection();
    const int64_t c = CellToOffset(FCaretCol, FCaretRow);
    FSelAnchor = c;
    FSelStart = c;
    FSelEnd = c;
    FWindow->SetCapture();
    DrawGrid();
    ClickHighlight(x, y);  // last: the host's handler finds the caret placed
}

void TVeldan::HandleMouseMove(TShiftState, int x, int y) {
    ShowHighlightTip(x, y);
    if (!FMouseSelecting) return;
    FAutoScrollUp = y < 0;
    FAutoScrollDown = y >= ClientHeight();
    PointToCell(x, y);
    ExtendToCaret(*this);
    DrawGrid();
}

void TVeldan::HandleMouseUp(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::Left) return;
    FAutoScrollUp = false;
    FAutoScrollDown = false;
    if (FSelEnd >= DataSize()) FSelEnd = DataSize() - 1;
    FWindow->ReleaseCapture();
    FWindow->ShowCaret();
    FMouseSelecting = false;
}

void TVeldan::HandleScrollTimer() {
    if (!FMouseSelecting) return;
    if (FAutoScrollUp) ScrollLinePrev();
    if (FAutoScrollDown) ScrollLineNext();
    // The view moved under the caret's cell; the next repaint shows the grown selection.
    ExtendToCaret(*this);
}

}  // namespace veldan
