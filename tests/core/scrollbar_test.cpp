// Scroll bar notifications and the mouse wheel.
#include "Fixture.h"

namespace veldan::test {
namespace {

using ScrollBarTest = ControlTest;

TEST_F(ScrollBarTest, HorizontalCodesMoveByTenPixelsOrAPageWithinTheRange) {
    // Client width 300: horizontal maximum 476, page 300, so positions stop at 176.
    const struct { int32_t from; int code; int32_t track; int32_t to; bool invalidates; } cases[] = {
        {5, sbLineUp, 0, 0, true},
        {100, sbLineUp, 0, 90, true},
        {100, sbLineDown, 0, 110, true},
        {170, sbLineDown, 0, 176, true},
        {100, sbPageUp, 0, 0, true},
        {50, sbPageDown, 0, 176, true},
        {0, sbThumbPosition, 120, 120, true},
        {0, sbThumbPosition, 999, 176, true},
        {40, sbThumbTrack, 120, 40, false},  // the columns wait for the thumb's release
        {40, sbTop, 0, 40, false},
        {40, sbBottom, 0, 40, false},
        {40, sbEndScroll, 0, 40, false},
    };
    // The cases add or subtract 10 or 300 and then clamp: a page down from 50 would reach 350 and
    // stops at 176, a page up from 100 would reach -200 and stops at 0.
    for (const auto& c : cases) {
        auto& v = Make(100, 300, 400);
        v.SetHorzScrollPos(c.from);
        // A start position that was not accepted ends the test here, since the results below would
        // mean nothing.
        ASSERT_EQ(v.GetHorzScrollPos(), c.from);
        // Cleared after the setup, so that the flag read below can only come from HandleHScroll.
        Win->Invalid = false;
        v.HandleHScroll(c.code, c.track);
        EXPECT_EQ(v.GetHorzScrollPos(), c.to) << c.code << " from " << c.from;
        EXPECT_EQ(Win->Invalid, c.invalidates) << c.code;
    }
}

TEST_F(ScrollBarTest, HorizontalScrollingWithEverythingInViewStaysAtZero) {
    auto& v = Make(100);  // 600 wide: the whole row fits
    v.HandleHScroll(sbLineDown, 0);
    v.HandleHScroll(sbPageDown, 0);
    EXPECT_EQ(v.GetHorzScrollPos(), 0);
}

TEST_F(ScrollBarTest, VerticalCodesScrollByLinesPagesAndTheThumb) {
    // 1000 bytes, 24 whole rows of 16: the last useful top is 1000 - 16 x 23 = 632, aligned 624.
    const struct { int32_t fromTop; int code; int32_t track; int32_t toTop; } cases[] = {
        {160, sbLineUp, 0, 144},
        {0, sbLineUp, 0, 0},
        {160, sbLineDown, 0, 176},
        {624, sbLineDown, 0, 624},
        {400, sbPageUp, 0, 32},
        {16, sbPageDown, 0, 384},
        {0, sbThumbTrack, 333, 320},
        {0, sbThumbTrack, 5000, 624},
        {160, sbThumbPosition, 500, 160},
        {160, sbTop, 0, 160},
        {160, sbBottom, 0, 160},
        {160, sbEndScroll, 0, 160},
    };
    // A page is 23 rows, 368 bytes, one less than fit: 400 goes to 32 and 16 to 384. Thumb
    // positions round down to a row start, 333 to 320. Unlike the horizontal bar, this one follows
    // the thumb while it is dragged and ignores its release.
    for (const auto& c : cases) {
        auto& v = Make(1000);
        v.SetTopOffset(c.fromTop);
        Log.Clear();
        v.HandleVScroll(c.code, c.track);
        EXPECT_EQ(v.GetTopOffset(), c.toTop) << c.code << " from " << c.fromTop;
    }
}

TEST_F(ScrollBarTest, LineDownAtTheLastTopStillRepaintsAndReportsTheCaret) {
    auto& v = Make(1000);
    v.SetTopOffset(624);
    // The log and the draw count are taken after SetTopOffset, so the setup's own events and draws
    // are not counted.
    Log.Clear();
    const int draws = Win->DrawCount;
    v.HandleVScroll(sbLineDown, 0);
    EXPECT_EQ(v.GetTopOffset(), 624);
    EXPECT_GT(Win->DrawCount, draws);
    EXPECT_EQ(Log.Count("MoveCaret"), 1u);
}

TEST_F(ScrollBarTest, TheWheelScrollsThreeLinesPerNotch) {
    const struct { int delta; int32_t toTop; } cases[] = {
        {-120, 208}, {120, 112}, {-240, 256}, {-40, 176}, {30, 160}, {-30, 160},
        {INT32_MIN, 624}, {INT32_MAX, 0},  // far past either end: no hang, stops there
    };
    // One line takes 40 units of delta: -120 moves three rows of 16 bytes, 160 to 208, and -40
    // moves one. The division drops the remainder towards zero, so 30 and -30 both stay at 160.
    for (const auto& c : cases) {
        auto& v = Make(1000);
        v.SetTopOffset(160);
        v.HandleMouseWheel(c.delta, {});
        EXPECT_EQ(v.GetTopOffset(), c.toTop) << c.delta;
    }
}

}  // namespace
}  // namespace veldan::test
