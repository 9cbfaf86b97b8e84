// The control can be built on the headless platform and given a window.
#include "Fixture.h"

using namespace veldan;

TEST_F(test::ControlTest, ConstructsAndCreatesWindow) {
    Make(16);
    EXPECT_EQ(Ctl->DataSize(), 0);  // the buffer is still a stub
}
