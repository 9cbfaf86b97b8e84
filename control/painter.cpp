// The grid painter: rows of labels, value cells and character cells, coloured by the shaders.
#include "painter.h"

#include <algorithm>

#include "Veldan.h"
#include "codepage.h"
#include "format.h"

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

class THighlightShader final : public ICellShader {
public:
    explicit THighlightShader(const TVeldan& view) : FView(view) {}
    void Shade(int64_t first, int64_t count, TCellLooks& looks) override {
        FView.Highlights().Shade(first, count, FShades);
        // In runs of cells under the same look: one highlight covers many cells.
        const std::vector<int32_t>& cell = FShades.Cell;
        for (size_t i = 0; i < cell.size();) {
            size_t j = i + 1;
            while (j < cell.size() && cell[j] == cell[i]) ++j;
            if (cell[i] >= 0) {
                const THighlightLook& l = FShades.Looks[size_t(cell[i])];
                looks.ColourSpan(first + int64_t(i), first + int64_t(j) - 1, l.Fore, l.Back);
            }
            i = j;
        }
    }

private:
    const TVeldan& FView;
    THighlightShades FShades;  // kept to spare the allocations of every paint
};

class TSelectionShader final : public ICellShader {
public:
    explicit TSelectionShader(const TVeldan& view) : FView(view) {}
    void Shade(int64_t, int64_t, TCellLooks& looks) override {
        int64_t lo, hi;
        if (!FView.SelectedSpan(lo, hi)) return;
        looks.ColourSpan(lo, hi, FView.HighLightTextColor(), FView.HighLightColor());
    }

private:
    const TVeldan& FView;
};

}  // namespace

std::shared_ptr<ICellShader> NewHighlightShader(const TVeldan& view) { return std::make_shared<THighlightShader>(view); }
std::shared_ptr<ICellShader> NewSelectionShader(const TVeldan& view) { return std::make_shared<TSelectionShader>(view); }

// --- TCellLooks ---------------------------------------------------------------------------

void TCellLooks::Reset(int64_t first, int64_t count) {
    FFirst = first;
    const size_t n = size_t(std::max<int64_t>(count, 0));
    if (FLooks.size() != n) {
        FLooks.resize(n);
        FMarked.assign(n, 0);
    }
    if (++FRun == 0) {  // the count wrapped: no stale mark may pass for the new run's
        std::fill(FMarked.begin(), FMarked.end(), 0);
        FRun = 1;
    }
    FAny = false;
}

TCellLook* TCellLooks::Cell(int64_t offset) {
    // offset - FFirst cannot overflow: both lie within a document's offsets or just past them.
    if (offset < FFirst || offset - FFirst >= Count()) return nullptr;
    return &Touch(size_t(offset - FFirst));
}

void TCellLooks::Colour(int64_t offset, TColor fore, TColor back) {
    if (TCellLook* l = Cell(offset)) {
        l->Coloured = true;
        l->Fore = fore;
        l->Back = back;
    }
}

void TCellLooks::ColourSpan(int64_t first, int64_t last, TColor fore, TColor back) {
    // Clipped by comparison only: a span may reach from before 0 to the end of 64 bits.
    const int64_t lo = std::max(first, FFirst), hi = std::min(last, FFirst + Count() - 1);
    if (lo > hi) return;
    for (size_t i = size_t(lo - FFirst), end = size_t(hi - FFirst); i <= end; ++i) {
        TCellLook& l = Touch(i);
        l.Coloured = true;
        l.Fore = fore;
        l.Back = back;
    }
}

void TCellLooks::Frame(int64_t offset, TColor c) {
    if (TCellLook* l = Cell(offset)) {
        l->Framed = true;
        l->Frame = c;
    }
}

void TCellLooks::Underline(int64_t offset, TColor c) {
    if (TCellLook* l = Cell(offset)) {
        l->Underlined = true;
        l->Underline = c;
    }
}

// --- TGridPainter -------------------------------------------------------------------------

namespace {

void CellText(TVeldan& view, TGridPainter::TSurface surface, int slot, int row, ICanvas& canvas,
              std::string_view text, TSize size, bool utf8) {
    if (surface == TGridPainter::TSurface::Page) view.DrawPrintCell(slot, row, canvas, text, size, utf8);
    else if (utf8) view.DrawCellUtf8(slot, row, canvas, text, size);
    else view.DrawCell(slot, row, canvas, text, size);
}

}  // namespace

