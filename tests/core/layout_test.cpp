// Layout metrics: column slots, row pitch, visible rows, scroll pages, top-offset rules, toggles.
#include <array>
#include <climits>
#include <string>

#include "control/format.h"

#include "Fixture.h"

using namespace veldan;
using veldan::test::ControlTest;

namespace {

// Most tests here assign the control's F fields directly. A plain assignment lays nothing out, so
// UpdateLayout has to follow before the columns, rows or scroll ranges are checked.
class LayoutTest : public ControlTest {};

// Headless metrics: "AA" 14, "000" 21, "00000000" 56, "AAAAAA:" 49, "00000000:" 63, "M" 8,
// height 16 (all at 8 points).
TEST_F(LayoutTest, WorkedExampleWithDefaults) {
    TVeldan& v = Make(1000, 300, 400);
    EXPECT_EQ(TVeldanProbe::Grid(v).OffsetCellWidth, 49);
    EXPECT_EQ(TVeldanProbe::Grid(v).HexCellWidth, 14);
    EXPECT_EQ(TVeldanProbe::Grid(v).TextCellWidth, 8);
    EXPECT_EQ(TVeldanProbe::Grid(v).LineHeight, 16);
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[0], 3);
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[1], 56);
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[2], 74);
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[16], 56 + 15 * 18);
    // 56 + 16 x 18 = 344 where the value column ends, then the 4-pixel gap before the characters.
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[17], 344 + 4);
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[18], 356);
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[33], 476);
    EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, (400 - 2) / 16);

    TScrollInfo h = Win->GetScrollInfo(TScrollBarKind::Horz);
    EXPECT_EQ(h.Max, 476);
    EXPECT_EQ(h.Page, 300);
    TScrollInfo vert = Win->GetScrollInfo(TScrollBarKind::Vert);
    EXPECT_EQ(vert.Page, 16 * (24 - 1));
}

// One set of column switches and the positions expected from it. Slot 5 shows the value pitch and
// the first group gap, slot 17 the start of the characters and slot 33 the right edge at 16 bytes
// per line.
struct TSlotCase {
    const char* name;
    bool offsetVisible, hexVisible, textVisible;
    uint8_t group;
    int8_t gap, hexPos, textPos;
    THexMode hexMode;
    TOffsetMode offsetMode;
    int32_t slot1, slot5, slot17, slot33;
};

TEST_F(LayoutTest, ColumnSlotsFollowTheSwitches) {
    const TSlotCase cases[] = {
        {"defaults", true, true, true, 1, 4, -1, -1, hmHex, omHex, 56, 128, 348, 476},
        {"no offset column, HexPos ignored", false, true, true, 1, 4, 10, -1, hmHex, omHex, 3, 75, 295, 423},
        {"explicit HexPos and TextPos", true, true, true, 1, 4, 10, 20, hmHex, omHex, 62, 134, 370, 498},
        // value slots collapse onto slot 1; the characters start TextPos (here the gap) after it
        {"values hidden", true, false, true, 1, 4, -1, -1, hmHex, omHex, 56, 56, 60, 188},
        // the horizontal maximum is slot 17 and TextPos is not applied
        {"characters hidden", true, true, false, 1, 4, -1, 30, hmHex, omHex, 56, 128, 344, 344},
        // gaps after cells 4, 8, 12 and 16; the last one adds to the TextPos space
        {"groups of four", true, true, true, 4, 4, -1, -1, hmHex, omHex, 56, 116, 300, 428},
        {"negative gap other than -1", true, true, true, 1, -3, -1, -1, hmHex, omHex, 49, 93, 222, 350},
        {"decimal values", true, true, true, 1, 4, -1, -1, hmDec, omHex, 56, 156, 460, 588},
        {"binary values", true, true, true, 1, 4, -1, -1, hmBin, omHex, 56, 296, 1020, 1148},
        {"decimal offsets", true, true, true, 1, 4, -1, -1, hmHex, omDec, 70, 142, 362, 490},
    };
    TVeldan& v = Make(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVeldanProbe::Style(v).OffsetVisible = c.offsetVisible;
        TVeldanProbe::Style(v).HexVisible = c.hexVisible;
        TVeldanProbe::Style(v).TextVisible = c.textVisible;
        TVeldanProbe::Style(v).HexGroup = c.group;
        TVeldanProbe::Style(v).HexGap = c.gap;
        TVeldanProbe::Style(v).HexPos = c.hexPos;
        TVeldanProbe::Style(v).TextPos = c.textPos;
        TVeldanProbe::Style(v).HexMode = c.hexMode;
        TVeldanProbe::Style(v).OffsetMode = c.offsetMode;
        v.UpdateLayout();
        EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[0], 3);
        EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[1], c.slot1);
        EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[5], c.slot5);
        EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[17], c.slot17);
        EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[33], c.slot33);
        EXPECT_EQ(Win->GetScrollInfo(TScrollBarKind::Horz).Max, c.slot33);
    }
}

