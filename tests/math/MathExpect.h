// Tolerant comparisons of the vector types for the math tests.
#pragma once

#include <gtest/gtest.h>

#include "math/Geometry.h"

namespace kavori {

inline constexpr float kTolerance = 1e-5f;

inline void ExpectNear(const TAffineVector& actual, const TAffineVector& expected,
                       float tolerance = kTolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

inline void ExpectNear(const TVector& actual, const TVector& expected,
                       float tolerance = kTolerance) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

inline void ExpectNear(const TMatrix4x4& actual, const TMatrix4x4& expected,
                       float tolerance = kTolerance) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        ExpectNear(actual[i], expected[i], tolerance);
    }
}

// A rotation about X, Y and Z with uniform scale 1 and a translation.
inline TMatrix4x4 SampleRigidMatrix() {
    TMatrix4x4 M = MatMultiply(MatRotationAxis(AffineOf(1, 2, 3), 0.7f),
                               MatRotationAxis(AffineOf(-2, 0.5f, 1), 1.3f));
    M[3] = {4, -5, 6, 1};
    return M;
}

// A general invertible matrix with a projective column.
inline TMatrix4x4 SampleGeneralMatrix() {
    return {{{2, 1, 0, 0.5f}, {-1, 3, 2, 0}, {0.5f, 0, 1, -0.25f}, {3, -2, 1, 2}}};
}

}  // namespace kavori
