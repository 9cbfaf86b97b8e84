// The control can be built on the headless platform and given a window.
#include <gtest/gtest.h>

#include "control/Veldan.h"
#include "platform/headless/Headless.h"

using namespace veldan;

TEST(Smoke, ConstructsAndCreatesWindow) {
    headless::THeadlessPlatform p;
    TVeldan v(p);
    v.CreateHandle();
    EXPECT_EQ(v.DataSize(), 0);
}
