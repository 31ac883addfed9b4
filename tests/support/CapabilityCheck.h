// Helpers for tests of the capability flags against a driver's own extension lists.
#pragma once

#include <span>

#include "gl/OpenGL12.h"

namespace kavori::test {

// Expects every flag of the table to agree with the space-separated list the driver gives;
// returns how many flags are set, so callers can check the comparison was not vacuous.
int ExpectFlagsMatch(std::span<const TCapabilityFlag> flags, const char* driverList);

// Loads the libraries and binds and detects everything for the EGL context current on the
// calling thread.
void BindAndDetectForEgl();

}  // namespace kavori::test
