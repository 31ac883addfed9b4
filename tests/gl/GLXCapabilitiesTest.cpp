// Capability detection on a GLX context of the test X display: the flags agree with the
// driver's own GL and GLX extension lists. The context is made here with the binding's GLX
// entry points (a pbuffer on the first RGBA configuration).
#include <gtest/gtest.h>

#include <string>

#include "gl/OpenGL12.h"
#include "tests/support/CapabilityCheck.h"
#include "tests/support/TestDisplay.h"

namespace kavori {
namespace {

class GLXPbufferContext {
public:
    explicit GLXPbufferContext(Display* display) : FDisplay(display) {
        const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                  None};
        int count = 0;
        GLXFBConfig* configs =
            glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (!configs || count == 0) throw std::runtime_error("no GLX pbuffer configuration");
        const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
        FPbuffer = glXCreatePbuffer(display, configs[0], size);
        FContext = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XFree(configs);
        if (!FPbuffer || !FContext || !glXMakeContextCurrent(display, FPbuffer, FPbuffer, FContext))
            throw std::runtime_error("cannot make a GLX pbuffer context current");
    }
    ~GLXPbufferContext() {
        glXMakeContextCurrent(FDisplay, None, None, nullptr);
        if (FContext) glXDestroyContext(FDisplay, FContext);
        if (FPbuffer) glXDestroyPbuffer(FDisplay, FPbuffer);
    }

private:
    Display* FDisplay;
    GLXPbuffer FPbuffer = 0;
    GLXContext FContext = nullptr;
};

TEST(GLXCapabilities, AgreeWithTheDriverUnderX) {
    Display* display = test::TestXDisplay();
    ASSERT_TRUE(LoadOpenGL());
    GLXPbufferContext context(display);
    SetWindowSystem(wsGLX);
    BindExtensionEntryPoints();
    DetectCapabilities();
    EXPECT_TRUE(GL_VERSION_1_2);
    EXPECT_TRUE(GLX_VERSION_1_3);
    EXPECT_GT(test::ExpectFlagsMatch(GLExtensionFlags(),
                                     reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))),
              10);
    test::ExpectFlagsMatch(GLUExtensionFlags(),
                           reinterpret_cast<const char*>(gluGetString(GLU_EXTENSIONS)));
    EXPECT_GT(test::ExpectFlagsMatch(GLXExtensionFlags(),
                                     glXQueryExtensionsString(display, DefaultScreen(display))),
              0);
    for (const TCapabilityFlag& flag : EGLExtensionFlags()) EXPECT_FALSE(*flag.Flag) << flag.Name;
    EXPECT_TRUE(GL_ARB_multitexture);
    EXPECT_NE(glXCreateContextAttribsARB, nullptr);
    // The flags describe the context detected last: nothing is listed once none is current.
    glXMakeContextCurrent(display, None, None, nullptr);
    DetectWindowSystemCapabilities();
    for (const TCapabilityFlag& flag : GLXExtensionFlags()) EXPECT_FALSE(*flag.Flag) << flag.Name;
}

}  // namespace
}  // namespace kavori
