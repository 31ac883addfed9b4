// The cone: GLU sides narrowing to an apex, and a bottom disk.
#pragma once

#include <cstdint>

#include "objects/GLCylinderBase.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TConePart, uint8_t, cConePartNames, coSides, coBottom)
using TConeParts = TSet<TConePart>;

inline constexpr TConeParts cAllConeParts{coSides, coBottom};

// A cone along local Y centred on its origin: the base of radius BottomRadius at
// y = -Height/2, the apex at y = +Height/2.
class TCone : public TCylinderBase {
    KAVORI_CLASS(TCone, TCylinderBase)
public:
    using TCylinderBase::TCylinderBase;
    static void Publish(TPublisher<TCone>& p);

    TConeParts Parts() const { return FParts; }
    void SetParts(TConeParts value) { ChangeStructure(FParts, value); }

    // From another cone: the parts; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // (|BottomRadius|, Height/2, |BottomRadius|) times the object's Scale.
    TVector HalfExtents() override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    TConeParts FParts = cAllConeParts;
};

}  // namespace kavori
KAVORI_EXPORT_END
