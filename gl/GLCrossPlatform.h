// The few operating-system and user-interface services the engine's units call directly: colour
// channels, three small dialogs, the screen's colour depth, the performance counter and raising
// the last system error.
// FreeAndClear comes with SysUtils.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Export.h"
#include "platform/SysUtils.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// A colour as the platform stores it: red in bits 0-7, green in 8-15, blue in 16-23.
using TColorRef = uint32_t;

constexpr uint8_t RedByte(TColorRef color) { return color & 0xFF; }
constexpr uint8_t GreenByte(TColorRef color) { return (color >> 8) & 0xFF; }
constexpr uint8_t BlueByte(TColorRef color) { return (color >> 16) & 0xFF; }

// The dialogs go through the current dialog provider (Dialogs.h): modal X windows, or the
// scripted answers of a test.
// Shows the message with an OK button and returns when it is closed.
void InformationDialog(const std::string& message);
// One line of input; the entered text, or defaultText when cancelled.
std::string InputDialog(const std::string& caption, const std::string& prompt,
                        const std::string& defaultText);
// A picture file to open, starting at fileName; the title is set only when given. Confirmed:
// the chosen name is stored in fileName and the result is true; otherwise false and fileName
// stays as it was. Read-only files are not returned.
bool PictureFileDialog(std::string& fileName, const std::string& title);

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
KAVORI_EXPORT_END
