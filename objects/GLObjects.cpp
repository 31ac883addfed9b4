#include "objects/GLObjects.h"

#include "platform/Classes.h"

namespace kavori {

void InitializeGLObjects() {
    RegisterClasses({
        TCube::StaticClass(),
        TDodecahedron::StaticClass(),
        TTeapot::StaticClass(),
        TTorus::StaticClass(),
    });
}

}  // namespace kavori
