// The viewing tool, run as a user runs it: in a window on an X server of the test's own, driven
// with XTest, its window's pixels compared with the render tool's image of the same scene.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "models/GLModelImport.h"
#include "platform/Forms.h"
#include "platform/PngFormat.h"
#include "platform/Reader.h"
#include "platform/Streams.h"
#include "platform/TextForm.h"
#include "platform/XErrorTrap.h"
#include "scene/GLCamera.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/WindowCapture.h"
#include "tests/support/XTestInput.h"
#include "tests/tools/ToolRunner.h"

extern char** environ;

namespace kavori::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Source(const std::string& path) { return std::string(KAVORI_SOURCE_DIR) + "/" + path; }

std::string SourceText(const std::string& path) {
    std::ifstream in(Source(path), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Pixels with a channel more than one level apart.
size_t DifferentPixels(const WindowPixels& a, const WindowPixels& b) {
    if (a.Width != b.Width || a.Height != b.Height) return a.Pixels.size() + b.Pixels.size();
    size_t count = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int(a.Pixels[i] >> shift & 0xFF) - int(b.Pixels[i] >> shift & 0xFF)) > 1) {
                ++count;
                break;
            }
    return count;
}

// The program's form read as the tool reads it, so that a test can move its camera as the tool
// does and store the result for the render tool.
std::unique_ptr<TComponent> ReadAsTheToolDoes(const std::string& text) {
    const std::string binary = ObjectTextToBinary(text);
    TPointerStream input(binary.data(), int64_t(binary.size()));
    TReader reader(input);
    reader.SetDesigning(true);
    reader.SetStandInRootClass(TForm::StaticClass());
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
    root->SetDesigning(false);
    return root;
}

class KavoriView : public ToolTest {
protected:
    KavoriView() : ToolTest("kavori-view") {}
    static void SetUpTestSuite() { UsePrivateTestDisplay(); }

    void TearDown() override {
        Stop();
        ToolTest::TearDown();
    }

    // Ends a tool run that a failed test left running.
    void Stop() {
        if (FPid <= 0) return;
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = 0;
    }

    static Display* X() { return TestXDisplay(); }

    // Starts the tool on the test's display and waits for its window with the viewer in it.
    void Launch(const std::string& scene) {
        Stop();
        const std::string tool = FTool.string(), out = Path("stdout"), err = Path("stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(scene.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&FPid, tool.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end && (FTop = ToolWindow()) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(FTop, 0u) << Read("stderr");
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(X(), FTop, &root, &parent, &children, &count);
        ASSERT_GE(count, 1u);
        FViewer = children[0];
        XFree(children);
    }

    // The tool's mapped top-level windows, oldest first.
    // Windows can go between the listing and the look at them: their errors are caught.
    std::vector<Window> ToolWindows() const {
        TXErrorTrap trap(X());
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        std::vector<Window> found;
        XQueryTree(X(), DefaultRootWindow(X()), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(X(), children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            if (Property(children[i], "_NET_WM_PID", XA_CARDINAL) == std::to_string(FPid))
                found.push_back(children[i]);
        }
        if (children) XFree(children);
        return found;
    }
    Window ToolWindow() const {
        const std::vector<Window> windows = ToolWindows();
        return windows.empty() ? 0 : windows.front();
    }
    // Waits until the tool has that many windows.
    bool WindowCountBecomes(size_t count) const {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && ToolWindows().size() != count)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ToolWindows().size() == count;
    }

    // A window property: a CARDINAL as its decimal number, text as it is.
    static std::string Property(Window window, const char* name, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(X(), window, XInternAtom(X(), name, False), 0, 1024, False, type,
                               &actual, &format, &items, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32 && items == 1)
                value = std::to_string(*reinterpret_cast<unsigned long*>(data));
            else if (format == 8)
                value.assign(reinterpret_cast<char*>(data), items);
        }
        if (data) XFree(data);
        return value;
    }
    std::string Title() const {
        return Property(FTop, "_NET_WM_NAME", XInternAtom(X(), "UTF8_STRING", False));
    }