void TGridPainter::Paint(TVeldan& view, ICanvas& canvas, const TGridStyle& style, TSurface surface,
                         const TGridRows& rows) {
    if (rows.Rows <= 0) return;
    const TCellTexts& texts = CellTexts();
    const int B = std::max<int>(view.BytesPerLine(), 1);
    const int64_t size = view.DataSize();
    const int64_t first = rows.Origin + int64_t(rows.FirstRow) * B;
    const int64_t cells = int64_t(rows.Rows) * B;
    // The rows' bytes in one read. What cannot be read (a file cut short) stays blank: the read
    // hands over the bytes up to the first it could not get.
    const int64_t shown = std::clamp<int64_t>(size - first, 0, cells);
    // A UTF-8 sequence may begin before the first byte shown or end after the last: the bytes
    // around the rows come along, enough for the longest sequence.
    const int32_t cp = style.CodePage;
    const bool around = cp == codepage::kUtf8 && style.TextVisible;
    const int64_t before = around ? std::clamp<int64_t>(first, 0, 3) : 0;
    const int64_t after = around ? std::clamp<int64_t>(size - first - shown, 0, 3) : 0;
    FBytes.resize(size_t(before + shown + after));
    const int64_t got = view.ReadShown(first - before, before + shown + after, FBytes.data());
    view.NoteReadFailure();
    const int64_t readEnd = first + std::clamp<int64_t>(got - before, 0, shown);
    const size_t known = size_t(std::max<int64_t>(got, 0));
    const codepage::TPageCells* pageCells = codepage::PageCells(cp);
    if (around) {
        FRoles.resize(known);
        codepage::Utf8Roles(FBytes.data(), known, FRoles.data());
    }
    FLooks.Reset(first, cells);
    for (const auto& shader : view.Shaders()) shader->Shade(first, cells, FLooks);

    char labelBuf[kOffsetLabelCapacity];
    int64_t offset = first;
    for (int r = 0; r < rows.Rows && offset <= rows.Last; ++r) {
        const int row = rows.FirstRow + r;
        if (style.OffsetVisible) {
            std::string_view label = offset <= size
                                         ? std::string_view(labelBuf, WriteOffsetLabel(labelBuf, offset, style.HexLabels))
                                         : kBlankLabel;
            canvas.SelectFont(*style.OffsetFont);
            canvas.SetTextColor(style.OffsetFore);
            canvas.SetBackColor(style.Back);
            CellText(view, surface, 0, row, canvas, label, style.Label, false);
        }
        for (int j = 0; j < B; ++j, ++offset) {
            std::string_view value = kBlankCell, chr = kBlankCell;
            bool chrUtf8 = false;
            if (offset < readEnd) {
                const size_t at = size_t(offset - first + before);
                const uint8_t b = FBytes[at];
                switch (style.ValueMode) {
                    case hmDec: value = std::string_view(texts.Dec[b], 3); break;
                    case hmBin: value = std::string_view(texts.Bin[b], 8); break;
                    default: value = std::string_view(texts.Hex[b], 2); break;
                }
                chrUtf8 = cp != 0;
                if (pageCells) {
                    chr = pageCells->Cell(b, style.AllChars);
                } else if (around) {
                    chr = codepage::Utf8Cell(FBytes.data(), FRoles[at], at, style.AllChars);
                } else {
                    chr = ShowsAsDot(b) && !style.AllChars ? kDot : std::string_view(texts.Chr[b], 1);
                }
            }
            const TCellLook* look = FLooks.At(offset);
            const bool coloured = look && look->Coloured;
            const bool decorated = look && (look->Framed || look->Underlined);
            const TColor back = coloured ? look->Back : style.Back;
            if (style.HexVisible) {
                canvas.SelectFont(*style.HexFont);
                canvas.SetTextColor(coloured ? look->Fore : style.HexFore);
                canvas.SetBackColor(back);
                CellText(view, surface, j + 1, row, canvas, value, style.Hex, false);
                if (decorated) Decorate(view, canvas, surface, *look, j + 1, row, style.Hex);
            }
            if (style.TextVisible) {
                canvas.SelectFont(*style.TextFont);
                canvas.SetTextColor(coloured ? look->Fore : style.TextFore);
                canvas.SetBackColor(back);
                CellText(view, surface, B + j + 1, row, canvas, chr, style.Text, chrUtf8);
                if (decorated) Decorate(view, canvas, surface, *look, B + j + 1, row, style.Text);
            }
        }
    }
}

void TGridPainter::Decorate(TVeldan& view, ICanvas& canvas, TSurface surface, const TCellLook& look, int slot,
                            int row, TSize size) {
    TRect r;
    if (!(surface == TSurface::Page ? view.PrintCellPlace(slot, row, size, r) : view.ScreenCellPlace(slot, row, size, r)))
        return;
    // On the cell itself, not on the gap after it that its text output fills.
    r.Right = int(std::min<int64_t>(r.Right, int64_t(r.Left) + size.cx));
    if (look.Framed) canvas.FrameRect(r, look.Frame);
    if (look.Underlined) canvas.Line(r.Left, r.Bottom - 1, r.Right, r.Bottom - 1, look.Underline);
}

}  // namespace veldan
