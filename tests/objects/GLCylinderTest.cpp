/*
 * Checks the cylinder in three ways: the GLU calls and bounds it gives for its sizes and
 * alignment, the points and normals its ray test returns, and its picture on Mesa. The ray tests
 * are tables of rays with the expected hit, run through one helper that calls IntersectRay and
 * compares in world space. They cover rays from outside and inside, missing parts, alignment, and
 * position, rotation and scale. Unless a test sets other sizes, the cylinder has radius 0.5 and
 * height 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "math/Geometry.h"
#include "objects/GLObjects.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/objects/QuadricFixtures.h"

namespace kavori::test {
namespace {

// A cylinder whose sizes all differ, so that every argument shows where it comes from.
void MakeDistinct(TCylinder& cylinder) {
    // The two radii differ, so the disks show which end they belong to: 0.75 at the top, 0.25 at
    // the bottom.
    cylinder.SetBottomRadius(0.25f);
    cylinder.SetTopRadius(0.75f);
    cylinder.SetHeight(2);
    cylinder.SetSlices(8);
    cylinder.SetStacks(3);
    cylinder.SetLoops(2);
}

// Centred, the shift is half of the height 2, for caTop the whole of it, and for caBottom the call
// is left out rather than sent with 0. The top disk's own shift by 2 is the same in each case,
// since it counts from the aligned base.
TEST(Cylinder, EmitsSidesTopAndBottomPlacedByTheAlignment) {
    const struct {
        TCylinderAlignment Alignment;
        Calls Translate;  // along GLU's axis, which becomes local +Y
    } cases[] = {{caCenter, {"glTranslatef(0, 0, -1)"}},
                 {caTop, {"glTranslatef(0, 0, -2)"}},
                 {caBottom, {}}};  // the sides span y = 0 .. Height
    for (const auto& c : cases) {
        TCylinder cylinder(nullptr);
        MakeDistinct(cylinder);
        cylinder.SetAlignment(c.Alignment);
        EXPECT_EQ(Emitted(cylinder),
                  QuadricEmission(Join({{"glPushMatrix()", "glRotatef(-90, 1, 0, 0)"},
                                        c.Translate,
                                        {"gluCylinder(ptr, 0.25, 0.75, 2, 8, 3)", "glPushMatrix()",
                                         "glTranslatef(0, 0, 2)", "gluDisk(ptr, 0, 0.75, 8, 2)",
                                         "glPopMatrix()", "gluQuadricOrientation(ptr, GLU_INSIDE)",
                                         "gluDisk(ptr, 0, 0.25, 8, 2)", "glPopMatrix()"}})))
            << c.Alignment;
    }
}

TEST(Cylinder, InsideNormalsTurnTheBottomTheOtherWay) {
    TCylinder cylinder(nullptr);
    // With the bottom alone, the orientation call still comes before the disk and names the
    // opposite of the quadric's inside setting.
    cylinder.SetParts({cyBottom});
    cylinder.SetNormals(nsFlat);
    cylinder.SetNormalDirection(ndInside);
    EXPECT_EQ(Emitted(cylinder), QuadricEmission({"glPushMatrix()", "glRotatef(-90, 1, 0, 0)",
                                                  "glTranslatef(0, 0, -0.5)",
                                                  "gluQuadricOrientation(ptr, GLU_OUTSIDE)",
                                                  "gluDisk(ptr, 0, 0.5, 16, 1)", "glPopMatrix()"},
                                                 "GLU_FLAT", "GLU_INSIDE"));
}

TEST(Cylinder, HalfExtentsTakeTheWiderRadiusAndTheScale) {
    TCylinder cylinder(nullptr);
    cylinder.SetBottomRadius(-0.75f);
    cylinder.SetHeight(3);
    cylinder.Scale()->SetVector3(2, 1, 0.5f);
    const TVector half = cylinder.HalfExtents();
    EXPECT_EQ((std::vector<float>{half.x, half.y, half.z, half.w}),
              (std::vector<float>{1.5f, 1.5f, 0.375f, 0}));
}

// ---- ray tests ---------------------------------------------------------------------------------

struct RayCase {
    const char* Name;
    TAffineVector Start, Vector;
    bool Hit;
    TAffineVector Point, Normal;  // in world space, when hit
};

// The start gets w = 1 and the vector w = 0, so that a translation moves the point but not the
// direction. On an expected miss the helper returns before it compares, so such rows can leave
// point and normal empty.
void ExpectRay(TCylinder& cylinder, const RayCase& c) {
    SCOPED_TRACE(c.Name);
    TVector point{}, normal{};
    const bool hit = cylinder.IntersectRay(VectorOfAffine(c.Start, 1), VectorOfAffine(c.Vector, 0),
                                           &point, &normal);
    ASSERT_EQ(hit, c.Hit);
    if (!hit) return;
    EXPECT_NEAR(point.x, c.Point.x, 1e-5);
    EXPECT_NEAR(point.y, c.Point.y, 1e-5);
    EXPECT_NEAR(point.z, c.Point.z, 1e-5);
    EXPECT_NEAR(normal.x, c.Normal.x, 1e-5);
    EXPECT_NEAR(normal.y, c.Normal.y, 1e-5);
    EXPECT_NEAR(normal.z, c.Normal.z, 1e-5);
    EXPECT_EQ(normal.w, 0);
}

// The vectors need not have unit length. The ray slanted into the top goes down 4.5 to y = 0.5 and
// so arrives at x = 0.45, still within the radius 0.5, and the top counts, not the side behind it.
// Rays from inside hit the part where they leave, and the normal there still points outwards.
TEST(CylinderRay, HitsTheNearestDrawnPartOfADefaultCylinder) {
    const float k = 1 / std::sqrt(2.0f);
    const RayCase cases[] = {
        {"down onto the top", {0, 5, 0}, {0, -1, 0}, true, {0, 0.5f, 0}, {0, 1, 0}},
        {"up onto the bottom", {0.2f, -5, 0.1f}, {0, 1, 0}, true, {0.2f, -0.5f, 0.1f}, {0, -1, 0}},
        {"across onto the side", {5, 0.25f, 0}, {-1, 0, 0}, true, {0.5f, 0.25f, 0}, {1, 0, 0}},
        {"slanted onto the side", {3, 0, 3}, {-1, 0, -1}, true, {0.5f * k, 0, 0.5f * k}, {k, 0, k}},
        {"slanted into the top, then out of the side",
         {0, 5, 0},
         {0.1f, -1, 0},
         true,
         {0.45f, 0.5f, 0},
         {0, 1, 0}},
        {"passing beside", {5, 0, 0.6f}, {-1, 0, 0}, false, {}, {}},
        {"passing above", {5, 0.6f, 0}, {-1, 0, 0}, false, {}, {}},
        {"pointing away", {0, 5, 0}, {0, 1, 0}, false, {}, {}},
        {"from inside up", {0, 0, 0}, {0, 1, 0}, true, {0, 0.5f, 0}, {0, 1, 0}},
        {"from inside down", {0.1f, 0, 0}, {0, -1, 0}, true, {0.1f, -0.5f, 0}, {0, -1, 0}},
        {"from inside across", {0, 0.2f, 0}, {0, 0, 1}, true, {0, 0.2f, 0.5f}, {0, 0, 1}},
    };
    TCylinder cylinder(nullptr);
    for (const RayCase& c : cases) ExpectRay(cylinder, c);
}

// A part that is not selected lets the ray through to the next one. Without the top, the first ray
// passes y = 0.5 at x = -1 + 4.5 * 0.3 = 0.35 and meets the side from within at x = 0.5, y = 0;
// the normal is the outward one all the same.
TEST(CylinderRay, OnlyDrawnPartsAreHit) {
    const RayCase cases[] = {
        {"through the open top onto the inner side",
         {-1, 5, 0},
         {0.3f, -1, 0},
         true,
         {0.5f, 0, 0},
         {1, 0, 0}},
        {"through the open top onto the bottom",
         {0, 5, 0},
         {0, -1, 0},
         true,
         {0, -0.5f, 0},
         {0, -1, 0}},
    };
    TCylinder open(nullptr);
    open.SetParts({cySides, cyBottom});
    for (const RayCase& c : cases) ExpectRay(open, c);

    TCylinder caps(nullptr);
    caps.SetParts({cyTop, cyBottom});
    // At y = 0.5 the ray is at x = -0.75, beside the top; at y = -0.5 it is at x = -0.25, on the
    // bottom. In between it crosses x = -0.5, where a drawn side would have stopped it.
    ExpectRay(caps, {"past the top onto the bottom",
                     {-3, 5, 0},
                     {0.5f, -1, 0},
                     true,
                     {-0.25f, -0.5f, 0},
                     {0, -1, 0}});
    ExpectRay(caps, {"through where the side would be", {5, 0, 0}, {-1, 0, 0}, false, {}, {}});

    TCylinder sides(nullptr);
    sides.SetParts({cySides});
    // A ray parallel to the axis never meets the sides, so with both caps left out there is
    // nothing to hit.
    ExpectRay(sides, {"along the axis", {0, 5, 0}, {0, -1, 0}, false, {}, {}});
}

// The ray test works with the top radius, here the default 0.5, over the whole height. With a
// bottom radius of 2 the ray across still stops at x = 0.5, and the one rising at x = 1 meets
// nothing.
TEST(CylinderRay, TheSidesHaveTheTopRadius) {
    TCylinder cylinder(nullptr);
    cylinder.SetBottomRadius(2);
    ExpectRay(cylinder, {"across", {5, 0, 0}, {-1, 0, 0}, true, {0.5f, 0, 0}, {1, 0, 0}});
    ExpectRay(cylinder, {"up past the radius", {1, -5, 0}, {0, 1, 0}, false, {}, {}});
}

// The caps are always the height 2 apart, so the bottom lies at Top - 2: -1, -2 and 0 for the
// three alignments.
TEST(CylinderRay, AlignmentMovesTheCaps) {
    const struct {
        TCylinderAlignment Alignment;
        float Top;
    } cases[] = {{caCenter, 1}, {caTop, 0}, {caBottom, 2}};
    for (const auto& c : cases) {
        TCylinder cylinder(nullptr);
        cylinder.SetHeight(2);
        cylinder.SetAlignment(c.Alignment);
        ExpectRay(cylinder, {"down", {0, 5, 0}, {0, -1, 0}, true, {0, c.Top, 0}, {0, 1, 0}});
        ExpectRay(cylinder, {"up", {0, -5, 0}, {0, 1, 0}, true, {0, c.Top - 2, 0}, {0, -1, 0}});
    }
}

TEST(CylinderRay, PlacedRotatedAndScaledCylindersAreHitInWorldSpace) {
    const float k = 1 / std::sqrt(2.0f);
    TCylinder moved(nullptr);
    moved.Position()->SetPoint3(2, 1, 0);
    // The centre at y = 1 plus half the height puts the top at 1.5; the second ray shows that
    // nothing is left at the origin.
    ExpectRay(moved, {"down", {2, 5, 0}, {0, -1, 0}, true, {2, 1.5f, 0}, {0, 1, 0}});
    ExpectRay(moved, {"down where it was", {0, 5, 0}, {0, -1, 0}, false, {}, {}});

    TCylinder lying(nullptr);  // its axis along world X
    // The cylinder's axis follows Up. Direction is set as well to keep the two at right angles.
    lying.Up()->SetVector3(1, 0, 0);
    lying.Direction()->SetVector3(0, 0, 1);
    ExpectRay(lying,
              {"onto the top, now at +X", {5, 0, 0}, {-1, 0, 0}, true, {0.5f, 0, 0}, {1, 0, 0}});
    ExpectRay(lying, {"onto the side, now facing +Y",
                      {0.2f, 5, 0},
                      {0, -1, 0},
                      true,
                      {0.2f, 0.5f, 0},
                      {0, 1, 0}});

    TCylinder wide(nullptr);
    // Half the height times 4 puts the top at y = 2; the radius 0.5 becomes 1 along x and stays
    // 0.5 along z.
    wide.Scale()->SetVector3(2, 4, 1);  // an elliptic cylinder 2 long
    ExpectRay(wide, {"down", {0, 5, 0}, {0, -1, 0}, true, {0, 2, 0}, {0, 1, 0}});
    ExpectRay(wide, {"across", {5, 0, 0}, {-1, 0, 0}, true, {1, 0, 0}, {1, 0, 0}});
    // On the ellipse x² + 4z² = 1 where x = z, the normal (x, 0, 4z) leans towards the
    // narrow axis.
    const float x = 1 / std::sqrt(5.0f);
    // With x = z the ellipse gives 5x² = 1, hence the point above. The gradient (2x, 0, 8z) is
    // then parallel to (1, 0, 4), whereas scaling the unscaled normal like a point would tilt it
    // the wrong way, towards x.
    const TAffineVector n = VecNormalize(TAffineVector{1, 0, 4});
    ExpectRay(wide, {"slanted", {5 * k, 0, 5 * k}, {-k, 0, -k}, true, {x, 0, x}, n});
}

// ---- rendered on Mesa --------------------------------------------------------------------------

using CylinderOnMesa = QuadricOnMesa;

TEST_F(CylinderOnMesa, IsLitFromAboveAndDarkWithInsideNormals) {
    TCylinder cylinder(nullptr);
    Place(cylinder);
    cylinder.Material()->SetFaceCulling(fcNoCull);  // the outer surface also with inside normals
    Render(cylinder);
    // The side probe lies about 0.495 from the axis, just under the radius 0.5, and faces the eye.
    // Its normal is level, so light from above adds nothing and only the ambient part is left.
    const Rgb top = PixelOf(0, 0.5f, 0), side = PixelOf(0.35f, 0, 0.35f);
    EXPECT_GE(top[0], 200) << top[0];
    EXPECT_NE(side, kBackground);
    EXPECT_LT(side[0], 40) << side[0];
    cylinder.SetNormalDirection(ndInside);
    Render(cylinder);
    // Not background means that the top was drawn; the next check then shows that it is dark.
    EXPECT_NE(PixelOf(0, 0.5f, 0), kBackground);
    EXPECT_LT(PixelOf(0, 0.5f, 0)[0], 40);
}

// Seen from the side: the probes on the generator line nearest the eye (z = 0.5) lie on the
// silhouette's top and bottom edge, those at z = 0 on its left and right edge.
TEST_F(CylinderOnMesa, OutlineFollowsRadiusHeightAndAlignment) {
    // Bottom is where the lower end lies for a height of 1: half below the origin, a whole height
    // below it, or right on it.
    const struct {
        TCylinderAlignment Alignment;
        float Bottom;
    } cases[] = {{caCenter, -0.5f}, {caTop, -1}, {caBottom, 0}};
    // The eye is level with kAt, so the view is horizontal and the outline is close to a
    // rectangle.
    SetEye(kAt[0], kAt[1], 5);
    for (const auto& c : cases) {
        TCylinder cylinder(nullptr);
        Place(cylinder);
        cylinder.SetAlignment(c.Alignment);
        Render(cylinder);
        SCOPED_TRACE(c.Alignment);
        // The probes keep 0.1 away from each edge on either side, so perspective and rounding to
        // pixels do not decide the result. For caTop, b is -1: y = -0.1 must be covered and y =
        // 0.1 must not.
        const float b = c.Bottom, mid = c.Bottom + 0.5f;
        ExpectOutline({{0, b + 0.9f, 0.5f, true},
                       {0, b + 1.1f, 0.5f, false},
                       {0, b + 0.1f, 0.5f, true},
                       {0, b - 0.1f, 0.5f, false},
                       {0.4f, mid, 0, true},
                       {0.6f, mid, 0, false},
                       {-0.4f, mid, 0, true},
                       {-0.6f, mid, 0, false}});
    }
}

}  // namespace
}  // namespace kavori::test
