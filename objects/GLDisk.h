// The disk: a flat ring or pie slice of GLU's partial disk in the local XY plane.
#pragma once

#include "objects/GLQuadricObject.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// A disk between InnerRadius and OuterRadius in the local XY plane, facing +Z for outside
// normals, cut to SweepAngle degrees from StartAngle (0 along +Y, 90 along +X), of Slices
// sectors and Loops rings. Its geometry is compiled into the object's display list.
class TDisk : public TQuadricObject {
    KAVORI_CLASS(TDisk, TQuadricObject)
public:
    using TQuadricObject::TQuadricObject;
    static void Publish(TPublisher<TDisk>& p);

    float InnerRadius() const { return FInnerRadius; }
    void SetInnerRadius(float value) { ChangeStructure(FInnerRadius, value); }
    float OuterRadius() const { return FOuterRadius; }
    void SetOuterRadius(float value) { ChangeStructure(FOuterRadius, value); }
    int Slices() const { return FSlices; }
    void SetSlices(int value) { ChangeStructure(FSlices, value); }
    int Loops() const { return FLoops; }
    void SetLoops(int value) { ChangeStructure(FLoops, value); }
    float StartAngle() const { return FStartAngle; }
    void SetStartAngle(float value) { ChangeStructure(FStartAngle, value); }
    float SweepAngle() const { return FSweepAngle; }
    void SetSweepAngle(float value) { ChangeStructure(FSweepAngle, value); }

    // From another disk: the radii, the tessellation and the angles; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // (|OuterRadius| times the Scale's x and y, 0, 0).
    TVector HalfExtents() override;
    // Against the disk's plane through its world position (both sides count): the hit must lie
    // between the radii and within the swept angle. The normal is the unit normal of that plane
    // on the side of local +Z; the world direction, unless a parent's non-uniform scale shears
    // the object's axes.
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                      TVector* hitPoint = nullptr, TVector* hitNormal = nullptr) override;
    // One GLU partial disk, the values passed as they are.
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    bool WithinSweep(float x, float y) const;

    float FInnerRadius = 0;
    float FOuterRadius = 0.5f;
    int FSlices = 16;
    int FLoops = 2;
    float FStartAngle = 0;
    float FSweepAngle = 360;
};

}  // namespace kavori
KAVORI_EXPORT_END
