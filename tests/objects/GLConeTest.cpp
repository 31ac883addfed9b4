#include <gtest/gtest.h>

#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/objects/QuadricFixtures.h"

namespace kavori::test {
namespace {

TEST(Cone, EmitsItsSidesAndItsInvertedBottomCentredOnTheOrigin) {
    const Calls start{"glPushMatrix()", "glRotated(-90, 1, 0, 0)", "glTranslatef(0, 0, -1)"};
    const Calls sides{"gluCylinder(ptr, 0.25, 0, 2, 8, 3)"};
    const Calls bottom{"gluQuadricOrientation(ptr, GLU_INSIDE)", "gluDisk(ptr, 0, 0.25, 8, 2)"};
    const struct {
        TConeParts Parts;
        Calls Body;
    } cases[] = {{cAllConeParts, Join({start, sides, bottom, {"glPopMatrix()"}})},
                 {{coSides}, Join({start, sides, {"glPopMatrix()"}})},
                 {{coBottom}, Join({start, bottom, {"glPopMatrix()"}})},
                 {{}, Join({start, {"glPopMatrix()"}})}};
    for (const auto& c : cases) {
        TCone cone(nullptr);
        cone.SetBottomRadius(0.25f);
        cone.SetHeight(2);
        cone.SetSlices(8);
        cone.SetStacks(3);
        cone.SetLoops(2);
        cone.SetParts(c.Parts);
        EXPECT_EQ(Emitted(cone), QuadricEmission(c.Body)) << c.Parts.Bits();
    }
}

TEST(Cone, InsideNormalsTurnBothPartsTheOtherWay) {
    TCone cone(nullptr);
    cone.SetNormalDirection(ndInside);
    cone.SetNormals(nsNone);
    EXPECT_EQ(Emitted(cone),
              QuadricEmission(
                  {"glPushMatrix()", "glRotated(-90, 1, 0, 0)", "glTranslatef(0, 0, -0.5)",
                   "gluCylinder(ptr, 0.5, 0, 1, 16, 4)", "gluQuadricOrientation(ptr, GLU_OUTSIDE)",
                   "gluDisk(ptr, 0, 0.5, 16, 1)", "glPopMatrix()"},
                  "GLU_NONE", "GLU_INSIDE"));
}

TEST(Cone, HalfExtentsTakeTheBottomRadiusAndTheScale) {
    TCone cone(nullptr);
    cone.SetBottomRadius(-1);
    cone.SetHeight(3);
    cone.Scale()->SetVector3(2, 1, 0.5f);
    const TVector half = cone.HalfExtents();
    EXPECT_EQ((std::vector<float>{half.x, half.y, half.z, half.w}),
              (std::vector<float>{2, 1.5f, 0.5f, 0}));
}

// ---- rendered on Mesa --------------------------------------------------------------------------

using ConeOnMesa = QuadricOnMesa;

// The sides lean towards the light: lit, though less than a face turned straight up.
// The sides lean towards the light: lit, though less than a face turned straight up.
TEST_F(ConeOnMesa, SidesAreLitFromAbove) {
    TCone cone(nullptr);
    Place(cone);
    Render(cone);
    for (float y : {-0.3f, 0.0f, 0.2f}) {
        const float r = (0.5f - y) * 0.5f * 0.7071f;  // on the side facing the eye
        const Rgb side = PixelOf(r, y, r);
        EXPECT_GE(side[0], 80) << y << ": " << side[0];
        EXPECT_LT(side[0], 200) << y << ": " << side[0];
    }
}

// Seen from below, the bottom faces away from the light; with inside normals (and culling off,
// so that its outer face is drawn) it faces the light.
TEST_F(ConeOnMesa, InsideNormalsTurnTheBottomToTheLight) {
    TCone cone(nullptr);
    Place(cone);
    cone.Material()->SetFaceCulling(fcNoCull);
    SetEye(3, -3, 3);
    Render(cone);
    const Rgb outside = PixelOf(0, -0.5f, 0);
    EXPECT_NE(outside, kBackground);
    EXPECT_LT(outside[0], 40) << outside[0];
    cone.SetNormalDirection(ndInside);
    Render(cone);
    EXPECT_GE(PixelOf(0, -0.5f, 0)[0], 200);
}

// Seen from the side: wide at the base (y = -0.5), narrow at the apex (y = 0.5).
TEST_F(ConeOnMesa, OutlineNarrowsFromTheBaseToTheApex) {
    TCone cone(nullptr);
    Place(cone);
    SetEye(kAt[0], kAt[1], 5);
    Render(cone);
    ExpectOutline({{0, 0.4f, 0, true},
                   {0, 0.6f, 0, false},
                   {0.35f, -0.35f, 0, true},
                   {-0.35f, -0.35f, 0, true},
                   {0.3f, 0.2f, 0, false},
                   {-0.3f, 0.2f, 0, false},
                   {0, -0.4f, 0.5f, true},
                   {0, -0.6f, 0.5f, false}});
}

}  // namespace
}  // namespace kavori::test
