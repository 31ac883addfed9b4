/*
 * Checks a viewer that renders a scene with no X display, by reading pixels from the bitmap it
 * copies out and from textures it captures. The fixture hides DISPLAY from the process before any
 * context is made and puts it back afterwards. Rendering comes first in most tests, because the
 * first render creates the context that copying and capturing depend on. Helpers that issue OpenGL
 * calls themselves activate that context, restore the state they change and release it again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "gl/GLLinuxContext.h"
#include "gl/GLStateCache.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "materials/GLMaterial.h"
#include "materials/GLTextureObject.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "scene/KavoriScene.h"
#include "tests/support/TestDisplay.h"
#include "viewers/GLMemoryViewer.h"

namespace kavori::test {
namespace {

using Rgb = std::array<int, 3>;

// The pixel (x, y) of a bitmap, counted from the bottom row as OpenGL counts.
Rgb BitmapPixel(const TBitmap& bitmap, int x, int y) {
    // The bitmap stores its top row first, so y is flipped: in a frame 50 high, y = 0 reads row
    // 49.
    const TColor color = bitmap.Pixel(x, bitmap.Height() - 1 - y);
    // A TColor holds red in its lowest byte: 0x808000 splits into red 0, green 128, blue 128,
    // which is teal.
    return {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)};
}

// Reads from whichever context is current, so the caller must have activated one.
Rgb FramePixel(int x, int y) {
    GLubyte rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

constexpr Rgb kTeal{0, 128, 128}, kRed{255, 0, 0}, kLime{0, 255, 0};

// A glowing red unit cube seen from (0, 0, 20) by a memory viewer of 100 x 50 on a teal ground:
// the cube covers about x 40..60 and y 15..35. There is no X display: the viewer renders into
// an EGL pbuffer on Mesa's surfaceless platform.
class MemoryViewer : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because unsetenv may invalidate the pointer. An unset DISPLAY
        // leaves FDisplay empty, and TearDown then leaves the variable alone.
        if (const char* display = std::getenv("DISPLAY")) FDisplay = display;
        unsetenv("DISPLAY");
        // A fatal failure here skips the test's body but not TearDown, so DISPLAY is still put
        // back.
        ASSERT_TRUE(LoadOpenGL());
        FCamera =
            static_cast<TGLCamera*>(FScene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
        FCamera->Position()->SetPoint3(0, 0, 20);
        FCube = static_cast<TCube*>(FScene.ObjectRoot()->CreateChild(TCube::StaticClass()));
        // Emission alone gives the colour, so the expected red does not depend on lighting.
        FCube->Material()->FrontProperties()->Emission()->SetColor({1, 0, 0, 1});
        FCube->Material()->FrontProperties()->Ambient()->SetColor({0, 0, 0, 1});
        FCube->Material()->FrontProperties()->Diffuse()->SetColor({0, 0, 0, 1});
        FViewer.SetWidth(100);
        FViewer.SetHeight(50);
        FViewer.SetCamera(FCamera);
        FViewer.Buffer()->SetBackgroundColor(clTeal);
    }
    void TearDown() override {
        if (!FDisplay.empty()) setenv("DISPLAY", FDisplay.c_str(), 1);
    }
    // Copies out the whole frame on each call and counts y from the bottom.
    Rgb Pixel(int x, int y) {
        TBitmap frame;
        FViewer.CopyFrameTo(frame);
        return BitmapPixel(frame, x, y);
    }

    std::string FDisplay;
    TKavori FScene{nullptr};
    TGLCamera* FCamera = nullptr;
    TCube* FCube = nullptr;
    // Declared after the scene, so it is destroyed before the scene and the camera it refers to.
    TGLMemoryViewer FViewer{nullptr};
};

TEST_F(MemoryViewer, RendersTheSceneOffScreenAtItsSize) {
    EXPECT_EQ(FViewer.Buffer()->RenderingContext(), nullptr);
    FViewer.Render();
    ASSERT_NE(FViewer.Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(static_cast<TGLLinuxContext*>(FViewer.Buffer()->RenderingContext())->Backend(),
              bkEGLPbuffer);
    TBitmap frame;
    FViewer.CopyFrameTo(frame);
    ASSERT_EQ(frame.Width(), 100);
    ASSERT_EQ(frame.Height(), 50);
    // Two points inside the cube, then one just beyond each of its four edges: left 36, right 63,
    // top 38, bottom 12. A picture that is shifted or wrongly scaled fails at least one of them.
    EXPECT_EQ(BitmapPixel(frame, 50, 25), kRed);
    EXPECT_EQ(BitmapPixel(frame, 57, 32), kRed);
    EXPECT_EQ(BitmapPixel(frame, 36, 25), kTeal);
    EXPECT_EQ(BitmapPixel(frame, 63, 25), kTeal);
    EXPECT_EQ(BitmapPixel(frame, 50, 38), kTeal);
    EXPECT_EQ(BitmapPixel(frame, 50, 12), kTeal);
    FViewer.Render();  // the same context again
    EXPECT_EQ(FViewer.Buffer()->RenderedFrames(), 2);
}

TEST_F(MemoryViewer, ASizeBelowOneIsStoredAsOneAndDropsTheContext) {
    FViewer.Render();
    // -3 is raised to 1. The new size also drops the context, since a pbuffer cannot change its
    // size once made.
    FViewer.SetWidth(-3);
    EXPECT_EQ(FViewer.Width(), 1);
    EXPECT_EQ(FViewer.Buffer()->RenderingContext(), nullptr);
    FViewer.SetWidth(1);  // the same size keeps nothing to drop
    FViewer.SetWidth(40);
    // Makes a new context at 40 x 50, which puts the cube's centre at (20, 25).
    FViewer.Render();
    TBitmap frame;
    FViewer.CopyFrameTo(frame);
    EXPECT_EQ(frame.Width(), 40);
    EXPECT_EQ(BitmapPixel(frame, 20, 25), kRed);
}

TEST_F(MemoryViewer, ACameraInNoSceneGivesTheBackgroundOnly) {
    TGLCamera lonely(nullptr);
    FViewer.SetCamera(&lonely);
    FViewer.Render();
    TBitmap frame;
    FViewer.CopyFrameTo(frame);
    // Steps of 7 give 15 x 8 samples, some of them, such as (49, 28), where the cube would appear
    // through the fixture's camera.
    for (int x = 0; x < 100; x += 7)
        for (int y = 0; y < 50; y += 7) ASSERT_EQ(BitmapPixel(frame, x, y), kTeal) << x << "," << y;
}

TEST_F(MemoryViewer, WithoutAContextNothingIsCapturedOrCopied) {
    TGLTexture texture(nullptr);
    // Nothing has been rendered yet, so there is no context; the call must return without effect
    // and without an exception.
    FViewer.CaptureToTexture(texture);
    EXPECT_FALSE(texture.IsHandleAllocated());
    TBitmap frame;
    FViewer.CopyFrameTo(frame);
    EXPECT_TRUE(frame.Empty());
}

// Draws the texture over the whole viewport of the viewer's context and reads the centre; the
// state the engine's caches know of is left as it was.
Rgb TexturedQuadCentre(TGLMemoryViewer& viewer, GLuint name) {
    // The quad is painted over the viewer's frame, so a new Render is needed before that frame is
    // captured again.
    viewer.Buffer()->RenderingContext()->Activate();
    // Saves the enables, the texture binding and the matrix mode, but not the matrices, which are
    // pushed separately below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    // Replace mode shows the texel's own colour, whatever the current colour happens to be.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    // With both matrices at identity, coordinates from -1 to 1 span the whole viewport.
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glFinish();
    const Rgb centre = FramePixel(50, 25);
    // The modelview mode is still current, so its matrix is popped first; the attributes come last
    // and bring back the caller's matrix mode.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    viewer.Buffer()->RenderingContext()->Deactivate();
    return centre;
}

TEST_F(MemoryViewer, TheFirstCaptureMakesTheImageAndTheNextUpdatesIt) {
    TGLTexture texture(nullptr);
    // This filter uses level 0 alone; a mipmapping one would need further levels before the
    // texture could be sampled.
    texture.SetMinFilter(miLinear);
    FViewer.Render();
    FViewer.CaptureToTexture(texture);
    EXPECT_TRUE(FViewer.CreateTexture());
    ASSERT_TRUE(texture.IsHandleAllocated());
    const GLuint name = texture.TextureHandle().Handle();
    EXPECT_EQ(TexturedQuadCentre(FViewer, name), kRed);

    // The colour changes so that a texture left without an update would still read red.
    FCube->Material()->FrontProperties()->Emission()->SetColor({0, 1, 0, 1});
    FViewer.Render();
    FViewer.CaptureToTexture(texture);
    EXPECT_FALSE(FViewer.CreateTexture());
    // The same name shows that the image was updated in place and not replaced by a new texture.
    EXPECT_EQ(texture.TextureHandle().Handle(), name);
    EXPECT_EQ(TexturedQuadCentre(FViewer, name), kLime);
}

// Paints the 10 x 10 block at (10, 10) of every frame lime, after the scene.
struct TLimeBlock : TObject {
    void Paint(TObject*) {
        // glClear ignores the viewport but obeys the scissor box, which limits the lime to x and y
        // 10..19.
        glEnable(GL_SCISSOR_TEST);
        glScissor(10, 10, 10, 10);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

// The texel (0, 0) of a 10 x 10 texture of the viewer's context.
Rgb FirstTexel(TGLMemoryViewer& viewer, GLuint name) {
    viewer.Buffer()->RenderingContext()->Activate();
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, name);
    // glGetTexImage returns the whole level, so the buffer must hold all of it: 10 x 10 texels of
    // 4 bytes. A larger texture would overrun it.
    GLubyte texels[10 * 10 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glPopAttrib();
    viewer.Buffer()->RenderingContext()->Deactivate();
    return {texels[0], texels[1], texels[2]};
}

TEST_F(MemoryViewer, ANewImageIsReadFromTheOriginWhateverTheSource) {
    TLimeBlock block;
    FViewer.Buffer()->PostRender = TNotifyEvent(&block, &TLimeBlock::Paint);
    FViewer.Render();
    // Confirms that the block is in the frame before the captures are judged by it.
    ASSERT_EQ(Pixel(15, 15), kLime);
    TGLTexture texture(nullptr);
    texture.SetMinFilter(miNearest);
    FViewer.CaptureToTexture(texture, 10, 10, 10, 10, 0, 0);
    EXPECT_TRUE(FViewer.CreateTexture());
    const GLuint name = texture.TextureHandle().Handle();
    // The first capture read from the frame's corner (0, 0), which lies outside both the block and
    // the cube, hence teal in spite of the position passed.
    EXPECT_EQ(FirstTexel(FViewer, name), kTeal);
    // An update copies from the source position.
    FViewer.CaptureToTexture(texture, 10, 10, 10, 10, 0, 0);
    // The same arguments now read from (10, 10), the block's first pixel, so the texel turns lime.
    EXPECT_EQ(FirstTexel(FViewer, name), kLime);
}

TEST(MemoryViewerClass, IsRegisteredAndStoresWhatDiffersFromTheDefaults) {
    EXPECT_EQ(FindClass("TGLMemoryViewer"), TGLMemoryViewer::StaticClass());
    TGLMemoryViewer viewer(nullptr);
    viewer.SetName("GLMemoryViewer1");
    EXPECT_EQ(ComponentToText(&viewer).find("Width"), std::string::npos);
    viewer.SetWidth(100);
    // The setter raises 0 to 1, so the text below holds the stored height and not the one asked
    // for.
    viewer.SetHeight(0);
    const std::string text = ComponentToText(&viewer);
    EXPECT_NE(text.find("  Width = 100\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Height = 1\n"), std::string::npos) << text;
    TGLMemoryViewer back(nullptr);
    ReadComponentFromText(text, &back);
    EXPECT_EQ(back.Width(), 100);
    EXPECT_EQ(back.Height(), 1);
}

}  // namespace
}  // namespace kavori::test
