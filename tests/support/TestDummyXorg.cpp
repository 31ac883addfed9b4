/*
 * Runs Xorg from a configuration written into a temporary folder, which also holds the server's
 * log. The constructor writes the files before it starts the server, and the destructor ends the
 * server before it deletes them. The process-wide variant keeps one such object on the heap and
 * deletes it in an exit handler.
 */
#include "tests/support/TestDummyXorg.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/ServerProcess.h"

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
    // The process id in the name keeps test programs that run in parallel out of each other's
    // folders.
    FFolder = (std::filesystem::temp_directory_path() / ("kavori-xorg-" + std::to_string(getpid())))
                  .string();
    std::filesystem::create_directories(FFolder + "/conf.d");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Xorg reads it.
    std::ofstream(FFolder + "/xorg.conf") << kConfiguration;
    // If this throws, the destructor does not run, and the folder with the log named in the
    // message remains.
    const TStartedServer server = StartServerProcess(
        "Xorg",
        {"-config", FFolder + "/xorg.conf", "-configdir", FFolder + "/conf.d", "-logfile",
         FFolder + "/xorg.log", "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts"},
        "Xorg with the dummy driver cannot be started (see " + FFolder +
            "/xorg.log; install xserver-xorg-core xserver-xorg-video-dummy)");
    FPid = server.Pid;
    FName = server.Name;
}

TestDummyXorg::~TestDummyXorg() {
    EndServer(FPid, SIGTERM);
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
