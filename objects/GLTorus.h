// The torus: a ring of circular cross-section around the local Z axis, with an exact ray test.
#pragma once

#include <cstdint>

#include "platform/Export.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The ring's centre circle of radius MajorRadius lies in the local XY plane; the tube around it
// has radius MinorRadius. It is drawn as Rings quad strips of Sides + 1 vertex pairs each, with
// normals and texture coordinates, compiled into the object's display list.
class TTorus : public TKavoriObject {
    KAVORI_CLASS(TTorus, TKavoriObject)
public:
    // The counts are kept within these bounds: fewer cannot close the shape, more would let a
    // stored value make the emission and its display list grow without bound.
    static constexpr uint32_t cMinRings = 2, cMinSides = 3;
    static constexpr uint32_t cMaxRings = 1024, cMaxSides = 1024;

    using TKavoriObject::TKavoriObject;
    static void Publish(TPublisher<TTorus>& p);

    float MajorRadius() const { return FMajorRadius; }
    float MinorRadius() const { return FMinorRadius; }
    // A different value is stored and invalidates the structure.
    void SetMajorRadius(float value);
    void SetMinorRadius(float value);
    uint32_t Rings() const { return FRings; }
    uint32_t Sides() const { return FSides; }
    // The value brought within its bounds; stored and invalidating the structure when different.
    void SetRings(uint32_t value);
    void SetSides(uint32_t value);

    // From another torus: radii and counts; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // (|MajorRadius| + |MinorRadius|, the same, |MinorRadius|) times the object's Scale.
    TVector HalfExtents() override;
    // The first crossing of the ray with the surface ahead of its start; the normal points out
    // of the tube and is not normalised.
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                      TVector* hitPoint = nullptr, TVector* hitNormal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float FMajorRadius = 0.4f;
    float FMinorRadius = 0.1f;
    uint32_t FRings = 25;
    uint32_t FSides = 15;
};

}  // namespace kavori
KAVORI_EXPORT_END
