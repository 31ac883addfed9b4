// The cylinder: GLU sides from BottomRadius to TopRadius, and a disk at each end.
#pragma once

#include <cstdint>

#include "objects/GLCylinderBase.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TCylinderPart, uint8_t, cCylinderPartNames, cySides, cyBottom, cyTop)
using TCylinderParts = TSet<TCylinderPart>;

inline constexpr TCylinderParts cAllCylinderParts{cySides, cyBottom, cyTop};

// Where the origin sits along the axis: at the middle, at the top face, at the bottom face.
KAVORI_ENUM(TCylinderAlignment, uint8_t, cCylinderAlignmentNames, caCenter, caTop, caBottom)

// A cylinder along local Y, Height long, placed on its origin by Alignment.
class TCylinder : public TCylinderBase {
    KAVORI_CLASS(TCylinder, TCylinderBase)
public:
    using TCylinderBase::TCylinderBase;
    static void Publish(TPublisher<TCylinder>& p);

    float TopRadius() const { return FTopRadius; }
    void SetTopRadius(float value) { ChangeStructure(FTopRadius, value); }
    TCylinderParts Parts() const { return FParts; }
    void SetParts(TCylinderParts value) { ChangeStructure(FParts, value); }
    TCylinderAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TCylinderAlignment value) { ChangeStructure(FAlignment, value); }

    // From another cylinder: top radius, parts and alignment; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // (r, Height/2, r) times the object's Scale, r the larger of the two radii.
    TVector HalfExtents() override;
    // The nearest hit in front of the start on a part that is drawn. The shape is taken as a
    // straight cylinder of radius TopRadius (also where BottomRadius differs); the normal is
    // the unit normal of that surface in world space.
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                      TVector* hitPoint = nullptr, TVector* hitNormal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    // The local y of the bottom and of the top face.
    float BottomY() const;
    float TopY() const { return BottomY() + Height(); }

    float FTopRadius = 0.5f;
    TCylinderParts FParts = cAllCylinderParts;
    TCylinderAlignment FAlignment = caCenter;
};

}  // namespace kavori
KAVORI_EXPORT_END
