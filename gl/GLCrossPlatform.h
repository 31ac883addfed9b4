// The few operating-system services the engine's units call directly: colour channels, the
// screen's colour depth, the performance counter and raising the last system error.
// FreeAndClear comes with SysUtils.
#pragma once

#include <cstdint>

#include "SysUtils.h"

namespace kavori {

// A colour as the platform stores it: red in bits 0-7, green in 8-15, blue in 16-23.
using TColorRef = uint32_t;

constexpr uint8_t RedByte(TColorRef color) { return color & 0xFF; }
constexpr uint8_t GreenByte(TColorRef color) { return (color >> 8) & 0xFF; }
constexpr uint8_t BlueByte(TColorRef color) { return (color >> 16) & 0xFF; }

// Bits per pixel of the default X screen (the pixmap format of its depth: 32 for a 24-bit
// screen); 0 when no X display can be opened.
int ColorDepthOfScreen();

// The monotonic clock in nanoseconds; the frequency is therefore 10^9. Both are false only
// when the clock cannot be read.
bool ReadPerformanceCounter(int64_t& value);
bool ReadPerformanceFrequency(int64_t& value);

// Raises EOSError for errno with the system's text.
[[noreturn]] void RaiseLastSystemError();

}  // namespace kavori
