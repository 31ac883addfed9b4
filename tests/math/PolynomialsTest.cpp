#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

TEST(SolveCubic, RootsThroughTheCubeRootComeOutInDoublePrecision) {
    EXPECT_THAT(SolveCubic({-2, 0, 0, 1}), ElementsAre(DoubleNear(std::cbrt(2.0), 1e-15)));
    EXPECT_THAT(SolveCubic({-0.5, 0, 0, 1}), ElementsAre(DoubleNear(std::cbrt(0.5), 1e-15)));
    EXPECT_THAT(SolveCubic({-1.5, 1, -1.5, 1}), ElementsAre(DoubleNear(1.5, 1e-15)));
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
    // (x² − 1)(x² + 4): the second quadratic has no real roots. v = 2z − p cancels to rounding
    // noise, which is taken for the zero it is.
    EXPECT_THAT(SolveQuartic({-4, 0, 3, 0, 1}),
                ElementsAre(DoubleNear(1, 1e-12), DoubleNear(-1, 1e-12)));
    EXPECT_THAT(SolveQuartic({1, 0, 0, 0, 1}), IsEmpty());  // x⁴ + 1
}

// The coefficients of c4·(x − r0)(x − r1)·(x² + b·x + c), constant term first.
std::array<double, 5> QuarticOf(double r0, double r1, double b, double c, double c4 = 1) {
    const double s = r0 + r1, p = r0 * r1;
    return {c4 * p * c, c4 * (p * b - s * c), c4 * (c - s * b + p), c4 * (b - s), c4};
}

// Every expected root is among the roots found, and every root found is one of them (a double
// root may be listed once or twice).
void ExpectRoots(const TDoubleArray& roots, const std::vector<double>& expected, double tolerance) {
    auto near = [tolerance](double a, double b) { return std::fabs(a - b) <= tolerance; };
    for (double want : expected)
        EXPECT_TRUE(
            std::any_of(roots.begin(), roots.end(), [&](double x) { return near(x, want); }))
            << "missing " << want;
    for (double root : roots)
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [&](double want) { return near(root, want); }))
            << "stray " << root;
}

// The quartic of the ray from (x, 0, 5) along −Z against the torus of radii 0.4 and 0.1 around
// the Z axis: t⁴ + 4h·t³ + (2G + 4h² + 4R²)·t² + (4h·G − 8R²·5)·t + G² − 4R²(r² − 25).
std::array<double, 5> TorusRayQuartic(double x) {
    const double R = 0.4f, r = 0.1f, h = -5, G = x * x + 25 - (R * R + r * r);
    return {G * G - 4 * R * R * (r * r - 25), 4 * h * G - 8 * R * R * 5,
            2 * G + 4 * h * h + 4 * R * R, 4 * h, 1};
}

TEST(SolveQuartic, FindsEveryRealRoot) {
    struct Case {
        const char* name;
        std::array<double, 5> c;
        std::vector<double> roots;
        double tolerance;
    };
    const double minorRadius = 0.1f;  // as the torus stores it
    const Case cases[] = {
        {"four real, not monic", QuarticOf(-2, 4, -0.5, -0.5, 3), {-2, 4, 1, -0.5}, 1e-12},
        {"two real and a complex pair", QuarticOf(1, -2, 2, 5), {1, -2}, 1e-12},
        // Two real roots and no cubic term after the shift: the resolvent's only real root
        // gives v = 0, which rounding may make negative.
        {"biquadratic, two real", QuarticOf(0.1, -0.1, 0, 0.63), {0.1, -0.1}, 1e-12},
        {"torus ray through the tube",
         TorusRayQuartic(0.4),
         {5 - minorRadius, 5 + minorRadius},
         1e-9},
        {"torus ray through the hole", TorusRayQuartic(0), {}, 0},
        {"no real roots", {5, -3, 4, 1, 1}, {}, 0},  // (x² + 2x + 5)(x² − x + 1)
        {"a double root", QuarticOf(1, 1, 1, -6), {1, 2, -3}, 1e-7},
        {"two double roots", {16, 0, -8, 0, 1}, {2, -2}, 1e-7},  // (x² − 4)²
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoots(SolveQuartic(c.c), c.roots, c.tolerance);
    }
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
