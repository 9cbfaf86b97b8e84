// The document as the text providers read it: fixed-length rows as shown, the units, and the
// range arithmetic of a text pattern.
#include <climits>

#include "Fixture.h"
#include "control/accessibletext.h"
#include "platform/TextRange.h"

using namespace veldan;
using veldan::test::ControlTest;

namespace {

// 40 bytes 'A' + i, 8 bytes per line: rows "000000: 41 42 43 44 45 46 47 48 ABCDEFGH\n", 41
// characters each; 6 rows (the append position has its own, 40 = 5 * 8).
class AccessibleTextTest : public ControlTest {
protected:
    TVeldan& MakeText() {
        TVeldan& v = Make(40);
        for (int i = 0; i < 40; ++i) v.SetByteData(i, uint8_t('A' + i));
        v.SetBytesPerLine(8);
        return v;
    }
    const IAccessibleText& Text() { return *Ctl->AccessibleText(); }
    static constexpr int64_t kRow = 8 + 8 * 3 + 8 + 1;  // label, values, characters, line feed
};

TEST_F(AccessibleTextTest, RowsAsShownMadeForTheRangeAskedFor) {
    MakeText();
    const IAccessibleText& t = Text();
    EXPECT_EQ(t.Length(), 6 * kRow);
    EXPECT_EQ(t.Text(0, kRow, -1), "000000: 41 42 43 44 45 46 47 48 ABCDEFGH\n");
    EXPECT_EQ(t.Text(4 * kRow, 6 * kRow, -1),
              "000020: 61 62 63 64 65 66 67 68 abcdefgh\n000028:" + std::string(33, ' ') + "\n");
    EXPECT_EQ(t.Text(kRow + 8, kRow + 13, -1), "49 4A");
    EXPECT_EQ(t.Text(kRow + 8, kRow + 40, 4), "49 4");  // maxLength
    EXPECT_EQ(t.Text(-100, 3, -1), "000");             // clamped, never past the text
    EXPECT_EQ(t.Text(6 * kRow, 7 * kRow, -1), "");

    // A document of 16 MiB and more widens every label alike, so all rows keep one length.
    Ctl->SetDataSize(0x1000000);
    EXPECT_EQ(Text().Text(0, 9, -1), "0000000: ");
}

// Asked for all of a range (or for more than the bound), the text is its first
// kAccessibleTextLimit characters: a document of gigabytes is never made whole.
TEST_F(AccessibleTextTest, AllOfAHugeRangeIsItsBoundedStart) {
    MakeText();
    ASSERT_TRUE(Ctl->SetLargeDocuments(true));
    ASSERT_TRUE(Ctl->SetDataSize((int64_t(5) << 30) - 1));  // 5 GiB, zeros after the first 40 bytes
    const IAccessibleText& t = Text();
    // Nine label digits (5 GiB needs nine hex digits), then the 8 cells and characters.
    constexpr int64_t row = 9 + 2 + 8 * 3 + 8 + 1;
    ASSERT_EQ(t.Length(), row * ((int64_t(5) << 30) / 8 + 1));
    const std::string all = t.Text(0, t.Length(), -1);
    ASSERT_EQ(int64_t(all.size()), kAccessibleTextLimit);
    EXPECT_EQ(all.substr(0, row), "000000000: 41 42 43 44 45 46 47 48 ABCDEFGH\n");
    const int64_t last = kAccessibleTextLimit / row;  // the row cut off by the bound
    const auto& rows = static_cast<const TAccessibleText&>(t);
    const std::string cut = rows.RowText(last, rows.Shape());
    EXPECT_EQ(all.substr(size_t(last * row)), cut.substr(0, size_t(kAccessibleTextLimit - last * row)));
    // Far into the document, and an explicit length, whether below or above the bound.
    const int64_t deep = row * ((int64_t(4) << 30) / 8);
    EXPECT_EQ(t.Text(deep, t.Length(), 9), "100000000");
    EXPECT_EQ(int64_t(t.Text(deep, t.Length(), -1).size()), kAccessibleTextLimit);
    EXPECT_EQ(int64_t(t.Text(deep, deep + 5, -1).size()), 5);
}

TEST_F(AccessibleTextTest, UnitsCharacterWordLinePageDocument) {
    TVeldan& v = MakeText();
    const IAccessibleText& t = Text();
    const int64_t values = 8, chars = 8 + 24, row1 = kRow;
    struct {
        const char* What;
        int64_t Pos;
        TTextUnit Unit;
        int64_t Start, End;
    } cases[] = {
        {"a character", row1 + 5, TTextUnit::Character, row1 + 5, row1 + 6},
        {"the label is a word", row1 + 3, TTextUnit::Word, row1, row1 + values},
        {"a value cell with its space", row1 + values + 4, TTextUnit::Word, row1 + values + 3, row1 + values + 6},
        {"a character cell", row1 + chars + 2, TTextUnit::Word, row1 + chars + 2, row1 + chars + 3},
        {"the last character takes the line feed", row1 + kRow - 1, TTextUnit::Word, row1 + kRow - 2, row1 + kRow},
        {"a row", row1 + 17, TTextUnit::Line, row1, row1 + kRow},
        {"the end belongs to the last row", 6 * kRow, TTextUnit::Line, 5 * kRow, 6 * kRow},
        {"the document", 77, TTextUnit::Document, 0, 6 * kRow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.UnitStart(c.Pos, c.Unit), c.Start) << c.What;
        EXPECT_EQ(t.UnitEnd(c.Pos, c.Unit), c.End) << c.What;
    }
    // A page is the rows in view, counted from the top row: shrink the view to two rows.
    Win->SetSize(600, TVeldanProbe::Grid(v).TopMargin + 2 * TVeldanProbe::Grid(v).LineHeight + 1);
    v.SetTopOffset(8);  // row 1 on top
    ASSERT_EQ(TVeldanProbe::Grid(v).VisibleLines, 2);
    EXPECT_EQ(t.UnitStart(3 * kRow + 1, TTextUnit::Page), 3 * kRow);
    EXPECT_EQ(t.UnitEnd(3 * kRow + 1, TTextUnit::Page), 5 * kRow);
    EXPECT_EQ(t.UnitStart(5, TTextUnit::Page), 0);  // the part above the top row
    EXPECT_EQ(t.UnitEnd(5, TTextUnit::Page), 1 * kRow);
    int64_t vs = 0, ve = 0;
    t.Visible(vs, ve);
    EXPECT_EQ(vs, kRow);
    EXPECT_EQ(ve, 3 * kRow);
}

TEST_F(AccessibleTextTest, RangeMovesExpandsAndEndpoints) {
    MakeText();
    const IAccessibleText& t = Text();
    using namespace textrange;
    TTextRange r{kRow + 10, kRow + 10};
    Expand(t, r, TTextUnit::Word);
    EXPECT_EQ(r, (TTextRange{kRow + 8, kRow + 11}));
    // Move: a word range walks cell by cell; a degenerate one stays degenerate.
    EXPECT_EQ(Move(t, r, TTextUnit::Word, 2), 2);
    EXPECT_EQ(r, (TTextRange{kRow + 14, kRow + 17}));
    TTextRange caret{kRow + 9, kRow + 9};
    EXPECT_EQ(Move(t, caret, TTextUnit::Line, 1), 1);
    EXPECT_EQ(caret, (TTextRange{2 * kRow, 2 * kRow}));
    // Moves stop at the ends and say how far they got.
    TTextRange line{kRow, 2 * kRow};
    EXPECT_EQ(Move(t, line, TTextUnit::Line, -5), -1);
    EXPECT_EQ(line, (TTextRange{0, kRow}));
    EXPECT_EQ(Move(t, line, TTextUnit::Line, 100), 5);
    EXPECT_EQ(line, (TTextRange{5 * kRow, 6 * kRow}));
    // Endpoints: the end grows by rows; the start pushed past the end drags it along.
    TTextRange e{kRow + 8, kRow + 11};
    EXPECT_EQ(MoveEndpoint(t, e, false, TTextUnit::Line, 1), 1);
    EXPECT_EQ(e, (TTextRange{kRow + 8, 2 * kRow}));
    EXPECT_EQ(MoveEndpoint(t, e, true, TTextUnit::Line, 2), 2);
    EXPECT_EQ(e, (TTextRange{3 * kRow, 3 * kRow}));
    EXPECT_EQ(MoveEndpoint(t, e, true, TTextUnit::Character, -100000), -3 * kRow);
    EXPECT_EQ(e.Start, 0);
    // Hostile ranges are clamped into the text first.
    TTextRange wild{-50, 1 << 30};
    Clamp(t, wild);
    EXPECT_EQ(wild, (TTextRange{0, 6 * kRow}));
}

// The moves as a client would take them one unit at a time: the reference for the arithmetic
// ones, which must give the same ranges and counts.
int StepwiseMove(const IAccessibleText& t, TTextRange& r, TTextUnit unit, int count) {
    textrange::Clamp(t, r);
    const bool degenerate = r.Start == r.End;
    const int64_t len = t.Length();
    int64_t p = (degenerate && r.Start >= len) ? len : t.UnitStart(r.Start, unit);
    int moved = 0;
    for (; moved < count; ++moved) {
        const int64_t next = t.UnitEnd(p, unit);
        if (next >= len || p >= len) break;
        p = next;
    }
    for (; moved > count && p > 0; --moved) p = t.UnitStart(p - 1, unit);
    r.Start = p;
    r.End = degenerate ? p : t.UnitEnd(p, unit);
    return moved;
}

int StepwiseMoveEndpoint(const IAccessibleText& t, TTextRange& r, bool start, TTextUnit unit, int count) {
    textrange::Clamp(t, r);
    const int64_t len = t.Length();
    int64_t p = start ? r.Start : r.End;
    int moved = 0;
    for (; moved < count && p < len; ++moved) p = t.UnitEnd(p, unit);
    for (; moved > count && p > 0; --moved) p = t.UnitStart(p - 1, unit);
    if (start) r = TTextRange{p, std::max(r.End, p)};
    else r = TTextRange{std::min(r.Start, p), p};
    return moved;
}

TEST_F(AccessibleTextTest, MovesAreWorkedOutAsTheStepsWouldGo) {
    const struct {
        const char* What;
        int32_t Size;
        uint8_t Bpl, HexMode;
        bool Label, Values, Chars;
        int ViewRows, TopRow;  // pages: the rows in view, counted from the top row
    } shapes[] = {
        {"all three columns", 21, 8, hmHex, true, true, true, 2, 1},
        {"an empty document", 0, 4, hmHex, true, true, true, 3, 0},
        {"no labels, decimal values", 10, 3, hmDec, false, true, true, 3, 2},
        {"values only, binary", 7, 2, hmBin, true, true, false, 2, 3},
        {"characters only, a page off the top", 13, 4, hmHex, true, false, true, 3, 1},
        {"one byte a row, no labels", 5, 1, hmHex, false, true, true, 1, 4},
        {"a whole row at the end", 8, 4, hmHex, false, false, true, 2, 0},
    };
    const TTextUnit units[] = {TTextUnit::Character, TTextUnit::Word, TTextUnit::Line, TTextUnit::Page,
                               TTextUnit::Document};
    const int counts[] = {INT_MIN, -1000, -7, -2, -1, 0, 1, 2, 7, 1000, INT_MAX};
    for (const auto& sh : shapes) {
        SCOPED_TRACE(sh.What);
        TVeldan& v = Make(sh.Size);
        v.SetBytesPerLine(sh.Bpl);
        v.SetHexMode(sh.HexMode);
        v.SetOffsetVisible(sh.Label);
        if (!sh.Values) v.SetHexVisible(false);
        if (!sh.Chars) v.SetTextVisible(false);
        Win->SetSize(600, TVeldanProbe::Grid(v).TopMargin + sh.ViewRows * TVeldanProbe::Grid(v).LineHeight + 1);
        v.SetTopOffset(sh.TopRow * sh.Bpl);
        ASSERT_EQ(TVeldanProbe::Grid(v).VisibleLines, sh.ViewRows);
        const IAccessibleText& t = Text();
        const int64_t len = t.Length();
        for (TTextUnit u : units) {
            SCOPED_TRACE(int(u));
            // The units follow one another without a gap: what the steps rely on.
            for (int64_t p = 0; p < len; ++p) {
                ASSERT_LE(t.UnitStart(p, u), p);
                ASSERT_LT(p, t.UnitEnd(p, u));
                if (t.UnitEnd(p, u) < len) ASSERT_EQ(t.UnitStart(t.UnitEnd(p, u), u), t.UnitEnd(p, u)) << p;
            }
            for (int64_t a = 0; a <= len; ++a)
                for (int64_t e : {a, a + 1, len}) {
                    for (int c : counts) {
                        const TTextRange from{a, std::min(e, len)};
                        TTextRange want = from, got = from;
                        ASSERT_EQ(textrange::Move(t, got, u, c), StepwiseMove(t, want, u, c))
                            << "Move of " << a << ".." << e << " by " << c;
                        ASSERT_EQ(got, want) << "Move of " << a << ".." << e << " by " << c;
                        for (bool start : {true, false}) {
                            want = got = from;
                            ASSERT_EQ(textrange::MoveEndpoint(t, got, start, u, c), StepwiseMoveEndpoint(t, want, start, u, c))
                                << (start ? "the start" : "the end") << " of " << a << ".." << e << " by " << c;
                            ASSERT_EQ(got, want) << (start ? "the start" : "the end") << " of " << a << ".." << e << " by " << c;
                        }
                    }
                }
        }
    }
}

// A client asking a 5 GiB document for INT_MAX characters or lines gets its answer at once: the
// UI thread it calls on is the host's.
TEST_F(AccessibleTextTest, MovesAcrossAHugeDocumentAreImmediate) {
    MakeText();
    ASSERT_TRUE(Ctl->SetLargeDocuments(true));
    ASSERT_TRUE(Ctl->SetDataSize((int64_t(5) << 30) - 1));
    const IAccessibleText& t = Text();
    constexpr int64_t row = 9 + 2 + 8 * 3 + 8 + 1, rows = (int64_t(5) << 30) / 8 + 1;
    const int64_t len = t.Length();
    ASSERT_EQ(len, row * rows);
    using namespace textrange;
    TTextRange r{0, 0};
    EXPECT_EQ(Move(t, r, TTextUnit::Character, INT_MAX), INT_MAX);
    EXPECT_EQ(r, (TTextRange{INT_MAX, INT_MAX}));
    EXPECT_EQ(Move(t, r, TTextUnit::Character, -INT_MAX), -INT_MAX);
    EXPECT_EQ(r, (TTextRange{0, 0}));
    // Lines: all of them but the last one forward, and back again; from the end, one line more.
    TTextRange line{0, row};
    EXPECT_EQ(Move(t, line, TTextUnit::Line, INT_MAX), rows - 1);
    EXPECT_EQ(line, (TTextRange{len - row, len}));
    EXPECT_EQ(Move(t, line, TTextUnit::Line, -INT_MAX), -(rows - 1));
    EXPECT_EQ(line, (TTextRange{0, row}));
    TTextRange end{len, len};
    EXPECT_EQ(Move(t, end, TTextUnit::Line, -INT_MAX), -rows);
    EXPECT_EQ(end, (TTextRange{0, 0}));
    end = TTextRange{len, len};
    EXPECT_EQ(Move(t, end, TTextUnit::Character, -INT_MAX), -INT_MAX);
    EXPECT_EQ(end, (TTextRange{len - INT_MAX, len - INT_MAX}));
    // Endpoints likewise: the end to the document's end, the start dragged after it.
    TTextRange e{5, 5};
    EXPECT_EQ(MoveEndpoint(t, e, false, TTextUnit::Line, INT_MAX), rows);
    EXPECT_EQ(e, (TTextRange{5, len}));
    EXPECT_EQ(MoveEndpoint(t, e, true, TTextUnit::Character, INT_MAX), INT_MAX);
    EXPECT_EQ(e, (TTextRange{5 + int64_t(INT_MAX), len}));
    EXPECT_EQ(MoveEndpoint(t, e, true, TTextUnit::Line, -INT_MAX), -((int64_t(INT_MAX) + 4) / row + 1));
    EXPECT_EQ(e.Start, 0);
}

TEST_F(AccessibleTextTest, SelectionCaretBytesAndBounds) {
    TVeldan& v = MakeText();
    const IAccessibleText& t = Text();
    int64_t s = 0, e = 0;
    v.GotoAdr(10);
    t.Selection(s, e);
    EXPECT_EQ(s, kRow + 8 + 2 * 3);  // an empty range at the caret's value cell
    EXPECT_EQ(e, s);
    v.SetSelection(true, 12, 9);
    t.Selection(s, e);
    EXPECT_EQ(t.Text(s, e, -1), "4A 4B 4C 4D");
    EXPECT_EQ(t.ByteAt(s), 9);
    EXPECT_EQ(t.ByteAt(kRow + kRow - 1), 16);  // a line feed stands before the next row
    TVeldanProbe::Caret(v).Col = 8 + 3;  // the character side
    t.Selection(s, e);
    EXPECT_EQ(t.Text(s, e, -1), "JKLM");

    // One rectangle per row in view, from the first cell's left to the last one's right.
    auto rects = t.Bounds(kRow + 8, kRow + 14);  // the first two value cells of row 1
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (TRect{TVeldanProbe::Grid(v).ColumnX[1], TVeldanProbe::Grid(v).TopMargin + TVeldanProbe::Grid(v).LineHeight, TVeldanProbe::Grid(v).ColumnX[3],
                               TVeldanProbe::Grid(v).TopMargin + 2 * TVeldanProbe::Grid(v).LineHeight}));
    EXPECT_EQ(t.Bounds(0, 3 * kRow).size(), 3u);
    Win->SetSize(600, TVeldanProbe::Grid(v).TopMargin + 2 * TVeldanProbe::Grid(v).LineHeight + 1);
    v.SetTopOffset(16);
    ASSERT_EQ(v.GetTopOffset(), 16);
    EXPECT_EQ(t.Bounds(0, kRow).size(), 0u);  // scrolled out of view
    EXPECT_EQ(t.Bounds(0, 6 * kRow).size(), 2u);
}

}  // namespace
