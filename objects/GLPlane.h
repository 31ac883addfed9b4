// The plane: a rectangle in the local XY plane facing +Z, one quad or a mesh of tiles.
#pragma once

#include <cstdint>

#include "platform/Enums.h"
#include "platform/Export.h"
#include "platform/Sets.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TPlaneStyle, uint8_t, cPlaneStyleNames, psSingleQuad, psTileTexture)
using TPlaneStyles = TSet<TPlaneStyle>;

inline constexpr TPlaneStyles cDefaultPlaneStyles{psSingleQuad, psTileTexture};

// A Width x Height rectangle centred on its origin, drawn directly every frame. With
// psTileTexture the texture repeats XTiles x YTiles times, shifted by the offsets; with
// psSingleQuad it is one quad, otherwise one triangle strip per row of tiles.
class TPlane : public TKavoriObject {
    KAVORI_CLASS(TPlane, TKavoriObject)
public:
    explicit TPlane(TComponent* owner);
    static void Publish(TPublisher<TPlane>& p);

    // A different value is stored and invalidates the structure.
    float Width() const { return FWidth; }
    void SetWidth(float value);
    float Height() const { return FHeight; }
    void SetHeight(float value);
    float XOffset() const { return FXOffset; }
    void SetXOffset(float value);
    float YOffset() const { return FYOffset; }
    void SetYOffset(float value);
    uint32_t XTiles() const { return FXTiles; }
    void SetXTiles(uint32_t value);
    uint32_t YTiles() const { return FYTiles; }
    void SetYTiles(uint32_t value);
    TPlaneStyles Style() const { return FStyle; }
    void SetStyle(TPlaneStyles value);

    // From another plane: sizes, offsets, tiles and style; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // Half the width and height times the X and Y scale; no depth.
    TVector HalfExtents() override;
    // Hits the rectangle from either side; the normal faces the ray's start.
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector, TVector* hitPoint,
                      TVector* hitNormal) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    void EmitTiles(float s0, float t0, float s1, float t1) const;

    float FWidth = 1, FHeight = 1;
    float FXOffset = 0, FYOffset = 0;
    uint32_t FXTiles = 1, FYTiles = 1;
    TPlaneStyles FStyle = cDefaultPlaneStyles;
};

}  // namespace kavori
KAVORI_EXPORT_END
