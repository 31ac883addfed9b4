#include "tests/support/TestDummyXorg.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kavori::test {

namespace {

// No input devices (none are wanted, and hot-plugging needs services a test machine lacks); the
// monitor accepts every mode the dummy driver offers up to 1024 x 768.
constexpr char kConfiguration[] = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Monitor"
  Identifier "Monitor0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Device"
  Identifier "Card0"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Screen"
  Identifier "Screen0"
  Device "Card0"
  Monitor "Monitor0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768" "800x600" "640x480"
  EndSubSection
EndSection
)";

}  // namespace

TestDummyXorg::TestDummyXorg() {
    FFolder = (std::filesystem::temp_directory_path() / ("kavori-xorg-" + std::to_string(getpid())))
                  .string();
    std::filesystem::create_directories(FFolder + "/conf.d");
    std::ofstream(FFolder + "/xorg.conf") << kConfiguration;
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot create a pipe for Xorg");
    std::vector<std::string> arguments{
        "Xorg",      "-displayfd", std::to_string(fds[1]), "-config",      FFolder + "/xorg.conf",
        "-configdir", FFolder + "/conf.d", "-logfile", FFolder + "/xorg.log", "-nolisten", "tcp",
        "-noreset",  "-novtswitch", "-sharevts"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
        }
        execvp("Xorg", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (FPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        if (FPid > 0) waitpid(FPid, nullptr, 0);
        FPid = 0;
        throw std::runtime_error("Xorg with the dummy driver cannot be started (see " + FFolder +
                                 "/xorg.log; install xserver-xorg-core xserver-xorg-video-dummy)");
    }
    FName = ":" + number;
}

TestDummyXorg::~TestDummyXorg() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended && std::chrono::steady_clock::now() < end) {
            const pid_t result = waitpid(FPid, nullptr, WNOHANG);
            ended = result == FPid || result < 0;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
}

const std::string& UseDummyXorgDisplay() {
    static TestDummyXorg* const server = [] {
        auto* started = new TestDummyXorg();
        setenv("DISPLAY", started->Name().c_str(), 1);
        std::atexit([] { delete server; });
        return started;
    }();
    return server->Name();
}

}  // namespace kavori::test
