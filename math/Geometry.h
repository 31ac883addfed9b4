// Free functions on the vector types: construction, component arithmetic, products, lengths,
// normalisation, interpolation, comparison and the 4x4 matrix operations; rotations,
// quaternions, Euler angles, matrix decomposition; angle and scalar helpers.
//
// The small functions sit in the per-vertex paths: they take their arguments by reference,
// never allocate and are defined here so that the compiler can inline and vectorise them.
// Results are rounded to single; where a fixed threshold depends on precision (determinants,
// squared scales, angle normalisation) the computation runs in double.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/VectorTypes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// True when the processor offers the 3DNow! extension; set once by InitializeGeometry.
// Only the portable path exists, so the flag is informational.
extern bool CpuHas3DNow;

// The start-up processor test (unit table entry "Geometry").
void InitializeGeometry();

// --- Construction -------------------------------------------------------------------------

inline TAffineVector AffineOf(float x, float y, float z) { return {x, y, z}; }
inline TVector VectorOf(float x, float y, float z, float w) { return {x, y, z, w}; }
inline TVector PointOf(float x, float y, float z) { return {x, y, z, 1}; }
inline TVector VectorOfAffine(const TAffineVector& v, float w) { return {v.x, v.y, v.z, w}; }
inline TAffineDoubleVector AffineToDouble(const TAffineVector& v) { return {v.x, v.y, v.z}; }
inline void VecClear(TVector& v) { v = {0, 0, 0, 0}; }

// --- Component arithmetic -----------------------------------------------------------------

