/*
 * Implements the heavier matrix, quaternion and scalar routines on the vector types. Matrices act
 * on row vectors, so row 3 holds the translation and products apply left to right. The inverse and
 * the determinant share one adjugate computation. Euler angles become per-axis quaternions that
 * are multiplied in the requested order, and matrix decomposition peels off perspective,
 * translation, scale with shear and finally rotation. Interpolating Euler angles chains these
 * parts: angles to quaternions, slerp, matrix, then decomposition back to angles. Apart from the
 * processor flag, which the start-up call sets, the functions keep no state.
 */
#include "math/Geometry.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kavori {

bool CpuHas3DNow = false;

namespace {

constexpr unsigned kExtendedFunctions = 0x80000000u;
constexpr unsigned kExtendedFeatures = 0x80000001u;
constexpr unsigned k3DNowBit = 1u << 31;

bool ProcessorHas3DNow() {
#if defined(__x86_64__) || defined(__i386__)
    // The highest extended function must be above 0x80000000 for 0x80000001 to exist.
    if (static_cast<unsigned>(__get_cpuid_max(kExtendedFunctions, nullptr)) <= kExtendedFunctions)
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(kExtendedFeatures, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & k3DNowBit) != 0;
#else
    return false;
#endif
}

// The adjugate (transposed cofactor matrix) from the twelve 2x2 minors of rows 0-1 and 2-3.
TMatrix4x4 Adjugate(const TMatrix4x4& m) {
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    // Each entry combines elements of one row pair with minors of the other pair. Nothing is
    // divided here, so a singular matrix has a valid adjugate too; dividing by the determinant is
    // left to the inversion.
    return {
        {{m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3, -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3,
          m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3, -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3},
         {-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1, m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1,
          -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1, m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1},
         {m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0, -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0,
          m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0, -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0},
         {-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0, m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0,
          -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0,
          m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0}}};
}

// Expansion along row 0 with the cofactors of the adjugate's column 0, summed in double so that
// determinants near the denormal singularity threshold keep their digits.
double DeterminantOf(const TMatrix4x4& M, const TMatrix4x4& adjugate) {
    // The second argument must be the adjugate of this same M, otherwise the sum is meaningless.
    return double(M[0][0]) * adjugate[0][0] + double(M[0][1]) * adjugate[1][0] +
           double(M[0][2]) * adjugate[2][0] + double(M[0][3]) * adjugate[3][0];
}

}  // namespace

void InitializeGeometry() { CpuHas3DNow = ProcessorHas3DNow(); }

// --- Matrices -----------------------------------------------------------------------------

float Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
             float c3) {
    // In double, then rounded once.
    const double a[3] = {a1, a2, a3}, b[3] = {b1, b2, b3}, c[3] = {c1, c2, c3};
    // Expands along the first components of the three columns. For columns (1, 2, 3), (0, 1, 4),
    // (5, 6, 0) this gives 1·(0 − 24) − 0 + 5·(8 − 3) = 1.
    return static_cast<float>(a[0] * (b[1] * c[2] - b[2] * c[1]) -
                              b[0] * (a[1] * c[2] - a[2] * c[1]) +
                              c[0] * (a[1] * b[2] - a[2] * b[1]));
}

float MatDeterminant(const TMatrix4x4& M) {
    return static_cast<float>(DeterminantOf(M, Adjugate(M)));
}

void MatAdjugateInPlace(TMatrix4x4& M) { M = Adjugate(M); }

void MatInvertInPlace(TMatrix4x4& M) {
    const TMatrix4x4 adjugate = Adjugate(M);
    const double det = DeterminantOf(M, adjugate);
    // A singular matrix silently becomes the identity, so a caller that must tell the cases apart
    // has to test the determinant itself, as MatDecompose does.
    if (std::fabs(static_cast<float>(det)) < SingularityEpsilon) {
        M = IdentityMatrix4x4;
        return;
    }
    // In double: the reciprocal of a denormal determinant is beyond the single range.
    const double k = 1 / det;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) M[i][j] = static_cast<float>(adjugate[i][j] * k);
}

