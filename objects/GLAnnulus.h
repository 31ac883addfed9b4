// The annulus: a thick-walled tube with an outer and an inner GLU side and ring-shaped ends.
#pragma once

#include <cstdint>

#include "objects/GLCylinderBase.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TAnnulusPart, uint8_t, cAnnulusPartNames, anInnerSides, anOuterSides, anBottom, anTop)
using TAnnulusParts = TSet<TAnnulusPart>;

inline constexpr TAnnulusParts cAllAnnulusParts{anInnerSides, anOuterSides, anBottom, anTop};

// A tube along local Y centred on its origin, its wall between the inner and the outer radius
// at each end.
class TAnnulus : public TCylinderBase {
    KAVORI_CLASS(TAnnulus, TCylinderBase)
public:
    using TCylinderBase::TCylinderBase;
    static void Publish(TPublisher<TAnnulus>& p);

    float BottomInnerRadius() const { return FBottomInnerRadius; }
    void SetBottomInnerRadius(float value) { ChangeStructure(FBottomInnerRadius, value); }
    float TopInnerRadius() const { return FTopInnerRadius; }
    void SetTopInnerRadius(float value) { ChangeStructure(FTopInnerRadius, value); }
    float TopRadius() const { return FTopRadius; }
    void SetTopRadius(float value) { ChangeStructure(FTopRadius, value); }
    TAnnulusParts Parts() const { return FParts; }
    void SetParts(TAnnulusParts value) { ChangeStructure(FParts, value); }

    // From another annulus: the inner radii, the top radius and the parts; then the inherited
    // copy.
    void Assign(const TPersistent* source) override;
    // (r, Height/2, r) times the object's Scale, r the larger of the two outer radii.
    TVector HalfExtents() override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float FBottomInnerRadius = 0.3f;
    float FTopInnerRadius = 0.3f;
    float FTopRadius = 0.5f;
    TAnnulusParts FParts = cAllAnnulusParts;
};

}  // namespace kavori
KAVORI_EXPORT_END
