// The sphere: a tessellated sphere of latitude strips, optionally cut to a band of latitudes
// and a range of longitudes, with flat or pointed caps over the cut ends.
#pragma once

#include <cstdint>

#include "objects/GLQuadricObject.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// How a sphere cut below its pole is closed: open, a cone to the centre, or a flat disc.
KAVORI_ENUM(TCapType, uint8_t, cCapTypeNames, ctNone, ctCenter, ctFlat)

// Latitudes in degrees (+90 is the +Y pole) and longitudes in degrees (0 is +Z, 90 is +X).
inline constexpr int cMinLatitude = -90, cMaxLatitude = 90;
inline constexpr int cMinLongitude = 0, cMaxLongitude = 360;

// A sphere of Radius around its origin, made of Stacks strips between the latitudes Bottom and
// Top, each of Slices quads between the longitudes Start and Stop. Its geometry is compiled
// into the object's display list.
class TSphere : public TQuadricObject {
    KAVORI_CLASS(TSphere, TQuadricObject)
public:
    using TQuadricObject::TQuadricObject;
    static void Publish(TPublisher<TSphere>& p);

    float Radius() const { return FRadius; }
    void SetRadius(float value);
    // 0 is stored as 1.
    int Slices() const { return FSlices; }
    void SetSlices(int value);
    int Stacks() const { return FStacks; }
    void SetStacks(int value);
    // Latitudes within -90..90; another value raises EPropertyError and leaves the property.
    int Top() const { return FTop; }
    void SetTop(int value);
    int Bottom() const { return FBottom; }
    void SetBottom(int value);
    // Longitudes within 0..360, with Start <= Stop: a value out of range raises EPropertyError,
    // a Start beyond Stop (or a Stop before Start) fails an assertion; either leaves the value.
    int Start() const { return FStart; }
    void SetStart(int value);
    int Stop() const { return FStop; }
    void SetStop(int value);
    TCapType TopCap() const { return FTopCap; }
    void SetTopCap(TCapType value);
    TCapType BottomCap() const { return FBottomCap; }
    void SetBottomCap(TCapType value);

    // From another sphere: radius, tessellation, the latitude and longitude limits and both
    // caps; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // The object's Scale times |Radius|.
    TVector HalfExtents() override;
    // Against the sphere of Radius in local space. The normal is perpendicular to the surface as
    // placed (also under a non-uniform scale) and as long as the hit's distance from the centre,
    // the radius as the world sees it.
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                      TVector* hitPoint = nullptr, TVector* hitNormal = nullptr) override;
    // The caps and strips in a scaled unit frame, inside the polygon attributes' bracket; inside
    // normals also turn the front-face winding for the length of the emission.
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    void SetTessellation(int& field, int value);
    void SetLatitude(int& field, int value, const char* name);

    float FRadius = 0.5f;
    int FSlices = 16;
    int FStacks = 16;
    int FTop = cMaxLatitude;
    int FBottom = cMinLatitude;
    int FStart = cMinLongitude;
    int FStop = cMaxLongitude;
    TCapType FTopCap = ctNone;
    TCapType FBottomCap = ctNone;
};

}  // namespace kavori
KAVORI_EXPORT_END
