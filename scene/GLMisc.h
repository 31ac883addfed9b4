// Unit GLMisc: change propagation (GLUpdateAble.h) and the OpenGL state cache with its small
// helpers (GLStateCache.h).
#pragma once

#include "GLStateCache.h"
#include "GLUpdateAble.h"
