/*
 * Grows and transforms axis-aligned boxes, tests spheres and boxes against a view cone, and
 * intersects rays with planes and spheres. BoxTransform rebuilds its box through BoxIncludePoint,
 * while IsBoxClipped hands a bounding sphere to IsSphereClipped. No state is kept between calls,
 * and the box functions that take a reference change that box in place.
 */
#include "math/GeometryBB.h"

#include "math/Geometry.h"

namespace kavori {

TAxisBox BoxFromHalfExtents(const TVector& v) {
    TAffineVector extent{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
    return {{-extent.x, -extent.y, -extent.z}, extent};
}

void BoxIncludePoint(TAxisBox& box, const TAffineVector& p) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < box.min[i]) box.min[i] = p[i];
        if (p[i] > box.max[i]) box.max[i] = p[i];
    }
}

void BoxUnion(TAxisBox& box, const TAxisBox& other) {
    for (int i = 0; i < 3; ++i) {
        if (other.min[i] < box.min[i]) box.min[i] = other.min[i];
        if (other.max[i] > box.max[i]) box.max[i] = other.max[i];
    }
}

void BoxTransform(TAxisBox& box, const TMatrix4x4& M) {
    // The copy is needed because box is overwritten below while the old corners are still being
    // read.
    const TAxisBox source = box;
    const TAffineVector first = MatTransform(source.min, M);
    // Seeding with a transformed corner keeps the result tight; starting from a zero box would
    // always include the origin.
    box = {first, first};
    // Each bit of corner picks max over min on one axis: 5 (binary 101) takes max x, min y, max z.
    // Corner 0 is the seed.
    for (int corner = 1; corner < 8; ++corner) {
        TAffineVector p{(corner & 1) ? source.max.x : source.min.x,
                        (corner & 2) ? source.max.y : source.min.y,
                        (corner & 4) ? source.max.z : source.min.z};
        BoxIncludePoint(box, MatTransform(p, M));
    }
}

bool IsSphereClipped(const TAffineVector& centre, float radius, const TCullingInfo& info) {
    const TAffineVector v =
        VecSub(centre, TAffineVector{info.origin.x, info.origin.y, info.origin.z});
    const TAffineVector axis{info.axis.x, info.axis.y, info.axis.z};
    const float depth = VecDot(v, axis);
    if (depth + radius <= 0) return true;
    if (depth - radius >= info.farDistance) return true;
    if (depth > 0) {
        // The cone's radius at that depth, with a 10 % margin.
        const float reach = radius + 1.1f * depth * info.viewRadius;
        // Compares squared distances from the axis, which avoids a square root. With depth 10,
        // viewRadius 0.5 and radius 1, reach is 6.5, so a centre more than 6.5 off the axis is
        // clipped.
        return VecDistanceSquared(v, VecScale(axis, depth)) > reach * reach;
    }
    return VecNormSquared(v) > radius * radius;
}

bool IsBoxClipped(const TAffineVector& min, const TAffineVector& max, const TCullingInfo& info) {
    return IsSphereClipped(VecScale(VecAdd(min, max), 0.5f), VecDistance(min, max) * 0.5f, info);
}

bool RayHitPlane(const TVector& rayStart, const TVector& rayVector, const TVector& planePoint,
                 const TVector& planeNormal, TVector& hit) {
    const float q = VecDot(rayVector, planeNormal);
    // Must precede the division by q, which would otherwise blow up for a ray parallel to the
    // plane.
    if (std::fabs(q) <= SmallEpsilon) return false;
    const float t = VecDot(VecSub(planePoint, rayStart), planeNormal) / q;
    if (t <= 0) return false;
    hit = VecCombine(rayStart, rayVector, 1, t);
    return true;
}

int32_t RayHitSphere(const TVector& rayStart, const TVector& rayVector, const TVector& centre,
                     float radius, TVector& firstHit, TVector& secondHit) {
    const float a = VecDot(rayVector, VecSub(centre, rayStart));
    const TVector nearest = VecCombine(rayStart, rayVector, 1, a);
    // Squared half-length of the chord, which holds only for a unit rayVector. Radius 5 with
    // nearest 3 from the centre gives e = 16 and w = 4.
    const float e = radius * radius - VecDistanceSquared(centre, nearest);
    if (e < 0) return 0;
    if (e == 0) {
        if (a <= 0) return 0;
        firstHit = nearest;
        return 1;
    }
    const float w = std::sqrt(e);
    if (a - w >= 0) {
        firstHit = VecCombine(rayStart, rayVector, 1, a - w);
        secondHit = VecCombine(rayStart, rayVector, 1, a + w);
        return 2;
    }
    // The entry point is behind the start but the exit is not, so the ray starts inside: a = 2, w
    // = 4 gives -2 and 6, and only 6 is reported.
    if (a + w >= 0) {
        firstHit = VecCombine(rayStart, rayVector, 1, a + w);
        return 1;
    }
    return 0;
}

}  // namespace kavori
