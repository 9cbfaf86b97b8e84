// The printed hex dump: its lines, cells, page breaks, ranges and failing print jobs.
#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"
#include "control/format.h"

using veldan::EPrintError;
using veldan::TPrintRange;
using veldan::TVeldan;
using veldan::headless::TPrintedPage;
using veldan::test::ControlTest;

namespace {

// The headless printer measures four times the screen: one printed line is 64 pixels high, and
// the top margin is 300, so this page holds exactly 60 lines.
constexpr int kLine = 64;
// Comes to 4140 pixels. The lines per page are the height less the top margin, divided by kLine
// and rounded down: (4140 - 300) / 64 = 60.
constexpr int kSixtyLinePage = 300 + 60 * kLine;

// One printed line: its cells left to right.
using TLine = std::vector<std::string>;

// Rebuilds the printed rows from the recorded text outputs. Both maps are ordered, so lines come
// out top to bottom and cells left to right whatever order they were drawn in. Two outputs with
// the same top left corner would count as one cell, the later text winning.
std::vector<TLine> LinesOf(const TPrintedPage& page) {
    std::map<int, std::map<int, std::string>> rows;  // top -> left -> text
    for (const auto& o : page.Outputs) rows[o.Rect.Top][o.Rect.Left] = o.Text;
    std::vector<TLine> lines;
    for (const auto& [top, cells] : rows) {
        TLine l;
        for (const auto& [left, text] : cells) l.push_back(text);
        lines.push_back(std::move(l));
    }
    return lines;
}

// Relies on the offset label being the leftmost output of its row, and returns one label for each
// printed line, from the top of the page down.
std::vector<std::string> LabelsOf(const TPrintedPage& page) {
    std::vector<std::string> labels;
    for (const auto& l : LinesOf(page)) labels.push_back(l.empty() ? "" : l[0]);
    return labels;
}

}  // namespace

class PrintingTest : public ControlTest {
protected:
    veldan::headless::THeadlessPrinter& Printer() { return Plat.RecordingPrinter(); }

    // Runs PrintFile with the dialog answering `range` (nullopt: cancelled).
    void Print(std::optional<TPrintRange> range) {
        // Replaces the whole list of answers, so one left over from an earlier print in the same
        // test cannot be given to this dialog.
        Plat.PrintAnswers = {range};
        Ctl->PrintFile();
    }
};