inline TAffineVector VecAdd(const TAffineVector& a, const TAffineVector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline TVector VecAdd(const TVector& a, const TVector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline void VecAddInPlace(TAffineVector& v, const TAffineVector& d) {
    v.x += d.x;
    v.y += d.y;
    v.z += d.z;
}
// dest[i] := src[i] + delta for i in 0..n-1; src and dest may be the same array.
inline void VecArrayAdd(const TAffineVector* src, const TAffineVector& delta, int32_t n,
                        TAffineVector* dest) {
    for (int32_t i = 0; i < n; ++i) dest[i] = VecAdd(src[i], delta);
}
inline TAffineVector VecSub(const TAffineVector& a, const TAffineVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline TVector VecSub(const TVector& a, const TVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline void VecSubInPlace(TVector& v, const TVector& d) {
    v.x -= d.x;
    v.y -= d.y;
    v.z -= d.z;
    v.w -= d.w;
}
inline TVector VecCombine(const TVector& v1, const TVector& v2, float f1, float f2) {
    return {v1.x * f1 + v2.x * f2, v1.y * f1 + v2.y * f2, v1.z * f1 + v2.z * f2,
            v1.w * f1 + v2.w * f2};
}
inline void VecCombineInPlace(TAffineVector& v, const TAffineVector& u, float f) {
    v.x += u.x * f;
    v.y += u.y * f;
    v.z += u.z * f;
}
inline TAffineVector VecScale(const TAffineVector& v, float f) {
    return {v.x * f, v.y * f, v.z * f};
}
inline TVector VecScale(const TVector& v, float f) { return {v.x * f, v.y * f, v.z * f, v.w * f}; }
inline void VecScaleInPlace(TAffineVector& v, float f) { v = VecScale(v, f); }
inline void VecScaleInPlace(TVector& v, float f) { v = VecScale(v, f); }
inline void VecMultiplyInPlace(TVector& v, const TVector& m) {
    v.x *= m.x;
    v.y *= m.y;
    v.z *= m.z;
    v.w *= m.w;
}
inline TVector VecNegate(const TVector& v) { return {-v.x, -v.y, -v.z, -v.w}; }
inline void VecNegateInPlace(TAffineVector& v) { v = {-v.x, -v.y, -v.z}; }
inline TVector VecAbs(const TVector& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)};
}
inline void VecMaxInPlace(TVector& v, const TVector& other) {
    for (int i = 0; i < 4; ++i)
        if (other[i] > v[i]) v[i] = other[i];
}
inline float MaxOf3(float a, float b, float c) {
    float m = a > b ? a : b;
    return m > c ? m : c;
}
// The largest of x, y and z; w is ignored.
inline float VecMaxComponent(const TVector& v) { return MaxOf3(v.x, v.y, v.z); }

// --- Products, lengths and distances ------------------------------------------------------
// VecDot and VecLength of a TVector include w; VecNormSquared and VecDistanceSquared of a
// TVector use x, y, z only. Callers rely on the difference.

inline float VecDot(const TAffineVector& a, const TAffineVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float VecDot(const TVector& a, const TVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline TAffineVector VecCross(const TAffineVector& a, const TAffineVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline TVector VecCross(const TVector& a, const TVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}
inline TAffineVector VecCross(const TAffineVector& a, const TVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline TAffineVector VecCross(const TVector& a, const TAffineVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float VecNormSquared(const TAffineVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float VecNormSquared(const TVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float VecLength(const TAffineVector& v) { return std::sqrt(VecNormSquared(v)); }
inline float VecLength(const TVector& v) { return std::sqrt(VecDot(v, v)); }
inline float VecLength2D(float x, float y) { return std::sqrt(x * x + y * y); }
inline float VecDistanceSquared(const TAffineVector& a, const TAffineVector& b) {
    return VecNormSquared(VecSub(a, b));
}
inline float VecDistanceSquared(const TVector& a, const TVector& b) {
    return VecNormSquared(VecSub(a, b));
}
inline float VecDistance(const TAffineVector& a, const TAffineVector& b) {
    return std::sqrt(VecDistanceSquared(a, b));
}
inline float VecSpacing(const TAffineVector& a, const TAffineVector& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

// --- Normalisation ------------------------------------------------------------------------
// A zero vector is not guarded against: its components become non-finite.

inline void VecNormalizeInPlace(TAffineVector& v) { VecScaleInPlace(v, 1.0f / VecLength(v)); }
// Scales x, y, z to unit length (w takes no part in the length) and sets w to 0.
inline void VecNormalizeInPlace(TVector& v) {
    float k = 1.0f / std::sqrt(VecNormSquared(v));
    v = {v.x * k, v.y * k, v.z * k, 0};
}
inline TAffineVector VecNormalize(const TAffineVector& v) {
    TAffineVector r = v;
    VecNormalizeInPlace(r);
    return r;
}
inline TVector VecNormalize(const TVector& v) {
    TVector r = v;
    VecNormalizeInPlace(r);
    return r;
}
inline void VecArrayNormalize(TAffineVector* list, int32_t n) {
    for (int32_t i = 0; i < n; ++i) VecNormalizeInPlace(list[i]);
}

// --- Interpolation ------------------------------------------------------------------------

inline TAffineVector VecLerp(const TAffineVector& a, const TAffineVector& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
inline TVector VecLerp(const TVector& a, const TVector& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t};
}
inline void VecArrayLerp(const TVector* a, const TVector* b, int32_t n, float t, TVector* dest) {
    for (int32_t i = 0; i < n; ++i) dest[i] = VecLerp(a[i], b[i], t);
}
inline void VecArrayLerp(const TAffineVector* a, const TAffineVector* b, int32_t n, float t,
                         TAffineVector* dest) {
    for (int32_t i = 0; i < n; ++i) dest[i] = VecLerp(a[i], b[i], t);
}

// --- Comparison ---------------------------------------------------------------------------

// Identical 32-bit patterns in every component: +0 and -0 differ, there is no tolerance.
inline bool VecEqual(const TAffineVector& a, const TAffineVector& b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}
inline bool VecEqual(const TVector& a, const TVector& b) {
    return VecEqual(TAffineVector{a.x, a.y, a.z}, TAffineVector{b.x, b.y, b.z}) &&
           std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w);
}
// x, y and z compare equal to zero (so -0 counts); w is ignored.
inline bool VecIsNull(const TAffineVector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
inline bool VecIsNull(const TVector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// --- Geometric helpers --------------------------------------------------------------------

// The part of v perpendicular to the unit vector n.
inline TAffineVector VecPerpendicular(const TAffineVector& v, const TAffineVector& n) {
    float d = VecDot(v, n);
    return {v.x - d * n.x, v.y - d * n.y, v.z - d * n.z};
}
// The unit normal of the triangle p1 p2 p3; counter-clockwise points seen from the front give
// a normal towards the viewer.
inline TAffineVector PlaneNormal(const TVector& p1, const TVector& p2, const TVector& p3) {
    TVector n = VecCross(VecSub(p2, p1), VecSub(p3, p1));
    return VecNormalize(TAffineVector{n.x, n.y, n.z});
}

// --- Matrices -----------------------------------------------------------------------------

namespace detail {

// Four singles in one register, for the matrix product and the vector transforms.
using TFloat4 = float __attribute__((vector_size(16)));

inline TFloat4 Load4(const TVector& v) {
    TFloat4 r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
inline TVector Store4(TFloat4 r) {
    TVector v;
    std::memcpy(&v, &r, sizeof v);
    return v;
}
// Component i of v in all four lanes.
template <int i>
inline TFloat4 Splat(TFloat4 v) {
    return __builtin_shufflevector(v, v, i, i, i, i);
}

}  // namespace detail

// The transforms sum their four terms pairwise, (t0 + t1) + (t2 + t3), which halves the chain
// of dependent additions.

// r[j] = sum over i of v[i]·M[i][j].
inline TVector MatTransform(const TVector& v, const TMatrix4x4& M) {
    using namespace detail;
    const TFloat4 a = Load4(v);
    return Store4((Load4(M[0]) * Splat<0>(a) + Load4(M[1]) * Splat<1>(a)) +
                  (Load4(M[2]) * Splat<2>(a) + Load4(M[3]) * Splat<3>(a)));
}

// The point v transformed: the translation is applied, column 3 ignored.
inline TAffineVector MatTransform(const TAffineVector& v, const TMatrix4x4& M) {
    return {(v.x * M[0].x + v.y * M[1].x) + (v.z * M[2].x + M[3].x),
            (v.x * M[0].y + v.y * M[1].y) + (v.z * M[2].y + M[3].y),
            (v.x * M[0].z + v.y * M[1].z) + (v.z * M[2].z + M[3].z)};
}
// C := A × B (A applied first). All four rows are formed before the first store, so B is read
// only once and C may even be A or B.
inline void MatMultiply(const TMatrix4x4& A, const TMatrix4x4& B, TMatrix4x4& C) {
    const TVector r0 = MatTransform(A[0], B), r1 = MatTransform(A[1], B);
    const TVector r2 = MatTransform(A[2], B), r3 = MatTransform(A[3], B);
    C[0] = r0;
    C[1] = r1;
    C[2] = r2;
    C[3] = r3;
}
// A × B computed into a temporary, so the result may replace an operand.
inline TMatrix4x4 MatMultiply(const TMatrix4x4& A, const TMatrix4x4& B) {
    TMatrix4x4 C;
    MatMultiply(A, B, C);
    return C;
}

// The determinant of the 3x3 matrix with columns (a1, a2, a3), (b1, b2, b3), (c1, c2, c3).
float Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
             float c3);
float MatDeterminant(const TMatrix4x4& M);
// M := the transpose of its cofactor matrix.
void MatAdjugateInPlace(TMatrix4x4& M);
inline void MatScaleInPlace(TMatrix4x4& M, float f) {
    for (TVector& row : M.Rows) VecScaleInPlace(row, f);
}
// M := its inverse, or the identity when |determinant| < SingularityEpsilon.
void MatInvertInPlace(TMatrix4x4& M);
// The inverse of a rotation with uniform scale and translation; the identity when the squared
// scale of row 0 is below SingularityEpsilon.
TMatrix4x4 MatInvertAnglePreserving(const TMatrix4x4& M);
void MatTransposeInPlace(TMatrix4x4& M);
// Rows 0 and 1 made unit, row 2 := unit(row 0 × row 1), row 0 := row 1 × row 2, translation
// removed: an orthonormal basis that keeps the direction of row 1.
void MatOrthonormalizeInPlace(TMatrix4x4& M);
TMatrix4x4 MatScaleTranslation(const TVector& s, const TVector& t);

// --- Rotations and quaternions ------------------------------------------------------------

struct TRotationQuaternion {
    TAffineVector ImagPart;
    float RealPart;
};
inline constexpr TRotationQuaternion IdentityQuaternion{{0, 0, 0}, 1};

// The entries of a matrix decomposition.
enum TTransType : uint8_t {
    ttScaleX,
    ttScaleY,
    ttScaleZ,
    ttShearXY,
    ttShearXZ,
    ttShearYZ,
    ttRotateX,
    ttRotateY,
    ttRotateZ,
    ttTranslateX,
    ttTranslateY,
    ttTranslateZ,
    ttPerspectiveX,
    ttPerspectiveY,
    ttPerspectiveZ,
    ttPerspectiveW
};
struct TMatrixDecomposition {
    float V[16];

    float& operator[](int i) { return V[i]; }
    const float& operator[](int i) const { return V[i]; }
};

// The product of the three axis rotations that QuatFromEuler forms, left to right.
enum TEulerOrder : uint8_t { eoXYZ, eoXZY, eoYXZ, eoZXY, eoYZX, eoZYX };

// With v × M, turns v by −angle (radians) about the axis in the right-handed sense.
TMatrix4x4 MatRotationAxis(const TAffineVector& axis, float angle);
// v := v × MatRotationAxis(axis, angle); w passes through.
void VecRotateAroundAxis(TVector& v, const TAffineVector& axis, float angle);

float QuatMagnitude(const TRotationQuaternion& q);
// Unit length, or the identity for a near-zero quaternion.
void QuatNormalizeInPlace(TRotationQuaternion& q);
// The Hamilton product q1 ⊗ q2; the result may alias an operand.
TRotationQuaternion QuatMultiply(const TRotationQuaternion& q1, const TRotationQuaternion& q2);
// The rotation by angle degrees about axis (which need not be unit).
TRotationQuaternion QuatFromAngleAxis(const TAffineVector& axis, float angle);
TMatrix4x4 QuatToMatrix(const TRotationQuaternion& q);
// Euler angles in degrees; an angle at ±90° on the order's pole axis is approached from both
// sides and the two rotations averaged.
TRotationQuaternion QuatFromEuler(float x, float y, float z, TEulerOrder order);
TRotationQuaternion QuatSlerp(const TRotationQuaternion& q1, const TRotationQuaternion& q2,
                              float t);

// Splits M into scale, shear, rotation, translation and perspective; false when M cannot be
// decomposed (zero M[3][3] or a singular upper part).
bool MatDecompose(const TMatrix4x4& M, TMatrixDecomposition& result);
// Interpolates two triples of Euler angles (radians) through quaternion slerp.
TAffineVector VecAngleLerp(const TAffineVector& a, const TAffineVector& b, float t);

// --- Angle and scalar helpers -------------------------------------------------------------

inline double DegToRad(double x) { return x * 0.017453292519943295769; }
inline float DegToRad(float x) { return x * 0.017453292f; }
inline float RadToDeg(float x) { return x * 57.29578f; }
// The angle brought into [−180, 180] degrees.
float NormalizeDegrees(float x);
inline void SineCosine(double angle, double& sine, double& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}
inline void SineCosine(float angle, float& sine, float& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}
inline double ArcTangent2(double y, double x) { return std::atan2(y, x); }
inline float ArcTangent2(float y, float x) { return std::atan2(y, x); }
// The angles of ArcTangent2(√(1 − x²), x) and ArcTangent2(x, √(1 − x²)); NaN outside [−1, 1].
inline double ArcCosine(double x) { return std::acos(x); }
inline float ArcCosine(float x) { return std::acos(x); }
inline double ArcSine(double x) { return std::asin(x); }
inline float ReciprocalSqrt(float x) { return 1.0f / std::sqrt(x); }
// Rounded toward zero. NaN and values outside the 32-bit range give INT32_MIN, the
// processor's "integer indefinite".
int32_t TruncToInt(float x);
inline double TruncFloat(double x) { return std::trunc(x); }
// Rounded with the current rounding mode (to nearest, ties to even, by default); NaN and
// values outside the 32-bit range give INT32_MIN.
int32_t RoundToInt(float x);
// The lower bound is tested first: with min > max the result is min below min, max above max.
inline float ClampToRange(float value, float min, float max) {
    if (value >= min) return value > max ? max : value;
    return min;
}
// base^exponent; 1 for a zero exponent, 0 for a zero base and a positive exponent.
float RaiseToPower(float base, float exponent);

}  // namespace kavori
KAVORI_EXPORT_END
