// Fixtures shared by the material tests: an off-screen EGL context with the engine's binding
// bound to it, and pictures with known pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Graphics.h"
#include "OpenGL12.h"
#include "TestEgl.h"

namespace kavori::test {

// A current EGL context on Mesa, the engine's entry points and capability flags bound to it.
class MesaContext : public ::testing::Test {
protected:
    void SetUp() override {
        FContext = std::make_unique<TestEglContext>(64, 64);
        ASSERT_TRUE(LoadOpenGL());
        ASSERT_TRUE(LoadEGL());
        SetWindowSystem(wsEGL);
        BindExtensionEntryPoints();
        DetectCapabilities();
    }
    void TearDown() override {
        FContext.reset();
        SetWindowSystem(wsGLX);
    }
    TestEglContext& Context() { return *FContext; }

private:
    std::unique_ptr<TestEglContext> FContext;
};

// A 24-bit bitmap of the size, every pixel of the colour.
inline void FillBitmap(TBitmap& bitmap, int width, int height, TColor color, TPixelFormat format = pf24bit) {
    bitmap.Define(format, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, color);
}

// The width and height of level 0 of the texture bound to target.
inline std::pair<GLint, GLint> TextureSize(GLenum target) {
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    return {width, height};
}

}  // namespace kavori::test
