#include "objects/GLObjects.h"

#include "platform/Classes.h"

namespace kavori {

void InitializeGLObjects() {
    RegisterClasses({TCube::StaticClass(), TDodecahedron::StaticClass(), TTorus::StaticClass()});
}

}  // namespace kavori
