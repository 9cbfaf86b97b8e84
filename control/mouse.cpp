// Mouse selection and autoscroll.
#include "Veldan.h"

namespace veldan {

namespace {

// The extension rule: the start is fixed by the direction of the first move off the anchor,
// the end follows the caret, and a return to the anchor switches the selection off.
void ExtendToCaret(TVeldan& v, TCaretState& caret) {
    const int64_t c = v.CellToOffset(caret.Col, caret.Row);
    const int64_t a = caret.SelAnchor;
    if (!caret.Selected) {
        if (c > a) {
            v.SetSelectionState(true);
            caret.SelStart = a;
            caret.SelEnd = c - 1;
        } else if (c < a) {
            v.SetSelectionState(true);
            caret.SelStart = a - 1;
            caret.SelEnd = c;
        }
        return;
    }
    if (c > a) caret.SelEnd = c - 1;
    else if (c < a) caret.SelEnd = c;
    else v.ClearSelection();
}

}  // namespace

void TVeldan::HandleMouseDown(TMouseButton button, TShiftState, int x, int y) {
    // A new press never inherits the direction of the previous drag.
    FCaret.AutoScrollUp = false;
    FCaret.AutoScrollDown = false;
    FWindow->SetFocus();
    PointToCell(x, y);
    FWindow->ShowCaret();
    if (button != TMouseButton::Left) return;  // other buttons only place the caret

    FWindow->HideCaret();
    PointToCell(x, y);
    FCaret.MouseSelecting = true;
    ClearSelection();
    const int64_t c = CellToOffset(FCaret.Col, FCaret.Row);
    FCaret.SelAnchor = c;
    FCaret.SelStart = c;
    FCaret.SelEnd = c;
    FWindow->SetCapture();
    DrawGrid();
    ClickHighlight(x, y);  // last: the host's handler finds the caret placed
}

void TVeldan::HandleMouseMove(TShiftState, int x, int y) {
    ShowHighlightTip(x, y);
    if (!FCaret.MouseSelecting) return;
    FCaret.AutoScrollUp = y < 0;
    FCaret.AutoScrollDown = y >= ClientHeight();
    PointToCell(x, y);
    ExtendToCaret(*this, FCaret);
    DrawGrid();
}

void TVeldan::HandleMouseUp(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::Left) return;
    FCaret.AutoScrollUp = false;
    FCaret.AutoScrollDown = false;
    if (FCaret.SelEnd >= DataSize()) FCaret.SelEnd = DataSize() - 1;
    FWindow->ReleaseCapture();
    FWindow->ShowCaret();
    FCaret.MouseSelecting = false;
}

void TVeldan::HandleScrollTimer() {
    if (!FCaret.MouseSelecting) return;
    if (FCaret.AutoScrollUp) ScrollLinePrev();
    if (FCaret.AutoScrollDown) ScrollLineNext();
    // The view moved under the caret's cell; the next repaint shows the grown selection.
    ExtendToCaret(*this, FCaret);
}

}  // namespace veldan