// For rotation R with uniform scale s, the inverse of the upper part is its transpose divided by
// s², and s² is the squared length of row 0. With scale 2 and translation (6, 0, 0), k is 1/4, the
// diagonal becomes 0.5 and the new translation is −3 along x. Unequal scales or shear break the
// shortcut; such matrices need MatInvertInPlace.
TMatrix4x4 MatInvertAnglePreserving(const TMatrix4x4& M) {
    float scale2 = VecNormSquared(M[0]);
    if (std::fabs(scale2) < SingularityEpsilon) return IdentityMatrix4x4;
    float k = 1.0f / scale2;
    TMatrix4x4 result = IdentityMatrix4x4;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) result[i][j] = k * M[j][i];
    // The new translation is the old one negated and sent through the inverted upper part, so that
    // part must be complete before this loop.
    for (int j = 0; j < 3; ++j)
        result[3][j] = -(result[0][j] * M[3][0] + result[1][j] * M[3][1] + result[2][j] * M[3][2]);
    return result;
}

void MatTransposeInPlace(TMatrix4x4& M) {
    // Visits only the elements above the diagonal; running j over the full row would swap each
    // pair twice and restore the original.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) std::swap(M[i][j], M[j][i]);
}

// The old row 2 is discarded and rebuilt. Rows 0 and 1 must be non-zero and not parallel, because
// the normalisations divide by a length. Rows (1, 1, 0) and (0, 1, 0) give row 2 = (0, 0, 1) and
// then row 0 = (1, 0, 0), while row 1 stays as it was.
void MatOrthonormalizeInPlace(TMatrix4x4& M) {
    M[0].w = 0;
    VecNormalizeInPlace(M[0]);
    M[1].w = 0;
    VecNormalizeInPlace(M[1]);
    // Rows 0 and 1 need not be perpendicular: row 2 is normalised as well, which makes the
    // new row 0 (the cross of two perpendicular unit rows) unit too.
    M[2] = VecNormalize(VecCross(M[0], M[1]));
    M[0] = VecCross(M[1], M[2]);
    M[3] = OriginPoint;
}

// Scales first and translates afterwards: with s = (2, 2, 2) and t = (1, 0, 0) the point (3, 0, 0)
// goes to (7, 0, 0). The w components of s and t are ignored.
TMatrix4x4 MatScaleTranslation(const TVector& s, const TVector& t) {
    TMatrix4x4 M = IdentityMatrix4x4;
    M[0].x = s.x;
    M[1].y = s.y;
    M[2].z = s.z;
    M[3] = {t.x, t.y, t.z, 1};
    return M;
}

// --- Rotations ----------------------------------------------------------------------------

TMatrix4x4 MatRotationAxis(const TAffineVector& axis, float angle) {
    // The sense is opposite to that of QuatToMatrix: a quarter turn about z sends (1, 0, 0) to (0,
    // −1, 0) here, but to (0, 1, 0) through QuatFromAngleAxis and QuatToMatrix. Angles are radians
    // here and degrees there.
    float s, c;
    SineCosine(angle, s, c);
    float k = 1 - c;
    TAffineVector n = VecNormalize(axis);
    float x = n.x, y = n.y, z = n.z;
    return {{{k * x * x + c, k * x * y - z * s, k * z * x + y * s, 0},
             {k * x * y + z * s, k * y * y + c, k * y * z - x * s, 0},
             {k * z * x - y * s, k * y * z + x * s, k * z * z + c, 0},
             {0, 0, 0, 1}}};
}

void VecRotateAroundAxis(TVector& v, const TAffineVector& axis, float angle) {
    v = MatTransform(v, MatRotationAxis(axis, angle));
}

// --- Quaternions --------------------------------------------------------------------------

float QuatMagnitude(const TRotationQuaternion& q) {
    float imaginary = VecNormSquared(q.ImagPart);
    return std::sqrt(imaginary + q.RealPart * q.RealPart);
}

void QuatNormalizeInPlace(TRotationQuaternion& q) {
    float m = QuatMagnitude(q);
    // A NaN magnitude fails this comparison as well and ends in the identity.
    if (m > SmallEpsilon) {
        float k = 1.0f / m;
        VecScaleInPlace(q.ImagPart, k);
        q.RealPart *= k;
    } else {
        q = IdentityQuaternion;
    }
}

// The imaginary part is w1·b + w2·a + a × b and the real part w1·w2 − a·b. As a rotation the
// product applies q2 first and q1 second, so its matrix is that of q2 times that of q1 in the row
// vector convention.
TRotationQuaternion QuatMultiply(const TRotationQuaternion& q1, const TRotationQuaternion& q2) {
    const TAffineVector& a = q1.ImagPart;
    const TAffineVector& b = q2.ImagPart;
    float w1 = q1.RealPart, w2 = q2.RealPart;
    return {
        {w1 * b.x + a.x * w2 + a.y * b.z - a.z * b.y, w1 * b.y + a.y * w2 + a.z * b.x - a.x * b.z,
         w1 * b.z + a.z * w2 + a.x * b.y - a.y * b.x},
        w1 * w2 - a.x * b.x - a.y * b.y - a.z * b.z};
}

