/*
 * Creates a pbuffer and a desktop OpenGL context on one EGL display that all objects in the
 * process share. Each constructor makes its own context current, and pixel reads go to whichever
 * context is current on the calling thread, so an object must still be current when it is read.
 * Cleanup detaches and destroys the surface and context but leaves the shared display initialised.
 */
#include "tests/support/TestEgl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <stdexcept>

namespace kavori::test {

namespace {

EGLDisplay SurfacelessDisplay() {
    // Initialised once; after an exception the static stays unset, so the next call tries again.
    static EGLDisplay display = [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) throw std::runtime_error("EGL lacks eglGetPlatformDisplayEXT");
        EGLDisplay opened =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major, minor;
        if (opened == EGL_NO_DISPLAY || !eglInitialize(opened, &major, &minor))
            throw std::runtime_error("cannot initialise EGL on the surfaceless platform");
        return opened;
    }();
    return display;
}

}  // namespace

TestEglContext::TestEglContext(int width, int height) : FWidth(width), FHeight(height) {
    EGLDisplay display = SurfacelessDisplay();
    // The sizes are minimums: a configuration with more bits per channel also matches.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        throw std::runtime_error("no EGL configuration for an RGBA pbuffer");
    // EGL's default API is OpenGL ES, so this must come before eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) throw std::runtime_error("EGL cannot bind desktop OpenGL");
    FContext = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    FSurface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    // Set before the check below, because Release returns at once while FDisplay is null.
    FDisplay = display;
    if (FContext == EGL_NO_CONTEXT || FSurface == EGL_NO_SURFACE ||
        !eglMakeCurrent(display, FSurface, FSurface, FContext)) {
        // A constructor that throws gets no destructor call, so whatever was created is freed
        // here.
        Release();
        throw std::runtime_error("cannot create and activate an EGL pbuffer context");
    }
}

TestEglContext::~TestEglContext() { Release(); }

void TestEglContext::Release() {
    if (!FDisplay) return;
    // EGL puts off destroying a surface or context that is still current, so both are detached
    // first.
    eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (FSurface != EGL_NO_SURFACE) eglDestroySurface(FDisplay, FSurface);
    if (FContext != EGL_NO_CONTEXT) eglDestroyContext(FDisplay, FContext);
    FDisplay = nullptr;
}

std::array<uint8_t, 4> TestEglContext::ReadPixel(int x, int y) const {
    std::array<uint8_t, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

}  // namespace kavori::test
