/*
 * Draws an object's geometry under its own material, skipping the material work when the state
 * cache already holds a plain appearance. The decision rests on a kept key: material notices make
 * it stale, and the next MaterialKey call fetches it again. IsBlended and rendering both go
 * through that key.
 */
#include "scene/GLCustomSceneObject.h"

#include "materials/GLMaterial.h"
#include "scene/GLBehaviours.h"
#include "scene/KavoriBuffer.h"

namespace kavori {

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* owner)
    : TGLBaseSceneObject(owner), FMaterial(std::make_unique<TGLMaterial>(this, this)) {}

// Defined here because the header only forward-declares TGLMaterial, and unique_ptr needs the
// complete type to delete it.
TGLCustomSceneObject::~TGLCustomSceneObject() = default;

const std::string& TGLCustomSceneObject::Hint() const {
    // Lets an unset hint return a reference that stays valid.
    static const std::string none;
    return FHint ? *FHint : none;
}

void TGLCustomSceneObject::SetHint(const std::string& value) {
    if (value.empty())
        FHint.reset();
    else
        FHint = std::make_unique<std::string>(value);
}

void TGLCustomSceneObject::SetMaterial(TGLMaterial* value) {
    // The contents are copied, so the owned material object, and pointers obtained from
    // Material(), stay the same.
    FMaterial->Assign(value);
    SignalChange(this);
}

// A plain material is opaque: the kept key answers without reading the material.
bool TGLCustomSceneObject::IsBlended() {
    return MaterialKey() == 0 && FMaterial->BlendingMode() != bmOpaque;
}

void TGLCustomSceneObject::MaterialChanged(TObject* sender) {
    // Marked stale before the inherited call, so a key asked for during it is already a fresh one.
    FMaterialKey = kUnknownKey;
    TGLBaseSceneObject::MaterialChanged(sender);
}

void TGLCustomSceneObject::MaterialStructureChanged() {
    FMaterialKey = kUnknownKey;
    TGLBaseSceneObject::MaterialStructureChanged();
}

uint64_t TGLCustomSceneObject::MaterialKey() {
    if (FMaterialKey == kUnknownKey) FMaterialKey = FMaterial->PlainAppearanceKey();
    return FMaterialKey;
}

void TGLCustomSceneObject::FreeDisplayList() {
    TGLBaseSceneObject::FreeDisplayList();
    FMaterial->FreeGLObjects();
}

void TGLCustomSceneObject::RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                                                 bool renderChildren) {
    if (renderSelf &&
        (rci.skipMaterials || TGLMaterial::HoldsPlainAppearance(MaterialKey(), rci))) {
        RenderGeometry(rci);
    } else if (renderSelf) {
        FMaterial->ApplyMaterial(rci);
        // The geometry is drawn at least once, then again each time UnapplyMaterial returns true:
        // true followed by false makes two passes.
        do RenderGeometry(rci);
        while (FMaterial->UnapplyMaterial(rci));
    }
    if (renderChildren) RenderChildren(rci);
}

void TGLCustomSceneObject::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TGLCustomSceneObject*>(source);
    if (other != nullptr && other != this) {
        FMaterial->Assign(other->FMaterial.get());
        SetHint(other->Hint());
    }
    TGLBaseSceneObject::Assign(source);
}

}  // namespace kavori
