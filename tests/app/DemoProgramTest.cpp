// The demo program itself, run as a user would: its window, its idle cost and its exit.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Colors.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/XTestInput.h"
#include "tests/support/WindowCapture.h"

namespace kavori::test {
namespace {

using namespace std::chrono_literals;

// The demo running as a child process; killed if the test ends before it does.
class DemoProcess {
public:
    explicit DemoProcess(const std::vector<std::string>& environment = {}) {
        UsePrivateTestDisplay();  // the program's window alone on its screen
        FPid = fork();
        if (FPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
            // No leak check in the program run under the sanitizer: naming the driver's own
            // leaks needs the full unwinder (tests/support/lsan.supp), and that deadlocks once
            // Mesa's llvmpipe has registered the unwind tables of its compiled shaders (the
            // unwinder allocates under its own lock). The same form and its frames are checked
            // for leaks in process by the main form's tests; without the sanitizer the setting
            // is ignored.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
            execl(KAVORI_DEMO_PROGRAM, KAVORI_DEMO_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~DemoProcess() {
        if (FPid > 0 && !FExited) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    pid_t Pid() const { return FPid; }

    // The exit status, or -1 when the program is still running after the timeout.
    int WaitForExit(std::chrono::seconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    bool Running() {
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == FPid) FExited = true;
        return !FExited;
    }
    // Processor time used so far, in seconds (the scheduler's own account, in nanoseconds).
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(FPid) + "/schedstat");
        double nanoseconds = 0;
        stat >> nanoseconds;
        return nanoseconds / 1e9;
    }

private:
    pid_t FPid = -1;
    bool FExited = false;
};

// The top-level window named name, or 0.
Window FindTopLevel(Display* display, const char* name) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &title) && title && std::string(title) == name &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
        if (title) XFree(title);
    }
    if (children) XFree(children);
    return found;
}

Window WaitForWindow(Display* display, DemoProcess& demo, const char* name) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end && demo.Running()) {
        if (Window window = FindTopLevel(display, name)) return window;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

uint32_t ButtonFacePixel() {
    const uint32_t bgr = uint32_t(ColorToRGB(clBtnFace));
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

TEST(DemoProgram, ShowsTheLitCubeIdlesWithoutProcessorTimeAndEndsCleanlyWhenClosed) {
    Display* display = XOpenDisplay(UsePrivateTestDisplay().c_str());
    ASSERT_NE(display, nullptr);
    DemoProcess demo;
    const Window window = WaitForWindow(display, demo, "Form1");
    ASSERT_NE(window, 0u) << "the demo showed no window \"Form1\"";
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.width, 688);  // the client area of the 696 x 480 form
    EXPECT_EQ(attributes.height, 446);

    std::this_thread::sleep_for(1s);  // the first paint
    // The lit cube in the middle of the button face.
    WindowPixels pixels = CaptureWindow(display, window);
    EXPECT_EQ(pixels.At(0, 0), ButtonFacePixel()) << "see " << SavePng(pixels, "demo-window");
    EXPECT_EQ(pixels.At(687, 445), ButtonFacePixel()) << "see " << SavePng(pixels, "demo-window");
    const uint32_t centre = pixels.At(344, 223);
    EXPECT_NE(centre, ButtonFacePixel()) << "see " << SavePng(pixels, "demo-window");
    EXPECT_GT(centre >> 8 & 0xFF, 40u) << "the cube is not lit; see " << SavePng(pixels, "demo-window");

    const double before = demo.CpuSeconds();
    ASSERT_GT(before, 0.0) << "the scheduler's account of the program cannot be read";
    std::this_thread::sleep_for(5s);
    const double idle = demo.CpuSeconds() - before;
    std::printf("processor time of the idle demo over 5 s: %.9f s\n", idle);
    RecordProperty("IdleCpuSeconds", std::to_string(idle));
    EXPECT_LT(idle, 0.05);

    SendCloseRequest(display, window);
    EXPECT_EQ(demo.WaitForExit(60s), 0);
    XCloseDisplay(display);
}

TEST(DemoProgram, WithoutOpenGLShowsItsWindowAndEndsCleanly) {
    Display* display = XOpenDisplay(UsePrivateTestDisplay().c_str());
    ASSERT_NE(display, nullptr);
    DemoProcess demo({"KAVORI_NO_OPENGL=1"});
    const Window window = WaitForWindow(display, demo, "Form1");
    ASSERT_NE(window, 0u) << "the demo showed no window \"Form1\"";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(demo.Running());
    SendCloseRequest(display, window);
    EXPECT_EQ(demo.WaitForExit(60s), 0);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace kavori::test
