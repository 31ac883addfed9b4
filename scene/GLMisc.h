// Unit GLMisc: change propagation (GLUpdateAble.h), coordinates (GLCoordinates.h), node
// collections (GLNodes.h) and the OpenGL state cache with its small helpers (GLStateCache.h).
#pragma once

#include "GLCoordinates.h"
#include "GLNodes.h"
#include "GLStateCache.h"
#include "GLUpdateAble.h"
