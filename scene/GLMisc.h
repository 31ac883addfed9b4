// Unit GLMisc: change propagation (GLUpdateAble.h), coordinates (GLCoordinates.h), node
// collections (GLNodes.h) and the OpenGL state cache with its small helpers (GLStateCache.h).
#pragma once

#include "gl/GLStateCache.h"
#include "persistence/GLCoordinates.h"
#include "persistence/GLUpdateAble.h"
#include "scene/GLNodes.h"
