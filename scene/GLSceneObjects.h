// The scene-object classes between the tree node and the primitives: the custom object (hint,
// and the material once materials exist), the two roots of a scene, the immaterial object that
// publishes the placement and tree properties, and the base of the primitives.
#pragma once

#include <string>

#include "GLBaseSceneObject.h"

namespace kavori {

class TGLCustomSceneObject : public TGLBaseSceneObject {
    KAVORI_CLASS(TGLCustomSceneObject, TGLBaseSceneObject)
public:
    using TGLBaseSceneObject::TGLBaseSceneObject;
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& value) { FHint = value; }

private:
    std::string FHint;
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

// The base of the primitives.
class TKavoriObject : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TKavoriObject, TGLImmaterialSceneObject)
public:
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
};

}  // namespace kavori
