// The classic teapot as bicubic Bezier patches: a table of control points and ten patch groups
// of sixteen indices into it. The data describes one quarter of the pot (x >= 0, y <= 0 for the
// revolved parts; y <= 0 for the handle and the spout), height along +Z from 0 to 3.15, the
// handle towards -X and the spout towards +X; the rest follows by mirroring.
#pragma once

#include <cstdint>

#include "math/VectorTypes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

inline constexpr int cTeapotControlPointCount = 127;
inline constexpr int cTeapotPatchCount = 10;
// The first groups (rim, body, lid and bottom) are surfaces of revolution, mirrored in both the
// XZ and the YZ plane; the others (handle and spout) only in the XZ plane.
inline constexpr int cTeapotRevolvedPatchCount = 6;

extern const TAffineVector cTeapotControlPoints[cTeapotControlPointCount];
// Each group is a 4 x 4 patch, row-major: index 4 * row + column.
extern const uint8_t cTeapotPatches[cTeapotPatchCount][16];

}  // namespace kavori
KAVORI_EXPORT_END