TEST_F(PrintingTest, PageBreaksAtSixtyLinesPerPage) {
    const struct {
        int32_t Size;
        size_t Pages;
        size_t LastPageLines;
        const char* LastLabel;
    } cases[] = {
        {1920, 2, 60, "000770:"},
        {1921, 3, 1, "000780:"},
        {16, 1, 1, "000000:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        Make(c.Size);
        Printer().Height = kSixtyLinePage;
        // Jobs keeps counting through the cases, so each case checks that it grew by one rather
        // than its total.
        const int jobs = Printer().Jobs;
        Print(TPrintRange::All);
        EXPECT_EQ(Printer().Jobs, jobs + 1);
        ASSERT_EQ(Printer().Pages.size(), c.Pages);
        EXPECT_EQ(TVeldanProbe::PrintGrid(*Ctl).VisibleLines, 60);
        // Every page but the last must be full. Only the last one may be short, and the table
        // gives its line count.
        for (size_t p = 0; p + 1 < c.Pages; ++p) EXPECT_EQ(LinesOf(Printer().Pages[p]).size(), 60u);
        const auto labels = LabelsOf(Printer().Pages.back());
        ASSERT_EQ(labels.size(), c.LastPageLines);
        EXPECT_EQ(labels.back(), c.LastLabel);
        if (c.Pages >= 2) {
            EXPECT_EQ(LabelsOf(Printer().Pages[0]).back(), "0003B0:");
            EXPECT_EQ(LabelsOf(Printer().Pages[1]).front(), "0003C0:");
        }
        EXPECT_FALSE(Printer().Printing);
    }
}

TEST_F(PrintingTest, ShortLastLineHasBlankCells) {
    Make(17);
    Print(TPrintRange::All);
    ASSERT_EQ(Printer().Pages.size(), 1u);
    const auto lines = LinesOf(Printer().Pages[0]);
    ASSERT_EQ(lines.size(), 2u);
    // Byte 16 has the value 0x10, as the test data counts up from zero. It shows as 10 in the
    // value cells and as a dot in the character cells. The other 15 cells of each group are still
    // drawn, as spaces, which makes 33 cells with the label.
    TLine second = {"000010:", "10"};
    for (int j = 1; j < 16; ++j) second.push_back("         ");
    second.push_back(".");
    for (int j = 1; j < 16; ++j) second.push_back("         ");
    EXPECT_EQ(lines[1], second);
}

// Sets modes that change what the screen shows, then expects plain two-digit hex and the usual
// characters on paper. In a line, cell 0 is the label, cells 1 to 16 are the values and cells 17
// to 32 the characters, so byte i of a line is at 1 + i and 17 + i.
TEST_F(PrintingTest, CellTextsIgnoreTheDisplayModes) {
    TVeldan& v = Make(128);
    v.SetByteData(1, 65);
    v.SetByteData(2, 200);
    v.SetTextAllChars(true);
    v.SetHexMode(veldan::hmBin);
    Print(TPrintRange::All);
    const auto lines = LinesOf(Printer().Pages.at(0));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0][1], "00");
    EXPECT_EQ(lines[0][2], "41");
    EXPECT_EQ(lines[0][3], "C8");
    EXPECT_EQ(lines[0][17], ".");               // byte 0
    EXPECT_EQ(lines[0][18], "A");               // byte 65
    EXPECT_EQ(lines[0][19], std::string(1, char(200)));
    EXPECT_EQ(lines[1][17 + 15], ".");          // byte 31
    EXPECT_EQ(lines[2][17], " ");               // byte 32
    EXPECT_EQ(lines[7][16], "7F");
    // Everything in the hex font, on white.
    for (const auto& o : Printer().Pages[0].Outputs) {
        EXPECT_EQ(o.Font, v.HexFont());
        EXPECT_EQ(o.BackColor, 0xFFFFFFu);
    }
}

TEST_F(PrintingTest, LayoutAndCellRectangles) {
    TVeldan& v = Make(20);
    Print(TPrintRange::All);
    // M 32 wide, AA 56, AAAAAA: 196, gap 16, with BytesPerLine 16.
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).Gap, 16);
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).ColumnX[0], 0);
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).ColumnX[1], 212);
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).ColumnX[2], 284);
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).ColumnX[16], 212 + 15 * 72);
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).ColumnX[17], 1380);
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).ColumnX[32], 1380 + 15 * 32);
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).ColumnX[33], 1380 + 16 * 32);
    EXPECT_EQ(TVeldanProbe::Style(v).PrintMarginX, 300);
    // The page is still at its default height of 3508 here, which gives 3208 / 64 = 50 whole
    // lines.
    EXPECT_EQ(TVeldanProbe::PrintGrid(v).VisibleLines, (3508 - 300) / kLine);

    const auto& page = Printer().Pages.at(0);
    // Row 1 of the page, shifted by the margins, two pixels below the line's top.
    const auto* label = Printer().Pages[0].Outputs.empty() ? nullptr : &page.Outputs[0];
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Rect, (veldan::TRect{300, 302, 300 + 196 + 16, 302 + kLine}));
    // Without this flag the loop would pass even if no output stood at the expected corner.
    bool found = false;
    for (const auto& o : page.Outputs)
        if (o.Rect.Left == 300 + 1380 && o.Rect.Top == 302 + kLine) {
            found = true;
            // The rectangle is 48 wide although characters are 32 apart: like the label's, it
            // takes in a gap of 16 on the right.
            EXPECT_EQ(o.Rect, (veldan::TRect{1680, 366, 1680 + 32 + 16, 366 + kLine}));
            EXPECT_EQ(o.X, 1680);
            EXPECT_EQ(o.Y, 366);
            EXPECT_EQ(o.Text, ".");  // byte 16
        }
    EXPECT_TRUE(found);
}

