// Pixels of an X window as the server holds them, for tests that check what the user sees,
// and a PNG of them to look at when such a test fails.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kavori::test {

// The window's contents as 0x00RRGGBB values, row by row from the top left.
struct WindowPixels {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
    // The number of pixels that differ from rgb.
    size_t CountOther(uint32_t rgb) const;
};

// Reads the whole window (it must be mapped and of a true-colour visual).
WindowPixels CaptureWindow(Display* display, Window window);

// Writes the pixels as an RGB PNG; returns the file name written (in the current directory).
std::string SavePng(const WindowPixels& image, const std::string& name);

}  // namespace kavori::test
