/*
 * Checks the matrix and vector routines of the geometry library against hand-worked results and
 * algebraic identities. The matrix tests fix one convention: vectors are rows multiplied from the
 * left, so translation sits in row 3 and the left factor of a product acts first. Each test builds
 * its own inputs, with the sample matrices returned by value, so the in-place routines cannot
 * disturb another test. ExpectNear compares within a tolerance, and a tolerance of 0 demands equal
 * values. The last test differs in reading the processor flag that InitializeGeometry leaves
 * behind.
 */
#include <array>
#include <bit>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/math/MathExpect.h"

namespace kavori {
namespace {

TEST(MatrixLayout, TranslationIsSinglesTwelveToFourteenAsOpenGLExpects) {
    TMatrix4x4 M = MatScaleTranslation(VectorOf(2, 3, 4, 1), VectorOf(10, 20, 30, 1));
    // Viewing the matrix as 16 singles in memory order checks the storage itself, which indexing
    // by row and column would not show. Row 3 starts at single 3·4 = 12.
    auto singles = std::bit_cast<std::array<float, 16>>(M);
    const std::array<float, 16> expected{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1};
    EXPECT_EQ(singles, expected);
}

TEST(MatTransform, PointsTakeTheTranslationAndDirectionsDoNot) {
    TMatrix4x4 M = IdentityMatrix4x4;
    M[3] = {10, 20, 30, 1};
    ExpectNear(MatTransform(PointOf(1, 2, 3), M), VectorOf(11, 22, 33, 1));
    // W multiplies row 3, so a W of 0 cancels the translation. The affine form below has no W and
    // behaves as if it were 1: 1 + 10 = 11.
    ExpectNear(MatTransform(VectorOf(1, 2, 3, 0), M), VectorOf(1, 2, 3, 0));
    ExpectNear(MatTransform(AffineOf(1, 2, 3), M), AffineOf(11, 22, 33));
}

TEST(MatTransform, RowVectorTimesMatrix) {
    const TMatrix4x4 M = SampleGeneralMatrix();
    // r[j] = sum of v[i]·M[i][j]; with v = e_i the result is row i.
    for (int i = 0; i < 4; ++i) {
        TVector e{0, 0, 0, 0};
        e[i] = 1;
        ExpectNear(MatTransform(e, M), M[i]);
    }
    // The affine form ignores column 3 and adds row 3.
    ExpectNear(MatTransform(AffineOf(1, 0, 0), M), AffineOf(2 + 3, 1 - 2, 0 + 1));
}

TEST(MatMultiply, TheLeftOperandIsAppliedFirst) {
    const TMatrix4x4 A = SampleGeneralMatrix(), B = SampleRigidMatrix();
    const TVector v = VectorOf(0.5f, -1, 2, 1);
    TMatrix4x4 C;
    MatMultiply(A, B, C);
    // The two sides round in a different order, one multiplying the matrices first and the other
    // the vector, so they agree only within a tolerance.
    ExpectNear(MatTransform(v, C), MatTransform(MatTransform(v, A), B), 1e-4f);
    ExpectNear(MatMultiply(A, B), C, 0);
    // Either form may overwrite an operand.
    TMatrix4x4 inPlace = A;
    inPlace = MatMultiply(inPlace, B);
    ExpectNear(inPlace, C, 0);
    TMatrix4x4 left = A, right = B;
    // The destination is first the left operand, then the right one. A product that wrote entries
    // before it had finished reading them would differ from C here.
    MatMultiply(left, B, left);
    MatMultiply(A, right, right);
    ExpectNear(left, C, 0);
    ExpectNear(right, C, 0);
}

TEST(MatDeterminant, CofactorExpansion) {
    EXPECT_FLOAT_EQ(Det3x3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1);
    // Columns (1, 2, 3), (0, 1, 4), (5, 6, 0): 1·(0 − 24) − 0 + 5·(8 − 3) = 1.
    EXPECT_FLOAT_EQ(Det3x3(1, 2, 3, 0, 1, 4, 5, 6, 0), 1);
    // The identity with two columns exchanged, an odd permutation, hence -1.
    EXPECT_FLOAT_EQ(Det3x3(0, 1, 0, 1, 0, 0, 0, 0, 1), -1);
    EXPECT_FLOAT_EQ(MatDeterminant(SampleRigidMatrix()), 1);
    // The product of the diagonal is 2·3·(-4)·1 = -24. The scale's W of 0 must not reach the
    // matrix, or the determinant would be 0.
    EXPECT_FLOAT_EQ(MatDeterminant(MatScaleTranslation(VectorOf(2, 3, -4, 0), OriginPoint)), -24);
    // Swapping two rows flips the sign.
    TMatrix4x4 M = SampleGeneralMatrix(), swapped = M;
    std::swap(swapped[0], swapped[2]);
    // The determinant is 19.5. Were it 0, the sign check below would pass without proving
    // anything.
    EXPECT_NE(MatDeterminant(M), 0);
    EXPECT_FLOAT_EQ(MatDeterminant(swapped), -MatDeterminant(M));
}

TEST(MatAdjugateInPlace, ProductWithTheMatrixIsTheDeterminantTimesIdentity) {
    const TMatrix4x4 M = SampleGeneralMatrix();
    TMatrix4x4 adjugate = M;
    MatAdjugateInPlace(adjugate);
    TMatrix4x4 expected = IdentityMatrix4x4;
    // All four diagonal entries become 19.5, the determinant of the sample matrix. The adjugate is
    // the inverse before the division by that value.
    MatScaleInPlace(expected, MatDeterminant(M));
    ExpectNear(MatMultiply(M, adjugate), expected, 1e-4f);
}

TEST(MatInvertInPlace, GeneralMatrixTimesInverseIsIdentity) {
    TMatrix4x4 inverse = SampleGeneralMatrix();
    MatInvertInPlace(inverse);
    ExpectNear(MatMultiply(SampleGeneralMatrix(), inverse), IdentityMatrix4x4);
    ExpectNear(MatMultiply(inverse, SampleGeneralMatrix()), IdentityMatrix4x4);
}

// The singular threshold is a denormal: determinants just above it still invert, which also
// shows that denormals are not flushed to zero.
TEST(MatInvertInPlace, SingularThresholdIsTheDenormalEpsilon) {
    struct Case {
        float diagonal, last;  // diag(d, d, d, last)
        bool singular;
    };
    const Case cases[] = {
        {1, 1e-41f, true},   // determinant 1e-41
        {1, 5e-41f, true},   // just below 9.99995e-41
        {1e-13f, 1, false},  // determinant 1e-39, inverse diag(1e13, 1e13, 1e13, 1)
        {1, 2e-40f, false},  // inverse entry 5e39 overflows single: infinite, not identity
        {0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "diagonal " << c.diagonal << ", last " << c.last);
        TMatrix4x4 M =
            MatScaleTranslation(VectorOf(c.diagonal, c.diagonal, c.diagonal, 0), OriginPoint);
        // The last diagonal entry is set on its own, so the determinant is d³·last. For d = 1e-13
        // and last = 1 that is 1e-39, below the smallest normal single.
        M[3][3] = c.last;
        MatInvertInPlace(M);
        if (c.singular) {
            // A matrix taken as singular is replaced by the exact identity, not left as it was.
            // The reciprocals below are skipped, which also avoids 1/0 for the zero diagonal.
            ExpectNear(M, IdentityMatrix4x4, 0);
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            // Computed in double, where 1 / 2e-40 = 5e39 is still finite and can be compared with
            // the limit of single precision.
            const double expected = 1 / double(i < 3 ? c.diagonal : c.last);
            // The largest single is about 3.4e38, so a larger reciprocal must be stored as
            // infinity. Otherwise the ratio is compared, because an absolute tolerance would be
            // meaningless for entries near 1e13.
            if (expected > 3.5e38)
                EXPECT_EQ(M[i][i], INFINITY) << i;
            else
                EXPECT_NEAR(M[i][i] / expected, 1, 1e-5) << i;
        }
    }
}

TEST(MatInvertAnglePreserving, MapsTransformedPointsBack) {
    TMatrix4x4 M = SampleRigidMatrix();
    // The same factor on all three axis rows keeps the angles, which this inverse relies on. Row
    // 3, the translation, is not scaled.
    for (int i = 0; i < 3; ++i) VecScaleInPlace(M[i], 2);
    const TMatrix4x4 inverse = MatInvertAnglePreserving(M);
    for (const TVector& p : {PointOf(1, 2, 3), PointOf(-4, 0.5f, 7), OriginPoint}) {
        ExpectNear(MatTransform(MatTransform(p, M), inverse), p, 1e-4f);
    }
    ExpectNear(MatMultiply(M, inverse), IdentityMatrix4x4, 1e-5f);
}

TEST(MatInvertAnglePreserving, ZeroScaleOfRowZeroGivesIdentity) {
    TMatrix4x4 M = SampleRigidMatrix();
    M[0] = {1e-21f, 0, 0, 0};  // squared scale 1e-42
    ExpectNear(MatInvertAnglePreserving(M), IdentityMatrix4x4, 0);
    M[0] = {1e-19f, 0, 0, 0};  // squared scale 1e-38 is above the threshold
    // Rows 1 and 2 still have scale 1, so this is no longer a uniform scale and only the entry
    // that depends on row 0 is checked: 1e-19 / 1e-38 = 1e19.
    EXPECT_FLOAT_EQ(MatInvertAnglePreserving(M)[0][0], 1e19f);
}

TEST(MatTransposeInPlace, SwapsAcrossTheDiagonal) {
    TMatrix4x4 M = SampleGeneralMatrix();
    MatTransposeInPlace(M);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(M[i][j], SampleGeneralMatrix()[j][i]);
}

TEST(MatOrthonormalizeInPlace, GivesAnOrthonormalBasisWithoutTranslation) {
    // The W column and row 3 hold values that must be discarded. The first two rows are slightly
    // skewed, so one of them has to turn.
    TMatrix4x4 M{{{2, 0.1f, 0, 5}, {0.2f, 3, 0.1f, 6}, {9, 9, 9, 9}, {7, 8, 9, 1}}};
    MatOrthonormalizeInPlace(M);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(VecNormSquared(M[i]), 1, 1e-5f) << "row " << i;
        EXPECT_EQ(M[i].w, 0) << "row " << i;
        // The index wraps around, so the pairs are 0 and 1, 1 and 2, 2 and 0.
        EXPECT_NEAR(VecDot(M[i], M[(i + 1) % 3]), 0, 1e-5f) << "rows " << i;
    }
    ExpectNear(M[1], VecNormalize(VectorOf(0.2f, 3, 0.1f, 0)));  // row 1 keeps its direction
    EXPECT_GT(VecDot(VecCross(M[0], M[1]), M[2]), 0);            // right-handed
    ExpectNear(M[3], OriginPoint, 0);
}

TEST(VectorProducts, WIsIncludedInDotAndLengthButNotInNormSquared) {
    const TVector v = VectorOf(3, 4, 0, 1);
    // 9 + 16 + 0 + 1 = 26 with W counted. VecNormSquared below leaves W out and gives 25.
    EXPECT_FLOAT_EQ(VecLength(v), std::sqrt(26.0f));
    EXPECT_FLOAT_EQ(VecDot(v, v), 26);
    EXPECT_FLOAT_EQ(VecNormSquared(v), 25);
    EXPECT_FLOAT_EQ(VecDistanceSquared(VectorOf(1, 2, 3, 9), VectorOf(1, 2, 5, -9)), 4);
    EXPECT_FLOAT_EQ(VecLength(AffineOf(3, 4, 12)), 13);
    EXPECT_FLOAT_EQ(VecDistance(AffineOf(1, 1, 1), AffineOf(4, 5, 1)), 5);
    // The sum of the absolute differences, 2 + 3 + 0 = 5. The straight-line distance would be √13.
    EXPECT_FLOAT_EQ(VecSpacing(AffineOf(1, -1, 2), AffineOf(-1, 2, 2)), 5);
    EXPECT_FLOAT_EQ(VecLength2D(5, 12), 13);
}

TEST(VectorProducts, CrossProductIsRightHandedInEveryForm) {
    ExpectNear(VecCross(XAxisVector, YAxisVector), ZAxisVector, 0);
    ExpectNear(VecCross(YAxisVector, XAxisVector), AffineOf(0, 0, -1), 0);
    // The W of 7 in both operands must neither enter the product nor survive in the result, whose
    // W is 0.
    ExpectNear(VecCross(VectorOf(0, 1, 0, 7), VectorOf(0, 0, 1, 7)), VectorOf(1, 0, 0, 0), 0);
    ExpectNear(VecCross(ZAxisVector, VectorOf(1, 0, 0, 1)), YAxisVector, 0);
    ExpectNear(VecCross(VectorOf(1, 2, 3, 1), AffineOf(4, 5, 6)), AffineOf(-3, 6, -3), 0);
}

TEST(VectorNormalization, VectorFormIgnoresAndClearsW) {
    // The length is √(9 + 16) = 5. Counting the W of 7 would make it √74.
    ExpectNear(VecNormalize(VectorOf(0, 3, 4, 7)), VectorOf(0, 0.6f, 0.8f, 0));
    TVector v = VectorOf(0, 0, 2, 1);
    VecNormalizeInPlace(v);
    ExpectNear(v, VectorOf(0, 0, 1, 0), 0);
    ExpectNear(VecNormalize(AffineOf(-3, 0, 4)), AffineOf(-0.6f, 0, 0.8f));
}

TEST(VectorNormalization, ZeroVectorGivesNonFiniteComponents) {
    // There is no fallback for a zero length, so a caller that may hold a null vector has to test
    // for it beforehand.
    EXPECT_FALSE(std::isfinite(VecNormalize(AffineOf(0, 0, 0)).x));
}

TEST(VectorComparison, EqualComparesBitsAndIsNullComparesValues) {
    // The two zeros are equal as numbers but differ in the sign bit.
    EXPECT_FALSE(VecEqual(AffineOf(0, 0, 0), AffineOf(-0.0f, 0, 0)));
    EXPECT_TRUE(VecEqual(AffineOf(1, 2, 3), AffineOf(1, 2, 3)));
    EXPECT_FALSE(VecEqual(VectorOf(1, 2, 3, 4), VectorOf(1, 2, 3, 5)));
    EXPECT_TRUE(VecIsNull(AffineOf(-0.0f, 0, 0)));
    EXPECT_TRUE(VecIsNull(VectorOf(0, 0, 0, 1)));
    // The null test has no tolerance. It cannot go through the squared length either, since 1e-60
    // underflows to 0 in single precision.
    EXPECT_FALSE(VecIsNull(VectorOf(0, 1e-30f, 0, 0)));
}

TEST(VectorArithmetic, ComponentOperationsCoverWWhereTheyShould) {
    ExpectNear(VecAdd(VectorOf(1, 2, 3, 4), VectorOf(1, 1, 1, 1)), VectorOf(2, 3, 4, 5), 0);
    ExpectNear(VecSub(AffineOf(1, 2, 3), AffineOf(3, 2, 1)), AffineOf(-2, 0, 2), 0);
    TVector v = VectorOf(5, 5, 5, 5);
    // From here v carries over from step to step: (4, 3, 2, 1), then doubled to (8, 6, 4, 2), then
    // raised to (9, 6, 5, 3). Reordering these steps changes the expected values.
    VecSubInPlace(v, VectorOf(1, 2, 3, 4));
    ExpectNear(v, VectorOf(4, 3, 2, 1), 0);
    ExpectNear(VecCombine(VectorOf(1, 0, 0, 1), VectorOf(0, 1, 0, 1), 2, 3), VectorOf(2, 3, 0, 5),
               0);
    TAffineVector a = AffineOf(1, 1, 1);
    // The factor applies to the second vector only: 1 + 2·1 = 3, 1 + 2·2 = 5, 1 + 2·3 = 7.
    VecCombineInPlace(a, AffineOf(1, 2, 3), 2);
    ExpectNear(a, AffineOf(3, 5, 7), 0);
    ExpectNear(VecScale(VectorOf(1, 2, 3, 4), 2), VectorOf(2, 4, 6, 8), 0);
    VecMultiplyInPlace(v, VectorOf(2, 2, 2, 2));
    ExpectNear(v, VectorOf(8, 6, 4, 2), 0);
    ExpectNear(VecAbs(VecNegate(VectorOf(1, -2, 3, -4))), VectorOf(1, 2, 3, 4), 0);
    VecMaxInPlace(v, VectorOf(9, 0, 5, 3));
    ExpectNear(v, VectorOf(9, 6, 5, 3), 0);
    // W is left out, otherwise the result would be 100.
    EXPECT_EQ(VecMaxComponent(VectorOf(1, 3, 2, 100)), 3);
    EXPECT_EQ(MaxOf3(-1, -3, -2), -1);
    ExpectNear(VecLerp(VectorOf(0, 0, 0, 0), VectorOf(2, 4, 6, 8), 0.25f),
               VectorOf(0.5f, 1, 1.5f, 2), 0);
}

TEST(GeometricHelpers, PerpendicularAndPlaneNormal) {
    // Removes the part along the given axis: (3, 4, 5) - 5·(0, 0, 1).
    ExpectNear(VecPerpendicular(AffineOf(3, 4, 5), ZAxisVector), AffineOf(3, 4, 0));
    // Counter-clockwise seen from +Z: the normal points to +Z.
    ExpectNear(PlaneNormal(PointOf(0, 0, 1), PointOf(2, 0, 1), PointOf(0, 3, 1)), ZAxisVector);
    // The same triangle in the opposite order, so the normal flips.
    ExpectNear(PlaneNormal(PointOf(0, 0, 1), PointOf(0, 3, 1), PointOf(2, 0, 1)),
               AffineOf(0, 0, -1));
}

// The array functions touch exactly the elements their count names.
TEST(VectorArrays, ProcessExactlyCountElements) {
    // Marks destination elements that must stay unwritten. None of the expected results equals it.
    const TAffineVector sentinel = AffineOf(-7, -7, -7);
    for (int32_t n : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "n = " << n);
        std::array<TAffineVector, 4> source{AffineOf(1, 0, 0), AffineOf(0, 2, 0), AffineOf(0, 0, 3),
                                            AffineOf(4, 4, 4)};
        std::array<TAffineVector, 4> dest;
        dest.fill(sentinel);
        VecArrayAdd(source.data(), AffineOf(1, 1, 1), n, dest.data());
        std::array<TAffineVector, 4> lerped;
        lerped.fill(sentinel);
        // Uses dest as its second input, so it must follow VecArrayAdd. Only the first n elements,
        // already filled, may be read.
        VecArrayLerp(source.data(), dest.data(), n, 0.5f, lerped.data());
        std::array<TVector, 4> vectors, vectorsLerped;
        vectors.fill(VectorOf(2, 2, 2, 2));
        vectorsLerped.fill(VectorOf(-7, -7, -7, -7));
        VecArrayLerp(vectors.data(), vectors.data(), n, 0.5f, vectorsLerped.data());
        // Normalization works in place, so untouched elements show as the source values rather
        // than the sentinel. The elements after the first are not of unit length, so a write past
        // the count would be seen.
        std::array<TAffineVector, 4> normalized = source;
        VecArrayNormalize(normalized.data(), n);
        // Runs over all four elements, beyond every n, to catch writes past the end.
        for (int32_t i = 0; i < 4; ++i) {
            const bool inside = i < n;
            ExpectNear(dest[i], inside ? VecAdd(source[i], AffineOf(1, 1, 1)) : sentinel, 0);
            ExpectNear(lerped[i], inside ? VecLerp(source[i], dest[i], 0.5f) : sentinel, 0);
            ExpectNear(vectorsLerped[i], inside ? VectorOf(2, 2, 2, 2) : VectorOf(-7, -7, -7, -7),
                       0);
            ExpectNear(normalized[i], inside ? VecNormalize(source[i]) : source[i], 0);
        }
    }
}

// The flag follows the processor's own report, which the kernel lists in /proc/cpuinfo.
TEST(ProcessorTest, FlagMatchesTheProcessorsFeatureList) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    bool listed = false, found = false;
    while (std::getline(cpuinfo, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("flags", 0) != 0) continue;
        found = true;
        std::istringstream words(line);
        // Whole words are compared because other flags, such as 3dnowprefetch, contain the same
        // text.
        for (std::string word; words >> word;) listed |= word == "3dnow";
        break;
    }
    if (!found) GTEST_SKIP() << "no processor feature list";
    // Must run before CpuHas3DNow is read, so that the flag reflects the detection.
    InitializeGeometry();
    EXPECT_EQ(CpuHas3DNow, listed);
}

}  // namespace
}  // namespace kavori
