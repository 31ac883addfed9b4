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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Colors.h"
#include "platform/XErrorTrap.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/WindowCapture.h"
#include "tests/support/XTestInput.h"

namespace kavori::test {
namespace {

using namespace std::chrono_literals;

// The demo running as a child process on a display (the test process's private one unless
// named), its standard output and error kept in files; killed if the test ends before it does.
class DemoProcess {
public:
    explicit DemoProcess(const std::vector<std::string>& environment = {},
                         const std::vector<std::string>& arguments = {},
                         const std::string& display = "")
        : FOutput(std::tmpfile()), FErrors(std::tmpfile()) {
        if (!FOutput || !FErrors)
            throw std::runtime_error("cannot make files for the demo's output");
        const std::string displayName = display.empty() ? UsePrivateTestDisplay() : display;
        std::vector<std::string> argv{KAVORI_DEMO_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        FPid = fork();
        if (FPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
            dup2(fileno(FOutput), STDOUT_FILENO);
            dup2(fileno(FErrors), STDERR_FILENO);
            setenv("DISPLAY", displayName.c_str(), 1);
            // No leak check in the program run under the sanitizer: naming the driver's own
            // leaks needs the full unwinder (tests/support/lsan.supp), and that deadlocks once
            // Mesa's llvmpipe has registered the unwind tables of its compiled shaders (the
            // unwinder allocates under its own lock). The same form and its frames are checked
            // for leaks in process by the main form's tests; without the sanitizer the setting
            // is ignored.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> pointers;
            for (std::string& argument : argv) pointers.push_back(argument.data());
            pointers.push_back(nullptr);
            execv(KAVORI_DEMO_PROGRAM, pointers.data());
            _exit(127);
        }
    }
    ~DemoProcess() {
        if (FPid > 0 && !FExited) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        std::fclose(FOutput);
        std::fclose(FErrors);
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
    // What the program wrote so far.
    std::string Output() const { return Contents(FOutput); }
    std::string Errors() const { return Contents(FErrors); }

private:
    static std::string Contents(std::FILE* file) {
        std::string text;
        char buffer[4096];
        ssize_t count;
        while ((count = pread(fileno(file), buffer, sizeof buffer, off_t(text.size()))) > 0)
            text.append(buffer, size_t(count));
        return text;
    }

    std::FILE* FOutput;
    std::FILE* FErrors;
    pid_t FPid = -1;
    bool FExited = false;
};

// The top-level window named name, or 0.
Window FindTopLevel(Display* display, const char* name) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &title) && title && std::string(title) == name &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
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
    EXPECT_GT(centre >> 8 & 0xFF, 40u)
        << "the cube is not lit; see " << SavePng(pixels, "demo-window");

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

// A property of format 8 as bytes, with the name of its type; empty when the window has none.
std::string TextProperty(Display* display, Window window, const char* name,
                         std::string* type = nullptr) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                           AnyPropertyType, &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (type) {
        char* typeName = actualType != None ? XGetAtomName(display, actualType) : nullptr;
        *type = typeName ? typeName : "";
        if (typeName) XFree(typeName);
    }
    return text;
}

// The first item of a CARDINAL property of format 32; -1 when the window has none.
long CardinalProperty(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return value;
}

// The demo's top-level window, known by its WM_CLASS and its _NET_WM_PID; with viewable only
// once it is mapped. 0 when there is none (yet).
Window FindDemoWindow(Display* display, pid_t pid, bool viewable) {
    TXErrorTrap trap(display);  // a window can go while it is looked at
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(display, children[i], &hint)) continue;
        const bool demo = std::string(hint.res_name) == "kavori_demo" &&
                          std::string(hint.res_class) == "Kavori_demo";
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (!demo || CardinalProperty(display, children[i], "_NET_WM_PID") != long(pid)) continue;
        XWindowAttributes attributes;
        if (!viewable || (XGetWindowAttributes(display, children[i], &attributes) &&
                          attributes.map_state == IsViewable))
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

Window WaitForDemoWindow(Display* display, DemoProcess& demo, bool viewable) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end && demo.Running()) {
        if (Window window = FindDemoWindow(display, demo.Pid(), viewable)) return window;
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

// The demo on an X server of the test's own, and the test's connection to that server.
struct DemoOnOwnServer {
    explicit DemoOnOwnServer(const std::vector<std::string>& serverArguments = {})
        : Server(serverArguments),
          TestDisplay(XOpenDisplay(Server.Name().c_str())),
          Demo({}, {}, Server.Name()) {
        if (!TestDisplay) throw std::runtime_error("cannot connect to " + Server.Name());
    }
    ~DemoOnOwnServer() { CloseTestDisplay(); }
    void CloseTestDisplay() {
        if (TestDisplay) XCloseDisplay(TestDisplay);
        TestDisplay = nullptr;
    }

    TestXServer Server;
    Display* TestDisplay;
    DemoProcess Demo;
};

TEST(DemoProgram, HelpPrintsTheUsageAndOtherArgumentsAreRefused) {
    struct Case {
        std::vector<std::string> Arguments;
        int ExitStatus;
        std::string Output, Errors;  // expected at the start of each
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: kavori_demo [--help]\n", ""},
        {{"-h"}, 0, "Usage: kavori_demo [--help]\n", ""},
        {{"--cube"},
         2,
         "",
         "kavori_demo: unexpected argument \"--cube\" (see kavori_demo --help)\n"},
        {{"--help", "scene.kvs"},
         2,
         "",
         "kavori_demo: unexpected argument \"scene.kvs\" (see kavori_demo --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        // No display: neither needs one.
        DemoProcess demo({}, c.Arguments, ":65000");
        EXPECT_EQ(demo.WaitForExit(60s), c.ExitStatus);
        EXPECT_EQ(demo.Output().substr(0, c.Output.size()), c.Output);
        EXPECT_EQ(demo.Errors(), c.Errors);
        if (c.Output.empty()) {
            EXPECT_EQ(demo.Output(), "");
        }
    }
}

TEST(DemoProgram, WindowNamesItsProgramProcessMachineTitleAndPlace) {
    DemoOnOwnServer run;
    Display* display = run.TestDisplay;
    const Window window = WaitForDemoWindow(display, run.Demo, true);
    ASSERT_NE(window, 0u) << "no window with the demo's class and process; errors: "
                          << run.Demo.Errors();
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string type;
    EXPECT_EQ(TextProperty(display, window, "WM_CLIENT_MACHINE", &type), host);
    EXPECT_EQ(TextProperty(display, window, "_NET_WM_NAME", &type), "Form1");
    EXPECT_EQ(type, "UTF8_STRING");
    EXPECT_EQ(TextProperty(display, window, "WM_NAME", &type), "Form1");
    EXPECT_EQ(type, "STRING");
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
    EXPECT_EQ(hints.flags & (USPosition | USSize), USPosition | USSize);
    EXPECT_EQ(hints.x, 337 + 4);  // the client area of the form at (337, 195)
    EXPECT_EQ(hints.y, 195 + 30);
    EXPECT_EQ(hints.width, 688);
    EXPECT_EQ(hints.height, 446);
    SendCloseRequest(display, window);
    EXPECT_EQ(run.Demo.WaitForExit(60s), 0);
}

// A window manager's destroy, or a tool's: once the window exists, before it is shown or after.
TEST(DemoProgram, EndsWithStatusZeroWhenAnotherClientDestroysItsWindow) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "once shown" : "as soon as it exists");
        DemoOnOwnServer run;
        const Window window = WaitForDemoWindow(run.TestDisplay, run.Demo, shown);
        ASSERT_NE(window, 0u) << "no window with the demo's class and process; errors: "
                              << run.Demo.Errors();
        XDestroyWindow(run.TestDisplay, window);
        XSync(run.TestDisplay, False);
        EXPECT_EQ(run.Demo.WaitForExit(60s), 0);
        EXPECT_EQ(run.Demo.Errors(), "");
    }
}

