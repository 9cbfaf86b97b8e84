// Rendering: cell texts of every mode, offset labels, blank cells, selection colours, cell rectangles.
#include "Fixture.h"

using namespace veldan;
using veldan::test::ControlTest;

namespace {

// Both the value and the character column draw an empty cell as these same nine spaces, whatever
// the number mode, so one constant serves every comparison.
const std::string kBlankCell(9, ' ');
const std::string kBlankLabel(12, ' ');

// Slots count along a row: 0 is the offset label, 1 to 16 are the values and 17 to 32 the
// characters, so slot 16 + k shows the same byte as slot k.
class RenderTest : public ControlTest {
protected:
    // A cell that was not drawn at all comes back as a marker text, so it fails as a readable
    // mismatch and is not confused with a cell drawn blank.
    std::string TextAt(int slot, int row) const {
        const headless::TTextOut* t = CellAt(slot, row);
        return t ? t->Text : "<none>";
    }
    // The tests write style fields directly through the probe, so the layout has to be worked out
    // again before drawing whenever a mode or a column's visibility changes.
    void Redraw() {
        Ctl->UpdateLayout();
        Ctl->DrawGrid();
    }
};

TEST_F(RenderTest, ValueAndCharacterTextsOfEveryMode) {
    struct TModeCase {
        THexMode mode;
        bool allChars;
        std::vector<std::string> values, chars;
    };
    // Built from single characters so that the closing zero byte counts as data; a string made
    // from a plain literal would end before it.
    const std::string bytes{'\x41', '\x07', '\x05', '\x0A', '\x7F', '\xC8', '\x20', '\x00'};
    // Without TextAllChars the bytes 07, 05, 0A and 00 turn into dots, while 7F, C8 and the space
    // are passed through as they are.
    const std::vector<std::string> dots{"A", ".", ".", ".", "\x7F", "\xC8", " ", "."};
    // The last entry needs the length constructor: "\x00" as a literal would give an empty string,
    // not one zero character.
    const std::vector<std::string> raw{"A", "\x07", "\x05", "\x0A", "\x7F", "\xC8", " ", std::string(1, '\0')};
    const TModeCase cases[] = {
        {hmHex, false, {"41", "07", "05", "0A", "7F", "C8", "20", "00"}, dots},
        {hmDec, false, {"065", "007", "005", "010", "127", "200", "032", "000"}, dots},
        {hmBin, true,
         {"01000001", "00000111", "00000101", "00001010", "01111111", "11001000", "00100000", "00000000"},
         raw},
    };
    TVeldan& v = Make();
    SetBytes(bytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TVeldanProbe::Style(v).HexMode = c.mode;
        TVeldanProbe::Style(v).TextAllChars = c.allChars;
        Redraw();
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(TextAt(j + 1, 0), c.values[size_t(j)]) << j;
            EXPECT_EQ(TextAt(16 + j + 1, 0), c.chars[size_t(j)]) << j;
        }
        // past the end: the append position's cell and the rest of the row are blank
        EXPECT_EQ(TextAt(9, 0), kBlankCell);
        // Slot 25 is the character twin of value slot 9, and slot 16 is the last value cell of the
        // row.
        EXPECT_EQ(TextAt(16 + 9, 0), kBlankCell);
        EXPECT_EQ(TextAt(16, 0), kBlankCell);
    }
}

TEST_F(RenderTest, OffsetLabelsAndBlankRows) {
    // A row that starts at the append position keeps its label; the rows after it have none.
    struct {
        int32_t size;
        TOffsetMode mode;
        std::vector<std::string> labels;  // rows 0..4
        int blankRow;                     // first row whose cells are all blank
    } cases[] = {
        {0, omHex, {"000000:", kBlankLabel, kBlankLabel, kBlankLabel, kBlankLabel}, 0},
        {32, omHex, {"000000:", "000010:", "000020:", kBlankLabel, kBlankLabel}, 2},
        {32, omDec, {"00000000:", "00000016:", "00000032:", kBlankLabel, kBlankLabel}, 2},
        {48, omHex, {"000000:", "000010:", "000020:", "000030:", kBlankLabel}, 3},
    };
    // With 32 bytes, rows 0 and 1 are full and the append position 32 opens row 2, which gets the
    // label 000020: (or 00000032: in decimal) but no bytes. With size 0 the append position is on
    // row 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " mode " << int(c.mode));
        TVeldan& v = Make(c.size);
        TVeldanProbe::Style(v).OffsetMode = c.mode;
        Redraw();
        for (int row = 0; row < 5; ++row) EXPECT_EQ(TextAt(0, row), c.labels[size_t(row)]) << row;
        // The first and last cell of the value column, then of the character column.
        for (int slot : {1, 16, 17, 32}) EXPECT_EQ(TextAt(slot, c.blankRow), kBlankCell) << slot;
        if (c.blankRow > 0) {
            // The row above must still be full to its last cell: offset 31 shows 1F, offset 47
            // shows 2F.
            EXPECT_EQ(TextAt(16, c.blankRow - 1), c.size == 32 ? "1F" : "2F");
        }
    }
}

