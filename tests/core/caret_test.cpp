// Caret model, navigation, scrolling, hit testing, selection state and focus.
#include <functional>

#include "Fixture.h"

using namespace veldan;
using veldan::test::ControlTest;

namespace {

// 600 x 400 client: 24 whole rows, 16 bytes per line, a screen page of 384 bytes, a vertical
// scroll page of 368; with 1000 bytes the last useful top is 624.
class CaretTest : public ControlTest {
protected:
    void Reset(int col = 1, int row = 0, int32_t top = 0) {
        Ctl->SetTopOffset(top);
        TVeldanProbe::Caret(*Ctl).Col = col;
        TVeldanProbe::Caret(*Ctl).Row = row;
    }
    int32_t Top() const { return Ctl->GetTopOffset(); }
};

TEST_F(CaretTest, CellsMapToOffsetsOnBothSides) {
    TVeldan& v = Make(1000);
    struct {
        int32_t top;
        int side;  // caret column that fixes the side
        int col, row;
        int32_t offset;
    } cases[] = {
        {0, 1, 1, 0, 0},       {0, 1, 16, 2, 47},     {0, 17, 17, 0, 0},   {0, 17, 32, 2, 47},
        {48, 1, 5, 1, 68},     {48, 20, 21, 1, 68},   // the same byte from either side
        {624, 1, 16, 23, 1007},                        // not clamped: may lie past the end
    };
    for (const auto& c : cases) {
        Reset(c.side, 0, c.top);
        ASSERT_EQ(Top(), c.top);
        EXPECT_EQ(v.IsHexSide(), c.side <= 16);
        EXPECT_EQ(v.CellToOffset(c.col, c.row), c.offset) << c.col << "," << c.row;
    }
    TVeldanProbe::Caret(v).Col = 21;
    TVeldanProbe::Caret(v).Row = 3;
    EXPECT_EQ(v.GetCurrentAdr(), 624 + 48 + 4);
}

// What the view shows selected: either order of the ends, cut to the document, nothing when no
// byte of it lies in the document or the selection is off.
TEST_F(CaretTest, TheShownSelectionIsTheSelectedBytesOfTheDocument) {
    const struct { bool on; int64_t start, end; bool any; int64_t first, last; } cases[] = {
        {true, 3, 7, true, 3, 7},      {true, 7, 3, true, 3, 7},  {true, 5, 5, true, 5, 5},
        {true, -4, 2, true, 0, 2},     {true, 95, 150, true, 95, 99}, {true, 100, 120, false, 0, 0},
        {true, -9, -1, false, 0, 0},   {false, 3, 7, false, 0, 0},
    };
    auto& v = Make(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        v.SetSelection(c.on, c.start, c.end);
        int64_t first = -1, last = -1;
        EXPECT_EQ(v.ShownSelection(first, last), c.any);
        if (!c.any) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        for (int64_t o : {first - 1, first, last, last + 1}) {
            if (o >= 0 && o < v.DataSize()) {
                EXPECT_EQ(v.IsSelectedOffset(o), o >= first && o <= last) << o;
            }
        }
    }
}

TEST_F(CaretTest, AppendPositionCell) {
    struct {
        int32_t size;
        int side;
        int col, row;
    } cases[] = {
        {100, 1, 5, 6},    // the document fits one page: its own row
        {100, 17, 21, 6},  // character side
        {0, 1, 1, 0},
        {1000, 1, 9, 23},  // a longer document ends on the last row
        {384, 1, 1, 23},
    };
    for (const auto& c : cases) {
        TVeldan& v = Make(c.size);
        TVeldanProbe::Caret(v).Col = c.side;
        int col = -1, row = -1;
        v.OffsetToCell(v.DataSize(), col, row);
        EXPECT_EQ(col, c.col) << c.size;
        EXPECT_EQ(row, c.row) << c.size;
    }
}

TEST_F(CaretTest, GotoAdrScrollsOnlyWhenTheOffsetLeavesTheView) {
    TVeldan& v = Make(1000);
    struct {
        int32_t X;
        int32_t top, offset;
        int col, row;
        bool repaint;
    } steps[] = {
        {100, 0, 100, 5, 6, false},
        {383, 0, 383, 16, 23, false},
        {384, 16, 384, 1, 23, true},    // one past the view: its line becomes the last row
        {500, 128, 500, 5, 23, true},
        {1100, 624, 1000, 9, 23, true},  // clamped to the append position; the view stops at the last useful top
        {50, 48, 50, 3, 0, true},        // above the view: its line becomes row 0
        {-5, 0, 0, 1, 0, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.X);
        Log.Clear();
        const int draws = Win->DrawCount;
        v.GotoAdr(s.X);
        EXPECT_EQ(Top(), s.top);
        EXPECT_EQ(v.GetCurrentAdr(), s.offset);
        EXPECT_EQ(TVeldanProbe::Caret(v).Col, s.col);
        EXPECT_EQ(TVeldanProbe::Caret(v).Row, s.row);
        EXPECT_EQ(Win->DrawCount > draws, s.repaint);
        // one announcement from the move, one more from the repaint
        EXPECT_EQ(Log.Count("MoveCaret(" + std::to_string(s.offset) + ")"), s.repaint ? 2u : 1u);
    }
}

TEST_F(CaretTest, GotoAdrKeepsTheSideAndHandlesTheEmptyDocument) {
    TVeldan& v = Make(0);
    v.GotoAdr(7);
    EXPECT_EQ(TVeldanProbe::Caret(v).Col, 1);
    EXPECT_EQ(TVeldanProbe::Caret(v).Row, 0);
    EXPECT_EQ(v.GetCurrentAdr(), 0);
    TVeldanProbe::Caret(v).Col = 17;
    v.GotoAdr(-3);
    EXPECT_EQ(TVeldanProbe::Caret(v).Col, 17);
    EXPECT_EQ(v.GetCurrentAdr(), 0);
}

TEST_F(CaretTest, GotoAdrScrollsHorizontallyToShowTheCellWithAMargin) {
    TVeldan& v = Make(100, 200, 400);
    TVeldanProbe::Caret(v).Col = 17;  // character side
    v.GotoAdr(15);     // character cell 16 at x 468 lies right of the 200-pixel client
    EXPECT_EQ(TVeldanProbe::Caret(v).Col, 32);
    // 468 + 14 - 200 = 282, which the scroll state limits to 476 - 199
    EXPECT_EQ(v.GetHorzScrollPos(), 277);
    EXPECT_EQ(Win->CaretX, 468 - 277 - 1);

    TVeldanProbe::Caret(v).Col = 1;
    v.GotoAdr(0);  // value cell 1 at x 56 lies left of the position: one value cell shows left of it
    EXPECT_EQ(v.GetHorzScrollPos(), 56 - 14);
    EXPECT_EQ(Win->CaretX, 56 - 42 - 1);
}

TEST_F(CaretTest, PlaceCaretClampsToTheAppendPositionAndSkipsHiddenColumns) {
    TVeldan& v = Make(20);
    Log.Clear();
    v.PlaceCaret(10, 3);  // offset 57: past the data
    EXPECT_EQ(TVeldanProbe::Caret(v).Col, 5);
    EXPECT_EQ(TVeldanProbe::Caret(v).Row, 1);
    EXPECT_EQ(Win->CaretX, TVeldanProbe::Grid(v).ColumnX[5] - 1);
    EXPECT_EQ(Win->CaretY, 2 + 16);
    EXPECT_EQ(Log.Events, std::vector<std::string>{"MoveCaret(20)"});

    TVeldanProbe::Style(v).HexVisible = false;
    v.UpdateLayout();
    TVeldanProbe::Caret(v).Col = 3;
    v.PlaceCaret(3, 0);
    EXPECT_EQ(TVeldanProbe::Caret(v).Col, 19);  // the same byte's character cell
    EXPECT_EQ(v.GetCurrentAdr(), 2);
    EXPECT_EQ(Win->CaretX, TVeldanProbe::Grid(v).ColumnX[19] - 1);
}

TEST_F(CaretTest, ShrinkingUnderTheViewNeverLeavesTheCaretPastTheData) {
    TVeldan& v = Make(1000);
    v.GotoEnd();
    ASSERT_EQ(Top(), 624);
    ASSERT_TRUE(v.SetDataSize(699));
    // the scroll state moved the top to 700 - 367 = 333, off any line start
    ASSERT_EQ(Top(), 333);
    v.DrawGrid();
    EXPECT_EQ(v.GetCurrentAdr(), 700);
    EXPECT_LT(TVeldanProbe::Caret(v).Row, TVeldanProbe::Grid(v).VisibleLines);
    EXPECT_EQ(Log.Last("MoveCaret"), "MoveCaret(700)");
}

// The host's SetDataSize and MoveCells place no caret, so the caret cell can lie past a
// document that shrank under it; the offset a host reads is already where the next placement
// puts the caret, within 0 .. DataSize.
TEST_F(CaretTest, GetCurrentAdrNeverLiesBeyondTheDocument) {
    const struct {
        const char* what; int32_t caret; bool textSide; std::function<void(TVeldan&)> shrink;
        int32_t size, adr;
    } cases[] = {
        {"SetDataSize", 13, false, [](TVeldan& v) { v.SetDataSize(4); }, 5, 5},
        {"SetDataSize, text side", 13, true, [](TVeldan& v) { v.SetDataSize(4); }, 5, 5},
        {"SetDataSize to empty", 13, false, [](TVeldan& v) { v.SetDataSize(-1); }, 0, 0},
        {"MoveCells", 13, false, [](TVeldan& v) { v.MoveCells(10, 15, 0); }, 6, 6},
        {"a caret still inside", 3, false, [](TVeldan& v) { v.SetDataSize(4); }, 5, 3},
        {"a caret on the new append position", 5, false, [](TVeldan& v) { v.SetDataSize(4); }, 5, 5},
    };
    for (const auto& c : cases) {
        TVeldan& v = Make();
        ASSERT_TRUE(v.NewFile("doc", 16));
        v.GotoAdr(c.caret);
        if (c.textSide) TVeldanProbe::Caret(v).Col += TVeldanProbe::Style(v).BytesPerLine;
        c.shrink(v);
        EXPECT_EQ(v.DataSize(), c.size) << c.what;
        EXPECT_EQ(v.GetCurrentAdr(), c.adr) << c.what;
        Log.Clear();
        v.DrawGrid();  // the next placement
        EXPECT_EQ(Log.Last("MoveCaret"), "MoveCaret(" + std::to_string(c.adr) + ")") << c.what;
        EXPECT_EQ(v.GetCurrentAdr(), c.adr) << c.what;
        EXPECT_EQ(v.IsHexSide(), !c.textSide) << c.what;
    }
}

TEST_F(CaretTest, LineScrolling) {
    TVeldan& v = Make(1000);
    struct {
        const char* name;
        bool next;
        int32_t topBefore;
        int col, row;
        int32_t topAfter;
        int colAfter;
    } cases[] = {
        {"down one line", true, 0, 3, 4, 16, 3},
        {"down at the last useful top", true, 624, 3, 4, 624, 3},
        {"up one line", false, 32, 3, 4, 16, 3},
        {"up at the top: first cell of the row", false, 0, 7, 3, 0, 1},
        {"up at the top on the character side", false, 0, 23, 3, 0, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(c.col, c.row, c.topBefore);
        const int draws = Win->DrawCount;
        c.next ? v.ScrollLineNext() : v.ScrollLinePrev();
        EXPECT_EQ(Top(), c.topAfter);
        EXPECT_EQ(TVeldanProbe::Caret(v).Col, c.colAfter);
        EXPECT_EQ(TVeldanProbe::Caret(v).Row, c.row);  // the caret keeps its screen cell
        EXPECT_GT(Win->DrawCount, draws);
    }

    TVeldan& small = Make(100);
    small.ScrollLineNext();
    EXPECT_EQ(small.GetTopOffset(), 0);
}

TEST_F(CaretTest, PageScrolling) {
    TVeldan& v = Make(1000);
    Reset(3, 4, 624);
    v.ScrollPagePrev(true);
    EXPECT_EQ(Top(), 624 - 368);
    EXPECT_EQ(v.GetCurrentAdr(), 256 + 64 + 2);

    Reset(3, 4, 0);
    v.ScrollPagePrev(true);  // at the top: to the first byte
    EXPECT_EQ(v.GetCurrentAdr(), 0);

    Reset(3, 4, 0);
    v.ScrollPageNext(true);
    EXPECT_EQ(Top(), 368);
    EXPECT_EQ(v.GetCurrentAdr(), 368 + 66);

    Reset(3, 4, 576);  // caret 642: one page on reaches the end
    v.ScrollPageNext(true);
    EXPECT_EQ(v.GetCurrentAdr(), 1000);

    Reset(3, 4, 32);
    const int draws = Win->DrawCount;
    v.ScrollPageNext(false);
    EXPECT_EQ(Top(), 400);
    EXPECT_EQ(Win->DrawCount, draws);
}

TEST_F(CaretTest, PointToCell) {
    TVeldan& v = Make(1000);
    // Column boundaries lie half a character (4 px) left of each cell's left edge.
    struct {
        const char* name;
        int x, y;
        int32_t top, offset;
        int col, row;
    } cases[] = {
        {"value cell 3, row 2", 94, 39, 0, 34, 3, 2},
        {"just left of cell 4's boundary", 105, 39, 0, 34, 3, 2},
        {"on cell 4's boundary", 106, 39, 0, 35, 4, 2},
        {"character cell 2", 357, 20, 0, 17, 18, 1},
        {"gap after the value column: next row, value cell 1", 338, 39, 0, 48, 1, 3},
        {"right of the characters: next row, character cell 1", 480, 39, 0, 48, 17, 3},
        {"gap on the last row scrolls one line", 338, 2 + 23 * 16 + 3, 16, 384, 1, 23},
        {"above the top margin", 94, 0, 0, 2, 3, 0},
        {"below the last row", 94, 390, 0, 23 * 16 + 2, 3, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        TVeldanProbe::Caret(v).Digit = 1;
        v.PointToCell(c.x, c.y);
        EXPECT_EQ(TVeldanProbe::Caret(v).Digit, 0);
        EXPECT_EQ(Top(), c.top);
        EXPECT_EQ(v.GetCurrentAdr(), c.offset);
        EXPECT_EQ(TVeldanProbe::Caret(v).Col, c.col);
        EXPECT_EQ(TVeldanProbe::Caret(v).Row, c.row);
    }

    Reset(5, 2);
    TVeldanProbe::Caret(v).Digit = 1;
    v.PointToCell(10, 39);  // the offset column changes nothing but the digit count
    EXPECT_EQ(TVeldanProbe::Caret(v).Digit, 0);
    EXPECT_EQ(TVeldanProbe::Caret(v).Col, 5);
    EXPECT_EQ(TVeldanProbe::Caret(v).Row, 2);
}

TEST_F(CaretTest, ClicksPastTheEndLandOnTheAppendPosition) {
    TVeldan& v = Make(20);
    v.PointToCell(TVeldanProbe::Grid(v).ColumnX[10] + 2, 2 + 16 + 3);  // row 1, value cell 10: offset 25
    EXPECT_EQ(v.GetCurrentAdr(), 20);
    EXPECT_EQ(TVeldanProbe::Caret(v).Row, 1);

    // exactly one screen page, scrolled one line down: the append position is on the last row
    TVeldan& page = Make(384);
    page.ScrollLineNext();
    ASSERT_EQ(page.GetTopOffset(), 16);
    page.PointToCell(TVeldanProbe::Grid(page).ColumnX[5] + 2, 2 + 23 * 16 + 3);
    EXPECT_EQ(page.GetCurrentAdr(), 384);
    EXPECT_EQ(TVeldanProbe::Caret(page).Row, 23);
    EXPECT_EQ(TVeldanProbe::Caret(page).Col, 1);
}

TEST_F(CaretTest, ViewWithoutWholeRowsTreatsItAsOneRow) {
    TVeldan& v = Make(1000, 600, 12);
    ASSERT_EQ(TVeldanProbe::Grid(v).VisibleLines, 0);
    auto check = [&](const char* what) {
        EXPECT_EQ(TVeldanProbe::Caret(v).Row, 0) << what;
        EXPECT_GE(v.GetCurrentAdr(), 0) << what;
        EXPECT_LE(v.GetCurrentAdr(), v.DataSize()) << what;
    };
    v.GotoAdr(500);
    check("GotoAdr");
    v.NextCell();
    check("NextCell");
    v.GotoEnd();
    check("GotoEnd");
    v.ScrollLineNext();
    check("ScrollLineNext");
    v.ScrollPageNext(true);
    check("ScrollPageNext");
    v.ScrollPagePrev(true);
    check("ScrollPagePrev");
    v.PointToCell(100, 300);
    check("PointToCell");
    int col = 0, row = -1;
    v.OffsetToCell(v.DataSize(), col, row);
    EXPECT_EQ(row, 0);
    v.GotoBegin();
    EXPECT_EQ(v.GetCurrentAdr(), 0);
}

TEST_F(CaretTest, NextAndPrevCellStopAtTheEnds) {
    TVeldan& v = Make(3);
    v.PrevCell();
    EXPECT_EQ(v.GetCurrentAdr(), 0);
    for (int i = 0; i < 5; ++i) v.NextCell();
    EXPECT_EQ(v.GetCurrentAdr(), 3);
    v.PrevCell();
    EXPECT_EQ(v.GetCurrentAdr(), 2);
}

TEST_F(CaretTest, SetSelectionAnnouncesFirstThenStoresUnchecked) {
    TVeldan& v = Make(100);
    std::vector<std::string> seen;
    v.OnChangeSelection = [&](bool s, int32_t a, int32_t e) {
        seen.push_back(std::to_string(s) + " " + std::to_string(a) + " " + std::to_string(e) + " was " +
                       std::to_string(TVeldanProbe::Caret(v).Selected) + " " + std::to_string(TVeldanProbe::Caret(v).SelStart) + " " +
                       std::to_string(TVeldanProbe::Caret(v).SelEnd) + " copy " + std::to_string(v.MenuItem(miCopy).Enabled));
    };
    const int draws = Win->DrawCount;
    v.SetSelection(true, 50, 10);
    EXPECT_EQ(seen.back(), "1 50 10 was 0 0 0 copy 0");
    EXPECT_TRUE(TVeldanProbe::Caret(v).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(v).SelStart, 50);
    EXPECT_EQ(TVeldanProbe::Caret(v).SelEnd, 10);
    for (TMenuIndex i : {miCopy, miCut, miDelete}) EXPECT_TRUE(v.MenuItem(i).Enabled) << i;

    v.ClearSelection();
    EXPECT_EQ(seen.back(), "0 50 10 was 1 50 10 copy 1");
    EXPECT_FALSE(TVeldanProbe::Caret(v).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(v).SelStart, 50);  // the bounds stay
    for (TMenuIndex i : {miCopy, miCut, miDelete}) EXPECT_FALSE(v.MenuItem(i).Enabled) << i;

    v.ClearSelection();  // announced again although nothing changes
    EXPECT_EQ(seen.size(), 3u);
    v.SetSelectionState(true);
    EXPECT_EQ(seen.back(), "1 50 10 was 0 50 10 copy 0");
    EXPECT_EQ(Win->DrawCount, draws);  // none of these repaint
}

TEST_F(CaretTest, SelectAll) {
    struct {
        int32_t size;
        const char* event;
    } cases[] = {{100, "ChangeSelection(1,0,99)"}, {0, "ChangeSelection(1,0,-1)"}};
    for (const auto& c : cases) {
        TVeldan& v = Make(c.size);
        v.GotoAdr(c.size / 2);
        Log.Clear();
        const int draws = Win->DrawCount;
        v.SelectAll();
        EXPECT_EQ(Log.Events.front(), c.event);
        EXPECT_TRUE(TVeldanProbe::Caret(v).Selected);
        EXPECT_GT(Win->DrawCount, draws);
        EXPECT_EQ(v.GetCurrentAdr(), c.size / 2);
    }
}

TEST_F(CaretTest, NormalizeSelection) {
    struct {
        int32_t size, start, end, wantStart, wantEnd;
    } cases[] = {
        {100, 50, 10, 10, 50},  {100, 10, 50, 10, 50}, {100, 99, 99, 99, 99},
        {100, -5, 200, 0, 99},  {100, 200, -5, 0, 99},
        {0, 0, 0, 0, -1},       {0, 5, 9, 0, -1},
        // wholly outside the document: an empty range at that edge, never a byte not asked for
        {100, 150, 160, 100, 99}, {100, -20, -10, 0, -1},
    };
    for (const auto& c : cases) {
        TVeldan& v = Make(c.size);
        TVeldanProbe::Caret(v).Selected = false;
        TVeldanProbe::Caret(v).SelStart = c.start;
        TVeldanProbe::Caret(v).SelEnd = c.end;
        v.NormalizeSelection();
        EXPECT_EQ(TVeldanProbe::Caret(v).SelStart, c.wantStart) << c.size << ": " << c.start << ".." << c.end;
        EXPECT_EQ(TVeldanProbe::Caret(v).SelEnd, c.wantEnd) << c.size << ": " << c.start << ".." << c.end;
        EXPECT_FALSE(TVeldanProbe::Caret(v).Selected);
        EXPECT_TRUE(Log.Events.empty());
    }
}

TEST_F(CaretTest, FocusCreatesAndDestroysTheCaret) {
    TVeldan& v = Make(100);
    v.GotoAdr(37);
    Log.Clear();
    Win->SetFocus();
    EXPECT_TRUE(Win->CaretVisible());
    EXPECT_EQ(Win->CaretW, 2);
    EXPECT_EQ(Win->CaretH, 16);
    EXPECT_EQ(Log.Events, (std::vector<std::string>{"MoveCaret(37)", "GetFocus"}));

    Win->KillFocus();
    EXPECT_FALSE(Win->CaretExists);
    EXPECT_EQ(Log.Events.back(), "KillFocus");
    EXPECT_EQ(v.GetCurrentAdr(), 37);
}

TEST_F(CaretTest, FocusOffersPasteWhenTheClipboardHasSomethingToPaste) {
    struct {
        const char* name;
        bool text, privateFormat, paste;
    } cases[] = {{"empty", false, false, false}, {"text", true, false, true}, {"private", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVeldan& v = Make(10);
        headless::ProcessClipboard().Reset();
        if (c.text) headless::ProcessClipboard().PutText("41");
        if (c.privateFormat) headless::ProcessClipboard().Data[TVeldanProbe::ClipboardFormat(v)] = {1, 0, 0, 0, 0x41};
        Win->SetFocus();
        EXPECT_EQ(Log.Count("PasteEnable"), c.paste ? 1u : 0u);
        if (c.paste) {
            EXPECT_EQ(Log.Events.back(), "PasteEnable");
        }
        Win->KillFocus();
    }
}

}  // namespace
