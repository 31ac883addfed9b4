#include <gtest/gtest.h>

#include <array>
#include <string>

#include "gl/GLStateCache.h"
#include "gl/OpenGL12.h"
#include "objects/GLObjects.h"
#include "platform/Forms.h"
#include "platform/TextForm.h"
#include "scene/Kavori.h"
#include "scene/KavoriBuffer.h"
#include "tests/support/TestDisplay.h"
#include "viewers/KavoriViewer.h"

namespace kavori::test {
namespace {

using Rgb = std::array<int, 3>;

// The pixel where the point (x, y, z) of the world is seen in the current context.
Rgb PixelAt(double x, double y, double z) {
    GLdouble modelView[16], projection[16], wx = 0, wy = 0, wz = 0;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz);
    GLubyte rgba[4] = {};
    glReadPixels(int(wx), int(wy), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// The example's form loads with its viewer, scene, camera and light, and its scene, rendered
// off screen through the viewer's camera at the viewer's size, shows the textured polygon with its
// notch open and the spline line's node markers in their colours above it.
TEST(LinesExample, LoadsAndShowsTheLineAboveTheNotchedTexturedPolygon) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    TForm form(nullptr);
    form.SetDesigning(true);  // the viewer makes no window; the frame is drawn off screen
    ReadComponentFromText(ReadStringFromFile(KAVORI_SOURCE_DIR "/examples/lines.txt"), &form);
    auto* viewer = As<TKavoriViewer>(form.FindComponent("KavoriViewer1"));
    auto* camera = As<TGLCamera>(form.FindComponent("GLCamera1"));
    auto* lines = As<TLines>(form.FindComponent("Lines1"));
    auto* polygon = As<TPolygon>(form.FindComponent("Polygon1"));
    ASSERT_TRUE(viewer && camera && lines && polygon && form.FindComponent("GLLightSource1"));
    EXPECT_EQ(viewer->Camera(), camera);
    ASSERT_EQ(lines->Nodes()->Count(), 5);
    EXPECT_EQ(lines->Nodes()->Items(0)->Color()->Blue(), 0);   // the yellow node colour
    EXPECT_EQ(lines->Nodes()->Items(2)->Color()->Green(), 0);  // red, set apart
    EXPECT_EQ(polygon->Nodes()->Count(), 8);

    TKavoriBuffer buffer(nullptr);
    buffer.SetBackgroundColor(viewer->Buffer()->BackgroundColor());
    buffer.SetCamera(camera);
    buffer.ResizeViewport(viewer->Width(), viewer->Height());
    buffer.CreateRenderingContext(TGLDevice{}, true);
    buffer.RenderFrame();
    buffer.RenderingContext()->Activate();
    const Rgb background{0, 0, 0};
    EXPECT_NE(PixelAt(-1.5, 0, 0), background);  // an arm
    EXPECT_NE(PixelAt(0, -1.5, 0), background);  // the bottom
    EXPECT_EQ(PixelAt(0, 1, 0), background);     // the notch
    // The checkered texture (light blue and dark red texels) repeats every unit of X and Y.
    const Rgb texel = PixelAt(-1.125, -1.625, 0), next = PixelAt(-1.375, -1.625, 0);
    EXPECT_NE(texel[2] > texel[0], next[2] > next[0])
        << texel[0] << ", " << texel[2] << " / " << next[0] << ", " << next[2];
    const Rgb yellowNode = PixelAt(-1, 3.2, 0.5), redNode = PixelAt(0, 2.6, 0.5);
    EXPECT_GT(yellowNode[1], 100);
    EXPECT_LT(yellowNode[2], 40);
    EXPECT_GT(redNode[0], 100);
    EXPECT_LT(redNode[1], 40);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    buffer.RenderingContext()->Deactivate();
}

}  // namespace
}  // namespace kavori::test
