#include "materials/GLMaterial.h"

#include "materials/GLMaterialLibrary.h"

namespace kavori {

namespace {

constexpr std::string_view cUnit = "GLTexture";

// The entry the name resolves to in the library, or null.
TGLLibMaterial* EntryOf(const TGLMaterialLibrary* library, const std::string& name) {
    return library ? library->Materials()->MaterialByName(name) : nullptr;
}

}  // namespace

TGLMaterial::TGLMaterial(TGLOwnerLink owner, TGLMaterialOwner* materialOwner)
    : TGLUpdateAbleObject(owner),
      FFrontProperties(std::make_unique<TGLFaceProperties>(this)),
      FTexture(std::make_unique<TGLTexture>(this, this)),
      FMaterialOwner(materialOwner) {}

TGLMaterial::~TGLMaterial() {
    if (FLibMaterial) FLibMaterial->RemoveUser(this);
    if (FMaterialLibrary) FMaterialLibrary->DetachMaterial(this);
    FBackProperties.reset();
    FFrontProperties.reset();
    FTexture.reset();
}

void TGLMaterial::Publish(TPublisher<TGLMaterial>& p) {
    auto withoutLibMaterial = [](const TObject* o) {
        return static_cast<const TGLMaterial*>(o)->StoredWithoutLibMaterial();
    };
    p.Object("BackProperties", &TGLMaterial::BackProperties, &TGLMaterial::SetBackProperties)
        .Stored = withoutLibMaterial;
    p.Object("FrontProperties", &TGLMaterial::FrontProperties, &TGLMaterial::SetFrontProperties)
        .Stored = withoutLibMaterial;
    p.Enum("BlendingMode", &TGLMaterial::BlendingMode, &TGLMaterial::SetBlendingMode,
           cBlendingModeNames, bmOpaque)
        .Stored = withoutLibMaterial;
    p.Set("MaterialOptions", &TGLMaterial::MaterialOptions, &TGLMaterial::SetMaterialOptions,
          cMaterialOptionNames);
    p.Object("Texture", &TGLMaterial::Texture, &TGLMaterial::SetTexture).Stored =
        withoutLibMaterial;
    p.Enum("FaceCulling", &TGLMaterial::FaceCulling, &TGLMaterial::SetFaceCulling,
           cFaceCullingNames, fcBufferDefault);
    p.Component("MaterialLibrary", &TGLMaterial::MaterialLibrary, &TGLMaterial::SetMaterialLibrary);
    p.String("LibMaterialName", &TGLMaterial::LibMaterialName, &TGLMaterial::SetLibMaterialName);
}

TGLFaceProperties* TGLMaterial::BackProperties() const {
    if (!FBackProperties)
        FBackProperties = std::make_unique<TGLFaceProperties>(const_cast<TGLMaterial*>(this));
    return FBackProperties.get();
}

void TGLMaterial::SetFrontProperties(TGLFaceProperties* value) {
    FFrontProperties->Assign(value);
    SignalChange(this);
}

void TGLMaterial::SetBackProperties(TGLFaceProperties* value) {
    BackProperties()->Assign(value);
    SignalChange(this);
}

void TGLMaterial::SetBlendingMode(TBlendingMode value) {
    if (value == FBlendingMode) return;
    FBlendingMode = value;
    SignalChange(this);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions value) {
    if (value == FMaterialOptions) return;
    FMaterialOptions = value;
    SignalChange(this);
}

void TGLMaterial::SetFaceCulling(TFaceCulling value) {
    if (value == FFaceCulling) return;
    FFaceCulling = value;
    SignalChange(this);
}

void TGLMaterial::SetMaterialLibrary(TGLMaterialLibrary* value) {
    if (value != FMaterialLibrary) {
        if (FMaterialLibrary) FMaterialLibrary->DetachMaterial(this);
        FMaterialLibrary = value;
        if (FMaterialLibrary) FMaterialLibrary->AttachMaterial(this);
    }
    SetLibMaterialName(FLibMaterialName);
}

// The chain of entries starting at the candidate is followed through each entry's own
// material. Reaching this material again, or a chain of cMaxLibMaterialChain entries, is a
// cycle: rendering it would never end.
void TGLMaterial::SetLibMaterialName(const std::string& name) {
    TGLLibMaterial* candidate = EntryOf(FMaterialLibrary, name);
    int steps = 0;
    for (TGLLibMaterial* current = candidate; current && steps < cMaxLibMaterialChain; ++steps) {
        const TGLMaterial* material = current->Material();
        Assert(material != this, cUnit, "Error: Cyclic material reference detected!");
        current = EntryOf(material->FMaterialLibrary, material->FLibMaterialName);
    }
    Assert(steps < cMaxLibMaterialChain, cUnit, "Error: Cyclic material reference detected!");
    FLibMaterialName = name;
    if (candidate == FLibMaterial) return;
    if (FLibMaterial) FLibMaterial->RemoveUser(this);
    FLibMaterial = candidate;
    if (FLibMaterial) FLibMaterial->AddUser(this);
    TextureMappingChanged();
}

void TGLMaterial::LibMaterialChanged(TGLLibMaterial* entry) { SignalChange(entry); }

void TGLMaterial::LibMaterialGone() {
    if (FMaterialLibrary) FMaterialLibrary->DetachMaterial(this);
    FMaterialLibrary = nullptr;
    FLibMaterialName.clear();
    FLibMaterial = nullptr;
}

void TGLMaterial::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGLMaterial*>(source);
    if (!other) return TGLUpdateAbleObject::Assign(source);
    if (other->FBackProperties)
        BackProperties()->Assign(other->FBackProperties.get());
    else
        FBackProperties.reset();
    FFrontProperties->Assign(other->FFrontProperties.get());
    FBlendingMode = other->FBlendingMode;
    FMaterialOptions = other->FMaterialOptions;
    FTexture->Assign(other->FTexture.get());
    if (other->FMaterialLibrary != FMaterialLibrary) {
        if (FMaterialLibrary) FMaterialLibrary->DetachMaterial(this);
        FMaterialLibrary = other->FMaterialLibrary;
        if (FMaterialLibrary) FMaterialLibrary->AttachMaterial(this);
    }
    SetLibMaterialName(other->FLibMaterialName);
    SignalChange(this);
}

