/*
 * Checks the plane object through the OpenGL calls it emits, its ray intersection, extents, change
 * notices and text form, and through pixels rendered on Mesa. The fixture gives each test a plane
 * of width 2 and height 4 in a scene that counts notices, so corners lie at x = -1 and 1 and y =
 * -2 and 2 unless a test resizes it. Expected drawings are whole call lists, with order included;
 * Quad builds them for the single quad, and the strips are written out. The texture test at the
 * end compares colour bands before and after tiling.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/OpenGL12.h"
#include "materials/GLMaterial.h"
#include "materials/GLTexture.h"
#include "objects/GLObjects.h"
#include "platform/Bitmaps.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

std::vector<float> Components(const TVector& v) { return {v.x, v.y, v.z, v.w}; }

// The quad of a plane of width 2 and height 4 with texture coordinates s0..s1 and t0..t1.
Calls Quad(const std::string& s0, const std::string& t0, const std::string& s1,
           const std::string& t1) {
    // The corners run from top right to top left, bottom left and bottom right, which is
    // counter-clockwise seen from +z and so agrees with the normal (0, 0, 1). Coordinates are
    // passed as text because they are pasted into the recorded form of the calls.
    return {"glNormal3fv([0, 0, 1])",
            "glBegin(GL_QUADS)",
            "glTexCoord2f(" + s1 + ", " + t1 + ")",
            "glVertex2f(1, 2)",
            "glTexCoord2f(" + s0 + ", " + t1 + ")",
            "glVertex2f(-1, 2)",
            "glTexCoord2f(" + s0 + ", " + t0 + ")",
            "glVertex2f(-1, -2)",
            "glTexCoord2f(" + s1 + ", " + t0 + ")",
            "glVertex2f(1, -2)",
            "glEnd()"};
}

class Plane : public ::testing::Test {
protected:
    void SetUp() override {
        FPlane.SetScene(&FScene);
        FPlane.SetWidth(2);
        FPlane.SetHeight(4);
    }
    // Declared before the plane, so it is destroyed after it. Its counter tells the tests how many
    // notices the plane's setters have caused.
    NoticeCountingScene FScene{nullptr};
    TPlane FPlane{nullptr};
};

TEST_F(Plane, SingleQuadSpansTheTextureByTilesAndOffsets) {
    struct Case {
        TPlaneStyles Style;
        uint32_t XTiles, YTiles;
        float XOffset, YOffset;
        Calls Expected;
    };
    // Tiled coordinates start at the offset and span the tile count: 3 tiles from 0.5 reach 3.5,
    // and 2 from 0.25 reach 2.25. Without psTileTexture both counts and offsets are ignored and
    // the texture covers the quad once.
    const Case cases[] = {
        {cDefaultPlaneStyles, 1, 1, 0, 0, Quad("0", "0", "1", "1")},
        {cDefaultPlaneStyles, 3, 1, 0, 0, Quad("0", "0", "3", "1")},
        {cDefaultPlaneStyles, 3, 2, 0.5f, 0.25f, Quad("0.5", "0.25", "3.5", "2.25")},
        {{psSingleQuad}, 3, 2, 0.5f, 0.25f, Quad("0", "0", "1", "1")},  // not tiled
    };
    // The plane is shared by the cases, so all five properties are set in each pass.
    for (const Case& c : cases) {
        FPlane.SetStyle(c.Style);
        FPlane.SetXTiles(c.XTiles);
        FPlane.SetYTiles(c.YTiles);
        FPlane.SetXOffset(c.XOffset);
        FPlane.SetYOffset(c.YOffset);
        EXPECT_EQ(Emitted(FPlane), c.Expected) << c.XTiles << " x " << c.YTiles;
    }
    EXPECT_TRUE(FPlane.RenderStyle().Contains(rsDirectDraw));
}

TEST_F(Plane, WithoutSingleQuadEachRowOfTilesIsOneStrip) {
    FPlane.SetStyle({});
    FPlane.SetXTiles(2);
    FPlane.SetYTiles(2);
    // Rows go from the bottom up, each with its own strip, and every column edge gives its upper
    // vertex before its lower one. Two columns have three edges and so six vertices per strip. The
    // texture is not tiled here, so it is spread once over the plane and the inner edges fall at
    // 0.5.
    const Calls expected = {"glNormal3fv([0, 0, 1])",
                            "glBegin(GL_TRIANGLE_STRIP)",
                            "glTexCoord2f(0, 0.5)",
                            "glVertex2f(-1, 0)",
                            "glTexCoord2f(0, 0)",
                            "glVertex2f(-1, -2)",
                            "glTexCoord2f(0.5, 0.5)",
                            "glVertex2f(0, 0)",
                            "glTexCoord2f(0.5, 0)",
                            "glVertex2f(0, -2)",
                            "glTexCoord2f(1, 0.5)",
                            "glVertex2f(1, 0)",
                            "glTexCoord2f(1, 0)",
                            "glVertex2f(1, -2)",
                            "glEnd()",
                            "glBegin(GL_TRIANGLE_STRIP)",
                            "glTexCoord2f(0, 1)",
                            "glVertex2f(-1, 2)",
                            "glTexCoord2f(0, 0.5)",
                            "glVertex2f(-1, 0)",
                            "glTexCoord2f(0.5, 1)",
                            "glVertex2f(0, 2)",
                            "glTexCoord2f(0.5, 0.5)",
                            "glVertex2f(0, 0)",
                            "glTexCoord2f(1, 1)",
                            "glVertex2f(1, 2)",
                            "glTexCoord2f(1, 0.5)",
                            "glVertex2f(1, 0)",
                            "glEnd()"};
    EXPECT_EQ(Emitted(FPlane), expected);

    // Tiled strips span the tile counts; no columns means no cells at all.
    FPlane.SetStyle({psTileTexture});
    // YTiles is still 2, hence two strips. The corner (3, 2) is the upper right end of the top row
    // and belongs to no other cell, so it occurs once.
    FPlane.SetXTiles(3);
    const Calls tiled = Emitted(FPlane);
    EXPECT_EQ(CountCalls(tiled, "glBegin(GL_TRIANGLE_STRIP)"), 2);
    EXPECT_EQ(CountCalls(tiled, "glTexCoord2f(3, 2)"), 1);
    FPlane.SetXTiles(0);
    EXPECT_EQ(Emitted(FPlane), (Calls{"glNormal3fv([0, 0, 1])"}));
}

TEST_F(Plane, RayHitsFromEitherSideWithTheNormalTowardsTheStart) {
    // Local y now runs from -0.5 to 0.5, which puts 0.25 inside and 0.75 above the plane.
    FPlane.SetHeight(1);
    FPlane.Position()->SetPoint3(1, 0, 0);  // local x in [-1, 1] is world x in [0, 2]
    struct Case {
        TVector Start, Vector;
        bool Hit;
        TVector Point, Normal;
    };
    // The direction need not have unit length, as the second ray shows. The oblique ray reaches z
    // = 0 after one whole step, (1, 0, 2) + (1, 0, -2) = (2, 0, 0), and a point exactly on the
    // edge is a hit. The normal takes the side of the start: +z for rays from the front, -z for
    // the one from behind.
    const Case cases[] = {
        {{1.5f, 0.25f, 5, 1}, {0, 0, -1, 0}, true, {1.5f, 0.25f, 0, 1}, {0, 0, 1, 0}},
        {{0.5f, -0.25f, -3, 1}, {0, 0, 2, 0}, true, {0.5f, -0.25f, 0, 1}, {0, 0, -1, 0}},
        {{1, 0, 2, 1}, {1, 0, -2, 0}, true, {2, 0, 0, 1}, {0, 0, 1, 0}},  // oblique, on the edge
        {{3, 0, 1, 1}, {0, 0, -1, 0}, false, {}, {}},                     // beside the plane
        {{1, 0.75f, 1, 1}, {0, 0, -1, 0}, false, {}, {}},                 // above it
        {{1, 0, 1, 1}, {0, 0, 1, 0}, false, {}, {}},                      // running away
        {{1, 0, -1, 1}, {0, 0, -1, 0}, false, {}, {}},                    // away behind it
        {{1, 0, 1, 1}, {1, 0, 0, 0}, false, {}, {}},                      // parallel
    };
    for (const Case& c : cases) {
        TVector point{}, normal{};
        // An assertion that ends the test, since point and normal mean nothing to compare if the
        // result itself is wrong.
        ASSERT_EQ(FPlane.IntersectRay(c.Start, c.Vector, &point, &normal), c.Hit)
            << c.Start.x << ", " << c.Start.y << ", " << c.Start.z;
        if (!c.Hit) continue;
        EXPECT_EQ(Components(point), Components(c.Point));
        EXPECT_EQ(Components(normal), Components(c.Normal));
    }
}

TEST_F(Plane, ExtentsAreFlat) {
    // The sign of the width is dropped and, the scale being applied, x is 2 / 2 * 3 = 3 and y is 4
    // / 2 * 0.5 = 1. Depth stays 0 whatever the z scale.
    FPlane.SetWidth(-2);
    FPlane.Scale()->SetVector3(3, 0.5f, 7);
    EXPECT_EQ(Components(FPlane.HalfExtents()), (std::vector<float>{3, 1, 0, 0}));
}

TEST_F(Plane, SettersInvalidateTheStructureOnlyOnARealChange) {
    // The set-up has already changed the size, so the count starts again from here.
    FScene.Notices = 0;
    // These three repeat the values the plane already has and must stay silent.
    FPlane.SetWidth(2);
    FPlane.SetXTiles(1);
    FPlane.SetStyle(cDefaultPlaneStyles);
    EXPECT_EQ(FScene.Notices, 0);
    // Seven setters with seven new values, one notice apiece.
    FPlane.SetWidth(3);
    FPlane.SetHeight(3);
    FPlane.SetXOffset(1);
    FPlane.SetYOffset(1);
    FPlane.SetXTiles(2);
    FPlane.SetYTiles(2);
    FPlane.SetStyle({});
    EXPECT_EQ(FScene.Notices, 7);
    EXPECT_TRUE(FPlane.Changes().Contains(ocStructure));
}

TEST_F(Plane, AssignCopiesTheWholeRectangleAndItsTiling) {
    TPlane source(nullptr);
    // Every value differs from what the fixture's plane holds, so a property left out of the copy
    // would show.
    source.SetWidth(5);
    source.SetHeight(6);
    source.SetXOffset(0.5f);
    source.SetYOffset(0.25f);
    source.SetXTiles(3);
    source.SetYTiles(4);
    source.SetStyle({psTileTexture});
    source.Material()->SetBlendingMode(bmAdditive);
    FPlane.Assign(&source);
    EXPECT_EQ(
        (std::vector<float>{FPlane.Width(), FPlane.Height(), FPlane.XOffset(), FPlane.YOffset()}),
        (std::vector<float>{5, 6, 0.5f, 0.25f}));
    EXPECT_EQ(FPlane.XTiles(), 3u);
    EXPECT_EQ(FPlane.YTiles(), 4u);
    EXPECT_EQ(FPlane.Style(), TPlaneStyles{psTileTexture});
    EXPECT_EQ(FPlane.Material()->BlendingMode(), bmAdditive);
}

TEST_F(Plane, StreamsThroughAFormDescription) {
    FPlane.SetName("Plane1");
    // Tile counts, offsets and style still have their defaults and are absent from the text.
    const std::string plain = ComponentToText(&FPlane);
    EXPECT_EQ(plain.find("Tiles"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Style"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Offset"), std::string::npos) << plain;

    FPlane.SetXTiles(3);
    FPlane.SetYTiles(2);
    FPlane.SetXOffset(0.5f);
    FPlane.SetStyle({psTileTexture});
    const std::string text = ComponentToText(&FPlane);
    for (const char* line : {"  Height = 4\n", "  Width = 2\n", "  XOffset = 0.5s\n",
                             "  XTiles = 3\n", "  YTiles = 2\n", "  Style = [psTileTexture]\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    TPlane read(nullptr);
    ReadComponentFromText(text, &read);
    // YOffset was left at 0 and so is not in the text; the new plane's own default supplies it.
    EXPECT_EQ((std::vector<float>{read.Width(), read.Height(), read.XOffset(), read.YOffset()}),
              (std::vector<float>{2, 4, 0.5f, 0}));
    EXPECT_EQ(read.XTiles(), 3u);
    EXPECT_EQ(read.YTiles(), 2u);
    EXPECT_EQ(read.Style(), TPlaneStyles{psTileTexture});
}

// The lookup by name must give the very class object that the type itself returns.
TEST(PlaneClass, IsRegisteredAtStartUp) { EXPECT_EQ(FindClass("TPlane"), TPlane::StaticClass()); }

// ---- rendered on Mesa --------------------------------------------------------------------------

using PlaneOnMesa = PrimitiveOnMesa;

// A plane 2 wide facing the eye, textured with a picture whose left half is red and right half
// green: tiled three times across, the colours alternate six times.
TEST_F(PlaneOnMesa, TiledTextureRepeatsAcrossThePlane) {
    TBitmap picture;
    picture.Define(pf24bit, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) picture.SetPixel(x, y, x < 2 ? clRed : clLime);
    TPlane plane(nullptr);
    plane.SetWidth(2);
    TGLTexture* texture = plane.Material()->Texture();
    texture->Image()->Assign(&picture);
    texture->SetTextureMode(tmReplace);
    // Nearest filtering keeps red and green from mixing where the texels meet, and replace mode
    // shows them as they are, so exact colours can be compared.
    texture->SetMagFilter(maNearest);
    texture->SetDisabled(false);
    SetEye(0, 0, 3);

    const Rgb red{255, 0, 0}, green{0, 255, 0};
    auto bands = [&] {
        std::vector<Rgb> seen(6);
        // Samples the centres of six bands, each a third of a unit wide, from x = -0.833 to 0.833.
        // The centres stay clear of the colour borders in both renderings. It reads the latest
        // picture, so Render has to come first.
        for (int band = 0; band < 6; ++band) seen[band] = PixelAt(-1 + (band + 0.5) / 3, 0, 0);
        return seen;
    };
    Render(plane);
    EXPECT_EQ(bands(), (std::vector<Rgb>{red, red, red, green, green, green}));
    // Each copy is now 2/3 wide and covers two bands, one red and one green. Untiled, each half of
    // the picture covered three.
    plane.SetXTiles(3);
    Render(plane);
    EXPECT_EQ(bands(), (std::vector<Rgb>{red, green, red, green, red, green}));
}

}  // namespace
}  // namespace kavori::test
