// The value types of the vector math: affine and homogeneous vectors, texture points, 4x4
// matrices (row vectors multiplied on the left, translation in row 3, memory layout as OpenGL
// expects it) and the read-only constants on them.
#pragma once

#include "platform/Export.h"

#include <cstdint>

KAVORI_EXPORT_BEGIN
namespace kavori {

// A direction or a point without homogeneous coordinate.
struct TAffineVector {
    float x, y, z;

    float& operator[](int i) { return this->*kMembers[i]; }
    const float& operator[](int i) const { return this->*kMembers[i]; }

private:
    static constexpr float TAffineVector::*kMembers[3] = {&TAffineVector::x, &TAffineVector::y,
                                                          &TAffineVector::z};
};

// A homogeneous vector: w = 1 for points, 0 for directions; also an RGBA colour.
struct TVector {
    float x, y, z, w;

    float& operator[](int i) { return this->*kMembers[i]; }
    const float& operator[](int i) const { return this->*kMembers[i]; }

private:
    static constexpr float TVector::*kMembers[4] = {&TVector::x, &TVector::y, &TVector::z,
                                                    &TVector::w};
};

// A texture coordinate.
struct TTexPoint {
    float S, T;
};

// The double-precision copy of an affine vector.
struct TAffineDoubleVector {
    double x, y, z;
};

// A homogeneous transformation: four rows, element [row][column], 16 consecutive singles.
struct TMatrix4x4 {
    TVector Rows[4];

    TVector& operator[](int i) { return Rows[i]; }
    const TVector& operator[](int i) const { return Rows[i]; }
};

static_assert(sizeof(TAffineVector) == 12 && sizeof(TVector) == 16 && sizeof(TTexPoint) == 8);
static_assert(sizeof(TMatrix4x4) == 64, "matrices are handed to OpenGL as 16 singles");

inline constexpr TMatrix4x4 IdentityMatrix4x4{
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
inline constexpr TAffineVector XAxisVector{1, 0, 0};
inline constexpr TAffineVector YAxisVector{0, 1, 0};
inline constexpr TAffineVector ZAxisVector{0, 0, 1};
inline constexpr TVector OriginPoint{0, 0, 0, 1};
inline constexpr TTexPoint TexPoint00{0, 0};
inline constexpr TTexPoint TexPoint10{1, 0};
inline constexpr TTexPoint TexPoint01{0, 1};
inline constexpr TTexPoint TexPoint11{1, 1};

// A determinant or squared scale below this in magnitude counts as zero. It is a denormal
// single (9.99995e-41), so it only takes effect while denormals are kept.
inline constexpr float SingularityEpsilon = 1e-40f;
// The near-zero threshold of rotations, clipping and ray tests.
inline constexpr float SmallEpsilon = 1e-30f;

}  // namespace kavori
KAVORI_EXPORT_END
