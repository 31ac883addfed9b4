#include "objects/GLTorus.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "math/Geometry.h"
#include "math/Polynomials.h"

namespace kavori {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Roots at or beyond this distance along the ray do not count as hits.
constexpr double kFarthestHit = 1e20;
// Keeps the scale of the nearest centre-circle point finite on the axis of the ring.
constexpr float kAxisGuard = 1e-6f;

// The smallest root > 0 (and below kFarthestHit); false when there is none.
bool NearestRootAhead(const TDoubleArray& roots, double& t) {
    t = kFarthestHit;
    for (double root : roots)
        if (root > 0 && root < t) t = root;
    return t < kFarthestHit;
}

}  // namespace

void TTorus::Publish(TPublisher<TTorus>& p) {
    // Always written: a zero left out would read back as the radius of a new torus.
    p.Float("MajorRadius", &TTorus::MajorRadius, &TTorus::SetMajorRadius).AlwaysStored = true;
    p.Float("MinorRadius", &TTorus::MinorRadius, &TTorus::SetMinorRadius).AlwaysStored = true;
    p.Integer("Rings", &TTorus::Rings, &TTorus::SetRings, 25);
    p.Integer("Sides", &TTorus::Sides, &TTorus::SetSides, 15);
}

void TTorus::SetMajorRadius(float value) { ChangeStructure(FMajorRadius, value); }

void TTorus::SetMinorRadius(float value) { ChangeStructure(FMinorRadius, value); }

void TTorus::SetRings(uint32_t value) {
    value = std::clamp(value, cMinRings, cMaxRings);
    if (value == FRings) return;
    FRings = value;
    InvalidateStructure();
}

void TTorus::SetSides(uint32_t value) {
    value = std::clamp(value, cMinSides, cMaxSides);
    if (value == FSides) return;
    FSides = value;
    InvalidateStructure();
}

void TTorus::Assign(const TPersistent* source) {
    if (const auto* torus = dynamic_cast<const TTorus*>(source)) {
        FMajorRadius = torus->FMajorRadius;
        FMinorRadius = torus->FMinorRadius;
        FRings = torus->FRings;
        FSides = torus->FSides;
    }
    TKavoriObject::Assign(source);
}

TVector TTorus::HalfExtents() {
    const TVector& scale = Scale()->AsVector();
    const float across = std::fabs(FMajorRadius) + std::fabs(FMinorRadius);
    return {across * scale.x, across * scale.y, std::fabs(FMinorRadius) * scale.z, 0};
}

// q = p + t·d on the surface (|d| = 1): (|q|² + R² − r²)² = 4R²(q.x² + q.y²), a quartic in t.
bool TTorus::IntersectRay(const TVector& rayStart, const TVector& rayVector, TVector* hitPoint,
                          TVector* hitNormal) {
    const TVector p = WorldToLocal(rayStart);
    const TVector d = VecNormalize(WorldToLocal(rayVector));
    const double R2 = double(FMajorRadius) * FMajorRadius, r2 = double(FMinorRadius) * FMinorRadius;
    const double px = p.x, py = p.y, pz = p.z, dz = d.z;
    const double h = px * d.x + py * d.y + pz * dz;
    const double G = (px * px + py * py + pz * pz) - (R2 + r2);
    const std::array<double, 5> quartic{G * G - 4 * R2 * (r2 - pz * pz),
                                        4 * h * G + 8 * R2 * pz * dz,
                                        2 * G + 4 * h * h + 4 * R2 * dz * dz, 4 * h, 1};
    double t = 0;
    if (!NearestRootAhead(SolveQuartic(quartic), t)) return false;
    const TVector hit{float(px + t * d.x), float(py + t * d.y), float(pz + t * dz), 1};
    if (hitPoint != nullptr) *hitPoint = LocalToWorld(hit);
    if (hitNormal != nullptr) {
        // From the nearest point of the centre circle to the hit.
        const float k = FMajorRadius / (VecLength2D(hit.x, hit.y) + kAxisGuard);
        const TVector n{hit.x - k * hit.x, hit.y - k * hit.y, hit.z, 0};
        *hitNormal = LocalNormalToWorld(n);
    }
    return true;
}

// Ring i spans the angles θ′ (the previous ring's) to θ; each strip walks φ once around the
// tube, its first pair at φ = sideDelta and its last back where it began.
void TTorus::EmitGeometry(TRenderContextInfo&) {
    const auto rings = float(FRings), sides = float(FSides);
    const float ringDelta = kTwoPi / rings, sideDelta = kTwoPi / sides;
    float theta = 0, cosPrevious = 1, sinPrevious = 0;
    for (uint32_t i = FRings; i-- > 0;) {
        theta += ringDelta;
        float sinTheta = 0, cosTheta = 0;
        SineCosine(theta, sinTheta, cosTheta);
        glBegin(GL_QUAD_STRIP);
        float phi = 0;
        for (uint32_t j = FSides + 1; j-- > 0;) {
            phi += sideDelta;
            float sinPhi = 0, cosPhi = 0;
            SineCosine(phi, sinPhi, cosPhi);
            const float dist = FMinorRadius * cosPhi + FMajorRadius;
            const float t = float(j) / sides;
            RoutedTexCoord2f(float(i + 1) / rings, t);
            glNormal3f(cosTheta * cosPhi, -sinTheta * cosPhi, sinPhi);
            glVertex3f(cosTheta * dist, -sinTheta * dist, FMinorRadius * sinPhi);
            RoutedTexCoord2f(float(i) / rings, t);
            glNormal3f(cosPrevious * cosPhi, -sinPrevious * cosPhi, sinPhi);
            glVertex3f(cosPrevious * dist, -sinPrevious * dist, FMinorRadius * sinPhi);
        }
        glEnd();
        cosPrevious = cosTheta;
        sinPrevious = sinTheta;
    }
}

}  // namespace kavori
