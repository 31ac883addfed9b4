#include "objects/GLCylinderBase.h"

#include <limits>

namespace kavori {

// No value equals NaN, so none counts as the default.
TPropInfo& AlwaysStored(TPropInfo& info) {
    info.HasDefault = true;
    info.FloatDefault = std::numeric_limits<double>::quiet_NaN();
    return info;
}

void TCylinderBase::Publish(TPublisher<TCylinderBase>& p) {
    using C = TCylinderBase;
    AlwaysStored(p.Float("BottomRadius", &C::BottomRadius, &C::SetBottomRadius));
    AlwaysStored(p.Float("Height", &C::Height, &C::SetHeight));
    p.Integer("Slices", &C::Slices, &C::SetSlices, 16);
    p.Integer("Stacks", &C::Stacks, &C::SetStacks, 4);
    p.Integer("Loops", &C::Loops, &C::SetLoops, 1);
}

void TCylinderBase::SetLoops(int value) {
    if (value > 0) Change(FLoops, value);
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

}  // namespace kavori
