// The base of the primitives, which publishes the material.
#pragma once

#include "scene/GLImmaterialSceneObject.h"

namespace kavori {

// The base of the primitives; publishes Material.
class TKavoriObject : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TKavoriObject, TGLImmaterialSceneObject)
public:
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
    static void Publish(TPublisher<TKavoriObject>& p);
};

}  // namespace kavori
