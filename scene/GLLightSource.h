// The light source: a scene object standing for one OpenGL light. It holds the light's colours,
// attenuation and spot parameters and where the light is; it draws nothing. Joining a scene
// gives it one of the scene's eight light slots, which fixes its OpenGL light number; the scene
// sends every slot to OpenGL once per frame. Part of the scene unit Kavori.
#pragma once

#include <cstdint>
#include <memory>

#include "gl/GLTypes.h"
#include "materials/GLColor.h"
#include "platform/Export.h"
#include "scene/GLBaseSceneObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TKavori;

KAVORI_ENUM(TLightStyle, uint8_t, cLightStyleNames, lsSpot, lsOmni, lsParallel)

class TGLLightSource : public TGLBaseSceneObject {
    KAVORI_CLASS(TGLLightSource, TGLBaseSceneObject)
public:
    explicit TGLLightSource(TComponent* owner);
    // Empties the light's slot in its scene first.
    ~TGLLightSource() override;

    static void Publish(TPublisher<TGLLightSource>& p);

    // GL_LIGHT0 + the slot the scene gave the light; 0 before it had one.
    GLenum LightID() const { return FLightID; }

    TGLColor* Ambient() const { return FAmbient.get(); }
    TGLColor* Diffuse() const { return FDiffuse.get(); }
    TGLColor* Specular() const { return FSpecular.get(); }
    void SetAmbient(TGLColor* value);
    void SetDiffuse(TGLColor* value);
    void SetSpecular(TGLColor* value);
    float ConstAttenuation() const { return FConstAttenuation; }
    void SetConstAttenuation(float value);
    float LinearAttenuation() const { return FLinearAttenuation; }
    void SetLinearAttenuation(float value);
    float QuadraticAttenuation() const { return FQuadraticAttenuation; }
    void SetQuadraticAttenuation(float value);
    TLightStyle LightStyle() const { return FLightStyle; }
    void SetLightStyle(TLightStyle value);
    bool Shining() const { return FShining; }
    void SetShining(bool value);
    float SpotCutOff() const { return FSpotCutOff; }
    void SetSpotCutOff(float value);
    float SpotExponent() const { return FSpotExponent; }
    void SetSpotExponent(float value);
    TGLCoordinates* SpotDirection() const { return FSpotDirection.get(); }
    // Takes the components with W = 0.
    void SetSpotDirection(TGLCoordinates* value);

    void CoordinatesChanged(TObject* sender) override;
    // A light never compiles a display list.
    uint32_t PrepareList(TRenderContextInfo& rci) override;
    // Draws nothing of its own; renders its children.
    void RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                               bool renderChildren) override;
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                      TVector* hitPoint = nullptr, TVector* hitNormal = nullptr) override;

protected:
    // The slot of the scene the light is in while it is in the scene's tree.
    void TakeLightSlot(TGLSceneHost& scene) override;
    void FreeLightSlot(TGLSceneHost& scene) override;

private:
    friend class TKavori;  // gives the light number with the slot
    template <class V>
    void Change(V& field, V value);
    void SetColor(TGLColor& colour, const TGLColor* value);

    GLenum FLightID = 0;
    std::unique_ptr<TGLCoordinates> FSpotDirection;
    float FSpotExponent = 0;
    float FSpotCutOff = 180;
    float FConstAttenuation = 1;
    float FLinearAttenuation = 0;
    float FQuadraticAttenuation = 0;
    bool FShining = true;
    std::unique_ptr<TGLColor> FAmbient, FDiffuse, FSpecular;
    TLightStyle FLightStyle = lsSpot;
};

}  // namespace kavori
KAVORI_EXPORT_END
