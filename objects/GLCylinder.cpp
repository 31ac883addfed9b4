/*
 * Draws a cylinder from GLU sides and end disks, and tests a ray against it. Both take the bottom
 * end from BottomY, so a change of alignment reaches them together. The ray test runs in local
 * space: cap and side crossings are offered to one TLocalHit, which keeps the nearest, and the
 * result alone is turned back to world space.
 */
#include "objects/GLCylinder.h"

#include <algorithm>
#include <cmath>

#include "gl/OpenGL12.h"
#include "math/Geometry.h"
#include "math/Polynomials.h"

namespace kavori {

namespace {

// The nearest hit found so far, in local space, by its ray parameter.
struct TLocalHit {
    bool Found = false;
    double T = 0;
    TVector Point{};
    TVector Normal{};

    // At an equal T the earlier candidate stays, so a cap, offered first, wins over the side.
    void Offer(double t, const TVector& point, const TVector& normal) {
        if (Found && t >= T) return;
        *this = {true, t, point, normal};
    }
};

TVector PointOnRay(const TVector& start, const TVector& vector, double t) {
    return PointOf(float(start.x + t * vector.x), float(start.y + t * vector.y),
                   float(start.z + t * vector.z));
}

}  // namespace

void TCylinder::Publish(TPublisher<TCylinder>& p) {
    using C = TCylinder;
    p.Float("TopRadius", &C::TopRadius, &C::SetTopRadius).AlwaysStored = true;
    p.Set("Parts", &C::Parts, &C::SetParts, cCylinderPartNames, cAllCylinderParts.Bits());
    p.Enum("Alignment", &C::Alignment, &C::SetAlignment, cCylinderAlignmentNames, caCenter);
}

void TCylinder::Assign(const TPersistent* source) {
    if (const auto* cylinder = dynamic_cast<const TCylinder*>(source)) {
        FTopRadius = cylinder->FTopRadius;
        FParts = cylinder->FParts;
        FAlignment = cylinder->FAlignment;
    }
    TCylinderBase::Assign(source);
}

TVector TCylinder::HalfExtents() { return TubeHalfExtents(FTopRadius); }

// With a Height of 2 the bottom lies at -2 for caTop, 0 for caBottom and -1 for caCenter.
float TCylinder::BottomY() const {
    switch (FAlignment) {
        case caTop:
            return -Height();
        case caBottom:
            return 0;
        case caCenter:
            break;
    }
    return -Height() * 0.5f;
}

bool TCylinder::IntersectRay(const TVector& rayStart, const TVector& rayVector, TVector* hitPoint,
                             TVector* hitNormal) {
    const TVector s = WorldToLocal(PointOf(rayStart.x, rayStart.y, rayStart.z));
    const TVector v = WorldToLocal({rayVector.x, rayVector.y, rayVector.z, 0});
    const double radius2 = double(FTopRadius) * FTopRadius;
    const float yBottom = BottomY(), yTop = TopY();
    TLocalHit hit;
    auto offerCap = [&](TCylinderPart part, float y, float normalY) {
        // A ray parallel to the caps would divide by zero below.
        if (!FParts.Contains(part) || v.y == 0) return;
        const double t = (double(y) - s.y) / v.y;
        const TVector p = PointOnRay(s, v, t);
        if (t > 0 && double(p.x) * p.x + double(p.z) * p.z <= radius2)
            hit.Offer(t, {p.x, y, p.z, 1}, {0, normalY, 0, 0});
    };
    offerCap(cyTop, yTop, 1);
    offerCap(cyBottom, yBottom, -1);

    const double c2 = double(v.x) * v.x + double(v.z) * v.z;
    if (FParts.Contains(cySides) && c2 != 0) {  // a ray along the axis never crosses the side
        // Putting the ray into x² + z² = radius² gives c0 + c1·t + c2·t² = 0. From (3, 0, 0) along
        // (-1, 0, 0) with radius 1 the coefficients are 8, -6 and 1, so t is 2 or 4 and the nearer
        // is kept.
        const double c0 = double(s.x) * s.x + double(s.z) * s.z - radius2;
        const double c1 = 2 * (double(s.x) * v.x + double(s.z) * v.z);
        for (double t : SolveQuadratic({c0, c1, c2})) {
            const TVector p = PointOnRay(s, v, t);
            // The side is endless in the equation, so crossings beyond the two ends are dropped
            // here; min and max accept the ends in either order.
            if (t >= 0 && p.y >= std::min(yBottom, yTop) && p.y <= std::max(yBottom, yTop))
                hit.Offer(t, p, {p.x, 0, p.z, 0});
        }
    }
    if (!hit.Found) return false;
    if (hitPoint != nullptr) *hitPoint = LocalToWorld(hit.Point);
    // A side hit's local normal is as long as its distance from the axis, so the length is set to
    // 1 last.
    if (hitNormal != nullptr) *hitNormal = VecNormalize(LocalNormalToWorld(hit.Normal));
    return true;
}

// GLU builds along its +Z axis, turned here to local +Y.
void TCylinder::EmitGeometry(TRenderContextInfo&) {
    const TScopedQuadric quadric;
    if (!quadric) return;
    GLUquadric* q = quadric.Get();
    ConfigureQuadric(q);
    glPushMatrix();
    glRotatef(-90, 1, 0, 0);
    // BottomY is 0 for caBottom, so that case needs no shift.
    if (FAlignment != caBottom) glTranslatef(0, 0, BottomY());
    if (FParts.Contains(cySides))
        gluCylinder(q, BottomRadius(), FTopRadius, Height(), Slices(), Stacks());
    if (FParts.Contains(cyTop)) {
        glPushMatrix();
        glTranslatef(0, 0, Height());
        gluDisk(q, 0, FTopRadius, Slices(), Loops());
        glPopMatrix();
    }
    if (FParts.Contains(cyBottom)) {
        OrientQuadricInverted(q);
        gluDisk(q, 0, BottomRadius(), Slices(), Loops());
    }
    glPopMatrix();
}

}  // namespace kavori
