// How the lines and polygons pass through their nodes, shared by both.
#pragma once

#include <cstdint>

#include "platform/Enums.h"

namespace kavori {

// Straight segments between the nodes, or the cubic spline through them.
KAVORI_ENUM(TLineSplineMode, uint8_t, cLineSplineModeNames, lsmLines, lsmCubicSpline)

}  // namespace kavori
