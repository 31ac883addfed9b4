/*
 * Compares the GL and GLU calls an annulus sends, and the bounds it reports, with values worked
 * out by hand, then renders it on Mesa and reads pixels back. The call tests hand QuadricEmission
 * the body they expect and, where they change them, the quadric's normals and orientation. The
 * rendered tests look down the axis, so ring and hole show as circles.
 */
#include <gtest/gtest.h>

#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/objects/QuadricFixtures.h"

namespace kavori::test {
namespace {

// Gives the four radii different values, so that a swapped radius in a recorded call shows as a
// wrong number.
void MakeDistinct(TAnnulus& annulus) {
    annulus.SetBottomRadius(0.5f);
    annulus.SetTopRadius(0.75f);
    annulus.SetBottomInnerRadius(0.125f);
    annulus.SetTopInnerRadius(0.25f);
    annulus.SetHeight(2);
    annulus.SetSlices(8);
    annulus.SetStacks(3);
    annulus.SetLoops(2);
}

// The outer side and the top keep the orientation; the bottom and the inner side, which look
// down the axis or into the tube, get the other one.
TEST(Annulus, EmitsItsPartsTheInwardLookingOnesInverted) {
    // The rotation turns GLU's z axis onto local +Y; the shift by half of the height 2 then
    // centres the annulus on the origin.
    const Calls start{"glPushMatrix()", "glRotatef(-90, 1, 0, 0)", "glTranslatef(0, 0, -1)"};
    const Calls outer{"gluCylinder(ptr, 0.5, 0.75, 2, 8, 3)"};
    const Calls top{"glPushMatrix()", "glTranslatef(0, 0, 2)", "gluDisk(ptr, 0.25, 0.75, 8, 2)",
                    "glPopMatrix()"};
    // Sent once and left in force: the inner side after the bottom needs no second call, yet
    // either of them drawn alone still gets it.
    const Calls inverted{"gluQuadricOrientation(ptr, GLU_INSIDE)"};
    const Calls bottom{"gluDisk(ptr, 0.125, 0.5, 8, 2)"};
    const Calls inner{"gluCylinder(ptr, 0.125, 0.25, 2, 8, 3)"};
    const Calls end{"glPopMatrix()"};
    const struct {
        TAnnulusParts Parts;
        Calls Body;
    } cases[] = {{cAllAnnulusParts, Join({start, outer, top, inverted, bottom, inner, end})},
                 {{anOuterSides, anTop}, Join({start, outer, top, end})},
                 {{anInnerSides}, Join({start, inverted, inner, end})},
                 {{anBottom}, Join({start, inverted, bottom, end})}};
    for (const auto& c : cases) {
        TAnnulus annulus(nullptr);
        MakeDistinct(annulus);
        annulus.SetParts(c.Parts);
        EXPECT_EQ(Emitted(annulus), QuadricEmission(c.Body)) << c.Parts.Bits();
    }
}

TEST(Annulus, InsideNormalsTurnEveryPartTheOtherWay) {
    TAnnulus annulus(nullptr);
    annulus.SetParts({anInnerSides, anTop});
    annulus.SetNormalDirection(ndInside);
    EXPECT_EQ(
        Emitted(annulus),
        QuadricEmission({"glPushMatrix()", "glRotatef(-90, 1, 0, 0)", "glTranslatef(0, 0, -0.5)",
                         "glPushMatrix()", "glTranslatef(0, 0, 1)", "gluDisk(ptr, 0.3, 0.5, 16, 1)",
                         "glPopMatrix()", "gluQuadricOrientation(ptr, GLU_OUTSIDE)",
                         "gluCylinder(ptr, 0.3, 0.3, 1, 16, 4)", "glPopMatrix()"},
                        "GLU_SMOOTH", "GLU_INSIDE"));
}

// The bottom radius 1 beats the default top radius 0.5, so x is 1 * 1 and z is 1 * 3; y is half
// the height, 0.5 * 2 = 1.
TEST(Annulus, HalfExtentsTakeTheWiderOuterRadiusAndTheScale) {
    TAnnulus annulus(nullptr);
    annulus.SetBottomRadius(1);
    annulus.SetTopInnerRadius(2);  // inside the wall: no part of the bounds
    annulus.Scale()->SetVector3(1, 2, 3);
    const TVector half = annulus.HalfExtents();
    EXPECT_EQ((std::vector<float>{half.x, half.y, half.z, half.w}),
              (std::vector<float>{1, 1, 3, 0}));
}

// ---- rendered on Mesa --------------------------------------------------------------------------

// Seen from straight above: the lit top ring between the radii, the hole through it.
class AnnulusOnMesa : public QuadricOnMesa {
protected:
    void SetUp() override {
        QuadricOnMesa::SetUp();
        SetEye(kAt[0], 5, kAt[2]);
        // The view runs along the y axis, so the up vector has to point elsewhere; -z becomes the
        // top of the image.
        SetUpVector(0, 0, -1);
    }
};

TEST_F(AnnulusOnMesa, TopRingIsLitAroundItsHole) {
    TAnnulus annulus(nullptr);
    Place(annulus);
    Render(annulus);
    const Rgb ring = PixelOf(0.4f, 0.5f, 0);
    EXPECT_GE(ring[0], 200) << ring[0];
    // With the default radii 0.3 and 0.5, probes at 0.2 fall into the hole, those at 0.36 and 0.44
    // on the ring and those at 0.56 outside it.
    ExpectOutline({{0, 0.5f, 0, false},
                   {0.2f, 0.5f, 0, false},
                   {-0.2f, 0.5f, 0, false},
                   {0.36f, 0.5f, 0, true},
                   {-0.44f, 0.5f, 0, true},
                   {0, 0.5f, 0.44f, true},
                   {0.56f, 0.5f, 0, false},
                   {0, 0.5f, -0.56f, false}});
}

TEST_F(AnnulusOnMesa, InsideNormalsDarkenTheTopRing) {
    TAnnulus annulus(nullptr);
    Place(annulus);
    annulus.Material()->SetFaceCulling(fcNoCull);  // the outer face also with inside normals
    annulus.SetNormalDirection(ndInside);
    Render(annulus);
    const Rgb ring = PixelOf(0.4f, 0.5f, 0);
    // Tells a dark ring from one that was not drawn at all.
    EXPECT_NE(ring, kBackground);
    EXPECT_LT(ring[0], 40) << ring[0];
}

}  // namespace
}  // namespace kavori::test