TRotationQuaternion QuatFromAngleAxis(const TAffineVector& axis, float angle) {
    double half = DegToRad(static_cast<double>(angle) * 0.5);
    double s, c;
    SineCosine(half, s, c);
    // Dividing by the axis length gives the imaginary part the length sin(half). For 90 degrees
    // about (0, 0, 2) the factor is 0.7071 / 2, and the result is (0, 0, 0.7071) with real part
    // 0.7071. The axis must not be zero, even for a zero angle.
    return {VecScale(axis, static_cast<float>(s / VecLength(axis))), static_cast<float>(c)};
}

TMatrix4x4 QuatToMatrix(const TRotationQuaternion& quaternion) {
    TRotationQuaternion q = quaternion;
    // The entries below form a pure rotation only for a unit quaternion, so a copy is normalised
    // first.
    QuatNormalizeInPlace(q);
    float x = q.ImagPart.x, y = q.ImagPart.y, z = q.ImagPart.z, w = q.RealPart;
    float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z;
    float xw = x * w, yw = y * w, zw = z * w;
    return {{{1 - 2 * (yy + zz), 2 * (xy + zw), 2 * (xz - yw), 0},
             {2 * (xy - zw), 1 - 2 * (zz + xx), 2 * (yz + xw), 0},
             {2 * (xz + yw), 2 * (yz - xw), 1 - 2 * (xx + yy), 0},
             {0, 0, 0, 1}}};
}

namespace {

// For each order: the slot (0..2) of the X, Y and Z rotations, and the axis tested for a pole.
struct TEulerLayout {
    int Slot[3];
    int PoleAxis;
};
// Indexed directly by the TEulerOrder value, so the rows must keep the sequence of that
// enumeration.
constexpr TEulerLayout kEulerLayouts[] = {
    {{0, 1, 2}, 1},  // eoXYZ: X ⊗ (Y ⊗ Z)
    {{0, 2, 1}, 2},  // eoXZY: X ⊗ (Z ⊗ Y)
    {{1, 0, 2}, 0},  // eoYXZ: Y ⊗ (X ⊗ Z)
    {{1, 2, 0}, 2},  // eoZXY: Z ⊗ (X ⊗ Y)
    {{2, 0, 1}, 0},  // eoYZX: Y ⊗ (Z ⊗ X)
    {{2, 1, 0}, 1},  // eoZYX: Z ⊗ (Y ⊗ X)
};
// In degrees, like the angles it is added to.
constexpr float kPoleOffset = 0.001f;

TRotationQuaternion EulerProduct(const float angles[3], const TEulerLayout& layout) {
    const TAffineVector axes[3] = {XAxisVector, YAxisVector, ZAxisVector};
    TRotationQuaternion slots[3];
    // Each Slot row is a permutation of 0 to 2, so every slot is filled exactly once.
    for (int i = 0; i < 3; ++i) slots[layout.Slot[i]] = QuatFromAngleAxis(axes[i], angles[i]);
    return QuatMultiply(slots[0], QuatMultiply(slots[1], slots[2]));
}

}  // namespace

TRotationQuaternion QuatFromEuler(float x, float y, float z, TEulerOrder order) {
    // Normalising first lets the pole test below recognise equivalent angles: 270 becomes −90 and
    // is then replaced by the pair −90.001 and −89.999.
    float angles[3] = {NormalizeDegrees(x), NormalizeDegrees(y), NormalizeDegrees(z)};
    const TEulerLayout& layout = kEulerLayouts[order];
    float tested = angles[layout.PoleAxis];
    if (std::fabs(std::fabs(tested) - 90) > SmallEpsilon) return EulerProduct(angles, layout);
    float below[3] = {angles[0], angles[1], angles[2]};
    float above[3] = {angles[0], angles[1], angles[2]};
    below[layout.PoleAxis] = tested - kPoleOffset;
    above[layout.PoleAxis] = tested + kPoleOffset;
    return QuatSlerp(EulerProduct(below, layout), EulerProduct(above, layout), 0.5f);
}

