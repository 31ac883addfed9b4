/*
 * Holds the parameters of one light and reports their changes, while the scene does the work of
 * lighting. Setters write a field or copy into an owned colour or coordinate object, then signal
 * the change. The scene hands out the light's slot through TakeLightSlot and takes it back through
 * FreeLightSlot or the destructor. In the traversal the light only passes rendering on to its
 * children.
 */
#include "scene/GLLightSource.h"

namespace kavori {

TGLLightSource::TGLLightSource(TComponent* owner)
    : TGLBaseSceneObject(owner),
      FSpotDirection(std::make_unique<TGLCoordinates>(this, TVector{0, 0, -1, 0}, ckVector, this)),
      FAmbient(std::make_unique<TGLColor>(this, this)),
      FDiffuse(std::make_unique<TGLColor>(this, this)),
      FSpecular(std::make_unique<TGLColor>(this, this)) {
    FDiffuse->InitializeValue(ColorWhite);
}

// Unregisters here, not in the base destructor: by then a virtual call would no longer reach this
// class's FreeLightSlot.
TGLLightSource::~TGLLightSource() {
    if (Scene() != nullptr) Scene()->UnregisterLight(this);
}

void TGLLightSource::Publish(TPublisher<TGLLightSource>& p) {
    using L = TGLLightSource;
    p.Object("Ambient", &L::Ambient, &L::SetAmbient);
    p.Object("Diffuse", &L::Diffuse, &L::SetDiffuse);
    p.Object("Specular", &L::Specular, &L::SetSpecular);
    p.Float("ConstAttenuation", &L::ConstAttenuation, &L::SetConstAttenuation);
    p.Float("LinearAttenuation", &L::LinearAttenuation, &L::SetLinearAttenuation);
    p.Float("QuadraticAttenuation", &L::QuadraticAttenuation, &L::SetQuadraticAttenuation);
    p.Object("Position", &L::Position, &L::SetPosition);
    p.Enum("LightStyle", &L::LightStyle, &L::SetLightStyle, cLightStyleNames, lsSpot);
    p.Boolean("Shining", &L::Shining, &L::SetShining, true);
    p.Float("SpotCutOff", &L::SpotCutOff, &L::SetSpotCutOff);
    p.Float("SpotExponent", &L::SpotExponent, &L::SetSpotExponent);
    p.Object("SpotDirection", &L::SpotDirection, &L::SetSpotDirection);
    p.Event("OnProgress", static_cast<TGLProgressEvent L::*>(&L::OnProgress));
}

// Signals only for a real change: SetSpotCutOff(180) on a new light finds 180 already there and
// returns without a notice.
template <class V>
void TGLLightSource::Change(V& field, V value) {
    if (field == value) return;
    field = value;
    SignalChange(this);
}

void TGLLightSource::SetConstAttenuation(float value) { Change(FConstAttenuation, value); }
void TGLLightSource::SetLinearAttenuation(float value) { Change(FLinearAttenuation, value); }
void TGLLightSource::SetQuadraticAttenuation(float value) { Change(FQuadraticAttenuation, value); }
void TGLLightSource::SetLightStyle(TLightStyle value) { Change(FLightStyle, value); }
void TGLLightSource::SetShining(bool value) { Change(FShining, value); }
void TGLLightSource::SetSpotCutOff(float value) { Change(FSpotCutOff, value); }
void TGLLightSource::SetSpotExponent(float value) { Change(FSpotExponent, value); }

// Copies the components, so the light keeps its own colour object. Value must not be null, and the
// notice goes out even when the colour is equal.
void TGLLightSource::SetColor(TGLColor& colour, const TGLColor* value) {
    colour.SetColor(value->AsVector());
    SignalChange(this);
}

void TGLLightSource::SetAmbient(TGLColor* value) { SetColor(*FAmbient, value); }
void TGLLightSource::SetDiffuse(TGLColor* value) { SetColor(*FDiffuse, value); }
void TGLLightSource::SetSpecular(TGLColor* value) { SetColor(*FSpecular, value); }

void TGLLightSource::SetSpotDirection(TGLCoordinates* value) {
    FSpotDirection->AsVector() = value->AsVector();
    // Forces W to 0 after the whole vector was copied: (1, 2, 3, 1) ends as (1, 2, 3, 0), a
    // direction that translation does not move.
    FSpotDirection->SetComponent(3, 0);
    SignalChange(this);
}

void TGLLightSource::CoordinatesChanged(TObject* sender) {
    TGLBaseSceneObject::CoordinatesChanged(sender);
    InvalidateTransform();
}

void TGLLightSource::TakeLightSlot(TGLSceneHost& scene) { scene.RegisterLight(this); }

void TGLLightSource::FreeLightSlot(TGLSceneHost& scene) { scene.UnregisterLight(this); }

// 0 is never a valid OpenGL display list name, so it stands for having no list.
uint32_t TGLLightSource::PrepareList(TRenderContextInfo&) { return 0; }

void TGLLightSource::RenderSelfAndChildren(TRenderContextInfo& rci, bool, bool renderChildren) {
    if (renderChildren) RenderChildren(rci);
}

// A ray always misses a light, and hitPoint and hitNormal stay as the caller left them.
bool TGLLightSource::IntersectRay(const TVector&, const TVector&, TVector*, TVector*) {
    return false;
}

}  // namespace kavori
