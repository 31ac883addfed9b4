// Fixtures shared by the material tests: an off-screen EGL context with the engine's binding
// bound to it, and pictures with known pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "gl/OpenGL12.h"
#include "platform/Graphics.h"
#include "tests/support/TestEgl.h"

namespace kavori {
// Colours compare component by component in the material tests.
inline bool operator==(const TVector& a, const TVector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline std::ostream& operator<<(std::ostream& out, const TVector& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
}  // namespace kavori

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
inline void FillBitmap(TBitmap& bitmap, int width, int height, TColor color,
                       TPixelFormat format = pf24bit) {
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

#include "gl/GLLinuxContext.h"
#include "scene/GLBaseSceneObject.h"
#include "scene/GLMisc.h"
#include "scene/KavoriBuffer.h"

namespace kavori::test {

// A scene object that counts what its material and colours tell it.
class CountingSceneObject : public TGLBaseSceneObject {
public:
    CountingSceneObject() : TGLBaseSceneObject(nullptr) {}
    void InvalidateStructure() override { ++StructureChanges; }
    void SignalChange(TObject*) override { ++Changes; }
    int StructureChanges = 0, Changes = 0;
};

// Forgets every shadow of the state cache, so that a test sees its own calls from a known start.
inline void ForgetStateCache() {
    ForgetPolygonMode();
    ResetMaterialColors();
    ForgetTextureBindings();
    RestoreFrontFace();
}

// A render record as a frame starts it: nothing enabled, identity model-view matrix.
inline TRenderContextInfo FreshRenderRecord() {
    static TMatrix4x4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    TRenderContextInfo rci;
    rci.modelViewRef = &identity;
    return rci;
}

// An engine rendering context on Mesa (a pbuffer), current while the test runs.
class MesaGLContext : public ::testing::Test {
protected:
    void SetUp() override {
        FContext.CreateOffscreen({}, 64, 64);
        FContext.Activate();
        ForgetStateCache();
    }
    void TearDown() override {
        FContext.Deactivate();
        FContext.DestroyGLContext();
    }
    TGLLinuxContext& Context() { return FContext; }

private:
    TGLLinuxContext FContext;
};

}  // namespace kavori::test
