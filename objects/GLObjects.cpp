#include "objects/GLObjects.h"

#include "platform/Classes.h"

namespace kavori {

void InitializeGLObjects() {
    RegisterClasses({
        TAnnulus::StaticClass(),
        TArrowLine::StaticClass(),
        TCone::StaticClass(),
        TCube::StaticClass(),
        TCylinder::StaticClass(),
        TDisk::StaticClass(),
        TDodecahedron::StaticClass(),
        TDummyCube::StaticClass(),
        TFrustrum::StaticClass(),
        TPlane::StaticClass(),
        TSphere::StaticClass(),
        TSprite::StaticClass(),
        TTeapot::StaticClass(),
        TTorus::StaticClass(),
    });
}

}  // namespace kavori
