// Platform helpers (FreeAndClear is SysUtils' own and tested there).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "gl/GLCrossPlatform.h"
#include "tests/support/TestDisplay.h"

namespace kavori {
namespace {

TEST(GLCrossPlatform, ColorBytes) {
    // Red is the lowest byte: 0x56 is red, 0x34 green and 0x12 blue.
    constexpr TColorRef color = 0x00123456;
    static_assert(RedByte(color) == 0x56 && GreenByte(color) == 0x34 && BlueByte(color) == 0x12);
    EXPECT_EQ(RedByte(0xFFFFFFFF), 0xFF);
    // The top byte is FF and the blue byte 00, so a top byte leaking into blue would show.
    EXPECT_EQ(BlueByte(0xFF00FFFF), 0x00);
}

TEST(GLCrossPlatform, ColorDepthOfTheTestScreen) {
    test::EnsureTestDisplay();
    // The test displays are 24-bit screens, stored in 32-bit pixels.
    EXPECT_EQ(ColorDepthOfScreen(), 32);
    const std::string display = test::EnsureTestDisplay();
    // The environment belongs to the whole process, so the working name is kept first and put back
    // below for later tests.
    setenv("DISPLAY", ":kavori-no-such-display", 1);
    EXPECT_EQ(ColorDepthOfScreen(), 0);
    setenv("DISPLAY", display.c_str(), 1);
}

TEST(GLCrossPlatform, PerformanceCounterCountsNanoseconds) {
    int64_t frequency = 0, before = 0, after = 0;
    ASSERT_TRUE(ReadPerformanceFrequency(frequency));
    EXPECT_EQ(frequency, 1000000000);
    ASSERT_TRUE(ReadPerformanceCounter(before));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(ReadPerformanceCounter(after));
    // 20 ms are 20,000,000 ns, and sleep_for sleeps at least that long. The upper bound is wide
    // because a busy machine may wake the thread late.
    EXPECT_GE(after - before, 20'000'000);
    EXPECT_LT(after - before, 5'000'000'000);
}

TEST(GLCrossPlatform, LastSystemErrorCarriesTheSystemText) {
    // Set directly before the call, since any library call in between could overwrite errno.
    errno = ENOENT;
    try {
        RaiseLastSystemError();
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode(), ENOENT);
        EXPECT_EQ(error.Message(), SysErrorMessage(ENOENT));
        return;
    }
    FAIL() << "no EOSError";
}

}  // namespace
}  // namespace kavori
