// Mouse selection and autoscroll: press, drag, release, other buttons, the 50 ms timer.
#include "Fixture.h"

namespace veldan::test {
namespace {

// Lets the tests speak in byte offsets. Value cells start at ColumnX[1], hence the + 1 in X. The
// offset has to be on screen, since Y counts rows from the current top offset and a scroll changes
// the result.
class MouseTest : public ControlTest {
protected:
    // The client point on the value cell of an offset that is on screen.
    int X(int32_t offset) const { return TVeldanProbe::Grid(*Ctl).ColumnX[size_t(offset % Ctl->BytesPerLine() + 1)]; }
    // The division drops the column before the row is multiplied: with top 0 and 16 per line,
    // offset 37 is in row 2. The last + 1 puts the point inside the row, not on its edge.
    int Y(int32_t offset) const {
        return TVeldanProbe::Grid(*Ctl).TopMargin + (offset - Ctl->GetTopOffset()) / Ctl->BytesPerLine() * TVeldanProbe::Grid(*Ctl).LineHeight + 1;
    }
    // A new user for each call, so whatever links a press to its moves and release is kept by the
    // window and the control.
    headless::TUser User() { return headless::TUser(*Win); }
    void PressOn(int32_t o) { User().Press(X(o), Y(o)); }
    void MoveTo(int32_t o) { User().Move(X(o), Y(o)); }
    void ReleaseOn(int32_t o) { User().Release(X(o), Y(o)); }
};

// Dragging forward leaves out the cell under the pointer: 10 to 13 selects 10 to 12. Dragging
// backward takes that cell in and starts one before the anchor: 10 to 7 gives start 9 and end 7,
// so start may be greater than end.
TEST_F(MouseTest, DragSelectsByTheExtensionRule) {
    // The start is set when the selection switches on. A jump from 13 to 7 keeps it on, so the
    // start stays 10. Stopping on the anchor switches it off, and the next move back starts afresh
    // at 9. Switching off keeps the old bounds, so they mean nothing without Selected.
    const struct { const char* what; int32_t press; std::vector<int32_t> moves; bool sel; int32_t start, end, caret; } cases[] = {
        {"forward", 10, {13}, true, 10, 12, 13},
        {"backward", 10, {7}, true, 9, 7, 7},
        {"forward, then jump back over the anchor", 10, {13, 7}, true, 10, 7, 7},
        {"forward, back onto the anchor, then backward", 10, {13, 10, 7}, true, 9, 7, 7},
        {"back onto the anchor", 10, {13, 10}, false, 10, 12, 10},
        {"no move", 10, {}, false, 10, 10, 10},
        {"to the append position", 90, {100}, true, 90, 99, 100},
    };
    for (const auto& c : cases) {
        Make(100);
        PressOn(c.press);
        for (int32_t m : c.moves) MoveTo(m);
        // Releases where the pointer already is, so that the release adds no move of its own.
        ReleaseOn(c.moves.empty() ? c.press : c.moves.back());
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Selected, c.sel);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, c.start);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, c.end);
        EXPECT_EQ(Ctl->GetCurrentAdr(), c.caret);
        EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).MouseSelecting);
    }
}

TEST_F(MouseTest, EventsCaptureAndCaretDuringADrag) {
    Make(100);
    Ctl->SetSelection(true, 50, 60);
    Log.Clear();
    PressOn(10);
    EXPECT_EQ(Log.Last("ChangeSelection"), "ChangeSelection(0,50,60)") << "the old bounds are announced";
    EXPECT_TRUE(Win->Focused());
    EXPECT_EQ(Log.Count("GetFocus"), 1u);
    EXPECT_TRUE(Win->Captured);
    EXPECT_FALSE(Win->CaretVisible());
    MoveTo(12);
    MoveTo(13);
    // The first event came from the press, which switched the old selection off. The second came
    // from the move to 12.
    EXPECT_EQ(Log.Count("ChangeSelection"), 2u) << "one switch-on, no events while it grows";
    // Sent with the bounds of the press, before the end moves. A handler that needs the final
    // range has to read it later.
    EXPECT_EQ(Log.Last("ChangeSelection"), "ChangeSelection(1,10,10)");
    ReleaseOn(13);
    EXPECT_FALSE(Win->Captured);
    EXPECT_TRUE(Win->CaretVisible());
    EXPECT_EQ(Log.Count("ChangeSelection"), 2u);
}

