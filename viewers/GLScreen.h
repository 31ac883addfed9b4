// The display modes the screen can be switched to, and the switch itself, through the X
// server's RandR extension. The table is built once, at its first use (so that a program that
// never asks for display modes never connects to the server); entry 0 is the desktop's mode.
// Only the size can change: every mode has the desktop's colour depth, as an X server keeps
// the depth of its screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Enums.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

struct TVideoMode {
    uint16_t Width = 0, Height = 0;
    uint8_t ColorDepth = 0;  // bits per pixel
    std::string Description;
};

KAVORI_ENUM(TGLScreenDepth, uint8_t, cScreenDepthNames, sd8bits, sd16bits, sd24bits, sd32bits)
inline constexpr int cBitsOfScreenDepth[] = {8, 16, 24, 32};

// At most this many entries, counting the desktop's.
inline constexpr int cMaxVideoModes = 200;

// A table of display modes: entry 0 the desktop's, "default".
class TVideoModeTable {
public:
    explicit TVideoModeTable(const TVideoMode& desktop);

    int Count() const { return int(FModes.size()); }
    const TVideoMode& operator[](int index) const { return FModes.at(size_t(index)); }
    bool Full() const { return Count() >= cMaxVideoModes; }
    // Whether an entry after the desktop's has that size and depth.
    bool Contains(int width, int height, int bits) const;
    // Appends the mode, described as "640 x 480, 16 bpp", unless the table is full.
    void Add(int width, int height, int bits);
    // The entry after the desktop's that is at least as large and deep as asked for and exceeds
    // it least in each of width, height and depth (a later entry wins a tie); 0 when none fits.
    int FindBest(int width, int height, int bits) const;

private:
    std::vector<TVideoMode> FModes;
};

// The process-wide table.
const TVideoModeTable& VideoModes();
int VideoModeCount();
// The entry last switched to; 0 when the display was never switched.
int CurrentVideoMode();
// Adds the mode when the output that shows the screen offers it and the screen can take its
// size; false otherwise.
bool AddVideoModeIfSupported(int width, int height, int bits);
int FindBestVideoMode(int width, int height, int bits);
// The screen's size as the server has it now (also just after a switch); 0 x 0 without a
// display.
void CurrentScreenSize(int& width, int& height);
// Switches the output that shows the screen to the entry's mode and the screen to its size; the
// desktop's mode is saved at the first switch. False, with nothing changed, when the server
// refuses or has no such mode.
bool EnterVideoMode(int index);
// Back to the desktop's mode (when a switch saved it); CurrentVideoMode stays.
void LeaveVideoMode();

// Unit shut-down: back to the desktop's mode when the display was switched. A program that ends
// by an uncaught exception is switched back as well.
void FinalizeGLScreen();

}  // namespace kavori
KAVORI_EXPORT_END
