// The custom scene object: a scene object with a material and a hint, the base of the
// immaterial object and of the primitives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Export.h"
#include "scene/GLBaseSceneObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLMaterial;

// A scene object with a material (owned, with the object as its owner) and a hint.
class TGLCustomSceneObject : public TGLBaseSceneObject {
    KAVORI_CLASS(TGLCustomSceneObject, TGLBaseSceneObject)
public:
    explicit TGLCustomSceneObject(TComponent* owner);
    ~TGLCustomSceneObject() override;

    const std::string& Hint() const;
    void SetHint(const std::string& value);
    TGLMaterial* Material() const { return FMaterial.get(); }
    // Copies the value into the owned material, then signals a change.
    void SetMaterial(TGLMaterial* value);

    // The material's blending mode is not opaque.
    bool IsBlended() override;
    // The material's notices make its kept appearance key stale.
    void MaterialChanged(TObject* sender) override;
    void MaterialStructureChanged() override;
    // The display list and the material's OpenGL objects.
    void FreeDisplayList() override;
    // The geometry between ApplyMaterial and UnapplyMaterial, once per pass the material
    // asks for (once without materials, and once with nothing to apply when the state cache
    // holds the appearance of a plain material), then the children.
    void RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                               bool renderChildren) override;
    // From another custom object: its material and hint; then the inherited copy.
    void Assign(const TPersistent* source) override;

protected:
    // The material's PlainAppearanceKey, asked for once after each of its notices.
    uint64_t MaterialKey();

private:
    // Stands for a key not asked for since the material's last notice; keys count up from 1.
    static constexpr uint64_t kUnknownKey = UINT64_MAX;

    // First, next to the frame data of the base: a frame reads the key, not the material.
    uint64_t FMaterialKey = kUnknownKey;
    std::unique_ptr<TGLMaterial> FMaterial;
    std::unique_ptr<std::string> FHint;  // made when set: a frame reads the members after it
};

}  // namespace kavori
KAVORI_EXPORT_END