// 100 is one past the last byte. The start keeps it but the end is held at 99, so end is below
// start with nothing selected. This is not a backward selection.
TEST_F(MouseTest, ReleaseOnTheAppendPositionClampsTheEnd) {
    Make(100);
    PressOn(100);
    ReleaseOn(100);
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 100);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 99);
}

TEST_F(MouseTest, OtherButtonsOnlyPlaceTheCaretAndShiftIsIgnored) {
    Make(100);
    Ctl->SetSelection(true, 50, 60);
    User().RightClick(X(20), Y(20));
    EXPECT_EQ(Ctl->GetCurrentAdr(), 20);
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 50);
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).MouseSelecting);
    EXPECT_FALSE(Win->Captured);

    // Extending from the caret at 20 would leave a selection on, but the click clears it.
    User().Click(X(30), Y(30), TMouseButton::Left, TShiftState{true, false, false});
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected) << "Shift+click is a plain click";
    EXPECT_EQ(Ctl->GetCurrentAdr(), 30);
}

TEST_F(MouseTest, DragIntoTheOffsetColumnLeavesCaretAndSelection) {
    Make(100);
    PressOn(20);
    MoveTo(24);
    // The point is level with offset 40 but over no value cell, so the whole move is ignored and
    // the end stays at 23, one before the caret.
    User().Move(1, Y(40));
    EXPECT_EQ(Ctl->GetCurrentAdr(), 24);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 23);
}

TEST_F(MouseTest, MovesWithoutAPressDoNothing) {
    Make(100);
    Ctl->GotoAdr(5);
    MoveTo(40);
    Plat.Tick();
    EXPECT_EQ(Ctl->GetCurrentAdr(), 5);
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
}

TEST_F(MouseTest, AutoscrollUpGrowsTheSelectionALinePerTickAndStopsAtTheTop) {
    Make(4096);
    Ctl->GotoAdr(4000);  // scrolls down
    const int32_t top = Ctl->GetTopOffset();
    // At least three lines must lie above the view, or the first tick could not scroll a full
    // line.
    ASSERT_GE(top, 48);
    PressOn(top + 5);
    User().Move(X(top + 5), -10);
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).AutoScrollUp);
    const int32_t anchor = top + 5;
    // With top at 3200, say, the press is on 3205. One tick makes top 3184 and the caret 3189, the
    // same column in the new top row, and the selection runs from 3204 back to 3189.
    Plat.Tick();
    EXPECT_EQ(Ctl->GetTopOffset(), top - 16);
    EXPECT_EQ(Ctl->GetCurrentAdr(), top - 16 + 5);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, anchor - 1);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, top - 16 + 5);
    // 4096 bytes are 256 lines, so 400 ticks reach the top with many to spare, and those must not
    // scroll past 0.
    for (int i = 0; i < 400; ++i) Plat.Tick();
    EXPECT_EQ(Ctl->GetTopOffset(), 0);
    EXPECT_EQ(Ctl->GetCurrentAdr(), 0) << "the first cell of the top row";
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 0);
    ReleaseOn(0);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, anchor - 1);
}

TEST_F(MouseTest, AutoscrollDownStopsAtTheLastUsefulTopOnTheAppendPosition) {
    Make(1000);
    PressOn(13);
    User().Move(X(13), Win->ClientHeight() + 3);
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).AutoScrollDown);
    // 200 ticks cover 3200 bytes, well past the end of 1000, so the stop is tested too. The caret
    // ends on the append position and the selection one before it.
    for (int i = 0; i < 200; ++i) Plat.Tick();
    EXPECT_EQ(Ctl->GetTopOffset(), Ctl->ClampTopOffset(1000));
    EXPECT_EQ(Ctl->GetCurrentAdr(), 1000);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 13);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 999);
}

TEST_F(MouseTest, APressNeverInheritsThePreviousDragDirection) {
    Make(4096);
    Ctl->GotoAdr(4000);
    const int32_t top = Ctl->GetTopOffset();
    PressOn(top + 40);
    User().Move(X(top + 40), -10);
    ReleaseOn(top + 40);
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).AutoScrollUp) << "cleared at the release";
    PressOn(top + 40);
    TVeldanProbe::Caret(*Ctl).AutoScrollUp = true;  // as if left over
    // A second press with no release between, so only the press itself can clear the flag. If it
    // survived, the tick would scroll up a line.
    PressOn(top + 40);
    Plat.Tick();
    EXPECT_EQ(Ctl->GetTopOffset(), top) << "cleared at the press";
    ReleaseOn(top + 40);
}

}  // namespace
}  // namespace veldan::test
