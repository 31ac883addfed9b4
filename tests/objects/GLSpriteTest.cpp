/*
 * Checks TSprite, a quad that turns towards the camera, at several levels. Emission tests load a
 * known modelview matrix, record the GL calls and parse the corners back out of their text, while
 * the footprint test renders on Mesa and measures the covered pixels. Other tests count the
 * notices that setters send to a scene, or carry the settings through Assign and the text form.
 * The expected values build on the sprite's defaults: width, height and alpha 1, rotation 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gl/OpenGL12.h"
#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

// A corner of the billboard: texture coordinate and vertex.
struct Corner {
    float S, T, X, Y, Z;
};

// The corners among the calls, from each glTexCoord2f and the glVertex3f after it.
std::vector<Corner> CornersOf(const Calls& calls) {
    std::vector<Corner> corners;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty list. sscanf
    // returns 0 when the text before the first number differs, so unrelated calls drop out.
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        Corner c{};
        if (std::sscanf(calls[i].c_str(), "glTexCoord2f(%f, %f)", &c.S, &c.T) == 2 &&
            std::sscanf(calls[i + 1].c_str(), "glVertex3f(%f, %f, %f)", &c.X, &c.Y, &c.Z) == 3)
            corners.push_back(c);
    }
    return corners;
}

void ExpectCorners(const std::vector<Corner>& actual, const std::vector<Corner>& expected) {
    // ASSERT leaves only this helper, not the calling test. It comes first because the loop
    // indexes both lists by the length of actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].S, expected[i].S) << i;
        EXPECT_EQ(actual[i].T, expected[i].T) << i;
        EXPECT_NEAR(actual[i].X, expected[i].X, 1e-5) << i;
        EXPECT_NEAR(actual[i].Y, expected[i].Y, 1e-5) << i;
        EXPECT_NEAR(actual[i].Z, expected[i].Z, 1e-5) << i;
    }
}

// A view turned 90 degrees about Y, scaled by 2 and moved away: the camera's right axis is
// +Z of the object and its up axis +Y.
constexpr GLfloat kModelView[16] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 1, -2, -10, 1};

class SpriteOnMesa : public PrimitiveOnMesa {
protected:
    // The calls of one emission under kModelView, run by the driver too.
    Calls EmittedUnderKnownView(TSprite& sprite) {
        // The matrix is loaded before the recorder exists, so calls[0] is the first call of the
        // sprite itself. Forwarding lets the driver answer the sprite's glGetFloatv with
        // kModelView.
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(kModelView);
        RouteTexCoordsToMain();
        GLRecorder recorder(GLRecorder::Forward);
        sprite.EmitGeometry(FRci);
        return recorder.Calls();
    }
};

TEST_F(SpriteOnMesa, CornersFollowTheCameraAxesAndTheRotation) {
    struct Case {
        float Rotation;
        std::vector<Corner> Expected;
    };
    // Width 2 and height 4: half axes (0, 0, 1) and (0, 2, 0); a quarter turn moves each
    // corner to the next counter-clockwise.
    const Case cases[] = {
        {0, {{1, 1, 0, 2, 1}, {0, 1, 0, 2, -1}, {0, 0, 0, -2, -1}, {1, 0, 0, -2, 1}}},
        {90, {{1, 1, 0, 2, -1}, {0, 1, 0, -2, -1}, {0, 0, 0, -2, 1}, {1, 0, 0, 2, 1}}},
        {-90, {{1, 1, 0, -2, 1}, {0, 1, 0, 2, 1}, {0, 0, 0, 2, -1}, {1, 0, 0, -2, -1}}},
    };
    TSprite sprite(nullptr);
    sprite.SetWidth(2);
    sprite.SetHeight(4);
    // At rotation 0 corner (1, 1) is the sum of both half axes, (0, 2, 1); at 90 it stands at (0,
    // 2, -1), where (0, 1) was. The matrix scales by 2, yet the corners keep the set size, so the
    // axes must be normalised before use.
    for (const Case& c : cases) {
        sprite.SetRotation(c.Rotation);
        const Calls calls = EmittedUnderKnownView(sprite);
        ASSERT_EQ(calls.size(), 11u);
        EXPECT_EQ(calls[0], "glGetFloatv(GL_MODELVIEW_MATRIX, ptr)");
        EXPECT_EQ(calls[1], "glBegin(GL_QUADS)");
        EXPECT_EQ(calls[10], "glEnd()");
        ExpectCorners(CornersOf(calls), c.Expected);
    }
}

TEST_F(SpriteOnMesa, AlphaAndNoZWriteWrapTheQuadAndTheDepthMaskIsRestored) {
    TSprite sprite(nullptr);
    sprite.SetAlphaChannel(0.5f);
    sprite.SetNoZWrite(true);
    const Calls calls = EmittedUnderKnownView(sprite);
    // The 11 calls of the plain quad plus three: the material with the new alpha, the depth mask
    // off before and on after. This moves glEnd from index 10 to 12.
    ASSERT_EQ(calls.size(), 14u);
    EXPECT_TRUE(calls[0].starts_with("glMaterialfv(GL_FRONT, GL_DIFFUSE, [")) << calls[0];
    EXPECT_TRUE(calls[0].ends_with(", 0.5])")) << calls[0];
    EXPECT_EQ(calls[1], "glDepthMask(GL_FALSE)");
    EXPECT_EQ(calls[2], "glGetFloatv(GL_MODELVIEW_MATRIX, ptr)");
    EXPECT_EQ(calls[12], "glEnd()");
    EXPECT_EQ(calls[13], "glDepthMask(GL_TRUE)");
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The rectangle of the pixels that are not the background, and how many there are.
struct Footprint {
    int Left = 1 << 30, Bottom = 1 << 30, Right = -1, Top = -1, Count = 0;
    bool operator==(const Footprint&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Footprint& f) {
    return out << f.Left << ".." << f.Right << " x " << f.Bottom << ".." << f.Top << " (" << f.Count
               << ")";
}

TEST_F(SpriteOnMesa, FacesTheCameraFromEveryPosition) {
    auto footprint = [] {
        Footprint f;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (Pixel(x, y) == kBackground) continue;
                // The limits start inside out, so the first pixel replaces all four. Count tells a
                // filled rectangle from one with gaps or slanted edges inside the same limits.
                f = {std::min(f.Left, x), std::min(f.Bottom, y), std::max(f.Right, x),
                     std::max(f.Top, y), f.Count + 1};
            }
        return f;
    };
    struct View {
        float Eye[3], Up[3];
    };
    const float d = 3 / std::sqrt(3.0f);
    const View views[] = {{{0, 0, 3}, {0, 1, 0}},
                          {{3, 0, 0}, {0, 1, 0}},
                          {{0, 3, 0}, {0, 0, -1}},
                          {{d, d, d}, {0, 1, 0}}};
    // 1 x 0.6 at distance 3 in a 45-degree view of 64 pixels: 26 x 16 pixels around the centre.
    const Footprint expected{19, 24, 44, 39, 26 * 16};
    // The visible height at distance 3 is 2 · 3 · tan 22.5° = 2.485, about 25.75 pixels per unit.
    // Around the centre at 32, the half width of 12.9 pixels covers the pixel centres 19.5 to
    // 44.5, and the half height of 7.7 those from 24.5 to 39.5.
    TSprite sprite(nullptr);
    sprite.SetHeight(0.6f);
    for (const View& v : views) {
        SetEye(v.Eye[0], v.Eye[1], v.Eye[2]);
        SetUpVector(v.Up[0], v.Up[1], v.Up[2]);
        Render(sprite);
        EXPECT_EQ(footprint(), expected) << v.Eye[0] << ", " << v.Eye[1] << ", " << v.Eye[2];
    }
}

// The settings only repaint: what was compiled of the sprite stays valid.
TEST_F(SpriteOnMesa, SettersRepaintWithoutInvalidatingTheStructure) {
    NoticeCountingScene scene(nullptr);
    TSprite sprite(nullptr);
    sprite.SetScene(&scene);
    // A matrix query runs while a display list is compiled and is not stored in it. A list would
    // therefore keep the corners of the view it was built under.
    EXPECT_TRUE(sprite.RenderStyle().Contains(rsDirectDraw));
    EXPECT_TRUE(sprite.RenderStyle().Contains(rsNoCulling));
    sprite.PrepareList(FRci);
    ASSERT_FALSE(sprite.Changes().Contains(ocStructure));
    // These values equal the defaults and must send nothing; the five calls after them send one
    // notice each.
    sprite.SetWidth(1);
    sprite.SetHeight(1);
    sprite.SetRotation(0);
    sprite.SetAlphaChannel(1);
    EXPECT_EQ(scene.Notices, 0);
    sprite.SetWidth(2);
    sprite.SetHeight(3);
    sprite.SetRotation(45);
    sprite.SetAlphaChannel(0.5f);
    sprite.SetNoZWrite(false);  // signals even when unchanged
    EXPECT_EQ(scene.Notices, 5);
    EXPECT_FALSE(sprite.Changes().Contains(ocStructure));
}

// ---- settings ----------------------------------------------------------------------------------

class Sprite : public ::testing::Test {
protected:
    void SetUp() override { FSprite.SetScene(&FScene); }
    // Declared before the sprite that points to it: members are destroyed in reverse order, so the
    // sprite goes first.
    NoticeCountingScene FScene{nullptr};
    TSprite FSprite{nullptr};
};

TEST_F(Sprite, AlphaChannelIsClampedIntoZeroToOne) {
    const std::pair<float, float> cases[] = {{1.5f, 1}, {-1, 0}, {0.25f, 0.25f}, {1, 1}};
    for (const auto& [given, stored] : cases) {
        FSprite.SetAlphaChannel(given);
        EXPECT_EQ(FSprite.AlphaChannel(), stored) << given;
    }
}

TEST_F(Sprite, AssignCopiesSizeRotationAlphaAndDepthWriting) {
    TSprite source(nullptr);
    source.SetWidth(2);
    source.SetHeight(3);
    source.SetRotation(30);
    source.SetAlphaChannel(0.5f);
    source.SetNoZWrite(true);
    source.Material()->SetBlendingMode(bmTransparency);
    FSprite.Assign(&source);
    EXPECT_EQ((std::vector<float>{FSprite.Width(), FSprite.Height(), FSprite.Rotation(),
                                  FSprite.AlphaChannel()}),
              (std::vector<float>{2, 3, 30, 0.5f}));
    EXPECT_TRUE(FSprite.NoZWrite());
    EXPECT_EQ(FSprite.Material()->BlendingMode(), bmTransparency);
}

TEST_F(Sprite, StreamsThroughAFormDescriptionWithAlphaOnlyWhenNotOne) {
    FSprite.SetName("Sprite1");
    FSprite.SetAlphaChannel(1.5f);
    // 1.5 was clamped to 1, the default, so the text leaves alpha out and a new sprite supplies it
    // when read. NoZWrite is written even when False.
    const std::string plain = ComponentToText(&FSprite);
    EXPECT_EQ(plain.find("AlphaChannel"), std::string::npos) << plain;
    EXPECT_NE(plain.find("  NoZWrite = False\n"), std::string::npos) << plain;

    FSprite.SetAlphaChannel(0.25f);
    FSprite.SetWidth(2);
    FSprite.SetHeight(3);
    FSprite.SetRotation(30);
    FSprite.SetNoZWrite(true);
    const std::string text = ComponentToText(&FSprite);
    EXPECT_NE(text.find("  AlphaChannel = 0.25s\n"), std::string::npos) << text;
    TSprite read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(
        (std::vector<float>{read.Width(), read.Height(), read.Rotation(), read.AlphaChannel()}),
        (std::vector<float>{2, 3, 30, 0.25f}));
    EXPECT_TRUE(read.NoZWrite());
}

TEST(SpriteClass, IsRegisteredAtStartUp) {
    EXPECT_EQ(FindClass("TSprite"), TSprite::StaticClass());
}

}  // namespace
}  // namespace kavori::test
