// The scene-object classes between the tree node and the primitives: the custom object (hint
// and material), the two roots of a scene, the immaterial object that publishes the placement
// and tree properties, and the base of the primitives, which publishes the material.
#pragma once

#include <memory>
#include <string>

#include "scene/GLBaseSceneObject.h"

namespace kavori {

class TGLMaterial;

// A scene object with a material (owned, with the object as its owner) and a hint.
class TGLCustomSceneObject : public TGLBaseSceneObject {
    KAVORI_CLASS(TGLCustomSceneObject, TGLBaseSceneObject)
public:
    explicit TGLCustomSceneObject(TComponent* owner);
    ~TGLCustomSceneObject() override;

    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& value) { FHint = value; }
    TGLMaterial* Material() const { return FMaterial.get(); }
    // Copies the value into the owned material, then signals a change.
    void SetMaterial(TGLMaterial* value);

    // The material's blending mode is not opaque.
    bool IsBlended() override;
    // The display list and the material's OpenGL objects.
    void FreeDisplayList() override;
    // The geometry between ApplyMaterial and UnapplyMaterial, once per pass the material
    // asks for (once without materials), then the children.
    void RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;
    // From another custom object: its material and hint; then the inherited copy.
    void Assign(const TPersistent* source) override;

private:
    std::string FHint;
    std::unique_ptr<TGLMaterial> FMaterial;
};

// ObjectRoot and CameraRoot of a scene: drawn directly, never through a display list, and
// without any placement of their own for their children's world matrices.
class TKavoriRootObject : public TGLBaseSceneObject {
    KAVORI_CLASS(TKavoriRootObject, TGLBaseSceneObject)
public:
    explicit TKavoriRootObject(TComponent* owner);
};

// Publishes the placement and tree properties; no behaviour of its own.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
    KAVORI_CLASS(TGLImmaterialSceneObject, TGLCustomSceneObject)
public:
    using TGLCustomSceneObject::TGLCustomSceneObject;
    static void Publish(TPublisher<TGLImmaterialSceneObject>& p);
};

// The base of the primitives; publishes Material.
class TKavoriObject : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TKavoriObject, TGLImmaterialSceneObject)
public:
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
    static void Publish(TPublisher<TKavoriObject>& p);
};

}  // namespace kavori
