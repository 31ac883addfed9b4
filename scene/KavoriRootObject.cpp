/*
 * Marks the object as scene root and includes direct drawing in its style.
 */
#include "scene/KavoriRootObject.h"

namespace kavori {

TKavoriRootObject::TKavoriRootObject(TComponent* owner) : TGLBaseSceneObject(owner) {
    FRenderStyle.Include(rsDirectDraw);
    FIsSceneRoot = true;
}

}  // namespace kavori