TEST_F(LayoutTest, HexGapMinusOneBecomesHalfTheCharacterWidthAndStays) {
    struct {
        int textSize;  // points: "M" measures 8 * size / 8
        int8_t expected;
    } cases[] = {{8, 4}, {7, 3}, {16, 8}};
    for (const auto& c : cases) {
        TVeldan& v = Make(10);
        TFont f = TVeldanProbe::Style(v).TextFont;
        f.Size = c.textSize;
        TVeldanProbe::Style(v).TextFont = f;
        TVeldanProbe::Style(v).HexGap = -1;
        v.UpdateLayout();
        EXPECT_EQ(v.HexGap(), c.expected) << c.textSize;
        // consumed: a later layout with a different font keeps the number
        TVeldanProbe::Style(v).TextFont.Size = 8;
        v.UpdateLayout();
        EXPECT_EQ(v.HexGap(), c.expected) << c.textSize;
    }
}

TEST_F(LayoutTest, TallestFontGivesEveryColumnItsRowPitch) {
    struct {
        int offsetSize, hexSize, textSize;
        int32_t pitch;
    } cases[] = {{8, 8, 8, 16}, {16, 8, 8, 32}, {8, 12, 8, 24}, {8, 8, 20, 40}, {10, 8, 12, 24}};
    TVeldan& v = Make(100);
    for (const auto& c : cases) {
        TVeldanProbe::Style(v).OffsetFont.Size = c.offsetSize;
        TVeldanProbe::Style(v).HexFont.Size = c.hexSize;
        TVeldanProbe::Style(v).TextFont.Size = c.textSize;
        v.UpdateLayout();
        EXPECT_EQ(TVeldanProbe::Grid(v).LineHeight, c.pitch);
        EXPECT_EQ(TVeldanProbe::Grid(v).HexCellHeight, c.pitch);
        EXPECT_EQ(TVeldanProbe::Grid(v).TextCellHeight, c.pitch);
        EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, (400 - 2) / c.pitch);
    }
}

TEST_F(LayoutTest, GuardsLeaveEverythingAsItWas) {
    TVeldan& v = Make(100);
    const auto columns = TVeldanProbe::Grid(v).ColumnX;
    TVeldanProbe::Style(v).HexMode = hmBin;  // would widen every value cell

    TVeldanProbe::Scroll(v).Updating = true;
    v.UpdateLayout();
    TVeldanProbe::Scroll(v).Updating = false;
    EXPECT_EQ(TVeldanProbe::Grid(v).HexCellWidth, 14);

    TVeldanProbe::Creating(v) = true;
    v.UpdateLayout();
    TVeldanProbe::Creating(v) = false;
    EXPECT_EQ(TVeldanProbe::Grid(v).HexCellWidth, 14);

    Win->SetSize(600, 0);
    EXPECT_EQ(TVeldanProbe::Grid(v).HexCellWidth, 14);
    Win->SetSize(0, 400);
    EXPECT_EQ(TVeldanProbe::Grid(v).HexCellWidth, 14);
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX, columns);
    EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, 24);

    Win->SetSize(600, 400);
    EXPECT_EQ(TVeldanProbe::Grid(v).HexCellWidth, 56);
}

