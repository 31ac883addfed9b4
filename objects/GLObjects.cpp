#include "objects/GLObjects.h"

#include "platform/Classes.h"

namespace kavori {

void InitializeGLObjects() {
    RegisterClasses({TCube::StaticClass(), TDodecahedron::StaticClass(), TCylinder::StaticClass(),
                     TCone::StaticClass(), TAnnulus::StaticClass(), TArrowLine::StaticClass()});
}

}  // namespace kavori
