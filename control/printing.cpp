// Printing the document or the selection as a paged hex dump, laid out on the printer itself.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Veldan.h"
#include "grid.h"
#include "format.h"
#include "numeric.h"

namespace veldan {

namespace {

// Ends the job on every way out: a job that was not finished normally is aborted.
class TPrintJob {
public:
    explicit TPrintJob(IPrinter& p) : FPrinter(p) {}
    ~TPrintJob() {
        if (FOpen) FPrinter.Abort();
    }
    TPrintJob(const TPrintJob&) = delete;
    TPrintJob& operator=(const TPrintJob&) = delete;

    void Begin(const std::string& title) {
        if (!FPrinter.BeginDoc(title)) throw EPrintError("The print job could not be started");
        FOpen = true;
    }
    void NewPage() {
        if (!FPrinter.NewPage()) throw EPrintError("The printer refused a new page");
    }
    void End() {
        FOpen = false;
        if (!FPrinter.EndDoc()) {
            FPrinter.Abort();
            throw EPrintError("The print job could not be completed");
        }
    }

private:
    IPrinter& FPrinter;
    bool FOpen = false;
};

}  // namespace

void TVeldan::PrintFile() {
    // Refused before the dialog shows: the user would choose a range for nothing.
    if (Busy()) {
        RunOperation(TOperation::Print, 0, [](IProgress&) { return false; });
        return;
    }
    TPrintRange range = FCaret.Selected ? TPrintRange::Selection : TPrintRange::All;
    if (!FPlatform.PrintDialog(range)) return;

    int64_t first, last;
    if (range == TPrintRange::Selection) {
        NormalizeSelection();
        first = FCaret.SelStart;
        last = FCaret.SelEnd;
    } else {
        first = 0;
        last = DataSize() - 1;
    }
    const int64_t start = first, total = last >= first ? last - first + 1 : 0;

    // A failure ends the work like a cancel, and is thrown once the operation has closed.
    std::optional<EPrintError> failure;
    RunOperation(TOperation::Print, total, [&](IProgress& progress) {
        IPrinter& printer = FPlatform.Printer();
        TPrintJob job(printer);
        try {
            std::string title = GetFileName();
            job.Begin(title.empty() ? "VeldanX" : title);
            while (first <= last) {
                SetPrintMargins(300, 300, printer);
                UpdatePrintLayout(printer);
                PrintPage(first, last, printer.Canvas());
                // In 64 bits: a page step near the end of a 2 GiB document leaves the 32-bit range.
                first += int64_t(FPrintGrid.VisibleLines) * BplOf(FStyle.BytesPerLine);
                // A cancel leaves the job open, and the job aborts it: nothing is printed.
                if (!progress.Step(std::min(first, last + 1) - start)) return false;
                if (first <= last) job.NewPage();
            }
            job.End();
        } catch (const EPrintError& e) {
            failure = e;
            return false;
        }
        return true;
    });
    if (failure) throw *failure;
}

void TVeldan::PrintClick() {
    // The menu has no caller to hand a failed job to; the user hears it instead.
    try {
        PrintFile();
    } catch (const EPrintError&) {
        FPlatform.Beep();
    }
}

void TVeldan::SetPrintMargins(int32_t x, int32_t y, IPrinter& printer) {
    FStyle.PrintMarginX = x < printer.PageWidth() ? x : printer.PageWidth();
    FStyle.PrintMarginY = y < printer.PageHeight() ? y : printer.PageHeight();
    printer.Canvas().SetOrigin(FStyle.PrintMarginX, FStyle.PrintMarginY);
}

void TVeldan::UpdatePrintLayout(IPrinter& printer) {
    FPrintGrid = LayoutPrintGrid(FStyle, MeasurePrintCells(FStyle, DataSize(), printer.Canvas()), printer.PageHeight());
}

void TVeldan::PrintPage(int64_t first, int64_t last, ICanvas& canvas) {
    canvas.SelectFont(FStyle.HexFont);
    const int64_t size = DataSize();
    if (size <= 0) return;
    if (first < 0) first = 0;

    // The page is drawn by the screen's painter and shaders, so it shows the highlights and the
    // selection as the screen does. What stays the printout's own: one font (the value
    // column's) in the canvas's colours, every column, hexadecimal values and labels, controls
    // as dots, its own cell sizes and column positions, and its cells through DrawPrintCell.
    const TColor plainFore = canvas.TextColor(), plainBack = canvas.BackColor();
    TGridStyle style;
    style.OffsetFont = style.HexFont = style.TextFont = &HexFont();
    style.OffsetFore = style.HexFore = style.TextFore = plainFore;
    style.Back = plainBack;
    style.Label = TSize{FPrintGrid.OffsetCellWidth, FPrintGrid.LineHeight};
    style.Hex = TSize{FPrintGrid.HexCellWidth, FPrintGrid.HexCellHeight};
    style.Text = TSize{FPrintGrid.TextCellWidth, FPrintGrid.TextCellHeight};
    style.ValueMode = hmHex;
    style.HexLabels = true;
    style.AllChars = false;
    style.CodePage = CharCodePage();

    const int64_t bpl = BplOf(FStyle.BytesPerLine);
    TGridPainter painter;
    painter.Paint(*this, canvas, style, TGridPainter::TSurface::Page, TGridRows{first - first % bpl, 0, FPrintGrid.VisibleLines, last});
    // The next page takes its plain colours from the canvas.
    canvas.SelectFont(HexFont());
    canvas.SetTextColor(plainFore);
    canvas.SetBackColor(plainBack);
}

bool TVeldan::PrintCellPlace(int slot, int row, TSize size, TRect& rect) const {
    if (slot < 0 || size_t(slot) >= FPrintGrid.ColumnX.size()) return false;
    const int x = FPrintGrid.ColumnX[size_t(slot)];
    const int y = Saturate32(int64_t(size.cy) * row + FGrid.TopMargin);
    rect = TRect{x, y, Saturate32(int64_t(x) + size.cx + FPrintGrid.Gap), Saturate32(int64_t(y) + size.cy)};
    return true;
}

void TVeldan::DrawPrintCell(int slot, int row, ICanvas& canvas, std::string_view text, TSize size, bool utf8) {
    TRect rect;
    if (!PrintCellPlace(slot, row, size, rect)) return;
    if (utf8) canvas.TextRectOpaqueUtf8(rect, rect.Left, rect.Top, text);
    else canvas.TextRectOpaque(rect, rect.Left, rect.Top, text);
}

}  // namespace veldan
