// Rendering of the grid: offset labels, value cells and character cells.
#include <algorithm>
#include <climits>
#include <string_view>

#include "Veldan.h"
#include "codepage.h"
#include "format.h"
#include "scopes.h"

namespace veldan {

namespace {

// The texts of every byte in every value mode and as a character, made once: the drawing
// loop only picks them, so a repaint formats nothing per cell.
struct TCellTexts {
    char Hex[256][2];
    char Dec[256][3];
    char Bin[256][8];
    char Chr[256][1];

    TCellTexts() {
        for (int b = 0; b < 256; ++b) {
            WriteHex2(Hex[b], uint8_t(b));
            WriteDec3(Dec[b], uint8_t(b));
            WriteBin8(Bin[b], uint8_t(b));
            Chr[b][0] = char(b);
        }
    }
};

const TCellTexts& CellTexts() {
    static const TCellTexts t;
    return t;
}

constexpr std::string_view kBlankLabel = "            ";  // twelve spaces
constexpr std::string_view kBlankCell = "         ";      // nine spaces
constexpr std::string_view kDot = ".";

bool InSelection(bool selected, int64_t a, int64_t b, int64_t offset) {
    if (!selected) return false;
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    return offset >= lo && offset <= hi;
}

}  // namespace

void TVeldan::HandlePaint() { DrawGrid(); }

void TVeldan::DrawGrid() {
    // Without a window there is nothing to draw on (and no screen device to borrow).
    if (!FWindow || !FWindow->HasHandle()) return;
    const TCellTexts& texts = CellTexts();
    const int B = std::max<int>(FStyle.BytesPerLine, 1);
    const TSize labelSize{FGrid.OffsetCellWidth, FGrid.LineHeight};
    const TSize hexSize{FGrid.HexCellWidth, FGrid.HexCellHeight};
    const TSize textSize{FGrid.TextCellWidth, FGrid.TextCellHeight};
    const bool focused = FWindow->Focused();
    const int64_t size = DataSize();
    const int64_t top = GetTopOffset();
    // The visible rows' bytes in one read. What cannot be read (a file cut short) stays blank:
    // the read hands over the bytes up to the first it could not get.
    const int64_t shown = std::clamp<int64_t>(size - top, 0, int64_t(B) * (int64_t(FGrid.VisibleLines) + 1));
    // A UTF-8 sequence may begin before the first byte shown or end after the last: the bytes
    // around the view come along, enough for the longest sequence.
    const int32_t cp = FStyle.CharCodePage;
    const bool aroundView = cp == codepage::kUtf8 && FStyle.TextVisible;
    const int64_t before = aroundView ? std::min<int64_t>(top, 3) : 0;
    const int64_t after = aroundView ? std::clamp<int64_t>(size - top - shown, 0, 3) : 0;
    FPaintBytes.resize(size_t(before + shown + after));
    const int64_t got = ReadShown(top - before, before + shown + after, FPaintBytes.data());
    NoteReadFailure();
    const int64_t readEnd = top + std::clamp<int64_t>(got - before, 0, shown);
    const size_t known = size_t(std::max<int64_t>(got, 0));
    const codepage::TPageCells* pageCells = codepage::PageCells(cp);
    if (aroundView) {
        FPaintRoles.resize(known);
        codepage::Utf8Roles(FPaintBytes.data(), known, FPaintRoles.data());
    }
    Highlights().Shade(top, shown, FPaintShades);

    {
        TDrawScope draw(*FWindow);
        ICanvas& c = draw.Canvas();
        c.SelectFont(FStyle.HexFont);
        c.SetOrigin(-GetHorzScrollPos(), 0);
        c.SetBackColor(FStyle.BGColor);
        if (focused) FWindow->HideCaret();

        char labelBuf[kOffsetLabelCapacity];
        const bool hexLabel = FStyle.OffsetMode != omDec;
        int64_t offset = top;
        for (int row = 0; row <= FGrid.VisibleLines; ++row) {
            std::string_view label =
                offset <= size ? std::string_view(labelBuf, WriteOffsetLabel(labelBuf, offset, hexLabel)) : kBlankLabel;
            if (FStyle.OffsetVisible) {
                c.SelectFont(FStyle.OffsetFont);
                c.SetTextColor(FStyle.OffsetFont.Color);
                c.SetBackColor(FStyle.BGColor);
                DrawCell(0, row, c, label, labelSize);
            }
            for (int j = 0; j < B; ++j, ++offset) {
                std::string_view value = kBlankCell, chr = kBlankCell;
                bool chrUtf8 = false;
                if (offset >= top && offset < readEnd) {
                    const size_t at = size_t(offset - top + before);
                    const uint8_t b = FPaintBytes[at];
                    switch (FStyle.HexMode) {
                        case hmDec: value = std::string_view(texts.Dec[b], 3); break;
                        case hmBin: value = std::string_view(texts.Bin[b], 8); break;
                        default: value = std::string_view(texts.Hex[b], 2); break;
                    }
                    chrUtf8 = cp != 0;
                    if (pageCells) {
                        chr = pageCells->Cell(b, FStyle.TextAllChars);
                    } else if (aroundView) {
                        chr = codepage::Utf8Cell(FPaintBytes.data(), FPaintRoles[at], at, FStyle.TextAllChars);
                    } else {
                        chr = ShowsAsDot(b) && !FStyle.TextAllChars ? kDot : std::string_view(texts.Chr[b], 1);
                    }
                }
                const bool sel = InSelection(FCaret.Selected, FCaret.SelStart, FCaret.SelEnd, offset);
                // The selection's colours win over a highlight's.
                const THighlightLook* mark = sel ? nullptr : FPaintShades.At(offset - top);
                const TColor back = sel ? FStyle.HighLightColor : mark ? mark->Back : FStyle.BGColor;
                if (FStyle.HexVisible) {
                    c.SelectFont(FStyle.HexFont);
                    c.SetTextColor(sel ? FStyle.HighLightTextColor : mark ? mark->Fore : FStyle.HexFont.Color);
                    c.SetBackColor(back);
                    DrawCell(j + 1, row, c, value, hexSize);
                }
                if (FStyle.TextVisible) {
                    c.SelectFont(FStyle.TextFont);
                    c.SetTextColor(sel ? FStyle.HighLightTextColor : mark ? mark->Fore : FStyle.TextFont.Color);
                    c.SetBackColor(back);
                    if (chrUtf8) DrawCellUtf8(B + j + 1, row, c, chr, textSize);
                    else DrawCell(B + j + 1, row, c, chr, textSize);
                }
                if (sel || mark) {
                    c.SetTextColor(FStyle.TextVisible ? FStyle.TextFont.Color : FStyle.HexFont.Color);
                    c.SetBackColor(FStyle.BGColor);
                }
            }
        }
        if (focused) FWindow->ShowCaret();
    }
    PlaceCaret(FCaret.Col, FCaret.Row);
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

bool TVeldan::IsSelectedOffset(int64_t offset) const {
    return InSelection(FCaret.Selected, FCaret.SelStart, FCaret.SelEnd, offset);
}

}  // namespace veldan
