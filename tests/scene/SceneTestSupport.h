// Helpers of the camera, light and scene-component tests: the numbers of a recorded call, and a
// scene object with a fixed ray hit.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "scene/Kavori.h"

namespace kavori::test {

// The numeric arguments of a recorded call such as "glFrustum(-0.5, 0.5, ...)"; enumerants and
// arrays' brackets are skipped.
inline std::vector<double> CallNumbers(const std::string& call) {
    std::vector<double> numbers;
    const char* p = call.c_str() + call.find('(') + 1;
    while (*p) {
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        if (end != p) {
            numbers.push_back(value);
            p = end;
        } else {
            ++p;
        }
    }
    return numbers;
}

// The name of a recorded call, without its arguments.
inline std::string CallName(const std::string& call) { return call.substr(0, call.find('(')); }

}  // namespace kavori::test