TRotationQuaternion QuatSlerp(const TRotationQuaternion& q1, const TRotationQuaternion& q2,
                              float t) {
    TRotationQuaternion to = q2;
    float d = VecDot(q1.ImagPart, to.ImagPart) + q1.RealPart * to.RealPart;
    // A quaternion and its negation are the same rotation. Flipping one end when the dot product
    // is negative makes the path take the shorter arc.
    if (d < 0) {
        VecNegateInPlace(to.ImagPart);
        to.RealPart = -to.RealPart;
        d = -d;
    }
    float f1 = 1 - t, f2 = t;
    // For nearly equal rotations sin ω approaches zero, so the linear weights are kept and the
    // final normalisation restores unit length. Otherwise, with d = 0 and t = 0.5, ω is 90 degrees
    // and both weights are 0.7071. The inputs should be unit quaternions, since d is used as a
    // cosine directly.
    if (1 - d > SmallEpsilon) {
        const float omega = ArcCosine(d);
        const float s = std::sqrt(1 - d * d);  // sin ω
        f1 = std::sin((1 - t) * omega) / s;
        f2 = std::sin(t * omega) / s;
    }
    TRotationQuaternion result{VecAdd(VecScale(q1.ImagPart, f1), VecScale(to.ImagPart, f2)),
                               q1.RealPart * f1 + to.RealPart * f2};
    QuatNormalizeInPlace(result);
    return result;
}

// --- Decomposition ------------------------------------------------------------------------

namespace {

TAffineVector AffinePart(const TVector& v) { return {v.x, v.y, v.z}; }

// The perspective entries: r = (L[0][3], L[1][3], L[2][3], L[3][3]) through the transposed
// inverse of P.
void DecomposePerspective(TMatrix4x4& L, const TMatrix4x4& P, TMatrixDecomposition& result) {
    // Without perspective all four entries are 0, including the W entry, although L[3].w is 1.
    if (L[0].w == 0 && L[1].w == 0 && L[2].w == 0) {
        for (int i = ttPerspectiveX; i <= ttPerspectiveW; ++i) result[i] = 0;
        return;
    }
    TVector rhs{L[0].w, L[1].w, L[2].w, L[3].w};
    TMatrix4x4 inverse = P;
    MatInvertInPlace(inverse);
    MatTransposeInPlace(inverse);
    // Transforming a row vector by the transposed inverse solves P · perspective = rhs, with both
    // taken as columns.
    TVector perspective = MatTransform(rhs, inverse);
    for (int i = 0; i < 4; ++i) result[ttPerspectiveX + i] = perspective[i];
    L[0].w = L[1].w = L[2].w = 0;
    L[3].w = 1;
}

// Scale (the row lengths) and shear by Gram-Schmidt on the rows; leaves the rows orthonormal.
void DecomposeScaleShear(TAffineVector row[3], TMatrixDecomposition& result) {
    result[ttScaleX] = VecLength(row[0]);
    VecNormalizeInPlace(row[0]);
    // The dot product is taken while row 1 still has its length, so it must be divided by the Y
    // scale afterwards. Rows (2, 0, 0) and (3, 4, 0) give scale X 2, dot product 3, remainder (0,
    // 4, 0), scale Y 4 and shear 3 / 4 = 0.75. The shears of row 2 follow the same pattern with
    // the Z scale.
    result[ttShearXY] = VecDot(row[0], row[1]);
    VecCombineInPlace(row[1], row[0], -result[ttShearXY]);
    result[ttScaleY] = VecLength(row[1]);
    VecNormalizeInPlace(row[1]);
    result[ttShearXY] /= result[ttScaleY];
    result[ttShearXZ] = VecDot(row[0], row[2]);
    VecCombineInPlace(row[2], row[0], -result[ttShearXZ]);
    result[ttShearYZ] = VecDot(row[1], row[2]);
    VecCombineInPlace(row[2], row[1], -result[ttShearYZ]);
    result[ttScaleZ] = VecLength(row[2]);
    VecNormalizeInPlace(row[2]);
    result[ttShearXZ] /= result[ttScaleZ];
    result[ttShearYZ] /= result[ttScaleZ];
    // A negative triple product means the matrix mirrors. Negating all three rows turns them into
    // a proper rotation, and negating the scales keeps their products unchanged. A mirror in x
    // alone therefore comes out as scales (−1, −1, −1) with a half turn about X.
    if (VecDot(row[0], VecCross(row[1], row[2])) < 0) {
        for (int i = 0; i < 3; ++i) {
            result[ttScaleX + i] = -result[ttScaleX + i];
            VecNegateInPlace(row[i]);
        }
    }
}

void DecomposeRotation(const TAffineVector row[3], TMatrixDecomposition& result) {
    // The rows are read as rotation X, then Y, then Z on row vectors, where row 0 is (cosY·cosZ,
    // cosY·sinZ, −sinY). This matches the eoZYX quaternion order, on which VecAngleLerp relies.
    // Angles are in radians, with Y between −π/2 and π/2.
    double rotateY = ArcSine(-static_cast<double>(row[0].z));
    result[ttRotateY] = static_cast<float>(rotateY);
    if (std::cos(rotateY) != 0) {
        result[ttRotateX] = static_cast<float>(ArcTangent2(double(row[1].z), double(row[2].z)));
        result[ttRotateZ] = static_cast<float>(ArcTangent2(double(row[0].y), double(row[0].x)));
    } else {
        result[ttRotateX] = static_cast<float>(ArcTangent2(double(row[1].x), double(row[1].y)));
        result[ttRotateZ] = 0;
    }
}

}  // namespace

