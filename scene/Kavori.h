// The scene unit: the scene-object tree (GLBaseSceneObject.h), the scene-object classes built
// on it (GLSceneObjects.h), behaviours and object effects (GLBehaviours.h), the fog settings of
// a buffer (GLFogEnvironment.h).
#pragma once

#include "GLBaseSceneObject.h"
#include "GLBehaviours.h"
#include "GLFogEnvironment.h"
#include "GLSceneObjects.h"
