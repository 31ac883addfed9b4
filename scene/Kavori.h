// The scene unit: the scene-object tree (GLBaseSceneObject.h), the scene-object classes built
// on it (GLSceneObjects.h), behaviours and object effects (GLBehaviours.h), the camera
// (GLCamera.h), the light source (GLLightSource.h), the scene component (KavoriScene.h), the
// render buffer (KavoriBuffer.h) and the fog settings of a buffer (GLFogEnvironment.h).
#pragma once

#include "GLBaseSceneObject.h"
#include "GLBehaviours.h"
#include "GLCamera.h"
#include "GLFogEnvironment.h"
#include "GLLightSource.h"
#include "GLSceneObjects.h"
#include "KavoriBuffer.h"
#include "KavoriScene.h"
