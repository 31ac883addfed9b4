/*
 * Checks rotation matrices, quaternions, Euler angles, matrix decomposition and the scalar helpers
 * beneath them, mostly by reaching the same rotation along two routes and comparing. Vectors are
 * rows multiplied from the left, so in a matrix product the left factor acts first, whereas in a
 * quaternion product the right one does. Units differ between functions: quaternions and Euler
 * angles are built from degrees, while MatRotationAxis, the decomposition and VecAngleLerp work in
 * radians. One test changes the floating-point rounding mode and has to restore it for those after
 * it.
 */
#include <cfenv>
#include <climits>
#include <cmath>
#include <numbers>

#include "tests/math/MathExpect.h"

namespace kavori {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// Compares component by component, so q and −q count as different here although they turn alike.
// Use ExpectSameRotation where the sign is open.
void ExpectNear(const TRotationQuaternion& actual, const TRotationQuaternion& expected,
                float tolerance = kTolerance) {
    kavori::ExpectNear(actual.ImagPart, expected.ImagPart, tolerance);
    EXPECT_NEAR(actual.RealPart, expected.RealPart, tolerance);
}

// The same rotation whatever the sign of the quaternion.
void ExpectSameRotation(const TRotationQuaternion& actual, const TRotationQuaternion& expected) {
    // Each matrix entry is built from products of two components, so negating all four leaves the
    // matrix unchanged.
    kavori::ExpectNear(QuatToMatrix(actual), QuatToMatrix(expected));
}

TEST(MatRotationAxis, PositiveAngleTurnsClockwiseSeenFromTheAxisTip) {
    struct Case {
        TAffineVector axis;
        TVector from, to;
    };
    const Case cases[] = {
        {ZAxisVector, VectorOf(1, 0, 0, 0), VectorOf(0, -1, 0, 0)},
        {XAxisVector, VectorOf(0, 1, 0, 0), VectorOf(0, 0, -1, 0)},
        {YAxisVector, VectorOf(0, 0, 1, 0), VectorOf(-1, 0, 0, 0)},
        {AffineOf(0, 0, 5), VectorOf(0, 1, 0, 1), VectorOf(1, 0, 0, 1)},  // axis need not be unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "axis " << c.axis.x << " " << c.axis.y << " " << c.axis.z);
        kavori::ExpectNear(MatTransform(c.from, MatRotationAxis(c.axis, kHalfPi)), c.to);
    }
}

// Three properties pin down a rotation about a skew axis without a table of entries: the axis maps
// to itself, lengths survive, and the opposite angle undoes the turn.
TEST(MatRotationAxis, GeneralAxisKeepsTheAxisAndLengths) {
    const TAffineVector axis = AffineOf(1, 2, 3);
    const TMatrix4x4 M = MatRotationAxis(axis, 0.8f);
    kavori::ExpectNear(MatTransform(VectorOfAffine(axis, 0), M), VectorOfAffine(axis, 0));
    const TVector v = VectorOf(-2, 0.5f, 4, 0);
    EXPECT_NEAR(VecLength(MatTransform(v, M)), VecLength(v), 1e-5f);
    kavori::ExpectNear(MatMultiply(M, MatRotationAxis(axis, -0.8f)), IdentityMatrix4x4);
}

TEST(VecRotateAroundAxis, TurnsLikeTheMatrixAndKeepsW) {
    TVector v = VectorOf(1, 0, 0, 1);
    VecRotateAroundAxis(v, YAxisVector, kHalfPi);
    kavori::ExpectNear(v, VectorOf(0, 0, 1, 1));
    TVector direction = VectorOf(1, 0, 0, 0);
    VecRotateAroundAxis(direction, YAxisVector, kHalfPi);
    EXPECT_EQ(direction.w, 0);
}

TEST(Quaternions, AngleAxisIsIndependentOfTheAxisLength) {
    // Tolerance 0 requires the axis to be normalised before use. In the next check half of 180° is
    // 90°, which leaves the real part cos 90° = 0 and the whole axis in the imaginary part.
    ExpectNear(QuatFromAngleAxis(AffineOf(0, 2, 0), 60), QuatFromAngleAxis(YAxisVector, 60), 0);
    ExpectNear(QuatFromAngleAxis(ZAxisVector, 180), {{0, 0, 1}, 0});
}

// A quaternion turns the other way than MatRotationAxis: counter-clockwise seen from the tip.
TEST(Quaternions, MatrixTurnsOppositeToMatRotationAxis) {
    const TAffineVector axis = AffineOf(1, -2, 0.5f);
    kavori::ExpectNear(QuatToMatrix(QuatFromAngleAxis(axis, 40)),
                       MatRotationAxis(axis, DegToRad(-40.0f)));
    kavori::ExpectNear(
        MatTransform(AffineOf(1, 0, 0), QuatToMatrix(QuatFromAngleAxis(ZAxisVector, 90))),
        AffineOf(0, 1, 0));
    // The matrix of a quaternion is that of its normalised copy.
    kavori::ExpectNear(QuatToMatrix({{0, 0, 3}, 3}),
                       QuatToMatrix(QuatFromAngleAxis(ZAxisVector, 90)));
}

// Both sides of the last check turn about x first and then about z: qx is the right operand of the
// quaternion product but the left factor of the matrix product. Swapping the operands in only one
// of them breaks the match.
TEST(Quaternions, HamiltonProductAppliesTheRightOperandFirst) {
    ExpectNear(QuatMultiply({{1, 0, 0}, 0}, {{0, 1, 0}, 0}), {{0, 0, 1}, 0}, 0);   // i·j = k
    ExpectNear(QuatMultiply({{0, 1, 0}, 0}, {{1, 0, 0}, 0}), {{0, 0, -1}, 0}, 0);  // j·i = −k
    const TRotationQuaternion qx = QuatFromAngleAxis(XAxisVector, 30);
    const TRotationQuaternion qz = QuatFromAngleAxis(ZAxisVector, 50);
    kavori::ExpectNear(QuatToMatrix(QuatMultiply(qz, qx)),
                       MatMultiply(QuatToMatrix(qx), QuatToMatrix(qz)));
}

TEST(Quaternions, NormalizeReplacesNearZeroByIdentity) {
    TRotationQuaternion q{{0, 3, 0}, 4};
    EXPECT_FLOAT_EQ(QuatMagnitude(q), 5);
    QuatNormalizeInPlace(q);
    ExpectNear(q, {{0, 0.6f, 0}, 0.8f});
    // The square of 1e-31 underflows to 0 in single precision, so there is no usable length to
    // divide by.
    TRotationQuaternion tiny{{1e-31f, 0, 0}, 0};
    QuatNormalizeInPlace(tiny);
    ExpectNear(tiny, IdentityQuaternion, 0);
}

TEST(QuatSlerp, InterpolatesAlongTheShortArc) {
    const TRotationQuaternion a = QuatFromAngleAxis(ZAxisVector, 0);
    const TRotationQuaternion b = QuatFromAngleAxis(ZAxisVector, 90);
    ExpectNear(QuatSlerp(a, b, 0), a);
    ExpectNear(QuatSlerp(a, b, 1), b);
    ExpectNear(QuatSlerp(a, b, 0.5f), QuatFromAngleAxis(ZAxisVector, 45));
    ExpectNear(QuatSlerp(a, b, 0.25f), QuatFromAngleAxis(ZAxisVector, 22.5f));
    // 350° is −10°: the short way from 0° passes through −5°.
    ExpectSameRotation(QuatSlerp(a, QuatFromAngleAxis(ZAxisVector, 350), 0.5f),
                       QuatFromAngleAxis(ZAxisVector, -5));
}

// The two quaternions have dot product −1. Once one is negated for the short arc the angle between
// them is 0, where the usual division by its sine would fail. The result must also keep the sign
// of the first argument.
TEST(QuatSlerp, OppositeSignsOfOneRotationGiveTheFirst) {
    const TRotationQuaternion q = QuatFromAngleAxis(AffineOf(1, 1, 0), 70);
    const TRotationQuaternion negated{{-q.ImagPart.x, -q.ImagPart.y, -q.ImagPart.z}, -q.RealPart};
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "t = " << t);
        ExpectNear(QuatSlerp(q, negated, t), q);
    }
}

