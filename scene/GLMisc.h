// Unit GLMisc: change propagation (GLUpdateAble.h), coordinates (GLCoordinates.h), node
// collections (GLNodes.h) and the OpenGL state cache with its small helpers (GLStateCache.h).
#pragma once

#include "persistence/GLCoordinates.h"
#include "scene/GLNodes.h"
#include "gl/GLStateCache.h"
#include "persistence/GLUpdateAble.h"
