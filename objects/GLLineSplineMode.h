// How the lines and polygons pass through their nodes, shared by both.
#pragma once

#include <cstdint>

#include "platform/Enums.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Straight segments between the nodes, or the cubic spline through them.
KAVORI_ENUM(TLineSplineMode, uint8_t, cLineSplineModeNames, lsmLines, lsmCubicSpline)

}  // namespace kavori
KAVORI_EXPORT_END