TEST_F(LayoutTest, ClientLowerThanOneRowHasNoWholeRows) {
    TVeldan& v = Make(1000, 600, 12);
    EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, 0);
    // page -16 means "larger than the range": the scroll state clamps it and pins the top
    TScrollInfo vert = Win->GetScrollInfo(TScrollBarKind::Vert);
    EXPECT_EQ(vert.Pos, 0);
    EXPECT_EQ(TVeldanProbe::Caret(v).Row, 0);
}

TEST_F(LayoutTest, MoreThan255RowsAreLaidOut) {
    TVeldan& v = Make(20000, 600, 2 + 300 * 16);
    EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, 300);
    EXPECT_EQ(Win->GetScrollInfo(TScrollBarKind::Vert).Page, 16 * 299);
    v.GotoAdr(16 * 280 + 3);
    EXPECT_EQ(TVeldanProbe::Caret(v).Row, 280);
    EXPECT_EQ(v.GetCurrentAdr(), 16 * 280 + 3);
}

TEST_F(LayoutTest, LongestLineFitsTheColumnTable) {
    TVeldan& v = Make(2000, 8000, 400);
    TVeldanProbe::Style(v).BytesPerLine = 254;
    v.UpdateLayout();
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[509], TVeldanProbe::Grid(v).ColumnX[255] + 254 * 8);
    TVeldanProbe::Caret(v).Col = 255;  // character side
    v.GotoAdr(254 + 253);
    EXPECT_EQ(TVeldanProbe::Caret(v).Col, 508);
    EXPECT_EQ(TVeldanProbe::Caret(v).Row, 1);
    EXPECT_EQ(v.GetCurrentAdr(), 507);
}

TEST_F(LayoutTest, ResizeRecomputesRowsAndHorizontalPage) {
    TVeldan& v = Make(1000);
    Win->SetSize(300, 200);
    EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, (200 - 2) / 16);
    EXPECT_EQ(Win->GetScrollInfo(TScrollBarKind::Horz).Page, 300);
    EXPECT_EQ(Win->GetScrollInfo(TScrollBarKind::Vert).Page, 16 * (12 - 1));
}

TEST_F(LayoutTest, FocusedLayoutReplacesTheCaretWithTheNewHeight) {
    TVeldan& v = Make(100);
    Win->SetFocus();
    TVeldanProbe::Style(v).HexFont.Size = 16;
    v.UpdateLayout();
    EXPECT_TRUE(Win->CaretVisible());
    EXPECT_EQ(Win->CaretW, 2);
    EXPECT_EQ(Win->CaretH, 32);
}

TEST_F(LayoutTest, LayoutDrawsNothingAndEndsWithCaretPlacementAndInvalidation) {
    TVeldan& v = Make(100);
    v.GotoAdr(37);
    v.DrawGrid();
    // Moving and drawing above leave their own events, so the log is emptied and the counters are
    // read just before the layout under test.
    Log.Clear();
    const int inv = Win->InvalidateCount, draws = Win->DrawCount;
    const size_t outputs = Win->Canvas().Outputs.size();
    v.UpdateLayout();
    // The whole log is compared: one caret event at the unchanged offset, and nothing else.
    EXPECT_EQ(Log.Events, std::vector<std::string>{"MoveCaret(37)"});
    EXPECT_GT(Win->InvalidateCount, inv);
    // measured on the measuring canvas: the screen is neither drawn nor cleared
    EXPECT_EQ(Win->DrawCount, draws);
    EXPECT_EQ(Win->Canvas().Outputs.size(), outputs);
}

