/*
 * Checks box arithmetic, sphere and box culling, and ray hits against a plane and a sphere, on
 * inputs whose results can be worked out by hand. Boxes go through one helper, with tolerance 0
 * where single precision holds the result exactly. Most culling cases share one fixed view along
 * −Z, and the ray tests preload the output vectors with marker values to notice unwanted writes.
 */
#include <numbers>

#include "math/GeometryBB.h"
#include "tests/math/MathExpect.h"

namespace kavori {
namespace {

void ExpectBox(const TAxisBox& box, const TAffineVector& min, const TAffineVector& max,
               float tolerance = kTolerance) {
    ExpectNear(box.min, min, tolerance);
    ExpectNear(box.max, max, tolerance);
}

TEST(AxisBox, FromHalfExtentsIgnoresSignsAndW) {
    ExpectBox(BoxFromHalfExtents(VectorOf(-2, 3, 0, 1)), AffineOf(-2, -3, 0), AffineOf(2, 3, 0), 0);
}

TEST(AxisBox, IncludePointAndUnionGrowPerAxis) {
    TAxisBox box{AffineOf(0, 0, 0), AffineOf(1, 1, 1)};
    // Each axis grows alone: x = 2 raises max.x, y = −1 lowers min.y, and z = 0.5 already lies
    // within 0..1. The union below then moves only min.x to −3 and max.z to 5.
    BoxIncludePoint(box, AffineOf(2, -1, 0.5f));
    ExpectBox(box, AffineOf(0, -1, 0), AffineOf(2, 1, 1), 0);
    BoxUnion(box, {AffineOf(-3, 0, 0.2f), AffineOf(0, 0, 5)});
    ExpectBox(box, AffineOf(-3, -1, 0), AffineOf(2, 1, 5), 0);
}

TEST(AxisBox, TransformBoundsTheEightCorners) {
    TAxisBox box{AffineOf(-1, -1, -1), AffineOf(1, 1, 1)};
    BoxTransform(box, MatRotationAxis(ZAxisVector, std::numbers::pi_v<float> / 4));
    const float r = std::numbers::sqrt2_v<float>;
    ExpectBox(box, AffineOf(-r, -r, -1), AffineOf(r, r, 1));
    // A translation and a mirror: the box stays ordered.
    TMatrix4x4 M = MatScaleTranslation(VectorOf(-2, 1, 1, 1), VectorOf(10, 0, 0, 1));
    // x = 0 maps to 10 and x = 1 to −2 + 10 = 8, so the images of min and max swap places along x
    // and have to be sorted again.
    TAxisBox moved{AffineOf(0, 0, 0), AffineOf(1, 2, 3)};
    BoxTransform(moved, M);
    ExpectBox(moved, AffineOf(8, 0, 0), AffineOf(10, 2, 3), 0);
}

// A viewer at the origin looking along −Z, view radius 1 at unit depth, far distance 100.
constexpr TCullingInfo kView{{0, 0, 0, 1}, {0, 0, -1, 0}, 1, 100};

// With kView the depth of a centre is −z. Touching counts as clipped at both depth limits: radius
// 1 is out at depth −1 and at 101, but stays in at −0.5 and 100.5. Sideways, the cone at depth 10
// is 1 × 10 enlarged by a tenth, so radius 0.5 is kept up to 11.5 from the axis.
TEST(IsSphereClipped, DecidesByDepthAndConeRadius) {
    struct Case {
        const char* name;
        TAffineVector centre;
        float radius;
        bool clipped;
    };
    const Case cases[] = {
        {"ahead on the axis", AffineOf(0, 0, -10), 1, false},
        {"2 behind the viewer", AffineOf(0, 0, 2), 1, true},
        {"0.5 behind, reaching forward", AffineOf(0, 0, 0.5f), 1, false},
        {"touching the viewer plane from behind", AffineOf(0, 0, 1), 1, true},
        {"beyond far by less than the radius", AffineOf(0, 0, -100.5f), 1, false},
        {"beyond far by the radius", AffineOf(0, 0, -101), 1, true},
        {"inside the cone margin", AffineOf(11, 0, -10), 0.5f, false},  // cone 11 + 0.5
        {"outside the cone margin", AffineOf(12, 0, -10), 0.5f, true},
        {"behind and to the side", AffineOf(3, 0, 0.5f), 1, true},
        {"centred on the viewer", AffineOf(0, 0, 0), 0.1f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSphereClipped(c.centre, c.radius, kView), c.clipped) << c.name;
}

TEST(IsSphereClipped, UsesTheViewersPositionAndAxis) {
    const TCullingInfo moved{{5, 5, 5, 1}, {1, 0, 0, 0}, 0.5f, 10};
    EXPECT_FALSE(IsSphereClipped(AffineOf(8, 5, 5), 1, moved));
    EXPECT_TRUE(IsSphereClipped(AffineOf(2, 5, 5), 1, moved));
    EXPECT_TRUE(IsSphereClipped(AffineOf(8, 5, 9), 1, moved));  // cone 1.65 + 1 at depth 3
}

// The result is conservative: the second box starts at z = 0.5, wholly behind the viewer, yet is
// kept because its sphere reaches z = 1.5 − √3 ≈ −0.23.
TEST(IsBoxClipped, UsesTheSphereAroundTheBox) {
    // Centre (0, 0, 3), radius √3 ≈ 1.73 reaches 1.27 behind the viewer plane: clipped.
    EXPECT_TRUE(IsBoxClipped(AffineOf(-1, -1, 2), AffineOf(1, 1, 4), kView));
    // Centre (0, 0, 1.5): the sphere reaches in front of the viewer.
    EXPECT_FALSE(IsBoxClipped(AffineOf(-1, -1, 0.5f), AffineOf(1, 1, 2.5f), kView));
    EXPECT_FALSE(IsBoxClipped(AffineOf(-1, -1, -6), AffineOf(1, 1, -4), kView));
}

TEST(RayHitPlane, HitsAheadOnlyAndNeverWhenParallel) {
    const TVector normal = VectorOf(0, 0, 1, 0), point = PointOf(0, 0, 2);
    TVector hit = VectorOf(-1, -1, -1, -1);
    ASSERT_TRUE(RayHitPlane(PointOf(1, 1, 0), VectorOf(0, 0, 1, 0), point, normal, hit));
    ExpectNear(hit, PointOf(1, 1, 2));
    // The direction need not have unit length: z has to rise by 2 at 4 per unit of t, so t = 0.5
    // and x becomes 0.5.
    ASSERT_TRUE(RayHitPlane(PointOf(0, 0, 0), VectorOf(1, 0, 4, 0), point, normal, hit));
    ExpectNear(hit, PointOf(0.5f, 0, 2));
    const TVector untouched = VectorOf(-1, -1, -1, -1);
    hit = untouched;
    EXPECT_FALSE(
        RayHitPlane(PointOf(0, 0, 0), VectorOf(0, 0, -1, 0), point, normal, hit));  // behind
    EXPECT_FALSE(RayHitPlane(PointOf(0, 0, 2), VectorOf(0, 0, 1, 0), point, normal, hit));  // t = 0
    EXPECT_FALSE(
        RayHitPlane(PointOf(0, 0, 0), VectorOf(1, 0, 0, 0), point, normal, hit));  // parallel
    EXPECT_FALSE(RayHitPlane(PointOf(0, 0, 2), VectorOf(1, 0, 0, 0), point, normal, hit));  // in it
    ExpectNear(hit, untouched, 0);
}

// The count tells which outputs hold a hit: first from 1 on, second only at 2. From the centre the
// line crosses the sphere at z = −1 and z = 1, but only z = 1 lies ahead, so it arrives in first.
TEST(RayHitSphere, CountsTheHitsAheadOfTheStart) {
    struct Case {
        const char* name;
        TVector start, vector;
        int32_t hits;
        float firstZ, secondZ;
    };
    const Case cases[] = {
        {"from outside", PointOf(0, 0, -5), VectorOf(0, 0, 1, 0), 2, -1, 1},
        {"from the centre", PointOf(0, 0, 0), VectorOf(0, 0, 1, 0), 1, 1, 0},
        {"from inside, backwards", PointOf(0, 0, 0.5f), VectorOf(0, 0, -1, 0), 1, -1, 0},
        {"sphere behind", PointOf(0, 0, 5), VectorOf(0, 0, 1, 0), 0, 0, 0},
        {"passing beside", PointOf(2, 0, -5), VectorOf(0, 0, 1, 0), 0, 0, 0},
        {"tangent ahead", PointOf(1, 0, -5), VectorOf(0, 0, 1, 0), 1, 0, 0},
        {"tangent behind", PointOf(1, 0, 5), VectorOf(0, 0, 1, 0), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVector first = VectorOf(9, 9, 9, 9), second = VectorOf(9, 9, 9, 9);
        ASSERT_EQ(RayHitSphere(c.start, c.vector, OriginPoint, 1, first, second), c.hits);
        // The rays all run parallel to z, so a hit keeps the x and y of the start.
        if (c.hits >= 1) ExpectNear(first, PointOf(c.start.x, c.start.y, c.firstZ));
        if (c.hits == 2) ExpectNear(second, PointOf(c.start.x, c.start.y, c.secondZ));
        if (c.hits < 2) ExpectNear(second, VectorOf(9, 9, 9, 9), 0);
    }
}

}  // namespace
}  // namespace kavori
