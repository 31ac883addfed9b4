// An X.Org server on the dummy video driver, for tests that switch display modes, which Xvfb
// cannot: one screen of 1024 x 768 at depth 24 whose output offers 800 x 600 and 640 x 480
// among its modes. Started on a display number it chooses; the destructor ends it.
#pragma once

#include <sys/types.h>

#include <string>

namespace kavori::test {

// Starts such a server for the rest of the process (once) and points DISPLAY at it; call it
// before anything connects to DISPLAY. The server ends with the process.
const std::string& UseDummyXorgDisplay();

class TestDummyXorg {
public:
    // Throws std::runtime_error when the server cannot be started (Xorg or its dummy driver
    // missing: xserver-xorg-core, xserver-xorg-video-dummy).
    TestDummyXorg();
    ~TestDummyXorg();
    TestDummyXorg(const TestDummyXorg&) = delete;
    TestDummyXorg& operator=(const TestDummyXorg&) = delete;

    // ":N", ready for connections.
    const std::string& Name() const { return FName; }

private:
    pid_t FPid = 0;
    std::string FFolder, FName;
};

}  // namespace kavori::test
