/*
 * Gives scene objects a material of their own and publishes the properties of the classes built on
 * them. Drawing, the blending test, copying and the release of OpenGL objects go through the
 * material that the object holds. The immaterial level publishes placement, tree properties and
 * the hint, and the primitive level below adds the material. The root constructor only sets the
 * flags that mark a root.
 */
#include "scene/GLSceneObjects.h"

#include "scene/GLBehaviours.h"
#include "materials/GLMaterial.h"
#include "scene/KavoriBuffer.h"

namespace kavori {

// ---- custom object ------------------------------------------------------------------------

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* owner)
    : TGLBaseSceneObject(owner), FMaterial(std::make_unique<TGLMaterial>(this, this)) {}

// Defined here because the header only declares TGLMaterial, and deleting through the unique_ptr
// needs the complete type.
TGLCustomSceneObject::~TGLCustomSceneObject() = default;

void TGLCustomSceneObject::SetMaterial(TGLMaterial* value) {
    // The passed material stays with the caller: its settings are copied and the pointer returned
    // by Material() does not change.
    FMaterial->Assign(value);
    SignalChange(this);
}

bool TGLCustomSceneObject::IsBlended() { return FMaterial->BlendingMode() != bmOpaque; }

void TGLCustomSceneObject::FreeDisplayList() {
    TGLBaseSceneObject::FreeDisplayList();
    FMaterial->FreeGLObjects();
}

void TGLCustomSceneObject::RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                                                 bool renderChildren) {
    if (renderSelf && rci.skipMaterials) {
        RenderGeometry(rci);
    } else if (renderSelf) {
        FMaterial->ApplyMaterial(rci);
        // ApplyMaterial runs once, and each true from UnapplyMaterial asks for one more pass. The
        // test follows the body, so two true results and then a false one draw the geometry three
        // times.
        do RenderGeometry(rci);
        while (FMaterial->UnapplyMaterial(rci));
    }
    if (renderChildren) RenderChildren(rci);
}

void TGLCustomSceneObject::Assign(const TPersistent* source) {
    // A null source or one of another class gives null here, so material and hint stay as they
    // are, but the inherited Assign still gets the source.
    const auto* other = dynamic_cast<const TGLCustomSceneObject*>(source);
    if (other != nullptr && other != this) {
        FMaterial->Assign(other->FMaterial.get());
        FHint = other->FHint;
    }
    TGLBaseSceneObject::Assign(source);
}

// ---- roots, immaterial object, primitive base -------------------------------------------------

TKavoriRootObject::TKavoriRootObject(TComponent* owner) : TGLBaseSceneObject(owner) {
    FRenderStyle.Include(rsDirectDraw);
    FIsSceneRoot = true;
}

void TGLImmaterialSceneObject::Publish(TPublisher<TGLImmaterialSceneObject>& p) {
    using T = TGLBaseSceneObject;
    // Marks a property as not stored whatever its value; used for the three angles, the behaviours
    // and the effects.
    auto notStored = [](const TObject*) { return false; };
    p.Enum("ObjectsSorting", &T::ObjectsSorting, &T::SetObjectsSorting, cObjectsSortingNames,
           osInherited);
    p.Enum("VisibilityCulling", &T::VisibilityCulling, &T::SetVisibilityCulling,
           cVisibilityCullingNames, vcInherited);
    p.Object("Direction", &T::Direction, &T::SetDirection);
    p.Float("PitchAngle", &T::PitchAngle, &T::SetPitchAngle).Stored = notStored;
    p.Object("Position", &T::Position, &T::SetPosition);
    p.Float("RollAngle", &T::RollAngle, &T::SetRollAngle).Stored = notStored;
    p.Object("Scale", &T::Scale, &T::SetScale);
    p.Boolean("ShowAxes", &T::ShowAxes, &T::SetShowAxes, false);
    p.Enum("TransformationMode", &T::TransformationMode, &T::SetTransformationMode,
           cTransformationModeNames, tmLocal);
    p.Float("TurnAngle", &T::TurnAngle, &T::SetTurnAngle).Stored = notStored;
    p.Object("Up", &T::Up, &T::SetUp);
    p.Boolean("Visible", &T::Visible, &T::SetVisible, true);
    p.Event("OnProgress", static_cast<TGLProgressEvent TGLImmaterialSceneObject::*>(&T::OnProgress));
    p.Object("Behaviours", &T::Behaviours, &T::SetBehaviours).Stored = notStored;
    p.Object("Effects", &T::Effects, &T::SetEffects).Stored = notStored;
    p.String("Hint", &TGLCustomSceneObject::Hint, &TGLCustomSceneObject::SetHint);
}

void TKavoriObject::Publish(TPublisher<TKavoriObject>& p) {
    p.Object("Material", &TGLCustomSceneObject::Material, &TGLCustomSceneObject::SetMaterial);
}

}  // namespace kavori