TEST(QuatFromEuler, OrdersNameTheProductLeftToRight) {
    const TRotationQuaternion X = QuatFromAngleAxis(XAxisVector, 20);
    const TRotationQuaternion Y = QuatFromAngleAxis(YAxisVector, 35);
    const TRotationQuaternion Z = QuatFromAngleAxis(ZAxisVector, -50);
    struct Case {
        TEulerOrder order;
        TRotationQuaternion expected;
    };
    const Case cases[] = {
        {eoXYZ, QuatMultiply(X, QuatMultiply(Y, Z))}, {eoXZY, QuatMultiply(X, QuatMultiply(Z, Y))},
        {eoYXZ, QuatMultiply(Y, QuatMultiply(X, Z))}, {eoZXY, QuatMultiply(Z, QuatMultiply(X, Y))},
        {eoYZX, QuatMultiply(Y, QuatMultiply(Z, X))}, {eoZYX, QuatMultiply(Z, QuatMultiply(Y, X))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << int(c.order));
        // The second call below gives the same angles with whole turns added: 380 becomes 20, 35 −
        // 720 = −685 becomes 35, and 310 becomes −50.
        ExpectNear(QuatFromEuler(20, 35, -50, c.order), c.expected);
        // The angles are normalised first.
        ExpectNear(QuatFromEuler(380, 35 - 720, 310, c.order), c.expected, 1e-4f);
    }
}