    // The render tool's image of a description (no display: an EGL pbuffer).
    WindowPixels Rendered(const std::string& text, const std::string& name,
                          const std::string& options = "") const {
        Write(name + ".txt", text);
        return RenderedFile(Path(name + ".txt"), name, options);
    }
    // The render tool's image of a file where it is (it may name files beside it).
    WindowPixels RenderedFile(const std::string& file, const std::string& name,
                              const std::string& options = "") const {
        const fs::path render = FTool.parent_path() / "kavori-render";
        const std::string command = "unset DISPLAY; '" + render.string() + "' '" + file + "' " +
                                    options + " -o " + File(name + ".png");
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        TPngImage png;
        png.LoadFromFile(Path(name + ".png"));
        WindowPixels image{png.Width(), png.Height(), {}};
        for (int y = 0; y < png.Height(); ++y)
            for (int x = 0; x < png.Width(); ++x) {
                const TColor c = png.Pixel(x, y);  // 0x00BBGGRR
                image.Pixels.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
            }
        return image;
    }

    // Waits until the viewer's window shows the image (true) or ten seconds pass (false, with
    // both images saved to look at).
    bool Shows(const WindowPixels& expected, const std::string& name, Window window = 0) const {
        const auto end = Clock::now() + std::chrono::seconds(10);
        WindowPixels shown;
        while (Clock::now() < end) {
            try {
                TXErrorTrap trap(X());
                shown = CaptureWindow(X(), window ? window : FViewer);
            } catch (const std::runtime_error&) {
                shown = {};  // not mapped yet, or gone
            }
            if (DifferentPixels(shown, expected) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "see " << SavePng(shown, name + "-window") << " and "
                      << SavePng(expected, name + "-expected");
        return false;
    }

    bool TitleBecomes(const std::string& title) const {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && Title() != title)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Title() == title;
    }

    // The tool's exit status once it ended by itself (within ten seconds), else -1.
    int ExitStatus() {
        const auto end = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (Clock::now() < end) {
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    pid_t FPid = 0;
    Window FTop = 0, FViewer = 0;
};

TEST_F(KavoriView, ShowsEachExampleAsTheRenderToolDrawsItAndClosesWithItsWindow) {
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(Source("examples"))) {
        // The example scenes; the folder also holds the C++ examples and their CMakeLists.txt.
        if (entry.path().extension() != ".txt" || entry.path().filename() == "CMakeLists.txt")
            continue;
        const std::string name = entry.path().stem().string();
        // The example of models places model files.
        if (name == "models" && !ModelImportAvailable()) continue;
        ++examples;
        SCOPED_TRACE(name);
        const WindowPixels expected = RenderedFile(entry.path().string(), name);
        Launch(entry.path().string());
        EXPECT_TRUE(Shows(expected, "kavori-view-" + name));
        SendCloseRequest(X(), FTop);
        EXPECT_EQ(ExitStatus(), 0) << Read("stderr");
        EXPECT_EQ(Read("stderr"), "");
    }
    EXPECT_GE(examples, 3);
}

// The program's main form: a drag orbits the camera a degree per pixel, a wheel step brings it
// closer, a click names the object under the pointer in the title, Q quits.
TEST_F(KavoriView, NavigatesTheMainForm) {
    const std::string unit1 = SourceText("app/Unit1.txt");
    std::unique_ptr<TComponent> form = ReadAsTheToolDoes(unit1);
    auto* camera = dynamic_cast<TGLCamera*>(form->FindComponent("GLCamera1"));
    ASSERT_NE(camera, nullptr);
    const WindowPixels start = Rendered(unit1, "start");
    Launch(Source("app/Unit1.txt"));
    ASSERT_TRUE(Shows(start, "kavori-view-start"));
    EXPECT_EQ(Title(), "Form1");

    XTestInput input(X());
    input.Drag(FViewer, 100, 100, 130, 110);
    camera->OrbitAroundTarget(100 - 110, 100 - 130);
    const WindowPixels orbited = Rendered(ComponentToText(form.get()), "orbited");
    EXPECT_GT(DifferentPixels(orbited, start), 1000u);
    EXPECT_TRUE(Shows(orbited, "kavori-view-orbited"));
    EXPECT_EQ(Title(), "Form1");  // a drag picks nothing

    input.Press(Button4);
    input.Release(Button4);
    camera->AdjustDistanceToTarget(0.9f);
    const WindowPixels closer = Rendered(ComponentToText(form.get()), "closer");
    EXPECT_GT(DifferentPixels(closer, orbited), 1000u);
    EXPECT_TRUE(Shows(closer, "kavori-view-closer"));
    input.Press(Button5);
    input.Release(Button5);
    camera->AdjustDistanceToTarget(1 / 0.9f);
    EXPECT_TRUE(Shows(Rendered(ComponentToText(form.get()), "farther"), "kavori-view-farther"));

    // The cube fills the middle of the view; the corner shows the background.
    input.MoveTo(FViewer, 344, 223);
    input.Press(Button1);
    input.Release(Button1);
    EXPECT_TRUE(TitleBecomes("Form1 - Cube1")) << Title();
    input.MoveTo(FViewer, 3, 3);
    input.Press(Button1);
    input.Release(Button1);
    EXPECT_TRUE(TitleBecomes("Form1")) << Title();

    // F shows the view on the whole screen; Escape and F leave full screen.
    const std::string current = ComponentToText(form.get());
    const WindowPixels screen = Rendered(current, "screen", "--size 1280x1024");
    const WindowPixels window = Rendered(current, "window");
    for (KeySym leave : {XK_Escape, XK_f}) {
        SCOPED_TRACE(leave);
        input.MoveTo(FViewer, 300, 300);
        input.Tap(XK_f);
        ASSERT_TRUE(WindowCountBecomes(2)) << Read("stderr");
        EXPECT_TRUE(Shows(screen, "kavori-view-screen", ToolWindows().back()));
        input.Tap(leave);
        EXPECT_TRUE(WindowCountBecomes(1));
        EXPECT_TRUE(Shows(window, "kavori-view-window"));
    }

    input.MoveTo(FViewer, 300, 300);
    input.Tap(XK_q);
    EXPECT_EQ(ExitStatus(), 0) << Read("stderr");
}

TEST_F(KavoriView, ListsTheScenesObjectsAsATree) {
    TRun run = Run("'" + Source("app/Unit1.txt") + "' --list");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "Kavori1: TKavori\n"
              "  Cube1: TCube\n"
              "  GLLightSource1: TGLLightSource\n"
              "  GLCamera1: TGLCamera\n");
    Write("nested.txt",
          "object F: TForm\n"
          "  object S: TKavori\n"
          "    object A: TDummyCube\n"
          "      object B: TCube\n"
          "        object C: TSphere\n"
          "        end\n"
          "      end\n"
          "    end\n"
          "    object D: TCube\n"
          "    end\n"
          "  end\n"
          "end\n");
    run = Run(File("nested.txt") + " --list");
    EXPECT_EQ(run.Out, "S: TKavori\n  A: TDummyCube\n    B: TCube\n      C: TSphere\n  D: TCube\n");
    // A scene stored on its own lists too, and is no form to show.
    Write("scene.txt", "object S: TKavori\n  object A: TCube\n  end\nend\n");
    run = Run(File("scene.txt") + " --list");
    EXPECT_EQ(run.Out, "S: TKavori\n  A: TCube\n");
    run = Run(File("scene.txt"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "kavori-view: " + Path("scene.txt") + ": A TKavori is no form\n");
    // Without a scene, the example of the primitives.
    run = Run("--list");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(run.Out.starts_with("Kavori1: TKavori\n  Cube1: TCube\n  Sphere1: TSphere\n"))
        << run.Out;
}

// ---- model files ------------------------------------------------------------------------------

// The example pyramid (a copy: the test writes beside it), written by the examples' script.
class KavoriViewModel : public KavoriView {
protected:
    void SetUp() override {
        KavoriView::SetUp();
        if (!ModelImportAvailable()) GTEST_SKIP() << "no model importer in this build";
        for (const char* file : {"pyramid.obj", "pyramid.mtl"})
            fs::copy_file(Source("examples/models/" + std::string(file)), FDir / file);
    }
};

// The window shows the model as the render tool draws it at the window's size, and a drag
// orbits the camera with its light around the model's middle.
TEST_F(KavoriViewModel, ShowsAModelFileFramedAndOrbitsIt) {
    const WindowPixels expected = RenderedFile(Path("pyramid.obj"), "pyramid", "--size 640x480");
    Launch(Path("pyramid.obj"));
    EXPECT_TRUE(Shows(expected, "kavori-view-pyramid"));
    EXPECT_EQ(Title(), "pyramid.obj");
    XTestInput input(X());
    input.Drag(FViewer, 300, 200, 360, 200);
    const auto end = Clock::now() + std::chrono::seconds(10);
    size_t changed = 0;
    while (Clock::now() < end && changed < 1000) {
        changed = DifferentPixels(CaptureWindow(X(), FViewer), expected);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(changed, 1000u);
    SendCloseRequest(X(), FTop);
    EXPECT_EQ(ExitStatus(), 0) << Read("stderr");
}

// The model's tree under the scene, then the camera's target, then the camera with its light.
TEST_F(KavoriViewModel, ListsTheModelsSceneAsATree) {
    const TRun run = Run(File("pyramid.obj") + " --list");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "Scene: TKavori\n"
              "  pyramid_obj: TDummyCube\n"
              "    defaultobject: TGLMeshObject\n"
              "  Target: TDummyCube\n"
              "  Camera: TGLCamera\n"
              "    Light: TGLLightSource\n");
}

TEST_F(KavoriView, FailuresNameTheFileAndTheCause) {
    Write("damaged.txt", "object F: TForm\n  Left = 1\n  Bogus = 2\nend\n");
    Write("damaged.obj", "v 0 0 0\nf 1 2 3\n");
    struct FailureCase {
        std::string Arguments, Message;
    };
    const FailureCase cases[] = {
        {File("damaged.txt"), "kavori-view: " + Path("damaged.txt") + ": "},
        {File("missing.txt"), "kavori-view: " + Path("missing.txt") + ": "},
        {File("damaged.txt") + " --list", "kavori-view: " + Path("damaged.txt") + ": "},
        {File("damaged.obj"), "kavori-view: " + Path("damaged.obj") + ": "},
        {File("damaged.obj") + " --list", "kavori-view: " + Path("damaged.obj") + ": "},
    };
    for (const FailureCase& c : cases) {
        const TRun run = Run(c.Arguments);
        EXPECT_EQ(run.ExitCode, 1) << c.Arguments;
        EXPECT_TRUE(run.Err.starts_with(c.Message)) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    }
    EXPECT_NE(Run(File("damaged.txt")).Err.find("Bogus"), std::string::npos);
    // Without a display the window cannot be shown.
    const TRun noDisplay = Run("'" + Source("app/Unit1.txt") + "'");
    EXPECT_EQ(noDisplay.ExitCode, 1);
    EXPECT_NE(noDisplay.Err.find("Cannot open the X display"), std::string::npos) << noDisplay.Err;
    for (const char* usage : {"a.txt b.txt", "--bogus", "-x a.txt"})
        EXPECT_EQ(Run(usage).ExitCode, 2) << usage;
}

}  // namespace
}  // namespace kavori::test
