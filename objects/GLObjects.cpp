#include "objects/GLObjects.h"

#include "platform/Classes.h"

namespace kavori {

void InitializeGLObjects() {
    RegisterClasses({TCube::StaticClass(), TDodecahedron::StaticClass(), TDummyCube::StaticClass(),
                     TPlane::StaticClass(), TSprite::StaticClass(), TFrustrum::StaticClass()});
}

}  // namespace kavori
