// The frustum: a pyramid on a rectangular base, cut parallel to the base, with six optional
// faces.
#pragma once

#include <cstdint>

#include "objects/GLNormalDirection.h"
#include "platform/Enums.h"
#include "platform/Export.h"
#include "platform/Sets.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TFrustrumPart, uint8_t, cFrustrumPartNames, fpTop, fpBottom, fpFront, fpBack, fpLeft,
            fpRight)
using TFrustrumParts = TSet<TFrustrumPart>;

inline constexpr TFrustrumParts cAllFrustrumParts{fpTop,  fpBottom, fpFront,
                                                  fpBack, fpLeft,   fpRight};

// The base, BaseWidth (X) x BaseDepth (Z), lies in y = 0 centred on the origin; the sides rise
// towards the apex at (0, ApexHeight, 0) and are cut at y = Height, which never exceeds
// ApexHeight. The four sizes are stored together as the 16-byte binary property
// "FrustrumSize" (ApexHeight, BaseDepth, BaseWidth, Height as little-endian singles), written
// when one of them is not its default (1, 1, 1, 0.5).
class TFrustrum : public TKavoriObject {
    KAVORI_CLASS(TFrustrum, TKavoriObject)
public:
    explicit TFrustrum(TComponent* owner);
    static void Publish(TPublisher<TFrustrum>& p);

    float ApexHeight() const { return FApexHeight; }
    float BaseDepth() const { return FBaseDepth; }
    float BaseWidth() const { return FBaseWidth; }
    float Height() const { return FHeight; }
    // Negative sizes are ignored. An apex below the cut lowers the cut to it; a cut above the
    // apex raises the apex to it.
    void SetApexHeight(float value);
    void SetBaseDepth(float value);
    void SetBaseWidth(float value);
    void SetHeight(float value);
    TFrustrumParts Parts() const { return FParts; }
    void SetParts(TFrustrumParts value);
    TNormalDirection NormalDirection() const { return FNormalDirection; }
    void SetNormalDirection(TNormalDirection value);

    void DefineProperties(TFiler& filer) override;
    // From another frustum: sizes, parts and normal direction; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // The selected faces as one GL_QUADS batch: front, back, left, right, top (only below the
    // apex), bottom. Without height to the apex the sides meet in the apex.
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    bool SetSize(float& field, float value);
    void ReadFrustrumSize(TStream& stream);
    void WriteFrustrumSize(TStream& stream) const;

    float FApexHeight = 1, FBaseDepth = 1, FBaseWidth = 1, FHeight = 0.5f;
    TFrustrumParts FParts = cAllFrustrumParts;
    TNormalDirection FNormalDirection = ndOutside;
};

}  // namespace kavori
KAVORI_EXPORT_END
