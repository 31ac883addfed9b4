// Fixtures shared by the primitive tests: the calls an object emits, and a small off-screen view
// on Mesa that renders one object lit from above and reads its pixels back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "materials/GLMaterial.h"
#include "scene/GLBaseSceneObject.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {

using Calls = std::vector<std::string>;

// A scene that counts the change notices of its objects.
class NoticeCountingScene : public TTestSceneHost {
public:
    using TTestSceneHost::TTestSceneHost;
    void SignalChange(TObject*) override { ++Notices; }
    int Notices = 0;
};

// The calls of one emission, texture coordinates routed to the main unit as a frame starts.
inline Calls Emitted(TGLBaseSceneObject& object) {
    RouteTexCoordsToMain();
    GLRecorder recorder;
    TRenderContextInfo rci;
    object.EmitGeometry(rci);
    return recorder.Calls();
}

inline Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// How many of the calls start with prefix (such as "glBegin(GL_TRIANGLE_STRIP").
inline int CountCalls(const Calls& calls, const std::string& prefix) {
    int count = 0;
    for (const std::string& call : calls) count += call.starts_with(prefix);
    return count;
}

using Rgb = std::array<int, 3>;

// A kSize x kSize view from Eye() towards the origin (up +Y), lit by a white directional light
// from straight above (+Y); depth test on, back faces culled, blue background.
class PrimitiveOnMesa : public ::testing::Test {
protected:
    static constexpr int kSize = 64;
    static constexpr Rgb kBackground{0, 0, 255};

    // Where the view looks from, and its up direction; a test may set them before rendering.
    void SetEye(float x, float y, float z) { FEye = {x, y, z}; }
    void SetUpVector(float x, float y, float z) { FUp = {x, y, z}; }

    void SetUp() override {
        EnsureTestDisplay();
        ASSERT_TRUE(LoadOpenGL());
        FContext.SetDepthBits(24);
        FContext.CreateOffscreen({}, kSize, kSize);
        FContext.Activate();
        FRci.cullBackFaces = true;
        FRci.modelViewRef = &FModelView;
        ResetMaterialColors();
    }
    void TearDown() override {
        FContext.Deactivate();
        FContext.DestroyGLContext();
    }

    // Clears and renders object through the render traversal (its display list when it has one).
    void Render(TGLBaseSceneObject& object) {
        PlaceView();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        object.RenderObject(FRci);
        glFinish();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    static Rgb Pixel(int x, int y) {
        GLubyte rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // The pixel where the point (x, y, z) of the world is seen, by the matrices of the view.
    static Rgb PixelAt(double x, double y, double z) {
        GLdouble modelView[16], projection[16], wx = 0, wy = 0, wz = 0;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz);
        return Pixel(static_cast<int>(wx), static_cast<int>(wy));
    }

    TGLLinuxContext FContext;
    TRenderContextInfo FRci;
    TMatrix4x4 FModelView = IdentityMatrix4x4;

private:
    void PlaceView() {
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45, 1, 0.1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(FEye[0], FEye[1], FEye[2], 0, 0, 0, FUp[0], FUp[1], FUp[2]);
        const GLfloat fromAbove[4] = {0, 1, 0, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, fromAbove);
        glEnable(GL_LIGHT0);
        // Every frame starts from the same state, and the record knows it (a material may have
        // switched culling off in the frame before).
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        FRci.capabilities = TGLCapabilities{gcLighting, gcDepthTest, gcCullFace};
        glClearColor(0, 0, 1, 1);
    }

    std::array<float, 3> FEye{3, 3, 3}, FUp{0, 1, 0};
};

}  // namespace kavori::test
