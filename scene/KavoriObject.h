// The base of the primitives, which publishes the material.
#pragma once

#include "platform/Export.h"
#include "scene/GLImmaterialSceneObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The base of the primitives; publishes Material.
class TKavoriObject : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TKavoriObject, TGLImmaterialSceneObject)
public:
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
    static void Publish(TPublisher<TKavoriObject>& p);
};

}  // namespace kavori
KAVORI_EXPORT_END
