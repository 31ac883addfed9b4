// The immaterial scene object, which publishes the placement and tree properties.
#pragma once

#include "platform/Export.h"
#include "scene/GLCustomSceneObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Publishes the placement and tree properties; no behaviour of its own.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
    KAVORI_CLASS(TGLImmaterialSceneObject, TGLCustomSceneObject)
public:
    using TGLCustomSceneObject::TGLCustomSceneObject;
    static void Publish(TPublisher<TGLImmaterialSceneObject>& p);
};

}  // namespace kavori
KAVORI_EXPORT_END
