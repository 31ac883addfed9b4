#include "math/Spline.h"
#include "platform/SysUtils.h"
#include "tests/math/MathExpect.h"

namespace kavori {
namespace {

float SplineX(const TCubicSpline& spline, float t) {
    float x, y, z;
    spline.EvaluateXYZ(t, x, y, z);
    return x;
}

TEST(CubicSpline, ThreeNodesHitTheNodesAndBendBetween) {
    const float values[] = {0, 1, 0};
    const TCubicSpline spline(values, nullptr, nullptr, nullptr, 3);
    const std::pair<float, float> cases[] = {
        {0, 0}, {1, 1}, {2, 0}, {0.5f, 11.0f / 16}, {1.5f, 11.0f / 16},
    };
    for (auto [t, expected] : cases)
        EXPECT_NEAR(SplineX(spline, t), expected, 1e-6f) << "t = " << t;
}

TEST(CubicSpline, TwoNodesMakeAStraightLineThatExtrapolates) {
    const float values[] = {0, 2};
    const TCubicSpline spline(values, nullptr, nullptr, nullptr, 2);
    const std::pair<float, float> cases[] = {{0.5f, 1}, {1, 2}, {-1, -2}, {3, 6}};
    for (auto [t, expected] : cases)
        EXPECT_NEAR(SplineX(spline, t), expected, 1e-5f) << "t = " << t;
}

TEST(CubicSpline, CoordinatesAreIndependentAndAbsentOnesAreZero) {
    const float x[] = {0, 1, 4, 9, 16}, z[] = {5, 3, 5, 3, 5};
    const TCubicSpline spline(x, nullptr, z, nullptr, 5);
    // The segments are stored expanded in the global parameter, which costs a few ulps of
    // the largest term at the far nodes.
    for (int k = 0; k < 5; ++k)
        ExpectNear(spline.EvaluateAffine(float(k)), AffineOf(x[k], 0, z[k]), 1e-4f);
    // Between nodes the values stay within the span of the neighbours for these gentle data.
    const TAffineVector middle = spline.EvaluateAffine(2.5f);
    EXPECT_GT(middle.x, 4);
    EXPECT_LT(middle.x, 9);
    EXPECT_EQ(middle.y, 0);
}

TEST(CubicSpline, LastSegmentExtrapolatesBeyondTheLastNode) {
    const float values[] = {0, 1, 0};
    const TCubicSpline spline(values, nullptr, nullptr, nullptr, 3);
    // Continuity across t = 2 shows the same polynomial is used on both sides.
    EXPECT_NEAR(SplineX(spline, 2.001f), SplineX(spline, 1.999f), 1e-2f);
    EXPECT_LT(SplineX(spline, 2.5f), 0);
    EXPECT_TRUE(std::isnan(SplineX(spline, NAN)));
}

TEST(CubicSpline, FewerThanTwoNodesFailAnAssertion) {
    const float values[] = {1};
    EXPECT_THROW(TCubicSpline(values, nullptr, nullptr, nullptr, 1), EAssertionFailed);
}

}  // namespace
}  // namespace kavori
