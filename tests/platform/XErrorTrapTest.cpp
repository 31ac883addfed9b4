#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "platform/XErrorTrap.h"
#include "tests/support/TestDisplay.h"

namespace kavori {
namespace {

// The handler installed before the traps: counts the errors that reach it.
int gErrorsBefore = 0;
int CountError(Display*, XErrorEvent*) {
    ++gErrorsBefore;
    return 0;
}

// Two connections to the test display, with the counting handler installed.
class XErrorTrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFirst = test::TestXDisplay();
        FSecond = XOpenDisplay(DisplayString(FFirst));
        ASSERT_NE(FSecond, nullptr);
        gErrorsBefore = 0;
        FSaved = XSetErrorHandler(&CountError);
    }
    void TearDown() override {
        XSetErrorHandler(FSaved);
        if (FSecond) XCloseDisplay(FSecond);
    }

    // Maps a window that was never created: the server answers with BadWindow.
    static void CauseError(Display* display) {
        XMapWindow(display, XAllocID(display));
        XSync(display, False);
    }

    Display* FFirst = nullptr;
    Display* FSecond = nullptr;
    XErrorHandler FSaved = nullptr;
};

TEST_F(XErrorTrapTest, CatchesTheErrorsOfItsDisplayAndRestoresTheHandlerBefore) {
    {
        TXErrorTrap trap(FFirst);
        EXPECT_FALSE(trap.Caught());
        CauseError(FFirst);
        EXPECT_TRUE(trap.Caught());
        EXPECT_EQ(trap.ErrorCode(), BadWindow);
        EXPECT_NE(trap.ErrorText().find("BadWindow"), std::string::npos) << trap.ErrorText();
    }
    EXPECT_EQ(gErrorsBefore, 0);
    EXPECT_EQ(XSetErrorHandler(&CountError), &CountError);
}

// The inner trap watches another display than the error's: the outer one that watches it
// records the error.
TEST_F(XErrorTrapTest, NestedTrapsOnTwoDisplaysEachCatchTheirOwn) {
    TXErrorTrap outer(FFirst);
    {
        TXErrorTrap inner(FSecond);
        CauseError(FFirst);
        EXPECT_FALSE(inner.Caught());
        CauseError(FSecond);
        EXPECT_EQ(inner.ErrorCode(), BadWindow);
    }
    EXPECT_EQ(outer.ErrorCode(), BadWindow);
    EXPECT_EQ(gErrorsBefore, 0);
}

// An error of a display that no trap watches goes to the handler installed before the traps.
TEST_F(XErrorTrapTest, ErrorOfAnUnwatchedDisplayReachesTheHandlerBefore) {
    {
        TXErrorTrap outer(FFirst);
        TXErrorTrap inner(FFirst);
        CauseError(FSecond);
        EXPECT_EQ(gErrorsBefore, 1);
        EXPECT_FALSE(inner.Caught());
        EXPECT_FALSE(outer.Caught());
    }
    EXPECT_EQ(XSetErrorHandler(&CountError), &CountError);
}

}  // namespace
}  // namespace kavori