// Which angle has the pole at ±90° depends on the order: y for eoXYZ and eoZYX, z for eoXZY and
// eoZXY, x for eoYXZ and eoYZX.
TEST(QuatFromEuler, PoleAngleIsApproachedFromBothSides) {
    struct Case {
        TEulerOrder order;
        float x, y, z;
        int tested;  // 0, 1, 2 for x, y, z
    };
    const Case cases[] = {
        {eoZYX, 0, 90, 0, 1},    {eoXYZ, 10, -90, 20, 1}, {eoXZY, 10, 20, 90, 2},
        {eoZXY, 10, 20, -90, 2}, {eoYXZ, 90, 20, 10, 0},  {eoYZX, 270, 20, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << int(c.order));
        // Normalising comes before the offset, so 270 turns into −90 and is then approached from
        // −90.001 and −89.999. The comparison with tolerance 0 relies on the expected value being
        // computed in this same sequence.
        float below[3] = {NormalizeDegrees(c.x), NormalizeDegrees(c.y), NormalizeDegrees(c.z)};
        float above[3] = {below[0], below[1], below[2]};
        below[c.tested] -= 0.001f;
        above[c.tested] += 0.001f;
        const TRotationQuaternion expected =
            QuatSlerp(QuatFromEuler(below[0], below[1], below[2], c.order),
                      QuatFromEuler(above[0], above[1], above[2], c.order), 0.5f);
        const TRotationQuaternion q = QuatFromEuler(c.x, c.y, c.z, c.order);
        // Exactly the midpoint: the plain product at the pole differs from it in the last bits
        // (for eoZYX at 90°, 0.70710677 against 0.70710683).
        ExpectNear(q, expected, 0);
        // The midpoint is, up to rounding, the rotation at the pole itself, here approached by
        // the next single beside the pole (which takes the plain path).
        float exact[3] = {NormalizeDegrees(c.x), NormalizeDegrees(c.y), NormalizeDegrees(c.z)};
        // Stepping towards 1000 means upwards for both poles: 90 becomes about 90.0000076 and −90
        // about −89.9999924.
        exact[c.tested] = std::nextafter(exact[c.tested], 1000.0f);
        ExpectSameRotation(q, QuatFromEuler(exact[0], exact[1], exact[2], c.order));
    }
}

