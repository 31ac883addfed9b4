// The cube, the box primitive of the scene graph: six optional textured quads around its local
// origin.
#pragma once

#include <cstdint>

#include "objects/GLNormalDirection.h"
#include "platform/Export.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TCubePart, uint8_t, cCubePartNames, cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight)
using TCubeParts = TSet<TCubePart>;

inline constexpr TCubeParts cAllCubeParts{cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};

// An axis-aligned box of CubeWidth (X) x CubeHeight (Y) x CubeDepth (Z) centred on its origin,
// drawn directly every frame. The three sizes are stored together as the 12-byte binary
// property "CubeSize" (three little-endian singles), written when one of them is not 1.
class TCube : public TKavoriObject {
    KAVORI_CLASS(TCube, TKavoriObject)
public:
    explicit TCube(TComponent* owner);
    static void Publish(TPublisher<TCube>& p);

    float CubeWidth() const { return FCubeSize[0]; }
    float CubeHeight() const { return FCubeSize[1]; }
    float CubeDepth() const { return FCubeSize[2]; }
    // A different value is stored and invalidates the structure.
    void SetCubeWidth(float value) { SetSize(0, value); }
    void SetCubeHeight(float value) { SetSize(1, value); }
    void SetCubeDepth(float value) { SetSize(2, value); }
    TCubeParts Parts() const { return FParts; }
    void SetParts(TCubeParts value);
    TNormalDirection NormalDirection() const { return FNormalDirection; }
    void SetNormalDirection(TNormalDirection value);

    void DefineProperties(TFiler& filer) override;
    // From another cube: sizes, parts and normal direction; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // Half the sizes times the object's Scale.
    TVector HalfExtents() override;
    // The selected faces as one GL_QUADS batch: front, back, left, right, top, bottom.
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    template <bool TexCoords>
    void EmitFaces() const;
    void SetSize(int index, float value);
    void ReadCubeSize(TStream& stream);
    void WriteCubeSize(TStream& stream) const;

    float FCubeSize[3] = {1, 1, 1};
    TCubeParts FParts = cAllCubeParts;
    TNormalDirection FNormalDirection = ndOutside;
};

}  // namespace kavori
KAVORI_EXPORT_END
