// The caret, the selection, navigation and focus.
#include <algorithm>
#include <climits>

#include "Veldan.h"
#include "numeric.h"

namespace veldan {

bool TVeldan::IsHexSide() const { return FCaret.Col <= FStyle.BytesPerLine; }

int64_t TVeldan::CellToOffset(int column, int row) const {
    const int64_t B = BplOf(FStyle.BytesPerLine);
    int64_t o = GetTopOffset() + int64_t(row) * B + column - 1;
    if (!IsHexSide()) o -= B;
    return o;
}

// The caret cell is a screen position: a document that shrank under it (the host's SetDataSize
// or MoveCells, which place no caret) leaves the cell past the end until the next placement puts
// it on the append position. The offset reported is already that one.
int64_t TVeldan::GetCurrentAdr() const {
    return std::clamp<int64_t>(CellToOffset(FCaret.Col, FCaret.Row), 0, std::max<int64_t>(DataSize(), 0));
}

void TVeldan::OffsetToCell(int64_t offset, int& column, int& row) const {
    const int64_t B = BplOf(FStyle.BytesPerLine);
    const int64_t V = RowsOf(FGrid.VisibleLines);
    const int64_t page = B * V;
    const int64_t r = std::max<int64_t>(offset, 0) % page;
    row = int(r / B);
    column = int(r % B + 1);
    if (page <= DataSize()) row = int(V - 1);
    if (!IsHexSide()) column += int(B);
}

void TVeldan::PlaceCaret(int column, int row) {
    const int64_t B = BplOf(FStyle.BytesPerLine);
    const int64_t V = RowsOf(FGrid.VisibleLines);
    const bool hexSide = IsHexSide();
    // Keep the cell on the grid: a stale column from a longer line or a row below a view that
    // has shrunk would otherwise address slots and rows that are not there.
    if (hexSide)
        column = int(std::clamp<int64_t>(column, 1, B));
    else
        column = int(std::clamp<int64_t>(column, B + 1, 2 * B));
    row = int(std::clamp<int64_t>(row, 0, V - 1));

    const int64_t size = DataSize();
    if (CellToOffset(column, row) > size) {
        OffsetToCell(size, column, row);
        // The cell above assumes the view stands on a line start at or before the last useful
        // top; after the document shrank under the view it may not. Then take the append
        // position's cell from the view as it is, so the caret never lands past the data.
        if (CellToOffset(column, row) > size) {
            const int64_t d = std::clamp<int64_t>(size - GetTopOffset(), 0, B * V - 1);
            row = int(d / B);
            column = int(d % B + 1 + (hexSide ? 0 : B));
        }
    }

    if (hexSide && !FStyle.HexVisible) column += int(B);
    if (!hexSide && !FStyle.TextVisible) column -= int(B);
    FCaret.Col = column;
    FCaret.Row = row;

    if (FWindow) {
        const int64_t x = int64_t(FGrid.ColumnX[size_t(column)]) - GetHorzScrollPos() - 1;
        const int64_t y = int64_t(FGrid.TopMargin) + int64_t(row) * FGrid.LineHeight;
        FWindow->SetCaretPos(Saturate32(x), Saturate32(y));
    }
    if (OnMoveCaret) OnMoveCaret(GetCurrentAdr());
    NoteAccessibleChange();
}

void TVeldan::GotoAdr(int64_t X) {
    X = std::clamp<int64_t>(X, 0, std::max<int64_t>(DataSize(), 0));
    const int64_t B = BplOf(FStyle.BytesPerLine);
    const int64_t V = RowsOf(FGrid.VisibleLines);
    const int64_t page = B * V;
    bool scrolled = false;

    int64_t top = GetTopOffset();
    if (X < top || X >= top + page) {
        const int64_t newTop = X < top ? AlignToLine(X) : ClampTopOffset(std::max<int64_t>(int64_t(X) - page + B, 0));
        SetTopOffset(ClampTopOffset(newTop));
        // Work from the view the scroll state actually took: with its page larger than the
        // document it keeps the top where it was.
        top = GetTopOffset();
        scrolled = true;
    }

    const int64_t d = std::clamp<int64_t>(X - top, 0, page - 1);
    int row = int(d / B);
    int column = int(d % B + 1);
    if (!IsHexSide()) column += int(B);
    PlaceCaret(column, row);

    const int64_t cx = FGrid.ColumnX[size_t(FCaret.Col)];
    const int64_t w = FGrid.HexCellWidth;
    if (GetHorzScrollPos() > cx) {
        SetHorzScrollPos(Saturate32(cx - w));
        scrolled = true;
    }
    const int64_t clientW = FWindow ? ClientWidth() : 0;
    if (int64_t(GetHorzScrollPos()) + clientW < cx + w) {
        SetHorzScrollPos(Saturate32(cx + w - clientW));
        scrolled = true;
    }
    if (scrolled) DrawGrid();
}

void TVeldan::GotoBegin() { GotoAdr(0); }
void TVeldan::GotoEnd() { GotoAdr(DataSize()); }
void TVeldan::GotoCurrent() { GotoAdr(GetCurrentAdr()); }
void TVeldan::NextCell() { GotoAdr(GetCurrentAdr() + 1); }
void TVeldan::PrevCell() { GotoAdr(GetCurrentAdr() - 1); }

void TVeldan::ScrollLineNext() {
    const int64_t B = BplOf(FStyle.BytesPerLine);
    const int64_t top = GetTopOffset();
    if (top + B < DataSize())
        SetTopOffset(ClampTopOffset(top + B));
    else
        SetTopOffset(ClampTopOffset(DataSize() - 1));
    DrawGrid();
}

void TVeldan::ScrollLinePrev() {
    const int64_t B = BplOf(FStyle.BytesPerLine);
    const int64_t top = GetTopOffset();
    SetTopOffset(ClampTopOffset(top - B));
    if (top <= 0) {
        SetTopOffset(0);
        FCaret.Col = IsHexSide() ? 1 : int(B + 1);
    }
    DrawGrid();
}

void TVeldan::ScrollPagePrev(bool repaint) {
    const int64_t top = GetTopOffset();
    if (top == 0)
        GotoBegin();
    else
        SetTopOffset(ClampTopOffset(top - FScroll.Vert.Page));
    if (repaint) DrawGrid();
}

void TVeldan::ScrollPageNext(bool repaint) {
    if (GetCurrentAdr() + FScroll.Vert.Page >= DataSize())
        GotoEnd();
    else
        SetTopOffset(ClampTopOffset(GetTopOffset() + FScroll.Vert.Page));
    if (repaint) DrawGrid();
}

void TVeldan::PointToCell(int x, int y) {
    FCaret.Digit = 0;
    const int B = int(BplOf(FStyle.BytesPerLine));
    const int64_t px = int64_t(x) + FGrid.TextCellWidth / 2 + GetHorzScrollPos();
    const int64_t py = std::max<int64_t>(y, FGrid.TopMargin);

    int column = 0;
    while (column < 2 * B && px >= FGrid.ColumnX[size_t(column + 1)]) ++column;
    const int64_t lineHeight = std::max(FGrid.LineHeight, 1);
    int row = int(std::min<int64_t>(RowsOf(FGrid.VisibleLines) - 1, (py - FGrid.TopMargin) / lineHeight));
    if (column == 0) return;

    if (int64_t(FGrid.ColumnX[size_t(B)]) + FGrid.HexCellWidth <= px && px < FGrid.ColumnX[size_t(B + 1)]) {
        column = 1;
        ++row;
    }
    if (px >= int64_t(FGrid.ColumnX[size_t(2 * B)]) + FGrid.TextCellWidth) {
        column = B + 1;
        ++row;
    }
    FCaret.Col = column;
    FCaret.Row = row;
    GotoCurrent();
}

void TVeldan::SetSelection(bool Sel, int64_t start, int64_t end) {
    // The handler sees the selection as it was before this call.
    if (OnChangeSelection) OnChangeSelection(Sel, start, end);
    MenuItem(miCopy).Enabled = Sel;
    MenuItem(miDelete).Enabled = Sel;
    MenuItem(miCut).Enabled = Sel;
    FCaret.Selected = Sel;
    FCaret.SelStart = start;
    FCaret.SelEnd = end;
    NoteAccessibleChange();
}

void TVeldan::SetSelectionState(bool Sel) { SetSelection(Sel, FCaret.SelStart, FCaret.SelEnd); }

void TVeldan::ClearSelection() { SetSelectionState(false); }

void TVeldan::SelectAll() {
    FCaret.SelStart = 0;
    FCaret.SelEnd = DataSize() - 1;
    FCaret.Selected = true;
    SetSelectionState(true);
    DrawGrid();
}

bool TVeldan::ShownSelection(int64_t& first, int64_t& last) const {
    first = std::max<int64_t>(std::min(FCaret.SelStart, FCaret.SelEnd), 0);
    last = std::min(std::max(FCaret.SelStart, FCaret.SelEnd), DataSize() - 1);
    return FCaret.Selected && first <= last;
}

void TVeldan::NormalizeSelection() {
    if (FCaret.SelEnd < FCaret.SelStart) std::swap(FCaret.SelStart, FCaret.SelEnd);
    if (FCaret.SelStart < 0) FCaret.SelStart = 0;
    if (FCaret.SelEnd >= DataSize()) FCaret.SelEnd = DataSize() - 1;
    // A range wholly outside the document becomes an empty one (start = end + 1) at the edge
    // it lay beyond, never a byte that the caller did not name.
    if (FCaret.SelStart > FCaret.SelEnd) {
        if (FCaret.SelEnd < 0) {
            FCaret.SelStart = 0;
            FCaret.SelEnd = -1;
        } else {
            FCaret.SelStart = FCaret.SelEnd + 1;
        }
    }
}

void TVeldan::HandleFocusGained() {
    if (FWindow) FWindow->CreateCaret(CaretWidth(), FGrid.LineHeight);
    GotoCurrent();
    if (FWindow) FWindow->ShowCaret();
    if (OnGetFocus) OnGetFocus();
    IClipboard& clip = FPlatform.Clipboard();
    if (clip.HasFormat(cfText) || (FClipboardFormat != 0 && clip.HasFormat(FClipboardFormat))) EnablePaste();
}

void TVeldan::HandleFocusLost() {
    if (FWindow) {
        FWindow->HideCaret();
        FWindow->DestroyCaret();
    }
    if (OnKillFocus) OnKillFocus();
}

}  // namespace veldan
