// Unit GLMisc: the OpenGL state cache and its small helpers (GLStateCache.h).
#pragma once

#include "GLStateCache.h"
