// Which way the normals of a closed primitive point, shared by the primitives that have an
// inside and an outside.
#pragma once

#include <cstdint>

#include "platform/Enums.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TNormalDirection, uint8_t, cNormalDirectionNames, ndInside, ndOutside)

}  // namespace kavori
KAVORI_EXPORT_END
