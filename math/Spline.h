// Natural cubic splines through a sequence of points, one per coordinate.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "math/VectorTypes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TCubicSpline {
public:
    // Builds the segment polynomials of every given value array (null arrays are absent);
    // each array holds nodeCount values. Fewer than two nodes fail an assertion.
    TCubicSpline(const float* x, const float* y, const float* z, const float* w, int32_t nodeCount);

    // The x, y and z coordinates at spline parameter t (node k sits at t = k); an absent
    // coordinate yields 0. Outside [0, nodeCount − 1] the first or last segment extrapolates.
    void EvaluateXYZ(float t, float& x, float& y, float& z) const;
    TAffineVector EvaluateAffine(float t) const;

private:
    // Segment j: ((a·t + b)·t + c)·t + d in the global parameter t.
    using TSegment = std::array<float, 4>;
    using TSegments = std::vector<TSegment>;

    float Evaluate(const TSegments& segments, float t) const;

    int32_t FNodeCount;
    TSegments FSegments[4];  // x, y, z, w; empty when absent
};

}  // namespace kavori
KAVORI_EXPORT_END
