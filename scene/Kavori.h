// The scene unit: the scene-object tree (GLBaseSceneObject.h), the scene-object classes built
// on it (GLCustomSceneObject.h, KavoriRootObject.h, GLImmaterialSceneObject.h, KavoriObject.h),
// behaviours and object effects (GLBehaviours.h), the camera (GLCamera.h), the light source
// (GLLightSource.h), the host of a tree (GLSceneHost.h), the scene component (KavoriScene.h),
// the render buffer (KavoriBuffer.h), the fog settings of a buffer (GLFogEnvironment.h), the
// proxy (GLProxyObject.h) and the direct-OpenGL object (GLDirectOpenGL.h).
#pragma once

#include "scene/GLBaseSceneObject.h"
#include "scene/GLBehaviours.h"
#include "scene/GLCamera.h"
#include "scene/GLCustomSceneObject.h"
#include "scene/GLDirectOpenGL.h"
#include "scene/GLFogEnvironment.h"
#include "scene/GLImmaterialSceneObject.h"
#include "scene/GLLightSource.h"
#include "scene/GLProxyObject.h"
#include "scene/GLSceneHost.h"
#include "scene/KavoriBuffer.h"
#include "scene/KavoriObject.h"
#include "scene/KavoriRootObject.h"
#include "scene/KavoriScene.h"
