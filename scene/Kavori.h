// The scene unit: the scene-object tree (GLBaseSceneObject.h) and the scene-object classes
// built on it (GLSceneObjects.h).
#pragma once

#include "GLBaseSceneObject.h"
#include "GLSceneObjects.h"
