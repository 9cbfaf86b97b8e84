// The window's resolution: the control's own pixel sizes follow it, and a change keeps the
// caret's byte and the top line.
#include "Fixture.h"

using namespace veldan;
using veldan::test::ControlTest;

namespace {

class DpiTest : public ControlTest {};

TEST_F(DpiTest, OwnMarginsAndCaretFollowTheResolutionAndAChangeKeepsThePlace) {
    TVeldan& v = Make(4000);
    Win->SetFocus();
    ASSERT_TRUE(Win->Focused());
    v.SetTopOffset(320);
    v.GotoAdr(333);
    v.SetHexGap(5);  // the host's pixels: never scaled
    struct {
        int Dpi, Margin, Left, Caret;
    } cases[] = {{120, 3, 4, 3}, {144, 3, 5, 3}, {192, 4, 6, 4}, {96, 2, 3, 2}};
    for (const auto& c : cases) {
        Win->DpiValue = c.Dpi;
        v.HandleDpiChanged();
        EXPECT_EQ(TVeldanProbe::Grid(v).TopMargin, c.Margin) << c.Dpi;
        EXPECT_EQ(TVeldanProbe::Grid(v).LeftMargin, c.Left) << c.Dpi;
        EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[0], c.Left) << c.Dpi;
        EXPECT_EQ(Win->CaretW, c.Caret) << c.Dpi;
        EXPECT_EQ(v.HexGap(), 5) << c.Dpi;
        EXPECT_EQ(v.GetCurrentAdr(), 333) << c.Dpi;
        EXPECT_EQ(v.GetTopOffset(), 320) << c.Dpi;
        EXPECT_EQ(Win->CaretY, TVeldanProbe::Grid(v).TopMargin + (333 - 320) / 16 * TVeldanProbe::Grid(v).LineHeight) << c.Dpi;
    }
}

}  // namespace