TEST(MatDecompose, RoundTripsScaleRotationAndTranslation) {
    struct Case {
        TAffineVector scale, rotation;
    };
    // The angles are compared directly, so new cases need y within ±π/2 and x and z within ±π;
    // otherwise another triple describes the same rotation. Signs of scales are ambiguous too: a
    // mirror in x alone equals a mirror in all three axes followed by a half turn about x.
    const Case cases[] = {
        {AffineOf(1, 1, 1), AffineOf(0, 0, 0)},
        {AffineOf(2, 3, 0.5f), AffineOf(0.3f, -0.6f, 1.2f)},
        {AffineOf(-2, -2, -2), AffineOf(-1, 0.4f, 2.5f)},  // a mirror: negative scales
        {AffineOf(1.5f, 1, 2), AffineOf(2.9f, 1.1f, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rotation " << c.rotation.x << " " << c.rotation.y << " " << c.rotation.z);
        const TRotationQuaternion q =
            QuatMultiply(QuatFromAngleAxis(ZAxisVector, RadToDeg(c.rotation.z)),
                         QuatMultiply(QuatFromAngleAxis(YAxisVector, RadToDeg(c.rotation.y)),
                                      QuatFromAngleAxis(XAxisVector, RadToDeg(c.rotation.x))));
        const TMatrix4x4 scaling =
            MatScaleTranslation(VectorOfAffine(c.scale, 1), VectorOf(0, 0, 0, 1));
        // Scaling is the left factor, so it acts before the rotation. The translation is written
        // into row 3 afterwards and is therefore neither scaled nor turned, which lets it come
        // back exactly.
        TMatrix4x4 M = MatMultiply(scaling, QuatToMatrix(q));
        M[3] = {7, -8, 9, 1};
        TMatrixDecomposition parts;
        ASSERT_TRUE(MatDecompose(M, parts));
        kavori::ExpectNear(AffineOf(parts[ttScaleX], parts[ttScaleY], parts[ttScaleZ]), c.scale,
                           1e-5f);
        kavori::ExpectNear(AffineOf(parts[ttShearXY], parts[ttShearXZ], parts[ttShearYZ]),
                           AffineOf(0, 0, 0), 1e-5f);
        kavori::ExpectNear(AffineOf(parts[ttTranslateX], parts[ttTranslateY], parts[ttTranslateZ]),
                           AffineOf(7, -8, 9), 0);
        // Without a projective column all four perspective entries are 0, W included; with one, as
        // in the next test, W is 1.
        kavori::ExpectNear(VectorOf(parts[ttPerspectiveX], parts[ttPerspectiveY],
                                    parts[ttPerspectiveZ], parts[ttPerspectiveW]),
                           VectorOf(0, 0, 0, 0), 0);
        // Rebuilding from the rotation entries gives back the rotation part.
        const TRotationQuaternion rebuilt =
            QuatMultiply(QuatFromAngleAxis(ZAxisVector, RadToDeg(parts[ttRotateZ])),
                         QuatMultiply(QuatFromAngleAxis(YAxisVector, RadToDeg(parts[ttRotateY])),
                                      QuatFromAngleAxis(XAxisVector, RadToDeg(parts[ttRotateX]))));
        ExpectSameRotation(rebuilt, q);
        kavori::ExpectNear(AffineOf(parts[ttRotateX], parts[ttRotateY], parts[ttRotateZ]),
                           c.rotation, 1e-4f);
    }
}

TEST(MatDecompose, ShearAndPerspective) {
    TMatrix4x4 sheared = IdentityMatrix4x4;
    // Row 1 has 0.5 along row 0. Removing that leaves (0, 2, 0), so the y scale is 2, and the
    // shear is given relative to that scale: 0.5 / 2 = 0.25.
    sheared[1] = {0.5f, 2, 0, 0};  // row 1 leans along x
    sheared[2][3] = 0.25f;         // a projective column
    TMatrixDecomposition parts;
    ASSERT_TRUE(MatDecompose(sheared, parts));
    EXPECT_NEAR(parts[ttScaleY], 2, 1e-6f);
    EXPECT_NEAR(parts[ttShearXY], 0.25f, 1e-6f);
    kavori::ExpectNear(VectorOf(parts[ttPerspectiveX], parts[ttPerspectiveY], parts[ttPerspectiveZ],
                                parts[ttPerspectiveW]),
                       VectorOf(0, 0, 0.25f, 1));
    // The homogeneous scale is divided out first.
    TMatrix4x4 doubled = IdentityMatrix4x4;
    MatScaleInPlace(doubled, 2);
    ASSERT_TRUE(MatDecompose(doubled, parts));
    EXPECT_FLOAT_EQ(parts[ttScaleX], 1);
}

// A zero weight cannot be divided out, and a zero row makes the determinant 0, so no rotation can
// be recovered. The contents of parts are not examined after a failure.
TEST(MatDecompose, FailsOnZeroWeightAndSingularMatrices) {
    TMatrixDecomposition parts;
    TMatrix4x4 M = IdentityMatrix4x4;
    M[3][3] = 0;
    EXPECT_FALSE(MatDecompose(M, parts));
    M = IdentityMatrix4x4;
    M[2] = {0, 0, 0, 0};
    EXPECT_FALSE(MatDecompose(M, parts));
}

TEST(VecAngleLerp, IdenticalTriplesComeBackUntouched) {
    // 7 rad would come back as 7 − 2π through any quaternion round trip.
    const TAffineVector a = AffineOf(7, -0.25f, 0.5f);
    kavori::ExpectNear(VecAngleLerp(a, a, 0.5f), a, 0);
}

TEST(VecAngleLerp, InterpolatesTheRotation) {
    // The triples differ only in z, the rotation applied last. Even t = 0 and t = 1 get a
    // tolerance, since only identical triples are required to come back exactly.
    const TAffineVector a = AffineOf(0.1f, 0.2f, 0.3f), b = AffineOf(0.1f, 0.2f, 0.9f);
    kavori::ExpectNear(VecAngleLerp(a, b, 0), a, 1e-4f);
    kavori::ExpectNear(VecAngleLerp(a, b, 1), b, 1e-4f);
    kavori::ExpectNear(VecAngleLerp(AffineOf(0, 0, 0), AffineOf(0, 0, 1), 0.5f),
                       AffineOf(0, 0, 0.5f), 1e-5f);
}

// Both ends of the range stay as they are: 180 is not turned into −180 or the reverse. For 1e6 the
// nearest whole number of turns is 2778, and 1000000 − 1000080 = −80.
TEST(NormalizeDegrees, BringsAnglesIntoTheHalfTurnRange) {
    const std::pair<float, float> cases[] = {
        {190, -170},  {-190, 170}, {540, 180},      {-720, 0},      {180, 180},
        {-180, -180}, {360, 0},    {359.5f, -0.5f}, {0.25f, 0.25f}, {1e6f, -80},
    };
    for (auto [angle, expected] : cases)
        EXPECT_NEAR(NormalizeDegrees(angle), expected, 1e-3f) << angle;
}

TEST(ScalarHelpers, TruncationIgnoresTheRoundingModeAndRoundingFollowsIt) {
    EXPECT_EQ(TruncToInt(-2.7f), -2);
    EXPECT_EQ(TruncToInt(2.7f), 2);
    // Ties go to the even neighbour in the default mode, so 2.5 gives 2 but 3.5 gives 4.
    EXPECT_EQ(RoundToInt(2.5f), 2);
    EXPECT_EQ(RoundToInt(3.5f), 4);
    EXPECT_EQ(RoundToInt(-2.5f), -2);
    EXPECT_EQ(RoundToInt(-2.6f), -3);
    EXPECT_EQ(TruncFloat(-2.7), -2);
    // The rounding mode belongs to the thread and outlives the test. Keep the checks from here to
    // the reset as EXPECT, because a failing ASSERT would return early and leave upward rounding
    // on for later tests.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    EXPECT_EQ(TruncToInt(2.7f), 2);
    EXPECT_EQ(TruncToInt(-2.7f), -2);
    EXPECT_EQ(TruncFloat(2.7), 2);
    EXPECT_EQ(RoundToInt(2.1f), 3);
    std::fesetround(FE_TONEAREST);
}

TEST(ScalarHelpers, UnrepresentableIntegersGiveTheIndefiniteValue) {
    // 2147483648 is 2^31, one more than INT_MAX. Callers cannot tell this result from a genuine
    // −2^31, which converts to the same INT_MIN below. The largest single under 2^31 is 2^31 − 128
    // = 2147483520, and it still converts exactly.
    for (float x : {NAN, 3e9f, -3e9f, INFINITY, 2147483648.0f}) {
        EXPECT_EQ(TruncToInt(x), INT_MIN) << x;
        EXPECT_EQ(RoundToInt(x), INT_MIN) << x;
    }
    EXPECT_EQ(TruncToInt(-2147483648.0f), INT_MIN);
    EXPECT_EQ(RoundToInt(2147483520.0f), 2147483520);
}

// With the bounds reversed the order of the tests shows: 5 is below 10 and gives 10 at once, while
// 15 passes that test, exceeds 0 and gives 0.
TEST(ScalarHelpers, ClampTestsTheLowerBoundFirst) {
    EXPECT_EQ(ClampToRange(5, 0, 10), 5);
    EXPECT_EQ(ClampToRange(-1, 0, 10), 0);
    EXPECT_EQ(ClampToRange(11, 0, 10), 10);
    EXPECT_EQ(ClampToRange(5, 10, 0), 10);
    EXPECT_EQ(ClampToRange(15, 10, 0), 0);
}

TEST(ScalarHelpers, RaiseToPower) {
    EXPECT_EQ(RaiseToPower(0, 0), 1);
    EXPECT_EQ(RaiseToPower(0, 2), 0);
    EXPECT_FLOAT_EQ(RaiseToPower(2, 0.5f), std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(RaiseToPower(10, -2), 0.01f);
    // A negative base with a fractional exponent gives NaN, not the real cube root −2.
    EXPECT_TRUE(std::isnan(RaiseToPower(-8, 1.0f / 3)));
    EXPECT_EQ(RaiseToPower(0, -1), INFINITY);
}

TEST(ScalarHelpers, AnglesAndInverseTrigonometry) {
    EXPECT_FLOAT_EQ(DegToRad(180.0f), std::numbers::pi_v<float>);
    EXPECT_DOUBLE_EQ(DegToRad(90.0), std::numbers::pi / 2);
    EXPECT_FLOAT_EQ(RadToDeg(std::numbers::pi_v<float>), 180);
    // The arguments are y, then x: (0, −1) points along negative x, giving π, and (−1, 0) points
    // down, giving −π/2.
    EXPECT_DOUBLE_EQ(ArcTangent2(0.0, -1.0), std::numbers::pi);
    EXPECT_FLOAT_EQ(ArcTangent2(-1.0f, 0.0f), -kHalfPi);
    EXPECT_FLOAT_EQ(ArcCosine(0.5f), std::numbers::pi_v<float> / 3);
    EXPECT_DOUBLE_EQ(ArcCosine(-1.0), std::numbers::pi);
    EXPECT_NEAR(ArcSine(-0.5), -std::numbers::pi / 6, 1e-15);
    EXPECT_TRUE(std::isnan(ArcCosine(1.5f)));
    float s, c;
    SineCosine(std::numbers::pi_v<float> / 6, s, c);
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(c, std::sqrt(3.0f) / 2);
    double sd, cd;
    SineCosine(std::numbers::pi, sd, cd);
    // The double nearest to π is not π itself, so its sine is about 1.2e-16 and needs a tolerance,
    // whereas the cosine rounds to exactly −1.
    EXPECT_NEAR(sd, 0, 1e-15);
    EXPECT_EQ(cd, -1);
    EXPECT_FLOAT_EQ(ReciprocalSqrt(16), 0.25f);
}

}  // namespace
}  // namespace kavori
