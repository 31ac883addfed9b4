#include "objects/GLDisk.h"

#include <cmath>

#include "gl/OpenGL12.h"
#include "math/Geometry.h"
#include "math/GeometryBB.h"

namespace kavori {

void TDisk::Publish(TPublisher<TDisk>& p) {
    p.Float("InnerRadius", &TDisk::InnerRadius, &TDisk::SetInnerRadius).AlwaysStored = true;
    p.Float("OuterRadius", &TDisk::OuterRadius, &TDisk::SetOuterRadius).AlwaysStored = true;
    p.Integer("Slices", &TDisk::Slices, &TDisk::SetSlices, 16);
    p.Integer("Loops", &TDisk::Loops, &TDisk::SetLoops, 2);
    p.Float("StartAngle", &TDisk::StartAngle, &TDisk::SetStartAngle).AlwaysStored = true;
    p.Float("SweepAngle", &TDisk::SweepAngle, &TDisk::SetSweepAngle).AlwaysStored = true;
}

void TDisk::Assign(const TPersistent* source) {
    if (const auto* disk = dynamic_cast<const TDisk*>(source)) {
        FInnerRadius = disk->FInnerRadius;
        FOuterRadius = disk->FOuterRadius;
        FSlices = disk->FSlices;
        FLoops = disk->FLoops;
        FStartAngle = disk->FStartAngle;
        FSweepAngle = disk->FSweepAngle;
    }
    TQuadricObject::Assign(source);
}

TVector TDisk::HalfExtents() {
    const TVector& scale = Scale()->AsVector();
    const float r = std::fabs(FOuterRadius);
    return {r * scale.x, r * scale.y, 0, 0};
}

// The angles as GLU draws them: a sweep beyond a full turn is a full turn, a negative one runs
// back from the start.
bool TDisk::WithinSweep(float x, float y) const {
    float start = FStartAngle, sweep = FSweepAngle;
    if (sweep >= 360 || sweep <= -360) return true;
    if (sweep < 0) {
        start += sweep;
        sweep = -sweep;
    }
    float offset = std::fmod(RadToDeg(std::atan2(x, y)) - start, 360.0f);
    if (offset < 0) offset += 360;
    return offset <= sweep;
}

bool TDisk::IntersectRay(const TVector& rayStart, const TVector& rayVector, TVector* hitPoint,
                         TVector* hitNormal) {
    // The local +Z taken as a normal: perpendicular to the drawn plane also when a parent's
    // non-uniform scale shears the object's axes, where the world direction would not be.
    const TVector normal = VecNormalize(LocalNormalToWorld({0, 0, 1, 0}));
    TVector hit;
    if (!RayHitPlane(rayStart, rayVector, WorldPosition(), normal, hit)) return false;
    const TVector local = WorldToLocal(hit);
    const float distance2 = local.x * local.x + local.y * local.y + local.z * local.z;
    if (distance2 < FInnerRadius * FInnerRadius || distance2 > FOuterRadius * FOuterRadius)
        return false;
    if (!WithinSweep(local.x, local.y)) return false;
    if (hitPoint != nullptr) *hitPoint = hit;
    if (hitNormal != nullptr) *hitNormal = normal;
    return true;
}

void TDisk::EmitGeometry(TRenderContextInfo&) {
    const TScopedQuadric quadric;
    if (!quadric) return;
    ConfigureQuadric(quadric.Get());
    gluPartialDisk(quadric.Get(), FInnerRadius, FOuterRadius, FSlices, FLoops, FStartAngle,
                   FSweepAngle);
}

}  // namespace kavori