// The server ends under the program, or drops it (a window manager's kill): one line, status 1.
TEST(DemoProgram, LostConnectionEndsWithOneLineNamingTheDisplay) {
    for (const bool serverEnds : {true, false}) {
        SCOPED_TRACE(serverEnds ? "the server ends" : "the server drops the client");
        DemoOnOwnServer run;
        const Window window = WaitForDemoWindow(run.TestDisplay, run.Demo, true);
        ASSERT_NE(window, 0u) << "no window with the demo's class and process; errors: "
                              << run.Demo.Errors();
        if (serverEnds) {
            run.CloseTestDisplay();
            run.Server.Kill();
        } else {
            XKillClient(run.TestDisplay, window);
            XSync(run.TestDisplay, False);
        }
        EXPECT_EQ(run.Demo.WaitForExit(60s), 1);
        EXPECT_EQ(run.Demo.Errors(), "kavori_demo: The connection to the X display " +
                                         run.Server.Name() + " was lost\n");
    }
}

TEST(DemoProgram, OnAServerWithoutGLXSaysSo) {
    DemoOnOwnServer run({"-extension", "GLX"});
    EXPECT_EQ(run.Demo.WaitForExit(60s), 1);
    const std::string errors = run.Demo.Errors();
    EXPECT_NE(errors.find("The X display " + run.Server.Name() + " has no GLX extension"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("No pixel format"), std::string::npos) << errors;
}

}  // namespace
}  // namespace kavori::test