TEST_F(PrintingTest, SelectionRangePrintsWholeLines) {
    const struct {
        const char* What;
        bool Selected;
        int32_t Start, End;
        TPrintRange Preset;
        std::vector<std::string> Labels;
        int32_t StoredStart, StoredEnd;
    } cases[] = {
        {"5 to 20", true, 5, 20, TPrintRange::Selection, {"000000:", "000010:"}, 5, 20},
        {"one byte", true, 33, 33, TPrintRange::Selection, {"000020:"}, 33, 33},
        {"reversed 40..8", true, 40, 8, TPrintRange::Selection, {"000000:", "000010:", "000020:"}, 8, 40},
        {"inactive, stored 0..0", false, 0, 0, TPrintRange::All, {"000000:"}, 0, 0},
        {"past the end, clamped", true, 60, 500, TPrintRange::Selection, {"000030:"}, 60, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TVeldan& v = Make(64);
        // Written straight into the caret state instead of through SetSelection, so that the
        // reversed and overlong ranges reach PrintFile just as the table has them.
        TVeldanProbe::Caret(v).Selected = c.Selected;
        TVeldanProbe::Caret(v).SelStart = c.Start;
        TVeldanProbe::Caret(v).SelEnd = c.End;
        Plat.PrintDialogPreset.clear();
        Print(TPrintRange::Selection);
        // One entry means the dialog was opened once. The preset is what the dialog was offered,
        // which is All without a selection, even though the answer given here is Selection.
        ASSERT_EQ(Plat.PrintDialogPreset.size(), 1u);
        EXPECT_EQ(Plat.PrintDialogPreset[0], c.Preset);
        ASSERT_EQ(Printer().Pages.size(), 1u);
        EXPECT_EQ(LabelsOf(Printer().Pages[0]), c.Labels);
        EXPECT_EQ(TVeldanProbe::Caret(v).SelStart, c.StoredStart);
        EXPECT_EQ(TVeldanProbe::Caret(v).SelEnd, c.StoredEnd);
        EXPECT_EQ(TVeldanProbe::Caret(v).Selected, c.Selected);
    }
}

TEST_F(PrintingTest, LongOffsetsUseMoreDigits) {
    TVeldan& v = Make();
    // SetDataSize takes the last offset, not the byte count, hence the - 1. The document is then
    // 0x1000010 bytes long and its last line starts at 0x1000000, the first offset that needs
    // seven digits.
    ASSERT_TRUE(v.SetDataSize(0x1000010 - 1));
    // Selecting one byte keeps the job to a single line; printing everything would give more than
    // a million.
    v.SetSelection(true, 0x1000000, 0x1000000);
    Print(TPrintRange::Selection);
    EXPECT_EQ(LabelsOf(Printer().Pages.at(0)), std::vector<std::string>{"1000000:"});
}

// The printed offset column is measured as the screen's is, for the largest offset: from 16 MiB
// on its labels keep the gap before the first value cell; below that it prints as it always did.
TEST_F(PrintingTest, TheOffsetColumnFitsTheLargestLabel) {
    // The sizes sit around the points where a digit is added: 16 MiB - 1 still ends below
    // 0x1000000 with six digits, 16 MiB + 1 needs seven and 256 MiB + 1 needs eight.
    constexpr int64_t MiB = int64_t(1) << 20;
    const struct {
        int64_t Size;
        bool Wider;
    } cases[] = {{16 * MiB - 1, false}, {16 * MiB + 1, true}, {256 * MiB + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        TVeldan& v = Make(16);
        // A 16-byte document gives the six-digit layout that the large ones are compared with.
        Print(TPrintRange::All);
        const auto small = TVeldanProbe::PrintGrid(v).ColumnX;
        const int32_t smallWidth = TVeldanProbe::PrintGrid(v).OffsetCellWidth;
        // Emptied so that page 0 below can only come from the second print.
        Printer().Pages.clear();

        ASSERT_TRUE(v.SetDataSize(c.Size - 1));
        v.SetSelection(true, c.Size - 1, c.Size - 1);
        Print(TPrintRange::Selection);
        if (c.Wider) {
            EXPECT_GT(TVeldanProbe::PrintGrid(v).OffsetCellWidth, smallWidth);
        } else {
            EXPECT_EQ(TVeldanProbe::PrintGrid(v).OffsetCellWidth, smallWidth);
            EXPECT_EQ(TVeldanProbe::PrintGrid(v).ColumnX, small);
        }
        const auto& page = Printer().Pages.at(0);
        ASSERT_FALSE(page.Outputs.empty());
        const auto& label = page.Outputs[0];
        char expected[veldan::kOffsetLabelCapacity];
        // WriteOffsetLabel fills the buffer and returns the length while the arguments are
        // evaluated, so the string is built from finished text.
        EXPECT_EQ(label.Text, std::string(expected, veldan::WriteOffsetLabel(expected, v.AlignToLine(c.Size - 1), true)));
        // Finds the nearest cell to the right of the label on the same row. INT32_MAX stands for
        // none found, which the assertion after the loop rules out.
        int firstCell = INT32_MAX;
        for (const auto& o : page.Outputs)
            if (o.Rect.Top == label.Rect.Top && o.Rect.Left > label.Rect.Left) firstCell = std::min(firstCell, o.Rect.Left);
        ASSERT_NE(firstCell, INT32_MAX);
        // Measures the text itself, not its rectangle, since a label that outgrew its column would
        // run into the first value cell while the rectangle still looked right.
        EXPECT_LE(label.X + Printer().Canvas().TextExtent(label.Text).cx + TVeldanProbe::PrintGrid(v).Gap, firstCell) << label.Text;
    }
}

// Cancelling starts no job at all, whereas an empty document is still printed, as one job with one
// blank page.
TEST_F(PrintingTest, CancelledDialogAndEmptyDocument) {
    Make(100);
    Print(std::nullopt);
    EXPECT_EQ(Printer().Jobs, 0);
    EXPECT_TRUE(Printer().Pages.empty());

    Make(0);
    Print(TPrintRange::All);
    EXPECT_EQ(Printer().Jobs, 1);
    ASSERT_EQ(Printer().Pages.size(), 1u);
    EXPECT_TRUE(Printer().Pages[0].Outputs.empty());
}

// The 48 bytes make three lines, so a page held to one line gives three pages, and any page of
// three lines or more gives one.
TEST_F(PrintingTest, LinesPerPageStayWithinOneTo255) {
    const struct {
        int Height;
        int Lines;
        size_t Pages;  // for 3 lines of data
    } cases[] = {
        {300, 1, 3},                  // margin takes the whole page
        {300 + kLine - 1, 1, 3},      // not even one whole line fits
        {300 + 256 * kLine, 255, 1},  // exactly 256 lines would have wrapped to 0
        {300 + 300 * kLine, 255, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Height);
        Make(48);
        Printer().Height = c.Height;
        Print(TPrintRange::All);
        EXPECT_EQ(TVeldanProbe::PrintGrid(*Ctl).VisibleLines, c.Lines);
        EXPECT_EQ(Printer().Pages.size(), c.Pages);
    }
}

TEST_F(PrintingTest, MarginsAreAtMostThePageSize) {
    TVeldan& v = Make(1);
    Printer().Width = 200;
    Printer().Height = 250;
    // The page size is set first because the margins are limited against it: 300 is cut to the
    // width of 200, while 100 fits within the height of 250 and stays. The canvas origin must
    // follow the limited values.
    v.SetPrintMargins(300, 100, Printer());
    EXPECT_EQ(TVeldanProbe::Style(v).PrintMarginX, 200);
    EXPECT_EQ(TVeldanProbe::Style(v).PrintMarginY, 100);
    EXPECT_EQ(Printer().RecordingCanvas().OriginX(), 200);
    EXPECT_EQ(Printer().RecordingCanvas().OriginY(), 100);
}

// A job is aborted only when it fails between a successful begin and the end. If begin fails there
// is nothing to abort, and a failing end leaves the count unchanged too. In each case Printing
// must be false afterwards.
TEST_F(PrintingTest, FailedJobsThrowAndAreAborted) {
    const struct {
        const char* What;
        bool Begin, NewPage, End;
        int Aborted;
    } cases[] = {
        {"begin", true, false, false, 0},
        {"new page", false, true, false, 1},
        {"end", false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // 3000 bytes are 188 lines, or four pages of 50, so the job does reach the new page call
        // that one case makes fail.
        Make(3000);  // more than one page
        // Taken afresh for each case, because the counter runs on and the menu attempt at the end
        // of a case may add to it.
        const int aborted = Printer().Aborted;
        Printer().FailBegin = c.Begin;
        Printer().FailNewPage = c.NewPage;
        Printer().FailEnd = c.End;
        Plat.PrintAnswers = {TPrintRange::All};
        EXPECT_THROW(Ctl->PrintFile(), EPrintError);
        EXPECT_FALSE(Printer().Printing);
        EXPECT_EQ(Printer().Aborted - aborted, c.Aborted);

        // From the menu the failure is a beep, never an exception.
        const int beeps = Plat.Beeps;
        Plat.PrintAnswers = {TPrintRange::All};
        EXPECT_NO_THROW(Ctl->PrintClick());
        EXPECT_EQ(Plat.Beeps, beeps + 1);
    }
}

// The print dialog is modal: the host's code runs while it is open and may change the document.
// What is printed is the document as the dialog leaves it, read within its bounds.
namespace {
class TDialogHostPlatform : public veldan::headless::THeadlessPlatform {
public:
    std::function<void()> WhileOpen;
    // The caller has already chosen the preset in `range` when WhileOpen runs, and the answer
    // comes back only afterwards. A change made by the host therefore falls between the preset and
    // the printing.
    bool PrintDialog(TPrintRange& range) override {
        if (WhileOpen) WhileOpen();
        return THeadlessPlatform::PrintDialog(range);
    }
};
}  // namespace

// Starts from 3000 bytes with 100 to 2000 selected. Cut to 10 bytes, the document prints one line
// for All and a blank page for Selection, as the selected range no longer exists.
TEST(PrintingReentry, DocumentChangedWhileTheDialogIsOpen) {
    const struct {
        const char* What;
        TPrintRange Range;
        std::function<void(TVeldan&)> Host;
        std::vector<std::string> Labels;  // empty: nothing drawn
    } cases[] = {
        {"shrunk, All", TPrintRange::All, [](TVeldan& v) { v.SetDataSize(9); }, {"000000:"}},
        {"shrunk below the selection", TPrintRange::Selection, [](TVeldan& v) { v.SetDataSize(9); }, {}},
        {"new empty document, Selection", TPrintRange::Selection, [](TVeldan& v) { v.NewFile("n", 0); }, {}},
        {"grown, All", TPrintRange::All, [](TVeldan& v) { v.SetDataSize(3999); },
         {"000000:", "000010:"}},  // first page of many
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Declared before the control that is built on it, so it is destroyed after the control.
        TDialogHostPlatform plat;
        auto v = std::make_unique<TVeldan>(plat);
        plat.LastWindow()->SetSize(600, 400);
        v->CreateHandle();
        v->SetDataSize(2999);
        v->SetSelection(true, 100, 2000);
        plat.WhileOpen = [&] { c.Host(*v); };
        plat.PrintAnswers = {c.Range};
        v->PrintFile();
        auto& printer = plat.RecordingPrinter();
        ASSERT_FALSE(printer.Pages.empty());
        const auto labels = LabelsOf(printer.Pages[0]);
        // Short expectations are compared in full. The grown document fills its first page, so
        // there only the first two labels and the number of pages are checked.
        if (c.Labels.size() < 2) {
            EXPECT_EQ(labels, c.Labels);
            EXPECT_EQ(printer.Pages.size(), 1u);
        } else {
            ASSERT_GE(labels.size(), 2u);
            EXPECT_EQ(labels[0], c.Labels[0]);
            EXPECT_EQ(labels[1], c.Labels[1]);
            // Rounds the page count up: 4000 bytes are 250 lines, and at 50 lines a page (250 +
            // 49) / 50 = 5.
            EXPECT_EQ(printer.Pages.size(), size_t((4000 / 16 + TVeldanProbe::PrintGrid(*v).VisibleLines - 1) / TVeldanProbe::PrintGrid(*v).VisibleLines));
        }
        EXPECT_FALSE(printer.Printing);
    }
}