TEST_F(LayoutTest, AlignToLine) {
    struct {
        uint8_t bpl;
        int32_t offset, expected;
    } cases[] = {{10, 25, 20}, {16, 25, 16}, {16, 0, 0}, {16, 16, 16}, {1, 7, 7}, {254, 253, 0},
                 {16, INT32_MAX, 2147483632}, {254, INT32_MAX, 2147483640}};
    TVeldan& v = Make();
    for (const auto& c : cases) {
        TVeldanProbe::Style(v).BytesPerLine = c.bpl;
        EXPECT_EQ(v.AlignToLine(c.offset), c.expected) << int(c.bpl) << " " << c.offset;
    }
}

TEST_F(LayoutTest, ClampTopOffset) {
    struct {
        int32_t dataSize;
        uint8_t bpl;
        int visible;
        int32_t offset, expected;
    } cases[] = {
        {1000, 16, 20, 900, 688},
        {1000, 16, 20, 680, 672},
        {1000, 16, 20, -5, 0},
        {1000, 16, 20, 688, 688},
        {100, 16, 20, 50, 0},
        {100, 16, 20, 1000, 0},
        {320, 16, 20, 1000, 16},  // exactly B x V: one line down keeps the append position in view
        {319, 16, 20, 1000, 0},
        // no whole row: the one row shown keeps the append position
        {1000, 16, 0, 2000, 992},
        // 64-bit arithmetic near the size limit and with pages larger than 32 bits
        {INT32_MAX, 254, 1, INT32_MAX, 2147483640},
        {INT32_MAX, 254, 1, INT32_MIN, 0},
        {INT32_MAX, 254, 10000000, INT32_MAX, 0},
        {INT32_MAX, 16, 24, INT32_MAX, 2147483632 - 16 * 23},
    };
    TVeldan& v = Make();
    for (const auto& c : cases) {
        ASSERT_TRUE(v.SetDataSize(int64_t(c.dataSize) - 1));
        TVeldanProbe::Style(v).BytesPerLine = c.bpl;
        TVeldanProbe::Grid(v).VisibleLines = c.visible;
        EXPECT_EQ(v.ClampTopOffset(c.offset), c.expected)
            << c.dataSize << " B=" << int(c.bpl) << " V=" << c.visible << " offset " << c.offset;
    }
    v.SetDataSize(-1);
}

// The offset column is measured for the largest offset the caret can reach (the append
// position): from 16 MiB in hexadecimal, from 10^8 in decimal, the labels take more digits and the
// column widens with them, keeping the gap before the first value cell and clear of the caret's
// cell. Below that it lays out exactly as a small document does.
class OffsetColumnTest : public LayoutTest {
protected:
    static constexpr int64_t MiB = int64_t(1) << 20;
    struct TColumns {
        int32_t Width;
        std::array<int32_t, 513> X;
        bool operator==(const TColumns&) const = default;
    };
    TColumns Columns() const { return {TVeldanProbe::Grid(*Ctl).OffsetCellWidth, TVeldanProbe::Grid(*Ctl).ColumnX}; }

    // The caret goes to the append position; its row's label must end a gap before the first
    // value cell and not reach the caret's cell.
    void ExpectLabelClearAtTheEnd() {
        TVeldan& v = *Ctl;
        const int64_t size = v.DataSize();
        v.GotoAdr(size);
        v.DrawGrid();
        ASSERT_EQ(v.GetHorzScrollPos(), 0);
        const auto* label = CellAt(0, TVeldanProbe::Caret(v).Row);
        ASSERT_NE(label, nullptr);
        char expected[kOffsetLabelCapacity];
        EXPECT_EQ(label->Text, std::string(expected, WriteOffsetLabel(expected, v.AlignToLine(size), v.OffsetMode() != omDec)));
        const int end = label->X + headless::DefaultMetric(label->Text, label->Font).cx;
        EXPECT_LE(end + TVeldanProbe::Style(v).HexGap, TVeldanProbe::Grid(v).ColumnX[1]) << label->Text;
        EXPECT_LE(end, TVeldanProbe::Grid(v).ColumnX[size_t(TVeldanProbe::Caret(v).Col)]) << "the caret's cell";
    }
};

