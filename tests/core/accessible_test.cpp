// What the accessibility providers read of the control: the caret's row as shown, the
// caret's cell and the selection, in every display mode.
#include "Fixture.h"

using namespace veldan;
using veldan::test::ControlTest;

namespace {

class AccessibleTest : public ControlTest {};

TEST_F(AccessibleTest, RowTextFollowsTheColumnsAndModesShown) {
    TVeldan& v = Make(40);
    v.SetByteData(16, 'H');
    v.SetByteData(17, 0);
    v.SetByteData(18, 127);
    v.SetByteData(19, 200);
    v.SetBytesPerLine(4);
    struct {
        const char* What;
        uint8_t Offset, Hex;
        bool OffsetVisible, HexVisible, TextVisible, AllChars;
        std::string Row;
    } cases[] = {
        {"everything", omHex, hmHex, true, true, true, false, "000010: 48 00 7F C8 H..\xC8"},
        {"decimal", omDec, hmDec, true, true, true, false, "00000016: 072 000 127 200 H..\xC8"},
        {"binary, no offsets", omHex, hmBin, false, true, true, false, "01001000 00000000 01111111 11001000 H..\xC8"},
        {"characters only", omHex, hmHex, false, false, true, false, "H..\xC8"},
        {"values only", omHex, hmHex, true, true, false, false, "000010: 48 00 7F C8"},
        {"all characters still read control bytes as dots", omHex, hmHex, false, false, true, true, "H..\xC8"},
    };
    for (const auto& c : cases) {
        v.SetOffsetMode(c.Offset);
        v.SetHexMode(c.Hex);
        v.SetTextAllChars(c.AllChars);
        v.SetOffsetVisible(c.OffsetVisible);
        v.SetTextVisible(true);
        v.SetHexVisible(c.HexVisible);
        v.SetTextVisible(c.TextVisible);
        v.GotoAdr(17);
        TAccessibleView a;
        ASSERT_TRUE(v.QueryAccessible(a)) << c.What;
        EXPECT_EQ(a.RowText, c.Row) << c.What;
        EXPECT_EQ(a.CaretOffset, 17) << c.What;
        EXPECT_TRUE(a.HasByte);
        EXPECT_EQ(a.Byte, 0);
    }
}

TEST_F(AccessibleTest, CaretCellSelectionAndModes) {
    TVeldan& v = Make(40);
    v.GotoAdr(40);  // the append position, after the last byte of row 2
    TAccessibleView a;
    ASSERT_TRUE(v.QueryAccessible(a));
    EXPECT_EQ(a.CaretOffset, 40);
    EXPECT_FALSE(a.HasByte);
    EXPECT_EQ(a.RowText, "000020: 20 21 22 23 24 25 26 27  !\"#$%&'");
    EXPECT_EQ(a.Caret, (TRect{TVeldanProbe::Grid(v).ColumnX[9] - 1, TVeldanProbe::Grid(v).TopMargin + 2 * TVeldanProbe::Grid(v).LineHeight, TVeldanProbe::Grid(v).ColumnX[9] + 1,
                              TVeldanProbe::Grid(v).TopMargin + 3 * TVeldanProbe::Grid(v).LineHeight}));

    // A selection the host stored backwards and past the end is reported ordered and clamped.
    v.SetSelection(true, 60, 30);
    TVeldanProbe::Caret(v).Col = 20;  // the character side
    TVeldan::InsertMode = true;
    v.SetReadOnly(true);
    ASSERT_TRUE(v.QueryAccessible(a));
    EXPECT_TRUE(a.Selected);
    EXPECT_EQ(a.SelStart, 30);
    EXPECT_EQ(a.SelEnd, 39);
    EXPECT_FALSE(a.HexSide);
    EXPECT_TRUE(a.InsertMode);
    EXPECT_TRUE(a.ReadOnly);

    // An empty document's selection covers nothing.
    v.SetDataSize(-1);
    v.SelectAll();
    ASSERT_TRUE(v.QueryAccessible(a));
    EXPECT_FALSE(a.Selected);
    EXPECT_EQ(a.DataSize, 0);
    EXPECT_EQ(a.RowText, "000000:");
}

TEST_F(AccessibleTest, NothingToReportWithoutAWindow) {
    TVeldan v(Plat);
    TAccessibleView a;
    EXPECT_FALSE(v.QueryAccessible(a));
    v.NoteAccessibleChange();  // no window to tell: nothing happens
}

}  // namespace
