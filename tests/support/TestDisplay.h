// An X display for tests that need windows: the one named by DISPLAY, or else a private Xvfb
// server started on first use and stopped when the test process ends.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace kavori::test {

// Makes sure DISPLAY names a running X server (starting Xvfb when it is unset) and returns its
// name. Throws std::runtime_error when no server can be had.
const std::string& EnsureTestDisplay();

// Starts an X server of this process's own (once) and points DISPLAY at it, so that windows,
// the pointer and the keyboard are not shared with other test processes. Call it before
// anything connects to DISPLAY.
const std::string& UsePrivateTestDisplay();

// A connection to the test display, opened on first use and shared by the test process.
Display* TestXDisplay();

}  // namespace kavori::test
