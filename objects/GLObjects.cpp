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
        TDodecahedron::StaticClass(),
        TDummyCube::StaticClass(),
        TFrustrum::StaticClass(),
        TLines::StaticClass(),
        TPlane::StaticClass(),
        TPolygon::StaticClass(),
        TSprite::StaticClass(),
        TTeapot::StaticClass(),
        TTorus::StaticClass(),
    });
}

}  // namespace kavori
