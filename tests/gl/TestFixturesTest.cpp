// The shared fixtures themselves: later tests rely on them for real displays and contexts.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "tests/support/TestDisplay.h"
#include "tests/support/TestEgl.h"

namespace kavori::test {
namespace {

TEST(TestFixtures, XDisplayIsReachable) {
    Display* display = TestXDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_GT(DisplayWidth(display, DefaultScreen(display)), 0);
}

TEST(TestFixtures, EglContextRendersWithoutAnyDisplay) {
    TestEglContext context(32, 16);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto pixel = context.ReadPixel(31, 15);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace kavori::test
