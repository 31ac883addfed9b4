#include "tests/support/TestDisplay.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kavori::test {

namespace {

pid_t gXvfbPid = 0;

void StopXvfb() {
    if (gXvfbPid <= 0) return;
    kill(gXvfbPid, SIGTERM);
    waitpid(gXvfbPid, nullptr, 0);
    gXvfbPid = 0;
}

// Starts Xvfb on a display number it chooses itself and returns ":N".
std::string StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot create a pipe for Xvfb");
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test process, however that process ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        execvp("Xvfb", const_cast<char**>(argv));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    gXvfbPid = pid;
    std::atexit(StopXvfb);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("DISPLAY is not set and Xvfb cannot be started (install xvfb)");
    return ":" + number;
}

}  // namespace

const std::string& EnsureTestDisplay() {
    static const std::string name = [] {
        if (const char* display = std::getenv("DISPLAY"); display && *display) return std::string(display);
        std::string started = StartXvfb();
        setenv("DISPLAY", started.c_str(), 1);
        return started;
    }();
    return name;
}

const std::string& UsePrivateTestDisplay() {
    static const std::string name = [] {
        std::string started = StartXvfb();
        setenv("DISPLAY", started.c_str(), 1);
        return started;
    }();
    return name;
}

Display* TestXDisplay() {
    static Display* display = [] {
        Display* opened = XOpenDisplay(EnsureTestDisplay().c_str());
        if (!opened) throw std::runtime_error("cannot open the X display " + EnsureTestDisplay());
        return opened;
    }();
    return display;
}

}  // namespace kavori::test