bool MatDecompose(const TMatrix4x4& M, TMatrixDecomposition& result) {
    TMatrix4x4 L = M;
    if (L[3].w == 0) return false;
    // Homogeneous scaling does not change the mapping; afterwards L[3].w is 1, as the steps below
    // expect.
    MatScaleInPlace(L, 1.0f / L[3].w);
    TMatrix4x4 P = L;
    P[0].w = P[1].w = P[2].w = 0;
    P[3].w = 1;
    // P has the fourth column of an affine matrix, so this tests the upper 3x3 part. Both failure
    // returns come before anything is written to the result.
    if (MatDeterminant(P) == 0) return false;
    DecomposePerspective(L, P, result);
    for (int i = 0; i < 3; ++i) {
        result[ttTranslateX + i] = L[3][i];
        L[3][i] = 0;
    }
    TAffineVector row[3] = {AffinePart(L[0]), AffinePart(L[1]), AffinePart(L[2])};
    DecomposeScaleShear(row, result);
    DecomposeRotation(row, result);
    return true;
}

TAffineVector VecAngleLerp(const TAffineVector& a, const TAffineVector& b, float t) {
    // Bitwise equal triples are returned unchanged for any t. Other inputs may come back as a
    // different triple for the same rotation, even at t = 0.
    if (VecEqual(a, b)) return a;
    TRotationQuaternion qa = QuatFromEuler(RadToDeg(a.x), RadToDeg(a.y), RadToDeg(a.z), eoZYX);
    TRotationQuaternion qb = QuatFromEuler(RadToDeg(b.x), RadToDeg(b.y), RadToDeg(b.z), eoZYX);
    TMatrixDecomposition parts;
    // The return value needs no check: QuatToMatrix sets the last element to 1 and its upper part
    // is a rotation, so neither failure case arises.
    MatDecompose(QuatToMatrix(QuatSlerp(qa, qb, t)), parts);
    return {parts[ttRotateX], parts[ttRotateY], parts[ttRotateZ]};
}

// --- Scalars ------------------------------------------------------------------------------

float NormalizeDegrees(float x) {
    constexpr float kInverse360 = 0.0027777778f;
    // Removing whole turns leaves a value within one turn of zero, so a single correction below
    // suffices: 725 gives 5, and −190 keeps its value here and becomes 170. Both 180 and −180 stay
    // as they are.
    auto r = static_cast<float>(x - TruncFloat(static_cast<double>(x) * kInverse360) * 360);
    if (r > 180) return r - 360;
    if (r < -180) return r + 360;
    return r;
}

namespace {

constexpr int32_t kIntegerIndefinite = INT32_MIN;

// An integral value converts exactly when it lies in [−2^31, 2^31).
int32_t IntegralToInt(float integral) {
    // Written as a negated range test so that NaN, which fails both comparisons, is caught too;
    // converting such values would be undefined. −2^31 itself converts to the same INT32_MIN, so
    // that result alone does not prove an error.
    if (!(integral >= -2147483648.0f && integral < 2147483648.0f)) return kIntegerIndefinite;
    return static_cast<int32_t>(integral);
}

}  // namespace

int32_t TruncToInt(float x) { return IntegralToInt(std::trunc(x)); }

int32_t RoundToInt(float x) { return IntegralToInt(std::nearbyint(x)); }

float RaiseToPower(float base, float exponent) {
    // Tested first, so zero to the power zero is 1. The logarithm below needs a non-negative base:
    // a negative one gives NaN even for whole exponents, and a zero base with a negative exponent
    // gives infinity.
    if (exponent == 0) return 1;
    if (base == 0 && exponent > 0) return 0;
    return static_cast<float>(std::exp(static_cast<double>(exponent) * std::log(double(base))));
}

}  // namespace kavori
