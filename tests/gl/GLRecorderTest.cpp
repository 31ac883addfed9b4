// The GL call recorder itself: the text of recorded calls, restoring the table, and forwarding
// to the real driver.
#include <gtest/gtest.h>

#include "gl/OpenGL12.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestEgl.h"

namespace kavori {
namespace {

using Calls = std::vector<std::string>;

// Issues GL calls through the global entry points and compares the text a recorder logged with
// literal strings. The recorder puts its own functions into the shared entry-point table while it
// lives and puts the former ones back when destroyed, so its scope decides which calls are seen.
// By default nothing reaches a driver, and the first tests need no context. The forwarding test
// creates an EGL context and loads the table first, because there the calls go on to the driver.
TEST(GLRecorder, WritesCallsWithNamedArguments) {
    test::GLRecorder recorder;
    const GLfloat color[4] = {0.25f, 1, 0, 1};
    const GLuint names[3] = {4, 5, 6};
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glEnable(0x1234);
    glBegin(GL_TRIANGLE_STRIP);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The named bits are written depth (0x0100) before colour (0x4000), whatever their order in
    // the source, and the left-over bit without a name follows as hex.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | 0x1);
    glDepthMask(GL_FALSE);
    // The number of floats logged depends on the parameter name: from the same four-float array
    // the spot direction prints three, the cutoff one and the diffuse colour four.
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, color);
    glLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, color);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, color);
    glDeleteTextures(3, names);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glViewport(0, -2, 640, 480);
    glVertex3fv(nullptr);
    EXPECT_EQ(recorder.Calls(), (Calls{
                                    "glEnable(GL_LIGHTING)",
                                    "glEnable(GL_TEXTURE_CUBE_MAP)",
                                    "glEnable(0x1234)",
                                    "glBegin(GL_TRIANGLE_STRIP)",
                                    "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)",
                                    "glClear(GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT|0x0001)",
                                    "glDepthMask(GL_FALSE)",
                                    "glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, [0.25, 1, 0])",
                                    "glLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, [0.25])",
                                    "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.25, 1, 0, 1])",
                                    "glDeleteTextures(3, [4, 5, 6])",
                                    "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
                                    "glViewport(0, -2, 640, 480)",
                                    "glVertex3fv(null)",
                                }));
    EXPECT_EQ(glGenLists(1), 0u);  // nothing forwarded: zero
    // The fourteen calls listed above plus glGenLists. Taking the log also empties it, while
    // Calls() leaves it in place.
    EXPECT_EQ(recorder.TakeCalls().size(), 15u);
    EXPECT_TRUE(recorder.Calls().empty());
}

// Code under test binds and deletes the buffers it made, so the names are distinct and non-zero.
TEST(GLRecorder, HandsOutBufferNamesWhileOnlyLogging) {
    test::GLRecorder recorder;
    GLuint first[2] = {}, second = 0;
    glGenBuffersARB(2, first);
    glGenBuffersARB(1, &second);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, first[1]);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, 12, nullptr, GL_STATIC_DRAW_ARB);
    glDeleteBuffersARB(2, first);
    // Numbering goes on across calls: the first call gives 1 and 2, the second 3. The output array
    // is logged as ptr, whereas the delete call reads its input and logs [1, 2].
    EXPECT_EQ((std::vector<GLuint>{first[0], first[1], second}), (std::vector<GLuint>{1, 2, 3}));
    EXPECT_EQ(recorder.Calls(),
              (Calls{"glGenBuffersARB(2, ptr)", "glGenBuffersARB(1, ptr)",
                     "glBindBufferARB(GL_ARRAY_BUFFER_ARB, 2)",
                     "glBufferDataARB(GL_ARRAY_BUFFER_ARB, 12, null, GL_STATIC_DRAW_ARB)",
                     "glDeleteBuffersARB(2, [1, 2])"}));
}

TEST(GLRecorder, RestoresTheTableAndAllowsOneAtATime) {
    ASSERT_TRUE(LoadOpenGL());
    const auto enable = glEnable;
    {
        test::GLRecorder recorder;
        EXPECT_NE(glEnable, enable);
        // The failed construction must leave the table to the first recorder, which still has to
        // restore the loaded glEnable at the end of the block.
        EXPECT_THROW(test::GLRecorder second, std::logic_error);
    }
    EXPECT_EQ(glEnable, enable);
    test::GLRecorder again;
    glDisable(GL_FOG);
    EXPECT_EQ(again.Calls(), (Calls{"glDisable(GL_FOG)"}));
}

TEST(GLRecorder, ForwardsToTheDriver) {
    test::TestEglContext context(8, 8);
    ASSERT_TRUE(LoadOpenGL());
    test::GLRecorder recorder(test::GLRecorder::Forward);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_TRUE);
    glEnable(0x1234);
    // The error is the driver's own, so the recorder must not query errors itself while
    // forwarding; that would clear the flag before this line.
    EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
    EXPECT_EQ(recorder.Calls(), (Calls{"glClearColor(0, 1, 0, 1)", "glClear(GL_COLOR_BUFFER_BIT)",
                                       "glEnable(GL_LIGHTING)", "glIsEnabled(GL_LIGHTING)",
                                       "glEnable(0x1234)", "glGetError()"}));
    const auto pixel = context.ReadPixel(4, 4);
    // Green at 255 and red at 0 show that the clear was carried out and not just logged.
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
}

}  // namespace
}  // namespace kavori
