// Bounding volumes of the scene graph: axis-aligned boxes, the test that decides whether a
// sphere or a box lies outside the view cone, and the ray tests used for picking.
#pragma once

#include <cstdint>

#include "math/VectorTypes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Minimum corner followed by maximum corner; valid when min <= max on every axis (not enforced).
struct TAxisBox {
    TAffineVector min;
    TAffineVector max;
};

// The view cone of a frame: the camera position, its unit viewing direction, the radius of the
// view at unit depth and the distance beyond which nothing is drawn.
struct TCullingInfo {
    TVector origin;
    TVector axis;
    float viewRadius;
    float farDistance;
};

// max = |v| per axis, min = −max; w is ignored.
TAxisBox BoxFromHalfExtents(const TVector& v);
void BoxIncludePoint(TAxisBox& box, const TAffineVector& p);
void BoxUnion(TAxisBox& box, const TAxisBox& other);
// The box around the eight corners of box transformed as points by M.
void BoxTransform(TAxisBox& box, const TMatrix4x4& M);

// True when the sphere certainly lies outside the view cone: behind the viewer, beyond the far
// distance, or off to the side of the cone.
bool IsSphereClipped(const TAffineVector& centre, float radius, const TCullingInfo& info);
// IsSphereClipped of the sphere around the box.
bool IsBoxClipped(const TAffineVector& min, const TAffineVector& max, const TCullingInfo& info);

// The point where the ray start + t·vector (t > 0) meets the plane; false when the ray is
// parallel to the plane (even when it lies in it) or the plane is behind the start.
bool RayHitPlane(const TVector& rayStart, const TVector& rayVector, const TVector& planePoint,
                 const TVector& planeNormal, TVector& hit);
// The points where the ray (unit vector) enters and leaves the sphere ahead of its start;
// returns their number. With one hit only firstHit is written.
int32_t RayHitSphere(const TVector& rayStart, const TVector& rayVector, const TVector& centre,
                     float radius, TVector& firstHit, TVector& secondHit);

}  // namespace kavori
KAVORI_EXPORT_END
