// The control can be built on the headless platform.
#include "Fixture.h"

using veldan::test::ControlTest;

TEST_F(ControlTest, ConstructsOnTheHeadlessPlatform) {
    Make(16);
    EXPECT_NE(Win, nullptr);
}
