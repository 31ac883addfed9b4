// The common base of the round primitives built along an axis from GLU cylinders and disks:
// the cone, the cylinder, the annulus and the arrow line.
#pragma once

#include "objects/GLQuadricObject.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The bottom radius and height of the shape, and how finely GLU divides it: Slices around the
// axis, Stacks along it, Loops across the disks.
class TCylinderBase : public TQuadricObject {
    KAVORI_CLASS(TCylinderBase, TQuadricObject)
public:
    using TQuadricObject::TQuadricObject;
    static void Publish(TPublisher<TCylinderBase>& p);

    float BottomRadius() const { return FBottomRadius; }
    void SetBottomRadius(float value) { ChangeStructure(FBottomRadius, value); }
    float Height() const { return FHeight; }
    void SetHeight(float value) { ChangeStructure(FHeight, value); }
    int Slices() const { return FSlices; }
    void SetSlices(int value) { ChangeStructure(FSlices, value); }
    int Stacks() const { return FStacks; }
    void SetStacks(int value) { ChangeStructure(FStacks, value); }
    int Loops() const { return FLoops; }
    // Values <= 0 are ignored.
    void SetLoops(int value);

    // From another cylinder base: the five properties above; then the inherited copy.
    void Assign(const TPersistent* source) override;

protected:
    // (r, Height/2, r) times the Scale, r the larger of |topRadius| and |BottomRadius|: the
    // extents of a tube between the two radii.
    TVector TubeHalfExtents(float topRadius);

private:
    float FBottomRadius = 0.5f;
    float FHeight = 1;
    int FSlices = 16;
    int FStacks = 4;
    int FLoops = 1;
};

}  // namespace kavori
KAVORI_EXPORT_END
