// The two roots of a scene, ObjectRoot and CameraRoot.
#pragma once

#include "platform/Export.h"
#include "scene/GLBaseSceneObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// ObjectRoot and CameraRoot of a scene: drawn directly, never through a display list, and
// without any placement of their own for their children's world matrices.
class TKavoriRootObject : public TGLBaseSceneObject {
    KAVORI_CLASS(TKavoriRootObject, TGLBaseSceneObject)
public:
    explicit TKavoriRootObject(TComponent* owner);
};

}  // namespace kavori
KAVORI_EXPORT_END
