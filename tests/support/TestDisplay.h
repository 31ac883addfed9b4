// An X display for tests that need windows: the one named by DISPLAY, or else a private Xvfb
// server started on first use and stopped when the test process ends; and servers of a test's
// own, started with extra arguments and ended (or killed) by the test.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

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

// An Xvfb server of one test (1280 x 1024 x 24), started with the extra arguments given (for
// instance {"-extension", "GLX"}); it does not change DISPLAY. The destructor ends it.
class TestXServer {
public:
    explicit TestXServer(const std::vector<std::string>& extraArguments = {});
    ~TestXServer();
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    // ":N", ready for connections.
    const std::string& Name() const { return FName; }
    // Kills the server at once (SIGKILL), as a crash would end it, and waits until it is gone.
    void Kill();

private:
    pid_t FPid = 0;
    std::string FName;
};

}  // namespace kavori::test
