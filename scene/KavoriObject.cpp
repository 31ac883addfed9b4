/*
 * Exposes the material that TGLCustomSceneObject already holds, through its own getter and setter.
 */
#include "scene/KavoriObject.h"

#include "materials/GLMaterial.h"

namespace kavori {

void TKavoriObject::Publish(TPublisher<TKavoriObject>& p) {
    p.Object("Material", &TGLCustomSceneObject::Material, &TGLCustomSceneObject::SetMaterial);
}

}  // namespace kavori
