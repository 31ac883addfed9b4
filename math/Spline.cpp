/*
 * Fits a piecewise cubic through the node values of each coordinate and evaluates it. The
 * constructor gets the node derivatives from NodeDerivatives and turns them into polynomial
 * coefficients per segment; evaluation then only picks a segment and computes its polynomial.
 */
#include "math/Spline.h"

#include <algorithm>
#include <cmath>

#include "math/Geometry.h"
#include "platform/SysUtils.h"

namespace kavori {

namespace {

// The node derivatives D of the natural spline: M·D = r with M tridiagonal, diagonal
// (2, 4, …, 4, 2) and ones beside it, solved through its Cholesky factor.
std::vector<float> NodeDerivatives(const float* p, int32_t n) {
    // r is the right-hand side, l the diagonal of the Cholesky factor, e the entries beside it, y
    // the intermediate solution and d the result. The indexing needs n >= 2, which the constructor
    // asserts.
    std::vector<float> r(n), l(n), e(n), y(n), d(n);
    r[0] = 3 * (p[1] - p[0]);
    r[n - 1] = 3 * (p[n - 1] - p[n - 2]);
    for (int32_t k = 1; k < n - 1; ++k) r[k] = 3 * (p[k + 1] - p[k - 1]);
    l[0] = std::sqrt(2.0f);
    e[0] = 1 / l[0];
    for (int32_t k = 1; k < n - 1; ++k) {
        // The root's argument stays at 3.5 or more, since e[0] squared is 1/2 and later squares
        // are smaller.
        l[k] = std::sqrt(4 - e[k - 1] * e[k - 1]);
        e[k] = 1 / l[k];
    }
    l[n - 1] = std::sqrt(2 - e[n - 2] * e[n - 2]);
    y[0] = r[0] / l[0];
    for (int32_t k = 1; k < n; ++k) y[k] = (r[k] - y[k - 1] * e[k - 1]) / l[k];
    d[n - 1] = y[n - 1] / l[n - 1];
    // Back substitution runs from the last node down because d[k] depends on d[k + 1].
    for (int32_t k = n - 2; k >= 0; --k) d[k] = (y[k] - e[k] * d[k + 1]) / l[k];
    return d;
}

}  // namespace

TCubicSpline::TCubicSpline(const float* x, const float* y, const float* z, const float* w,
                           int32_t nodeCount)
    : FNodeCount(nodeCount) {
    Assert(nodeCount >= 2, "Spline");
    const float* values[4] = {x, y, z, w};
    for (int coordinate = 0; coordinate < 4; ++coordinate) {
        const float* p = values[coordinate];
        if (!p) continue;
        std::vector<float> d = NodeDerivatives(p, nodeCount);
        TSegments& segments = FSegments[coordinate];
        segments.resize(nodeCount - 1);
        for (int32_t j = 0; j < nodeCount - 1; ++j) {
            const auto jf = static_cast<float>(j);
            const float delta = p[j + 1] - p[j];
            // c2 and c3 belong to the local parameter t - j and make the segment meet both node
            // values and both derivatives.
            const float c2 = 3 * delta - 2 * d[j] - d[j + 1];
            const float c3 = d[j] + d[j + 1] - 2 * delta;
            // Expands the local cubic into powers of the global t. Values 0, 1, 0 have derivatives
            // 1.5, 0, -1.5, so segment 1 is stored as {0.5, -3, 4.5, -1}, which yields 1 at t = 1
            // and 0 at t = 2.
            segments[j] = {c3, c2 - 3 * jf * c3, d[j] + jf * (3 * jf * c3 - 2 * c2),
                           p[j] + jf * (jf * (c2 - jf * c3) - d[j])};
        }
    }
}

float TCubicSpline::Evaluate(const TSegments& segments, float t) const {
    if (segments.empty()) return 0;
    int32_t i;
    if (t <= 0)
        i = 0;
    else if (t > static_cast<float>(FNodeCount - 1))
        i = FNodeCount - 1;
    else
        i = TruncToInt(t);
    // The last node belongs to the last segment; a NaN parameter uses the first.
    i = std::clamp(i, 0, FNodeCount - 2);
    // t goes in unreduced, as the coefficients already contain the segment's offset.
    const TSegment& s = segments[i];
    return ((s[0] * t + s[1]) * t + s[2]) * t + s[3];
}

void TCubicSpline::EvaluateXYZ(float t, float& x, float& y, float& z) const {
    x = Evaluate(FSegments[0], t);
    y = Evaluate(FSegments[1], t);
    z = Evaluate(FSegments[2], t);
}

TAffineVector TCubicSpline::EvaluateAffine(float t) const {
    TAffineVector v;
    EvaluateXYZ(t, v.x, v.y, v.z);
    return v;
}

}  // namespace kavori
