// The immaterial scene object, which publishes the placement and tree properties.
#pragma once

#include "scene/GLCustomSceneObject.h"

namespace kavori {

// Publishes the placement and tree properties; no behaviour of its own.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
    KAVORI_CLASS(TGLImmaterialSceneObject, TGLCustomSceneObject)
public:
    using TGLCustomSceneObject::TGLCustomSceneObject;
    static void Publish(TPublisher<TGLImmaterialSceneObject>& p);
};

}  // namespace kavori