TEST_F(RenderTest, LargeOffsetsGetMoreDigits) {
    TVeldan& v = Make();
    // SetDataSize takes the last offset, not the count, hence the - 1: the document gets 0x1000010
    // bytes and its append position starts a row of its own.
    ASSERT_TRUE(v.SetDataSize(0x1000010 - 1));
    v.GotoEnd();
    v.DrawGrid();
    // the append position's line is the last whole row; the one above it starts at 16 MiB
    EXPECT_EQ(TextAt(0, TVeldanProbe::Grid(v).VisibleLines - 1), "1000010:");
    EXPECT_EQ(TextAt(0, TVeldanProbe::Grid(v).VisibleLines - 2), "1000000:");
    // The digit count is chosen per label: this row keeps six digits although the rows below it
    // need seven.
    EXPECT_EQ(TextAt(0, TVeldanProbe::Grid(v).VisibleLines - 3), "FFFFF0:");
}

TEST_F(RenderTest, BytesBeyondTheSizeAreNeverShown) {
    // Shrinking keeps the old bytes in the buffer's spare capacity; they must not show.
    TVeldan& v = Make(32);
    // The last offset is 19, so 20 bytes remain and row 1 holds offsets 16 to 19 in slots 1 to 4.
    ASSERT_TRUE(v.SetDataSize(19));
    v.DrawGrid();
    EXPECT_EQ(TextAt(4, 1), "13");
    for (int k = 5; k <= 16; ++k) {
        EXPECT_EQ(TextAt(k, 1), kBlankCell) << k;
        EXPECT_EQ(TextAt(16 + k, 1), kBlankCell) << k;
    }
}

TEST_F(RenderTest, EveryVisibleRowPlusThePartialOneIsDrawn) {
    struct {
        bool offset, hex, text;
        // One label plus 16 values plus 16 characters make 33; each hidden column takes its own
        // cells away.
        size_t perRow;
    } cases[] = {{true, true, true, 33}, {false, true, true, 32}, {true, false, true, 17}, {true, true, false, 17}};
    TVeldan& v = Make(1000);
    for (const auto& c : cases) {
        TVeldanProbe::Style(v).OffsetVisible = c.offset;
        TVeldanProbe::Style(v).HexVisible = c.hex;
        TVeldanProbe::Style(v).TextVisible = c.text;
        Redraw();
        // The exact count also requires that a drawing replaces the outputs of the one before, as
        // the loop never clears them.
        EXPECT_EQ(Win->Canvas().Outputs.size(), size_t(TVeldanProbe::Grid(v).VisibleLines + 1) * c.perRow);
    }
}

TEST_F(RenderTest, SelectionAndFontColours) {
    const TColor red = RGBColor(200, 0, 0), green = RGBColor(0, 150, 0), blue = RGBColor(0, 0, 180);
    const TColor bg = RGBColor(250, 250, 210), hl = RGBColor(10, 20, 30), hlText = RGBColor(240, 230, 220);
    TVeldan& v = Make(64);
    TVeldanProbe::Style(v).HexFont.Color = red;
    TVeldanProbe::Style(v).TextFont.Color = green;
    TVeldanProbe::Style(v).OffsetFont.Color = blue;
    TVeldanProbe::Style(v).BGColor = bg;
    TVeldanProbe::Style(v).HighLightColor = hl;
    TVeldanProbe::Style(v).HighLightTextColor = hlText;

    // A range stored backwards must highlight the same bytes as the forward one, and a range left
    // over while Selected is false must highlight nothing.
    struct {
        bool selected;
        int32_t start, end;
    } cases[] = {{true, 18, 21}, {true, 21, 18}, {false, 18, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " " << c.start << ".." << c.end);
        TVeldanProbe::Caret(v).Selected = c.selected;
        TVeldanProbe::Caret(v).SelStart = c.start;
        TVeldanProbe::Caret(v).SelEnd = c.end;
        v.DrawGrid();
        const headless::TTextOut* label = CellAt(0, 1);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->TextColor, blue);
        EXPECT_EQ(label->BackColor, bg);
        for (int col = 1; col <= 8; ++col) {
            const int32_t offset = 16 + col - 1;
            // Both ends are included: 18 to 21 covers four bytes, in slots 3 to 6 of row 1.
            const bool sel = c.selected && offset >= 18 && offset <= 21;
            EXPECT_EQ(v.IsSelectedOffset(offset), sel) << offset;
            const headless::TTextOut* value = CellAt(col, 1);
            const headless::TTextOut* chr = CellAt(16 + col, 1);
            ASSERT_TRUE(value && chr);
            EXPECT_EQ(value->TextColor, sel ? hlText : red) << offset;
            EXPECT_EQ(value->BackColor, sel ? hl : bg) << offset;
            EXPECT_EQ(chr->TextColor, sel ? hlText : green) << offset;
            EXPECT_EQ(chr->BackColor, sel ? hl : bg) << offset;
            // Highlighting changes the output's text colour only; the font handed to the canvas
            // keeps its own.
            EXPECT_EQ(value->Font.Color, red);
            EXPECT_EQ(chr->Font.Color, green);
        }
    }
}

