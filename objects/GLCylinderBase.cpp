/*
 * Holds what the round shapes derived from this base share: publishing and copying of their
 * dimensions, a guard on the ring count, and the extents of a tube between two radii.
 */
#include "objects/GLCylinderBase.h"

#include <algorithm>
#include <cmath>

namespace kavori {

void TCylinderBase::Publish(TPublisher<TCylinderBase>& p) {
    using C = TCylinderBase;
    p.Float("BottomRadius", &C::BottomRadius, &C::SetBottomRadius).AlwaysStored = true;
    p.Float("Height", &C::Height, &C::SetHeight).AlwaysStored = true;
    p.Integer("Slices", &C::Slices, &C::SetSlices, 16);
    p.Integer("Stacks", &C::Stacks, &C::SetStacks, 4);
    p.Integer("Loops", &C::Loops, &C::SetLoops, 1);
}

void TCylinderBase::SetLoops(int value) {
    if (value > 0) ChangeStructure(FLoops, value);
}

void TCylinderBase::Assign(const TPersistent* source) {
    if (const auto* base = dynamic_cast<const TCylinderBase*>(source)) {
        FBottomRadius = base->FBottomRadius;
        FHeight = base->FHeight;
        FSlices = base->FSlices;
        FStacks = base->FStacks;
        FLoops = base->FLoops;
    }
    TQuadricObject::Assign(source);
}

TVector TCylinderBase::TubeHalfExtents(float topRadius) {
    const TVector& scale = Scale()->AsVector();
    // The larger magnitude wins, so a negative radius still gives a positive extent: radii -2 and
    // 0.5, Height 1 and unit scale yield (2, 0.5, 2).
    const float radius = std::max(std::fabs(topRadius), std::fabs(FBottomRadius));
    return {radius * scale.x, FHeight * 0.5f * scale.y, radius * scale.z, 0};
}

}  // namespace kavori
