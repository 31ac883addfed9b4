/*
 * Registers the concrete scene primitives and the mesh object by handing their class records to
 * RegisterClasses in a single call.
 */
#include "objects/GLObjects.h"

#include "platform/Classes.h"

namespace kavori {

// The sixteen primitive classes and the mesh object.
void InitializeGLObjects() {
    // The shared bases TCylinderBase, TPolygonBase and TQuadricObject are left out; a new concrete
    // primitive needs its own entry here.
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
        TLines::StaticClass(),
        TGLMeshObject::StaticClass(),
        TPlane::StaticClass(),
        TPolygon::StaticClass(),
        TSphere::StaticClass(),
        TSprite::StaticClass(),
        TTeapot::StaticClass(),
        TTorus::StaticClass(),
    });
}

}  // namespace kavori
