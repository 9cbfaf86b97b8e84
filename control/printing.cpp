// Printing the document or the selection as a paged hex dump, laid out on the printer itself.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Veldan.h"
#include "grid.h"
#include "codepage.h"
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
    const int B = FStyle.BytesPerLine;
    const TSize offsetSize{FPrintGrid.OffsetCellWidth, FPrintGrid.LineHeight};
    const TSize hexSize{FPrintGrid.HexCellWidth, FPrintGrid.HexCellHeight};
    const TSize textSize{FPrintGrid.TextCellWidth, FPrintGrid.TextCellHeight};
    const std::string blank(9, ' ');
    const std::string noLabel(12, ' ');
    char label[kOffsetLabelCapacity];

    const int64_t bpl = BplOf(FStyle.BytesPerLine);
    int64_t off = first - first % bpl;
    // The page's bytes in one read; what cannot be read prints blank.
    const int64_t pageBytes = std::clamp<int64_t>(size - off, 0, bpl * FPrintGrid.VisibleLines);
    std::vector<uint8_t> bytes(static_cast<size_t>(pageBytes));
    const int64_t readable = ReadShown(off, pageBytes, bytes.data());
    NoteReadFailure();
    const int64_t pageStart = off, readEnd = off + readable;
    THighlightShades shades;
    Highlights().Shade(pageStart, pageBytes, shades);
    const TColor plainFore = canvas.TextColor(), plainBack = canvas.BackColor();
    for (int row = 0; row < FPrintGrid.VisibleLines && off <= last; ++row) {
        // The printout's labels are hexadecimal whatever the screen's offset mode.
        DrawPrintCell(0, row, canvas,
                      off <= size ? std::string_view(label, WriteOffsetLabel(label, off, true)) : noLabel,
                      offsetSize);
        for (int j = 0; j < B; ++j, ++off) {
            if (off < readEnd) {
                const uint8_t b = bytes[size_t(off - pageStart)];
                char value[2];
                WriteHex2(value, b);
                const THighlightLook* mark = shades.At(off - pageStart);
                canvas.SetTextColor(mark ? mark->Fore : plainFore);
                canvas.SetBackColor(mark ? mark->Back : plainBack);
                DrawPrintCell(j + 1, row, canvas, std::string_view(value, 2), hexSize);
                if (FStyle.CharCodePage != 0) {
                    char chr[4];
                    const size_t at = size_t(off - pageStart);
                    const size_t len = codepage::CellText(FStyle.CharCodePage, false, bytes.data(), size_t(readable), at, chr);
                    DrawPrintCell(B + j + 1, row, canvas, std::string_view(chr, len), textSize, true);
                } else {
                    const char ch = TextChar(b);
                    DrawPrintCell(B + j + 1, row, canvas, std::string_view(&ch, 1), textSize);
                }
                if (mark) {
                    canvas.SetTextColor(plainFore);
                    canvas.SetBackColor(plainBack);
                }
            } else {
                DrawPrintCell(j + 1, row, canvas, blank, hexSize);
                DrawPrintCell(B + j + 1, row, canvas, blank, textSize);
            }
        }
    }
}

void TVeldan::DrawPrintCell(int slot, int row, ICanvas& canvas, std::string_view text, TSize size, bool utf8) {
    if (slot < 0 || size_t(slot) >= FPrintGrid.ColumnX.size()) return;
    const int x = FPrintGrid.ColumnX[size_t(slot)];
    const int y = Saturate32(int64_t(size.cy) * row + FGrid.TopMargin);
    const TRect rect{x, y, Saturate32(int64_t(x) + size.cx + FPrintGrid.Gap), Saturate32(int64_t(y) + size.cy)};
    if (utf8) canvas.TextRectOpaqueUtf8(rect, x, y, text);
    else canvas.TextRectOpaque(rect, x, y, text);
}

}  // namespace veldan