TEST_F(RenderTest, SelectionCoversBlankCellsPastTheEnd) {
    TVeldan& v = Make(10);
    TVeldanProbe::Caret(v).Selected = true;
    TVeldanProbe::Caret(v).SelStart = 8;
    TVeldanProbe::Caret(v).SelEnd = 12;
    v.DrawGrid();
    // Slot 12 is offset 11, past the last byte at 9 but inside the selection, so it is blank yet
    // highlighted; slot 14 is offset 13, outside the selection.
    EXPECT_EQ(CellAt(12, 0)->Text, kBlankCell);
    EXPECT_EQ(CellAt(12, 0)->BackColor, TVeldanProbe::Style(v).HighLightColor);
    EXPECT_EQ(CellAt(14, 0)->BackColor, TVeldanProbe::Style(v).BGColor);
}

TEST_F(RenderTest, CellRectangleReachesTheGapAndColumnsShiftWithTheHorizontalPosition) {
    TVeldan& v = Make(64, 200, 400);
    v.DrawGrid();
    const headless::TTextOut* c = CellAt(1, 2);
    ASSERT_NE(c, nullptr);
    // Row 2 starts at 2 + 2 * 16 = 34 and is 16 high; the width is 14 for the two digits plus 4
    // for the gap.
    EXPECT_EQ(c->Rect, (TRect{56, 2 + 32, 56 + 14 + 4, 2 + 48}));
    EXPECT_EQ(c->X, 56);
    EXPECT_EQ(c->Y, 34);
    EXPECT_EQ(c->Text, "20");

    v.SetHorzScrollPos(100);
    // The positions below are worked out from a shift of exactly 100, so the control must have
    // taken that value unchanged.
    ASSERT_EQ(v.GetHorzScrollPos(), 100);
    v.DrawGrid();
    EXPECT_EQ(Win->Canvas().OriginX(), -100);
    const headless::TTextOut* shifted = Win->Canvas().At(56 - 100, 34);
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(shifted->Text, "20");
    EXPECT_EQ(Win->Canvas().At(3 - 100, 34)->Text, "000020:");
    // Byte 20 is a space character, drawn as one space and not as a nine-space blank cell.
    EXPECT_EQ(Win->Canvas().At(348 - 100, 34)->Text, " ");
}

// DrawCell is the control's one overridable drawing step; the caret is hidden while it runs.
class TRecordingVeldan : public TVeldan {
public:
    using TVeldan::TVeldan;
    void DrawCell(int slot, int row, ICanvas& canvas, std::string_view text, TSize size) override {
        ++Cells;
        // Win stays null until the test sets it after construction, so a cell drawn before that is
        // counted without a caret check.
        if (Win && Win->CaretVisible()) ++CellsWithCaretShown;
        TVeldan::DrawCell(slot, row, canvas, text, size);
    }
    headless::THeadlessWindow* Win = nullptr;
    int Cells = 0;
    int CellsWithCaretShown = 0;
};

TEST_F(RenderTest, OverriddenDrawCellRunsWithTheCaretHiddenAndTheCaretIsPlacedAfterward) {
    auto ctl = std::make_unique<TRecordingVeldan>(Plat);
    ctl->Win = Plat.LastWindow();
    ctl->Win->SetSize(600, 400);
    ctl->CreateHandle();
    ctl->SetDataSize(99);
    ctl->Win->SetFocus();
    // The caret has to be showing before the drawing, or finding it hidden in every cell would
    // prove nothing.
    ASSERT_TRUE(ctl->Win->CaretVisible());

    int movedOutsideDrawing = 0, moves = 0;
    ctl->OnMoveCaret = [&](int32_t) {
        ++moves;
        // A bracket opened here is the outermost one only when the grid's bracket has ended.
        const int before = ctl->Win->DrawCount;
        ctl->Win->BeginDraw();
        ctl->Win->EndDraw();
        if (ctl->Win->DrawCount == before + 1) ++movedOutsideDrawing;
    };
    // Set-up may already have drawn cells, so counting starts here.
    ctl->Cells = ctl->CellsWithCaretShown = 0;
    ctl->DrawGrid();
    EXPECT_EQ(ctl->Cells, (TVeldanProbe::Grid(*ctl).VisibleLines + 1) * 33);
    EXPECT_EQ(ctl->CellsWithCaretShown, 0);
    EXPECT_TRUE(ctl->Win->CaretVisible());
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(movedOutsideDrawing, 1);
}

TEST_F(RenderTest, PaintRequestDrawsTheGrid) {
    Make(20);
    Win->Invalidate();
    // Cleared after the invalidation, so the single MoveCaret counted below comes from the paint
    // itself.
    Log.Clear();
    Win->ProcessPaint();
    EXPECT_EQ(TextAt(0, 1), "000010:");
    // Of 20 bytes, row 1 holds offsets 16 to 19; slot 5 is the append position and is blank.
    EXPECT_EQ(TextAt(5, 1), kBlankCell);
    EXPECT_EQ(Log.Count("MoveCaret"), 1u);
}

}  // namespace
