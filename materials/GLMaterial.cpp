#include "materials/GLMaterial.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "gl/XOpenGL.h"
#include "materials/GLMaterialLibrary.h"

namespace kavori {

namespace {

constexpr std::string_view cUnit = "GLTexture";

// The entry the name resolves to in the library, or null.
TGLLibMaterial* EntryOf(const TGLMaterialLibrary* library, const std::string& name) {
    return library ? library->Materials()->MaterialByName(name) : nullptr;
}

// What ApplyMaterial leaves in the state cache for a skippable material: the front face and,
// when the material has them, the back face properties, and the face culling. Flat and zeroed
// first, so that two appearances compare as bytes.
struct TAppearance {
    float Front[4][4];  // emission, ambient, diffuse, specular
    float Back[4][4];
    TShininess FrontShininess, BackShininess;
    TPolygonMode FrontMode, BackMode;
    TFaceCulling FaceCulling;
    bool WithBack;
};

// The key of the appearance last applied by a skippable material (0: none), with the state
// cache's change count, the capabilities and the back-face culling of that moment.
struct THeldAppearance {
    uint64_t Key = 0;
    uint64_t Changes = 0;
    TGLCapabilities Capabilities;
    bool CullBackFaces = false;
};
THeldAppearance gHeld;

void CopyFace(const TGLFaceProperties& face, float (&colors)[4][4], TShininess& shininess,
              TPolygonMode& mode) {
    std::memcpy(colors[0], &face.Emission()->AsVector().x, sizeof colors[0]);
    std::memcpy(colors[1], &face.Ambient()->AsVector().x, sizeof colors[1]);
    std::memcpy(colors[2], &face.Diffuse()->AsVector().x, sizeof colors[2]);
    std::memcpy(colors[3], &face.Specular()->AsVector().x, sizeof colors[3]);
    shininess = face.Shininess();
    mode = face.PolygonMode();
}

// Equal appearances met since the table was last emptied share a key. Keys only grow and are
// never handed to another appearance, so equal keys always mean equal appearances; emptying
// the table (it holds at most cMaxAppearanceKeys) only costs skips.
constexpr size_t cMaxAppearanceKeys = 4096;

uint64_t KeyOf(const TAppearance& appearance) {
    static std::unordered_map<std::string, uint64_t> keys;
    static uint64_t next = 1;
    if (keys.size() >= cMaxAppearanceKeys) keys.clear();
    const auto [entry, added] = keys.try_emplace(
        std::string(reinterpret_cast<const char*>(&appearance), sizeof appearance), next);
    if (added) ++next;
    return entry->second;
}

// What of the frame a skip depends on besides the material: lighting on, and no routing of
// texture coordinates asked for.
bool FrameLetsPlainMaterialsSkip(const TRenderContextInfo& rci) {
    return rci.capabilities.Contains(gcLighting) && TexCoordRouting() == tcrNone &&
           !InRoutingUpdate();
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

void TGLMaterial::SetTexture(TGLTexture* value) {
    FTexture->Assign(value);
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

// A run of objects with equal materials (each has a material of its own) sets the state once:
// the others find it in place and send nothing, as the cache would have decided call by call.
void TGLMaterial::ApplyMaterial(TRenderContextInfo& rci) {
    if (FLibMaterial) return FLibMaterial->ApplyLibMaterial(rci);
    // Lit colours go through the cache (unlit ones are sent as glColor every time); blending
    // sends its function every time; options, textures and routing requests change more than
    // the cache: only a plain material in a frame that lets it skip is kept there.
    const uint64_t key = FrameLetsPlainMaterialsSkip(rci) ? PlainAppearanceKey() : 0;
    if (HoldsPlainAppearance(key, rci)) return;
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
    gHeld = {key, StateShadowChanges(), rci.capabilities, rci.cullBackFaces};
}

bool TGLMaterial::HasPlainSettings() const {
    return !FLibMaterial && FMaterialOptions.Empty() && FBlendingMode == bmOpaque &&
           FTexture->Disabled();
}

uint64_t TGLMaterial::PlainAppearanceKey() { return HasPlainSettings() ? AppearanceKey() : 0; }

bool TGLMaterial::HoldsPlainAppearance(uint64_t key, const TRenderContextInfo& rci) {
    return key != 0 && gHeld.Key == key && gHeld.Changes == StateShadowChanges() &&
           gHeld.Capabilities == rci.capabilities && gHeld.CullBackFaces == rci.cullBackFaces &&
           FrameLetsPlainMaterialsSkip(rci);
}

// A material without back properties applies the defaults there, the same for all of them.
uint64_t TGLMaterial::AppearanceKey() {
    if (FAppearanceKey != 0) return FAppearanceKey;
    TAppearance appearance;
    std::memset(&appearance, 0, sizeof appearance);
    CopyFace(*FFrontProperties, appearance.Front, appearance.FrontShininess, appearance.FrontMode);
    if (FBackProperties)
        CopyFace(*FBackProperties, appearance.Back, appearance.BackShininess, appearance.BackMode);
    appearance.FaceCulling = FFaceCulling;
    appearance.WithBack = FBackProperties != nullptr;
    FAppearanceKey = KeyOf(appearance);
    return FAppearanceKey;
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

bool TGLMaterial::UnapplySettings(TRenderContextInfo& rci) {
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
    FAppearanceKey = 0;
    if (FMaterialOwner != nullptr) FMaterialOwner->MaterialStructureChanged();
}

void TGLMaterial::SignalChange(TObject*) {
    FAppearanceKey = 0;
    if (FMaterialOwner != nullptr) FMaterialOwner->MaterialChanged(this);
}

}  // namespace kavori
