#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "math/Polynomials.h"

namespace kavori {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double kRootTolerance = 1e-6;  // the cube roots go through single precision

TEST(Polynomials, NearZeroAndCubeRoot) {
    EXPECT_TRUE(IsNearZero(1e-40));
    EXPECT_TRUE(IsNearZero(-1e-41));
    EXPECT_FALSE(IsNearZero(2e-40));
    EXPECT_NEAR(CubeRoot(27), 3, kRootTolerance);
    EXPECT_NEAR(CubeRoot(-8), -2, kRootTolerance);
    EXPECT_EQ(CubeRoot(0), 0);
}

TEST(SolveQuadratic, LargerRootFirst) {
    EXPECT_THAT(SolveQuadratic({-1, 0, 1}), ElementsAre(1, -1));
    EXPECT_THAT(SolveQuadratic({6, -5, 1}), ElementsAre(3, 2));
    EXPECT_THAT(SolveQuadratic({1, -2, 1}), ElementsAre(1));
    EXPECT_THAT(SolveQuadratic({1, 0, 1}), IsEmpty());
    EXPECT_THAT(SolveQuadratic({-8, 0, 2}), ElementsAre(2, -2));  // not monic
}

TEST(SolveCubic, RootsInTheOrderOfEachCase) {
    // Three real roots, trigonometric order.
    EXPECT_THAT(SolveCubic({-6, 11, -6, 1}),
                ElementsAre(DoubleNear(3, 1e-12), DoubleNear(2, 1e-12), DoubleNear(1, 1e-12)));
    // A double root: (x − 1)²(x + 2).
    EXPECT_THAT(SolveCubic({2, -3, 0, 1}),
                ElementsAre(DoubleNear(-2, kRootTolerance), DoubleNear(1, kRootTolerance)));
    // A triple root: (x − 1)³.
    EXPECT_THAT(SolveCubic({-1, 3, -3, 1}), ElementsAre(DoubleNear(1, 1e-12)));
    // One real root: x³ − 8, and with a shift, 2x³ − 2 (root 1).
    EXPECT_THAT(SolveCubic({-8, 0, 0, 1}), ElementsAre(DoubleNear(2, kRootTolerance)));
    EXPECT_THAT(SolveCubic({-2, 0, 0, 2}), ElementsAre(DoubleNear(1, kRootTolerance)));
    EXPECT_THAT(SolveCubic({-1.5, 1, -1.5, 1}),  // (x − 1.5)(x² + 1)
                ElementsAre(DoubleNear(1.5, kRootTolerance)));
}

TEST(SolveCubic, ZeroLeadingCoefficientFallsBackToTheQuadratic) {
    EXPECT_EQ(SolveCubic({6, -5, 1, 0}), SolveQuadratic({6, -5, 1}));
    EXPECT_EQ(SolveCubic({6, -5, 1, 1e-41}), SolveQuadratic({6, -5, 1}));
}

TEST(SolveQuartic, RootsInTheOrderOfEachCase) {
    // (x − 1)(x − 2)(x − 3)(x − 5).
    EXPECT_THAT(SolveQuartic({30, -61, 41, -11, 1}),
                ElementsAre(DoubleNear(5, kRootTolerance), DoubleNear(3, kRootTolerance),
                            DoubleNear(2, kRootTolerance), DoubleNear(1, kRootTolerance)));
    // (x − 0.5)(x + 1)(x − 1)(x − 1.5): 0.5 = −A/4 is the root the shift finds, listed last.
    EXPECT_THAT(SolveQuartic({-0.75, 2, -0.25, -2, 1}),
                ElementsAre(DoubleNear(1.5, 1e-12), DoubleNear(1, 1e-12), DoubleNear(-1, 1e-12),
                            DoubleNear(0.5, 1e-12)));
    // (x² − 1)(x² + 4): the second quadratic has no real roots. The resolvent's root comes
    // through the single-precision cube root and v = 2z − p cancels to its rounding error, whose
    // square root costs about 3e-4 here.
    EXPECT_THAT(SolveQuartic({-4, 0, 3, 0, 1}),
                ElementsAre(DoubleNear(1, 1e-3), DoubleNear(-1, 1e-3)));
    EXPECT_THAT(SolveQuartic({1, 0, 0, 0, 1}), IsEmpty());  // x⁴ + 1
}

TEST(SolveQuartic, ZeroLeadingCoefficientFallsBackToTheCubic) {
    EXPECT_EQ(SolveQuartic({-6, 11, -6, 1, 0}), SolveCubic({-6, 11, -6, 1}));
}

TEST(SmallestNonNegativeRoot, PicksTheSmallestRootAtOrAboveZero) {
    struct Case {
        TDoubleArray roots;
        bool found;
        double root;
    };
    const Case cases[] = {
        {{-1, 0.5, 2}, true, 0.5}, {{0, 3}, true, 0}, {{3, 0.25, 1}, true, 0.25},
        {{-2, -1}, false, 0},      {{}, false, 0},
    };
    for (const Case& c : cases) {
        double root = -99;
        EXPECT_EQ(SmallestNonNegativeRoot(c.roots, root), c.found);
        EXPECT_EQ(root, c.found ? c.root : -99);
    }
}

}  // namespace
}  // namespace kavori