TEST_F(OffsetColumnTest, TheColumnFitsTheLargestLabel) {
    const struct {
        int64_t Size;
        TOffsetMode Mode;
        bool Wider;
    } cases[] = {
        {16 * MiB - 1, omHex, false},  // the append position 0xFFFFFF: six digits
        {16 * MiB, omHex, true},       // 0x1000000, a row of its own
        {16 * MiB + 1, omHex, true},
        {256 * MiB + 1, omHex, true},  // eight digits, wider than the gap
        {16 * MiB + 1, omDec, false},
        {99999999, omDec, false},
        {100000000, omDec, true},
        {256 * MiB + 1, omDec, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + (c.Mode == omDec ? " decimal" : " hexadecimal"));
        TVeldan& v = Make(16, 700, 400);
        v.SetOffsetMode(c.Mode);
        const TColumns small = Columns();
        ASSERT_TRUE(v.SetDataSize(c.Size - 1));
        if (c.Wider) {
            EXPECT_GT(TVeldanProbe::Grid(v).OffsetCellWidth, small.Width);
        } else {
            EXPECT_EQ(Columns(), small);
        }
        ExpectLabelClearAtTheEnd();
        // And back as it was once the document is small again.
        ASSERT_TRUE(v.SetDataSize(15));
        EXPECT_EQ(Columns(), small);
    }
}

// Every change of the size lays the column out again when it crosses a digit boundary: typing at
// the append position, undo and redo of it, and a new document.
TEST_F(OffsetColumnTest, TheColumnFollowsTheSizeAcrossADigitBoundary) {
    TVeldan& v = Make(16, 700, 400);
    const TColumns small = Columns();
    ASSERT_TRUE(v.SetDataSize(16 * MiB - 2));
    EXPECT_EQ(Columns(), small);
    v.GotoAdr(v.DataSize());
    // The layout between the two digits leaves the half-typed byte alone.
    headless::TUser(*Win).Type("7F");
    ASSERT_EQ(v.DataSize(), 16 * MiB);
    EXPECT_EQ(v.GetByteData(16 * MiB - 1), 0x7F);
    const TColumns wide = Columns();
    EXPECT_GT(wide.Width, small.Width);
    ExpectLabelClearAtTheEnd();
    v.Undo();
    v.Undo();
    ASSERT_EQ(v.DataSize(), 16 * MiB - 1);
    EXPECT_EQ(Columns(), small);
    v.Redo();
    EXPECT_EQ(Columns(), wide);
    ExpectLabelClearAtTheEnd();
    ASSERT_TRUE(v.NewFile("x", 16));
    EXPECT_EQ(Columns(), small);
}

TEST_F(LayoutTest, Toggles) {
    TVeldan& v = Make(100);
    struct {
        uint8_t from, to;
    } bpl[] = {{2, 4}, {4, 8}, {8, 16}, {16, 2}, {32, 2}, {1, 2}};
    for (const auto& c : bpl) {
        v.SetBytesPerLine(c.from);
        EXPECT_EQ(v.ToggleBytesPerLine(), c.to) << int(c.from);
        EXPECT_EQ(v.BytesPerLine(), c.to);
    }
    v.SetHexMode(hmHex);
    EXPECT_EQ(v.ToggleHexMode(), hmDec);
    EXPECT_EQ(v.ToggleHexMode(), hmBin);
    EXPECT_EQ(v.ToggleHexMode(), hmHex);
    EXPECT_EQ(v.ToggleOffsetMode(), omDec);
    EXPECT_EQ(TVeldanProbe::Grid(v).OffsetCellWidth, 63);  // laid out again
    EXPECT_EQ(v.ToggleOffsetMode(), omHex);
    EXPECT_TRUE(v.ToggleTextMode());
    EXPECT_FALSE(v.ToggleTextMode());
}

}  // namespace
