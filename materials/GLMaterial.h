// Materials (part of the unit GLTexture): how a scene object's surfaces look, and the two
// operations the render traversal calls around its geometry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "materials/GLColor.h"
#include "materials/GLRenderContextInfo.h"
#include "materials/GLTextureObject.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLMaterialLibrary;
class TGLLibMaterial;

// Whether a blending mode blends, and with which source and destination factors.
struct TGLBlendFunction {
    bool Blends;
    GLenum Source, Destination;
};
KAVORI_ENUM_MAPPED(TBlendingMode, uint8_t, cBlendingModeNames, TGLBlendFunction, cBlendingModeToGL,
                   (bmOpaque, {false, GL_ONE, GL_ZERO}),
                   (bmTransparency, {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
                   (bmAdditive, {true, GL_SRC_ALPHA, GL_ONE}))
KAVORI_ENUM(TMaterialOption, uint8_t, cMaterialOptionNames, moIgnoreFog, moNoLighting)
using TMaterialOptions = TSet<TMaterialOption>;
KAVORI_ENUM(TFaceCulling, uint8_t, cFaceCullingNames, fcBufferDefault, fcCull, fcNoCull)

// Library materials form chains (a material naming an entry whose material names another);
// a chain of this many entries is taken for a cycle.
inline constexpr int cMaxLibMaterialChain = 16;

class TGLMaterial : public TGLUpdateAbleObject, public TGLTextureOwner, public TGLLibMaterialUser {
    KAVORI_CLASS(TGLMaterial, TGLUpdateAbleObject)
public:
    // The material owner (a scene object, a library entry) hears of every change.
    explicit TGLMaterial(TGLOwnerLink owner, TGLMaterialOwner* materialOwner = nullptr);
    ~TGLMaterial() override;
    static void Publish(TPublisher<TGLMaterial>& p);

    TGLFaceProperties* FrontProperties() const { return FFrontProperties.get(); }
    // Created on first access.
    TGLFaceProperties* BackProperties() const;
    bool HasBackProperties() const { return FBackProperties != nullptr; }
    void SetFrontProperties(TGLFaceProperties* value);
    void SetBackProperties(TGLFaceProperties* value);
    TBlendingMode BlendingMode() const { return FBlendingMode; }
    void SetBlendingMode(TBlendingMode value);
    TMaterialOptions MaterialOptions() const { return FMaterialOptions; }
    void SetMaterialOptions(TMaterialOptions value);
    TFaceCulling FaceCulling() const { return FFaceCulling; }
    void SetFaceCulling(TFaceCulling value);
    TGLTexture* Texture() const { return FTexture.get(); }
    // Copies the value into the owned texture, then signals a change.
    void SetTexture(TGLTexture* value);
    TGLMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
    // Resolves the current name again in the new library.
    void SetMaterialLibrary(TGLMaterialLibrary* value);
    const std::string& LibMaterialName() const { return FLibMaterialName; }
    // Resolves the name in the library; a chain of cMaxLibMaterialChain entries fails the
    // assertion "Error: Cyclic material reference detected!" and changes nothing.
    void SetLibMaterialName(const std::string& name);
    TGLLibMaterial* ResolvedLibMaterial() const { return FLibMaterial; }

    // Every published property but FaceCulling, then one notice.
    void Assign(const TPersistent* source) override;
    // The key of the appearance when the material's own settings let applying it only set
    // colours, polygon modes and capabilities through the state cache (no library entry,
    // options, blending or texture), 0 otherwise. Valid until the material's next notice to
    // its owner, so the owner may keep it.
    uint64_t PlainAppearanceKey();
    // The state cache holds the appearance of key (from PlainAppearanceKey, not 0) with nothing
    // changed since, and this frame lets a plain material skip: applying and unapplying such a
    // material would send nothing.
    static bool HoldsPlainAppearance(uint64_t key, const TRenderContextInfo& rci);
    void ApplyMaterial(TRenderContextInfo& rci);
    // True: draw the geometry again and call UnapplyMaterial again. A material without library
    // entry, options or texture has nothing to undo.
    bool UnapplyMaterial(TRenderContextInfo& rci) {
        if (!FLibMaterial && FMaterialOptions.Empty() && FTexture->Disabled()) return false;
        return UnapplySettings(rci);
    }
    // Tells the material owner that what it compiled is stale.
    void TextureMappingChanged() override;
    void FreeGLObjects() { FTexture->FreeGLObjects(); }
    // Tells the material owner: a scene object signals, a library entry signals its users.
    void SignalChange(TObject* sender) override;

    // Called by the library entry the material names: its changes are the material's.
    void LibMaterialChanged(TGLLibMaterial* entry) override;
    void LibMaterialMappingChanged() override { TextureMappingChanged(); }
    // The entry goes away: the material forgets it and its library, without notice.
    void LibMaterialGone() override;

private:
    bool StoredWithoutLibMaterial() const { return FLibMaterial == nullptr; }
    // Whether applying would only set colours, polygon modes and capabilities through the state
    // cache.
    bool HasPlainSettings() const;
    bool UnapplySettings(TRenderContextInfo& rci);
    uint64_t AppearanceKey();
    void ApplyFaceCulling(TRenderContextInfo& rci);
    void ApplyBlending(TRenderContextInfo& rci);

    std::unique_ptr<TGLFaceProperties> FFrontProperties;
    mutable std::unique_ptr<TGLFaceProperties> FBackProperties;
    TBlendingMode FBlendingMode = bmOpaque;
    std::unique_ptr<TGLTexture> FTexture;
    TGLMaterialLibrary* FMaterialLibrary = nullptr;
    std::string FLibMaterialName;
    TMaterialOptions FMaterialOptions;
    TFaceCulling FFaceCulling = fcBufferDefault;
    TGLLibMaterial* FLibMaterial = nullptr;
    TGLMaterialOwner* FMaterialOwner;
    // The key of the appearance (see AppearanceKey), 0 from every change notice on.
    uint64_t FAppearanceKey = 0;
};

}  // namespace kavori
KAVORI_EXPORT_END
