// The scene unit: the scene-object tree (GLBaseSceneObject.h), the scene-object classes built
// on it (GLSceneObjects.h), behaviours and object effects (GLBehaviours.h).
#pragma once

#include "GLBaseSceneObject.h"
#include "GLBehaviours.h"
#include "GLSceneObjects.h"
