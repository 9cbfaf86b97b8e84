// Rendering of the grid: offset labels, value cells and character cells.
#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

#include "Veldan.h"
#include "format.h"
#include "scopes.h"

namespace veldan {

namespace {

bool InSelection(bool selected, int64_t a, int64_t b, int64_t offset) {
    if (!selected) return false;
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    return offset >= lo && offset <= hi;
}

}  // namespace

void TVeldan::HandlePaint() {
    if (!FWindow) return;
    // A paint that catches up with rows marked invalid draws them and leaves the caret where
    // it was placed when they were marked, so it raises no caret event of its own: of the part
    // of the window the platform names, the rows that reach into it; on a platform that names
    // none, every row. Any other paint request is a whole repaint, as DrawGrid.
    TRect area;
    const bool part = FWindow->PaintArea(area);
    const bool marked = std::exchange(FRowsInvalid, false);
    int first = 0, count = 0;
    if (part) {
        if (RowsIn(area.Top, area.Bottom, first, count)) PaintRows(first, count);
    } else if (marked) {
        PaintRows(0, FGrid.VisibleLines + 1);
    } else {
        DrawGrid();
    }
}

void TVeldan::DrawGrid() {
    // Without a window there is nothing to draw on (and no screen device to borrow).
    if (!FWindow || !FWindow->HasHandle()) return;
    PaintRows(0, FGrid.VisibleLines + 1);
    PlaceCaret(FCaret.Col, FCaret.Row);
}

TGridStyle TVeldan::ScreenStyle() const {
    TGridStyle s;
    s.OffsetFont = &OffsetFont();
    s.HexFont = &HexFont();
    s.TextFont = &TextFont();
    s.OffsetFore = OffsetFont().Color;
    s.HexFore = HexFont().Color;
    s.TextFore = TextFont().Color;
    s.Back = BGColor();
    s.Label = TSize{FGrid.OffsetCellWidth, FGrid.LineHeight};
    s.Hex = TSize{FGrid.HexCellWidth, FGrid.HexCellHeight};
    s.Text = TSize{FGrid.TextCellWidth, FGrid.TextCellHeight};
    s.OffsetVisible = OffsetVisible();
    s.HexVisible = HexVisible();
    s.TextVisible = TextVisible();
    s.ValueMode = HexMode();
    s.HexLabels = OffsetMode() != omDec;
    s.AllChars = TextAllChars();
    s.CodePage = CharCodePage();
    return s;
}

void TVeldan::PaintRows(int firstRow, int rows) {
    if (!FWindow || !FWindow->HasHandle()) return;
    const bool focused = FWindow->Focused();
    TDrawScope draw(*FWindow);
    ICanvas& c = draw.Canvas();
    c.SelectFont(HexFont());
    c.SetOrigin(-GetHorzScrollPos(), 0);
    c.SetBackColor(BGColor());
    if (focused) FWindow->HideCaret();
    FPainter.Paint(*this, c, ScreenStyle(), TGridPainter::TSurface::Screen, TGridRows{GetTopOffset(), firstRow, rows});
    // The canvas keeps the plain colours for whoever draws next.
    c.SetTextColor(TextVisible() ? TextFont().Color : HexFont().Color);
    c.SetBackColor(BGColor());
    if (focused) FWindow->ShowCaret();
}

bool TVeldan::RowsIn(int top, int bottom, int& first, int& count) const {
    // Columns may differ in height (each has its font): a row reaches from the shortest
    // column's top to the tallest one's bottom.
    const int64_t lo = std::max(1, std::min({FGrid.LineHeight, FGrid.HexCellHeight, FGrid.TextCellHeight}));
    const int64_t hi = std::max({1, FGrid.LineHeight, FGrid.HexCellHeight, FGrid.TextCellHeight});
    const int64_t rows = int64_t(FGrid.VisibleLines) + 1;
    const int64_t a = std::max<int64_t>((int64_t(top) - FGrid.TopMargin) / hi, 0);
    const int64_t b = std::min<int64_t>((int64_t(bottom) - 1 - FGrid.TopMargin) / lo, rows - 1);
    if (bottom <= top || b < a) return false;
    first = int(a);
    count = int(b - a + 1);
    return true;
}

void TVeldan::InvalidateRows(int first, int count) {
    if (!FWindow || !FWindow->HasHandle() || count <= 0) return;
    const int64_t lo = std::max(1, std::min({FGrid.LineHeight, FGrid.HexCellHeight, FGrid.TextCellHeight}));
    const int64_t hi = std::max({1, FGrid.LineHeight, FGrid.HexCellHeight, FGrid.TextCellHeight});
    const int64_t top = int64_t(FGrid.TopMargin) + int64_t(std::max(first, 0)) * lo;
    const int64_t bottom = int64_t(FGrid.TopMargin) + (int64_t(first) + count) * hi;
    FRowsInvalid = true;
    FWindow->InvalidateRect(TRect{0, Saturate32(top), FWindow->ClientWidth(), Saturate32(bottom)});
}

void TVeldan::InvalidateRange(int64_t first, int64_t last) {
    const int64_t B = BplOf(BytesPerLine());
    const int64_t top = GetTopOffset();
    const int64_t cells = B * (int64_t(FGrid.VisibleLines) + 1);
    if (last < first || last < top || first - top >= cells) return;
    const int64_t a = std::max<int64_t>(first - top, 0) / B;
    const int64_t b = (std::min(last - top, cells - 1)) / B;
    InvalidateRows(int(a), int(b - a + 1));
}

bool TVeldan::SelectedSpan(int64_t& lo, int64_t& hi) const {
    if (!FCaret.Selected) return false;
    lo = std::min(FCaret.SelStart, FCaret.SelEnd);
    hi = std::max(FCaret.SelStart, FCaret.SelEnd);
    return true;
}

void TVeldan::InsertShader(size_t index, std::shared_ptr<ICellShader> shader) {
    if (!shader) return;
    FShaders.insert(FShaders.begin() + std::ptrdiff_t(std::min(index, FShaders.size())), std::move(shader));
    if (FWindow && FWindow->HasHandle()) FWindow->Invalidate();
}

bool TVeldan::RemoveShader(const ICellShader* shader) {
    const auto it = std::find_if(FShaders.begin(), FShaders.end(), [&](const auto& s) { return s.get() == shader; });
    if (it == FShaders.end()) return false;
    FShaders.erase(it);
    if (FWindow && FWindow->HasHandle()) FWindow->Invalidate();
    return true;
}

bool TVeldan::CellPlace(int slot, int row, TSize size, TRect& r) const {
    if (slot < 0 || size_t(slot) >= FGrid.ColumnX.size()) return false;
    const int x = FGrid.ColumnX[size_t(slot)];
    const int64_t y64 = int64_t(size.cy) * row + FGrid.TopMargin;
    if (y64 > INT32_MAX / 2 || y64 < INT32_MIN / 2) return false;  // far outside any client area
    const int y = int(y64);
    // The rectangle reaches HexGap past the cell, so the gap takes the cell's background.
    r = TRect{x, y, x + size.cx + FStyle.HexGap, y + size.cy};
    return true;
}

void TVeldan::DrawCell(int slot, int row, ICanvas& canvas, std::string_view text, TSize size) {
    TRect r;
    if (CellPlace(slot, row, size, r)) canvas.TextRectOpaque(r, r.Left, r.Top, text);
}

void TVeldan::DrawCellUtf8(int slot, int row, ICanvas& canvas, std::string_view text, TSize size) {
    TRect r;
    if (CellPlace(slot, row, size, r)) canvas.TextRectOpaqueUtf8(r, r.Left, r.Top, text);
}

bool TVeldan::ScreenCellPlace(int slot, int row, TSize size, TRect& rect) const {
    return CellPlace(slot, row, size, rect);
}

bool TVeldan::IsSelectedOffset(int64_t offset) const {
    return InSelection(FCaret.Selected, FCaret.SelStart, FCaret.SelEnd, offset);
}

}  // namespace veldan
