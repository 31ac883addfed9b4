// The material library and shaders (part of the unit GLTexture): named materials shared by
// many scene objects, each with a texture transformation, an optional second texture taken from
// another entry, and an optional shader that runs before, after or instead of the material and
// may ask for several rendering passes. The library also resolves texture file names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLShader;
class TGLLibMaterials;
class TGLMaterialLibrary;

class TGLLibMaterial : public TCollectionItem, public TGLMaterialOwner, public TGLLibMaterialUser {
    KAVORI_CLASS(TGLLibMaterial, TCollectionItem)
public:
    // Joins the collection (when given) under a unique name made from "LibMaterial".
    explicit TGLLibMaterial(TCollection* collection = nullptr);
    ~TGLLibMaterial() override;
    static void Publish(TPublisher<TGLLibMaterial>& p);

    const std::string& Name() const { return FName; }
    // Made unique in the collection unless the library is being read from a form.
    void SetName(const std::string& name);
    TGLMaterial* Material() const { return FMaterial.get(); }
    void SetMaterial(TGLMaterial* value) { FMaterial->Assign(value); }
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t value) { FTag = value; }
    TGLCoordinates* TextureOffset() const { return FTextureOffset.get(); }
    TGLCoordinates* TextureScale() const { return FTextureScale.get(); }
    void SetTextureOffset(TGLCoordinates* value);
    void SetTextureScale(TGLCoordinates* value);
    const std::string& Texture2Name() const { return FTexture2Name; }
    void SetTexture2Name(const std::string& name);
    TGLShader* Shader() const { return FShader; }
    void SetShader(TGLShader* shader);

    // Name (made unique), material, offset, scale and Texture2Name; not Tag or Shader.
    void Assign(const TPersistent* source) override;

    // The materials (through LibMaterialName) and entries (through Texture2Name) using this
    // entry. Adding a user twice fails an assertion.
    void AddUser(TGLLibMaterialUser* user);
    void RemoveUser(TGLLibMaterialUser* user);
    bool TextureMatrixIsIdentity() const { return FTextureMatrixIsIdentity; }
    const TMatrix4x4& TextureMatrix() const { return FTextureMatrix; }
    void ComputeTextureMatrix();
    void SignalUsers();
    void SignalUsersMappingChanged();
    // Its material's changes go to the users.
    void MaterialChanged(TObject*) override { SignalUsers(); }
    void MaterialStructureChanged() override { SignalUsersMappingChanged(); }
    // As the user of the entry its second texture comes from: that entry's changes go to the
    // users of this one; when it goes, the second texture is forgotten.
    void LibMaterialChanged(TGLLibMaterial*) override { SignalUsers(); }
    void LibMaterialMappingChanged() override { SignalUsersMappingChanged(); }
    void LibMaterialGone() override;
    void ApplyLibMaterial(TRenderContextInfo& rci);
    bool UnapplyLibMaterial(TRenderContextInfo& rci);
    // The texture's file-name callback: the library's event, then the search folders.
    void ResolveTextureFile(TObject* sender, std::string& fileName);
    TGLLibMaterial* ResolvedTexture2() const { return FTexture2; }
    // The library's collection the entry is in, and its library; null outside one.
    TGLLibMaterials* Entries() const;
    TGLMaterialLibrary* Library() const;

protected:
    std::string GetDisplayName() const override { return FName; }

private:
    template <class F>
    void ForEachUserGuarded(F visit);
    void CoordinatesChanged(TObject*) { ComputeTextureMatrix(); }
    TGLLibMaterial* ResolveTexture2();
    void RequestRouting(const TGLLibMaterial& second) const;
    void ForgetTexture2();

    std::vector<TGLLibMaterialUser*> FUsers;
    std::string FName;
    std::unique_ptr<TGLMaterial> FMaterial;
    std::unique_ptr<TGLCoordinates> FTextureOffset, FTextureScale;
    bool FTextureMatrixIsIdentity = true;
    TMatrix4x4 FTextureMatrix{};
    std::string FTexture2Name;
    TGLShader* FShader = nullptr;
    bool FNotifying = false;
    TGLLibMaterial* FTexture2 = nullptr;
    int32_t FTag = 0;
};

