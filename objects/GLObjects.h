// The geometric primitives: scene objects that emit their own geometry, and the unit start-up
// that registers them by name so stored scenes can create them.
#pragma once

#include "objects/GLAnnulus.h"
#include "objects/GLArrowLine.h"
#include "objects/GLCone.h"
#include "objects/GLCube.h"
#include "objects/GLCylinder.h"
#include "objects/GLCylinderBase.h"
#include "objects/GLDisk.h"
#include "objects/GLDodecahedron.h"
#include "objects/GLDummyCube.h"
#include "objects/GLFrustrum.h"
#include "objects/GLLines.h"
#include "objects/GLMeshObject.h"
#include "objects/GLPlane.h"
#include "objects/GLPolygon.h"
#include "objects/GLQuadricObject.h"
#include "objects/GLSphere.h"
#include "objects/GLSprite.h"
#include "objects/GLTeapot.h"
#include "objects/GLTorus.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

void InitializeGLObjects();

}  // namespace kavori
KAVORI_EXPORT_END
