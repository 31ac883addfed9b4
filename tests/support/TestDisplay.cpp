#include "tests/support/TestDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace kavori::test {

namespace {

struct TStartedServer {
    pid_t Pid;
    std::string Name;
};

// Starts Xvfb on a display number it chooses itself; returns its process and ":N" once it
// accepts connections.
TStartedServer StartXvfb(const std::vector<std::string>& extraArguments) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot create a pipe for Xvfb");
    const std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets when its last client leaves, and refuses the
    // connections of the next test while it does.
    std::vector<std::string> arguments{"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                       "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test process, however that process ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        // Its reports of the display numbers it tried and found taken stay out of the test's
        // output, and no server holds that output open.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
        }
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("Xvfb cannot be started (install xvfb)");
    }
    return {pid, ":" + number};
}

// Signals the server until it has ended: a signal that arrives just before the server starts
// waiting for its clients only sets its flag, and an idle server would sleep on.
void EndServer(pid_t& pid, int signal) {
    if (pid <= 0) return;
    for (;;) {
        kill(pid, signal);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        do {
            const pid_t ended = waitpid(pid, nullptr, WNOHANG);
            if (ended == pid || ended < 0) {
                pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }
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

TestXServer::~TestXServer() { EndServer(FPid, SIGTERM); }

void TestXServer::Kill() { EndServer(FPid, SIGKILL); }

}  // namespace kavori::test
