#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/support/TestDummyXorg.h"
#include "viewers/GLScreen.h"

namespace kavori::test {
namespace {

struct TModeCase {
    const char* Name;
    std::vector<TVideoMode> Modes;  // after the desktop's
    int Width, Height, Bits;
    int Expected;  // index in the table; 0: none fits
};

TEST(VideoModeTable, FindsTheLeastExcessWithTheLaterOfEqualCandidates) {
    const TModeCase cases[] = {
        {"deeper mode of the same size", {{800, 600, 16, {}}, {800, 600, 32, {}}}, 800, 600, 24, 2},
        {"later of two equal", {{1024, 768, 32, {}}, {1024, 768, 32, {}}}, 800, 600, 32, 2},
        {"nothing large enough", {{1024, 768, 32, {}}}, 2048, 2048, 32, 0},
        {"too shallow", {{800, 600, 16, {}}}, 800, 600, 32, 0},
        {"exact beats larger", {{1024, 768, 32, {}}, {800, 600, 32, {}}, {1280, 1024, 32, {}}},
         800, 600, 32, 2},
        // Neither excess is no greater than the other's in every respect: the first stays.
        {"incomparable excesses", {{1024, 600, 32, {}}, {800, 768, 32, {}}}, 800, 600, 32, 1},
    };
    for (const TModeCase& c : cases) {
        TVideoModeTable table({800, 600, 32, {}});  // the desktop is never a match
        for (const TVideoMode& mode : c.Modes) table.Add(mode.Width, mode.Height, mode.ColorDepth);
        EXPECT_EQ(table.FindBest(c.Width, c.Height, c.Bits), c.Expected) << c.Name;
    }
}

TEST(VideoModeTable, DescribesItsModesAndHoldsAtMostTwoHundred) {
    TVideoModeTable table({1024, 768, 32, {}});
    EXPECT_EQ(table[0].Description, "default");
    table.Add(640, 480, 16);
    EXPECT_EQ(table[1].Description, "640 x 480, 16 bpp");
    EXPECT_TRUE(table.Contains(640, 480, 16));
    EXPECT_FALSE(table.Contains(1024, 768, 32));  // the desktop's entry is not compared
    for (int i = 0; i < 300; ++i) table.Add(100 + i, 100, 32);
    EXPECT_EQ(table.Count(), cMaxVideoModes);
    EXPECT_TRUE(table.Full());
}

// The size of the screen as a new client sees it.
std::pair<int, int> ScreenSize(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return {0, 0};
    const int number = DefaultScreen(connection);
    const std::pair<int, int> size{DisplayWidth(connection, number),
                                   DisplayHeight(connection, number)};
    XCloseDisplay(connection);
    return size;
}

// A server that can switch modes, the process's display from the start.
class DisplayModes : public ::testing::Test {
protected:
    void SetUp() override { FServer = UseDummyXorgDisplay(); }
    void TearDown() override { FinalizeGLScreen(); }

    int IndexOf(int width, int height) const {
        for (int i = 1; i < VideoModeCount(); ++i)
            if (VideoModes()[i].Width == width && VideoModes()[i].Height == height) return i;
        return 0;
    }

    std::string FServer;
};

TEST_F(DisplayModes, TheTableListsTheModesOfTheOutputAtTheDesktopsDepth) {
    ASSERT_GT(VideoModeCount(), 3);
    EXPECT_LE(VideoModeCount(), cMaxVideoModes);
    EXPECT_EQ(VideoModes()[0].Width, 1024);
    EXPECT_EQ(VideoModes()[0].Height, 768);
    EXPECT_EQ(VideoModes()[0].ColorDepth, 32);
    EXPECT_NE(IndexOf(800, 600), 0);
    EXPECT_NE(IndexOf(640, 480), 0);
    EXPECT_NE(IndexOf(1024, 768), 0);  // the desktop's mode is also a numbered entry
    for (int i = 1; i < VideoModeCount(); ++i) EXPECT_EQ(VideoModes()[i].ColorDepth, 32) << i;
    // The server keeps its depth, and knows no mode of this size.
    EXPECT_FALSE(AddVideoModeIfSupported(800, 600, 16));
    EXPECT_FALSE(AddVideoModeIfSupported(801, 601, 32));
    EXPECT_EQ(FindBestVideoMode(2048, 2048, 32), 0);
}

TEST_F(DisplayModes, EnteringSwitchesTheScreenAndLeavingRestoresTheDesktop) {
    const int mode = FindBestVideoMode(800, 600, 32);
    ASSERT_EQ(mode, IndexOf(800, 600));
    ASSERT_TRUE(EnterVideoMode(mode));
    EXPECT_EQ(CurrentVideoMode(), mode);
    EXPECT_EQ(ScreenSize(FServer), (std::pair{800, 600}));
    ASSERT_TRUE(EnterVideoMode(IndexOf(640, 480)));  // the desktop saved at the first switch
    EXPECT_EQ(ScreenSize(FServer), (std::pair{640, 480}));
    LeaveVideoMode();
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
    EXPECT_EQ(CurrentVideoMode(), IndexOf(640, 480));  // not reset by leaving
    EXPECT_FALSE(EnterVideoMode(VideoModeCount()));
}

TEST_F(DisplayModes, TheUnitsShutDownRestoresTheDesktop) {
    ASSERT_TRUE(EnterVideoMode(IndexOf(800, 600)));
    FinalizeGLScreen();
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
    EXPECT_EQ(CurrentVideoMode(), 0);
}

// The child process of the death test switches the display and ends by an exception no one
// catches; its own connection is its first (the parent makes none before).
TEST_F(DisplayModes, AProgramEndedByAnExceptionRestoresTheDesktop) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(std::thread([this] {
                     if (!EnterVideoMode(IndexOf(800, 600))) std::_Exit(3);
                     throw std::runtime_error("lost");
                 }).join(),
                 "");
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
}

}  // namespace
}  // namespace kavori::test
