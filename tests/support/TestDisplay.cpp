/*
 * Supplies X displays at two levels: one for the whole process, remembered in function statics and
 * stopped by an exit handler, and one per object, stopped by its destructor. Both start Xvfb
 * through the same helper. The process-wide functions publish their server in DISPLAY, so a later
 * lookup of the test display finds the private server if that was started first.
 */
#include "tests/support/TestDisplay.h"

#include <signal.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/ServerProcess.h"

namespace kavori::test {

namespace {

// Xvfb on a display number it chooses itself. -noreset: by default the server resets when its
// last client leaves, and refuses the connections of the next test while it does.
TStartedServer StartXvfb(const std::vector<std::string>& extraArguments) {
    std::vector<std::string> arguments{"-screen",   "0",   "1280x1024x24",
                                       "-nolisten", "tcp", "-noreset"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return StartServerProcess("Xvfb", arguments, "Xvfb cannot be started (install xvfb)");
}

pid_t gXvfbPid = 0;

void StopXvfb() { EndServer(gXvfbPid, SIGTERM); }

std::string StartProcessXvfb() {
    TStartedServer server = StartXvfb({});
    gXvfbPid = server.Pid;
    std::atexit(StopXvfb);
    return server.Name;
}

}  // namespace

const std::string& EnsureTestDisplay() {
    static const std::string name = [] {
        // An empty DISPLAY counts as unset, which is why the setenv below must overwrite.
        if (const char* display = std::getenv("DISPLAY"); display && *display)
            return std::string(display);
        std::string started = StartProcessXvfb();
        setenv("DISPLAY", started.c_str(), 1);
        return started;
    }();
    return name;
}

const std::string& UsePrivateTestDisplay() {
    static const std::string name = [] {
        std::string started = StartProcessXvfb();
        setenv("DISPLAY", started.c_str(), 1);
        return started;
    }();
    return name;
}

Display* TestXDisplay() {
    // If the opening throws, the static stays uninitialised and the next call tries again.
    static Display* display = [] {
        Display* opened = XOpenDisplay(EnsureTestDisplay().c_str());
        if (!opened) throw std::runtime_error("cannot open the X display " + EnsureTestDisplay());
        return opened;
    }();
    return display;
}

TestXServer::TestXServer(const std::vector<std::string>& extraArguments) {
    TStartedServer server = StartXvfb(extraArguments);
    FPid = server.Pid;
    FName = server.Name;
}

// After Kill the pid is already 0, and this does nothing.
TestXServer::~TestXServer() { EndServer(FPid, SIGTERM); }

void TestXServer::Kill() { EndServer(FPid, SIGKILL); }

}  // namespace kavori::test
