// Which way the normals of a closed primitive point, shared by the primitives that have an
// inside and an outside.
#pragma once

#include <cstdint>

#include "platform/Enums.h"

namespace kavori {

KAVORI_ENUM(TNormalDirection, uint8_t, cNormalDirectionNames, ndInside, ndOutside)

}  // namespace kavori
