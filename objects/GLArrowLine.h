// The arrow line: a GLU shaft along local Z with a cone-shaped head at either end.
#pragma once

#include <cstdint>

#include "objects/GLCylinderBase.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TArrowLinePart, uint8_t, cArrowLinePartNames, alLine, alTopArrow, alBottomArrow)
using TArrowLineParts = TSet<TArrowLinePart>;

inline constexpr TArrowLineParts cDefaultArrowLineParts{alLine, alTopArrow};

// How a head sits on the Height of the line: beyond its end, half over it, or within it.
KAVORI_ENUM(TArrowHeadStackingStyle, uint8_t, cArrowHeadStackingStyleNames, ahssStacked,
            ahssCentered, ahssIncluded)

// An arrow along local Z centred on its origin: the shaft runs from BottomRadius at -Z to
// TopRadius at +Z, the heads point outwards.
class TArrowLine : public TCylinderBase {
    KAVORI_CLASS(TArrowLine, TCylinderBase)
public:
    explicit TArrowLine(TComponent* owner);
    static void Publish(TPublisher<TArrowLine>& p);

    float TopRadius() const { return FTopRadius; }
    void SetTopRadius(float value) { ChangeStructure(FTopRadius, value); }
    float TopArrowHeadHeight() const { return FTopArrowHeadHeight; }
    void SetTopArrowHeadHeight(float value) { ChangeStructure(FTopArrowHeadHeight, value); }
    float TopArrowHeadRadius() const { return FTopArrowHeadRadius; }
    void SetTopArrowHeadRadius(float value) { ChangeStructure(FTopArrowHeadRadius, value); }
    float BottomArrowHeadHeight() const { return FBottomArrowHeadHeight; }
    void SetBottomArrowHeadHeight(float value) { ChangeStructure(FBottomArrowHeadHeight, value); }
    float BottomArrowHeadRadius() const { return FBottomArrowHeadRadius; }
    void SetBottomArrowHeadRadius(float value) { ChangeStructure(FBottomArrowHeadRadius, value); }
    TArrowHeadStackingStyle HeadStackingStyle() const { return FHeadStackingStyle; }
    void SetHeadStackingStyle(TArrowHeadStackingStyle value) {
        ChangeStructure(FHeadStackingStyle, value);
    }
    TArrowLineParts Parts() const { return FParts; }
    void SetParts(TArrowLineParts value) { ChangeStructure(FParts, value); }

    // From another arrow line: its own properties; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // The box around the parts drawn, heads included, times the object's Scale.
    TVector HalfExtents() override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    // The share of a head's height that lies within Height: 0, 0.5 or 1.
    float HeadOverlap() const;
    void EmitTopArrow(GLUquadric* q) const;
    void EmitBottomArrow(GLUquadric* q) const;
    void EmitShaft(GLUquadric* q, float start, float length) const;

    float FTopRadius = 0.1f;
    float FTopArrowHeadHeight = 0.5f;
    float FTopArrowHeadRadius = 0.2f;
    float FBottomArrowHeadHeight = 0.5f;
    float FBottomArrowHeadRadius = 0.2f;
    TArrowHeadStackingStyle FHeadStackingStyle = ahssStacked;
    TArrowLineParts FParts = cDefaultArrowLineParts;
};

}  // namespace kavori
KAVORI_EXPORT_END