void TGLMaterial::ApplyMaterial(TRenderContextInfo& rci) {
    if (FLibMaterial) return FLibMaterial->ApplyLibMaterial(rci);
    if (FMaterialOptions.Contains(moNoLighting) && rci.capabilities.Contains(gcLighting)) {
        DisableCapability(rci.capabilities, gcLighting);
        ++rci.lightingSuspendCount;
    }
    FFrontProperties->ApplyToFace(GL_FRONT, rci.capabilities.Contains(gcLighting));
    ApplyFaceCulling(rci);
    ApplyBlending(rci);
    if (FMaterialOptions.Contains(moIgnoreFog) && rci.capabilities.Contains(gcFog)) {
        DisableCapability(rci.capabilities, gcFog);
        ++rci.fogSuspendCount;
    }
    FTexture->ApplyTexture(rci);
}

// Faces that are not culled show their back: the back faces then get lit colours of their own.
void TGLMaterial::ApplyFaceCulling(TRenderContextInfo& rci) {
    bool cull = false;
    switch (FFaceCulling) {
        case fcBufferDefault:
            cull = rci.cullBackFaces;
            break;
        case fcCull:
            cull = true;
            break;
        case fcNoCull:
            cull = false;
            break;
        default:
            Assert(false, cUnit);
    }
    bool enabled = rci.capabilities.Contains(gcCullFace);
    if (cull) {
        if (!enabled) EnableCapability(rci.capabilities, gcCullFace);
        return;
    }
    if (enabled) DisableCapability(rci.capabilities, gcCullFace);
    BackProperties()->ApplyToFace(GL_BACK, true);
}

void TGLMaterial::ApplyBlending(TRenderContextInfo& rci) {
    Assert(IsMember(FBlendingMode), cUnit);
    const TGLBlendFunction& function = cBlendingModeToGL[FBlendingMode];
    if (!function.Blends) {
        DisableCapability(rci.capabilities, gcBlend);
        return;
    }
    EnableCapability(rci.capabilities, gcBlend);
    glBlendFunc(function.Source, function.Destination);
}

bool TGLMaterial::UnapplyMaterial(TRenderContextInfo& rci) {
    if (FLibMaterial) return FLibMaterial->UnapplyLibMaterial(rci);
    if (FMaterialOptions.Contains(moNoLighting) && rci.lightingSuspendCount > 0 &&
        --rci.lightingSuspendCount == 0)
        EnableCapability(rci.capabilities, gcLighting);
    if (FMaterialOptions.Contains(moIgnoreFog) && rci.fogSuspendCount > 0 &&
        --rci.fogSuspendCount == 0)
        EnableCapability(rci.capabilities, gcFog);
    if (!FTexture->Disabled()) FTexture->UnapplyTexture(rci);
    return false;
}

void TGLMaterial::TextureMappingChanged() {
    if (FMaterialOwner != nullptr) FMaterialOwner->MaterialStructureChanged();
}

void TGLMaterial::SignalChange(TObject*) {
    if (FMaterialOwner != nullptr) FMaterialOwner->MaterialChanged(this);
}

}  // namespace kavori
