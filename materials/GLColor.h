// Colours and face properties (part of the unit GLTexture): the colour property object used by
// materials, lights, fog and the buffer's background, streamed as the 16-byte binary property
// "Color", and the per-face colour set of a material.
#pragma once

#include <memory>

#include "gl/GLStateCache.h"
#include "materials/GLMaterialOwner.h"
#include "math/VectorTypes.h"
#include "persistence/GLCoordinates.h"
#include "persistence/GLUpdateAble.h"
#include "platform/Colors.h"
#include "platform/Enums.h"
#include "platform/Export.h"
#include "platform/Streams.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

inline constexpr TVector ColorBlack{0, 0, 0, 1};
inline constexpr TVector ColorGray20{0.2f, 0.2f, 0.2f, 1};
inline constexpr TVector ColorGray80{0.8f, 0.8f, 0.8f, 1};
inline constexpr TVector ColorWhite{1, 1, 1, 1};
inline constexpr TVector ColorBlue{0, 0, 1, 1};

// A platform colour (system colours included) as red, green, blue in 0..1 and the alpha given.
TVector ColorVectorFromTColor(TColor color, float alpha);

class TGLColor : public TGLUpdateAbleObject {
    KAVORI_CLASS(TGLColor, TGLUpdateAbleObject)
public:
    // A geometry owner (a scene object whose geometry holds the colour) hears of changes too.
    explicit TGLColor(TGLOwnerLink owner, TGLMaterialOwner* geometryOwner = nullptr);
    // Create, then the colour, then the change callback.
    TGLColor(TGLOwnerLink owner, const TVector& color, const TNotifyEvent& onChanged);
    static void Publish(TPublisher<TGLColor>& p);

    // Without notice; with StoreInitialAsDefault on, the value becomes the default too.
    void InitializeValue(const TVector& color);
    // Always signals, changed or not.
    void SetColor(const TVector& color);
    // Component 0..3; signals only a real change.
    void SetComponent(int index, float value);
    float Red() const { return FColor.x; }
    float Green() const { return FColor.y; }
    float Blue() const { return FColor.z; }
    float Alpha() const { return FColor.w; }
    void SetRed(float value) { SetComponent(0, value); }
    void SetGreen(float value) { SetComponent(1, value); }
    void SetBlue(float value) { SetComponent(2, value); }
    void SetAlpha(float value) { SetComponent(3, value); }
    // In place, for OpenGL calls and writes without notice.
    TVector& AsVector() { return FColor; }
    const TVector& AsVector() const { return FColor; }
    const TVector* DefaultValue() const { return FDefault.get(); }

    // From another colour: the four components, then a notice.
    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;
    // The geometry owner, when there is one, rebuilds its structure first; then the inherited
    // notice.
    void SignalChange(TObject* sender) override;

private:
    bool IsDefault() const;
    void ReadColor(TStream& stream);
    void WriteColor(TStream& stream) const;

    TVector FColor = ColorBlack;
    std::unique_ptr<TVector> FDefault;
    TGLMaterialOwner* FGeometryOwner;
};

KAVORI_ENUM_MAPPED(TPolygonMode, uint8_t, cPolygonModeNames, GLenum, cPolygonModeToGL,
                   (pmFill, GL_FILL), (pmLines, GL_LINE), (pmPoints, GL_POINT))
// Shininess is 0..128.
using TShininess = uint8_t;

class TGLFaceProperties : public TGLUpdateAbleObject {
    KAVORI_CLASS(TGLFaceProperties, TGLUpdateAbleObject)
public:
    explicit TGLFaceProperties(TGLOwnerLink owner);
    static void Publish(TPublisher<TGLFaceProperties>& p);

    TGLColor* Ambient() const { return FAmbient.get(); }
    TGLColor* Diffuse() const { return FDiffuse.get(); }
    TGLColor* Emission() const { return FEmission.get(); }
    TGLColor* Specular() const { return FSpecular.get(); }
    // Copy the components (no notice from the colour), then one notice.
    void SetAmbient(TGLColor* value) { SetFaceColor(*FAmbient, value); }
    void SetDiffuse(TGLColor* value) { SetFaceColor(*FDiffuse, value); }
    void SetEmission(TGLColor* value) { SetFaceColor(*FEmission, value); }
    void SetSpecular(TGLColor* value) { SetFaceColor(*FSpecular, value); }
    TPolygonMode PolygonMode() const { return FPolygonMode; }
    void SetPolygonMode(TPolygonMode value);
    TShininess Shininess() const { return FShininess; }
    void SetShininess(TShininess value);

    // Only from face properties, with one notice; anything else (null too) is ignored.
    void Assign(const TPersistent* source) override;
    // Lit: the material colours through the state cache; unlit: the diffuse colour as the
    // current colour. Then the polygon mode.
    void ApplyToFace(GLenum face, bool lighting);

private:
    void SetFaceColor(TGLColor& color, const TGLColor* value);

    std::unique_ptr<TGLColor> FAmbient, FDiffuse, FSpecular, FEmission;
    TPolygonMode FPolygonMode = pmFill;
    TShininess FShininess = 0;
};

}  // namespace kavori
KAVORI_EXPORT_END