class TGLLibMaterials : public TOwnedCollection {
    KAVORI_CLASS(TGLLibMaterials, TOwnedCollection)
public:
    explicit TGLLibMaterials(TGLMaterialLibrary* library);

    TGLMaterialLibrary* Library() const { return FLibrary; }

    TGLLibMaterial* Items(int index) const {
        return static_cast<TGLLibMaterial*>(TCollection::Items(index));
    }
    // A new entry named LibMaterial, LibMaterial1, ...
    TGLLibMaterial* Add() { return new TGLLibMaterial(this); }
    // Exact, case-sensitive; the first in order, or null.
    TGLLibMaterial* MaterialByName(std::string_view name) const;
    // base when no entry has it, else base1, base2, ... the first free.
    std::string MakeUniqueName(const std::string& base) const;
    void Loaded();

private:
    TGLMaterialLibrary* FLibrary;
};

class TGLMaterialLibrary : public TGLCadenceAbleComponent {
    KAVORI_CLASS(TGLMaterialLibrary, TGLCadenceAbleComponent)
public:
    explicit TGLMaterialLibrary(TComponent* owner);
    ~TGLMaterialLibrary() override;
    static void Publish(TPublisher<TGLMaterialLibrary>& p);

    TGLLibMaterials* Materials() const { return FMaterials.get(); }
    void SetMaterials(TGLLibMaterials* value) { FMaterials->Assign(value); }
    const std::string& TexturePaths() const { return FTexturePaths; }
    // Folders separated by ";", each trimmed, empty ones skipped, each ending with "/".
    void SetTexturePaths(const std::string& text);
    const std::vector<std::string>& SearchFolders() const { return FSearchFolders; }
    // The first search folder holding the relative fileName, joined with it; empty if none does.
    std::string FindInSearchFolders(const std::string& fileName) const;
    TTextureNeededEvent OnTextureNeeded;

    void Loaded() override;
    // The library as a component stream, and back into this library.
    void WriteToStream(TStream& stream);
    void ReadFromStream(TStream& stream);

    // Materials that name this library; they lose it when the library goes.
    void AttachMaterial(TGLMaterial* material);
    void DetachMaterial(TGLMaterial* material);

private:
    std::unique_ptr<TGLLibMaterials> FMaterials;
    std::string FTexturePaths;
    std::vector<std::string> FSearchFolders;
    std::vector<TGLMaterial*> FMaterialUsers;
};

enum TShaderPlacement : uint8_t { spBeforeMaterial, spAfterMaterial, spInsteadOfMaterial };

// The protocol of shaders; concrete shaders implement ApplyShading and UnapplyShading and set
// their placement in their constructor.
class TGLShader : public TGLUpdateAbleComponent {
    KAVORI_CLASS(TGLShader, TGLUpdateAbleComponent)
public:
    explicit TGLShader(TComponent* owner);
    ~TGLShader() override;

    TShaderPlacement ShaderPlacement() const { return FPlacement; }
    bool Active() const { return FActive; }
    // Prepares the shader in the current context on first use, then ApplyShading. Applying an
    // active shader fails the assertion "Unbalanced shader application.".
    void Apply(TRenderContextInfo& rci);
    // True asks for another rendering pass (the shader stays active).
    bool UnApply(TRenderContextInfo& rci);
    void EnsureShaderReady();
    void DiscardShaderState();
    void AddUser(TGLLibMaterial* entry);
    void RemoveUser(TGLLibMaterial* entry);
    // Signals the users, the last first; the owner hears nothing.
    void SignalChange(TObject* sender) override;
    const TGLVirtualHandle& ContextHandle() const { return *FHandle; }

protected:
    virtual void ApplyShading(TRenderContextInfo& rci) = 0;
    virtual bool UnapplyShading(TRenderContextInfo& rci) = 0;
    virtual void PrepareShading() {}
    virtual void ReleaseShading() {}

    TShaderPlacement FPlacement = spAfterMaterial;

private:
    std::vector<TGLLibMaterial*> FUsers;
    std::unique_ptr<TGLVirtualHandle> FHandle;
    bool FActive = false;
};

}  // namespace kavori
KAVORI_EXPORT_END
