#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "models/GLModelImport.h"
#include "platform/Forms.h"
#include "platform/PngFormat.h"
#include "platform/TextForm.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/WindowCapture.h"
#include "tests/tools/ToolRunner.h"
#include "viewers/KavoriViewer.h"

namespace kavori::test {
namespace {

namespace fs = std::filesystem;

std::string Source(const std::string& path) { return std::string(KAVORI_SOURCE_DIR) + "/" + path; }

std::string SourceText(const std::string& path) {
    std::ifstream in(Source(path), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class KavoriRender : public ToolTest {
protected:
    KavoriRender() : ToolTest("kavori-render") {}

    // The PNG the tool wrote, as window pixels (0x00RRGGBB, top row first).
    WindowPixels Png(const std::string& name) const {
        TPngImage png;
        png.LoadFromFile(Path(name));
        WindowPixels image{png.Width(), png.Height(), {}};
        for (int y = 0; y < png.Height(); ++y)
            for (int x = 0; x < png.Width(); ++x) {
                const TColor c = png.Pixel(x, y);  // 0x00BBGGRR
                image.Pixels.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
            }
        return image;
    }
};

// Pixels with a channel more than one level apart.
size_t DifferentPixels(const WindowPixels& a, const WindowPixels& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int(a.Pixels[i] >> shift & 0xFF) - int(b.Pixels[i] >> shift & 0xFF)) > 1) {
                ++count;
                break;
            }
    return count;
}

// The example, read as a program reads its form and shown in a window under Xvfb.
WindowPixels ShownInAWindow(const std::string& description) {
    UsePrivateTestDisplay();
    auto form = std::make_unique<TForm>(nullptr);
    ReadComponentFromText(description, form.get());
    form->Show();
    for (int i = 0; i < 4; ++i) {
        XSync(XWindowSystem().XDisplay(), False);
        Application->ProcessMessages();
    }
    TKavoriViewer* viewer = nullptr;
    for (int i = 0; i < form->ComponentCount() && !viewer; ++i)
        viewer = dynamic_cast<TKavoriViewer*>(form->Components(i));
    return CaptureWindow(XWindowSystem().XDisplay(), viewer->Handle());
}

TEST_F(KavoriRender, WithoutADisplayDrawsWhatTheWindowedViewerShows) {
    const std::string example = Source("examples/primitives.txt");
    const TRun run = Run("'" + example + "' -o " + File("out.png"));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const WindowPixels rendered = Png("out.png");
    const WindowPixels shown = ShownInAWindow(SourceText("examples/primitives.txt"));
    ASSERT_EQ(rendered.Width, shown.Width);
    ASSERT_EQ(rendered.Height, shown.Height);
    EXPECT_EQ(DifferentPixels(rendered, shown), 0u)
        << "see " << SavePng(rendered, "kavori-render") << " and "
        << SavePng(shown, "kavori-render-window");
}

uint32_t ButtonFace() {
    const auto bgr = uint32_t(ColorToRGB(clBtnFace));
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// The program's own form (its class is not in the tool): the lit cube on the button face, at
// the viewer's size, or at the size asked for.
TEST_F(KavoriRender, RendersTheMainFormsLitCubeAtTheViewersOrTheGivenSize) {
    ASSERT_EQ(Run("'" + Source("app/Unit1.txt") + "' -o " + File("cube.png")).ExitCode, 0);
    const WindowPixels cube = Png("cube.png");
    EXPECT_EQ(cube.Width, 688);
    EXPECT_EQ(cube.Height, 446);
    EXPECT_EQ(cube.At(0, 0), ButtonFace());
    EXPECT_GT(cube.At(344, 150) >> 8 & 0xFF, 40u) << "see " << SavePng(cube, "render-cube");
    EXPECT_NE(cube.At(344, 150), ButtonFace());

    // Any size: the field of view narrows with the frame, so the camera needs one this wide to
    // see the cube from (1, 1, 1).
    const TRun sized =
        Run("'" + Source("app/Unit1.txt") + "' --size 401x151 --frames 3 -o " + File("sized.png"));
    ASSERT_EQ(sized.ExitCode, 0) << sized.Err;
    const WindowPixels frame = Png("sized.png");
    EXPECT_EQ(frame.Width, 401);
    EXPECT_EQ(frame.Height, 151);
    EXPECT_NE(frame.At(100, 75), ButtonFace()) << "see " << SavePng(frame, "render-sized");
    EXPECT_EQ(frame.At(2, 2), ButtonFace());
}

TEST_F(KavoriRender, TheOutputDefaultsToTheScenesNameInTheCurrentFolder) {
    Write("scene.txt", SourceText("app/Unit1.txt"));
    const TRun run = Run("scene.txt --size 8x8", "cd " + File("") + " && ");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Png("scene.png").Width, 8);
}

// The camera asked for by name, else the viewer's; one that is not there or not a camera is
// an error.
TEST_F(KavoriRender, TakesTheNamedCamera) {
    const std::string twoCameras =
        "object F: TForm\n  object Kavori1: TKavori\n    object Cube1: TCube\n    end\n"
        "    object Near: TGLCamera\n      TargetObject = Cube1\n"
        "      Position.Coordinates = {0000803F0000803F0000803F0000803F}\n    end\n"
        "    object Far: TGLCamera\n      TargetObject = Cube1\n"
        "      Position.Coordinates = {0000A0410000A0410000A0410000803F}\n    end\n  end\nend\n";
    Write("cameras.txt", twoCameras);
    ASSERT_EQ(Run(File("cameras.txt") + " --size 400x400 -o " + File("near.png")).ExitCode, 0);
    ASSERT_EQ(
        Run(File("cameras.txt") + " --size 400x400 --camera Far -o " + File("far.png")).ExitCode,
        0);
    const WindowPixels nearView = Png("near.png"), farView = Png("far.png");
    // The cube fills much of the frame from near, and a small middle from far.
    EXPECT_NE(nearView.At(140, 140), ButtonFace()) << "see " << SavePng(nearView, "render-near");
    EXPECT_EQ(farView.At(140, 140), ButtonFace()) << "see " << SavePng(farView, "render-far");
    EXPECT_NE(farView.At(200, 200), ButtonFace());
}

// Every failure names the file at fault and its cause on one line, exits with 1 and leaves no
// output behind; wrong usage exits with 2.
TEST_F(KavoriRender, FailuresNameTheFileAndTheCause) {
    Write("cube.txt", SourceText("app/Unit1.txt"));
    Write("damaged.bin", ObjectTextToBinary(SourceText("app/Unit1.txt")).substr(0, 60));
    Write("misspelt.txt", "object F: TForm\n  Captoin = 'x'\nend\n");
    Write("empty.txt", "object F: TForm\nend\n");
    fs::create_directories(FDir / "folder");
    struct TCase {
        std::string Arguments, Setup, File, Message;
    };
    const TCase cases[] = {
        {File("missing.txt"), "", Path("missing.txt"),
         "Cannot open file \"" + Path("missing.txt") + "\". No such file or directory"},
        {File("damaged.bin"), "", Path("damaged.bin"),
         "Error reading Form1.Caption: Unexpected end of stream (stream offset 60)"},
        {File("misspelt.txt"), "", Path("misspelt.txt"),
         "Error reading F.Captoin: Property Captoin does not exist (line 2)"},
        {File("empty.txt"), "", Path("empty.txt"), "No camera in the description"},
        {File("cube.txt") + " --camera Cube1", "", Path("cube.txt"),
         "Cube1 is a TCube, not a camera"},
        {File("cube.txt") + " --camera Nobody", "", Path("cube.txt"), "No component named Nobody"},
        {File("cube.txt"), "export KAVORI_NO_OPENGL=1; ", Path("cube.txt"),
         "OpenGL cannot be loaded"},
        {File("cube.txt") + " -o " + File("folder"), "", Path("folder"),
         "Cannot create file \"" + Path("folder") + "\". Is a directory"},
        {File("cube.txt") + " -o " + File("cube.txt"), "", Path("cube.txt"),
         "would overwrite the scene"},
        // A write that fails half way (the file size limit) leaves no output behind.
        {File("cube.txt") + " -o " + File("out.png"), "trap '' XFSZ; ulimit -f 1; ",
         Path("out.png"), "Stream write error"},
    };
    for (const TCase& c : cases) {
        const TRun run =
            Run(c.Arguments +
                    (c.Arguments.find(" -o ") == std::string::npos ? " -o " + File("out.png") : ""),
                c.Setup);
        EXPECT_EQ(run.ExitCode, 1) << c.Arguments;
        EXPECT_EQ(run.Err, "kavori-render: " + c.File + ": " + c.Message + "\n") << c.Arguments;
        EXPECT_FALSE(fs::exists(FDir / "out.png")) << c.Arguments;
    }
    for (const char* usage :
         {"", "a b", "a --size 0x4", "a --size 4", "a --frames 0", "a -o", "a --bogus"})
        EXPECT_EQ(Run(usage).ExitCode, 2) << usage;
}

// ---- model files ------------------------------------------------------------------------------

// A red cube of side `size` centred on (x, y, z), as an OBJ with its MTL.
void WriteRedCube(const fs::path& obj, float size, float x, float y, float z) {
    std::ofstream mtl(fs::path(obj).replace_extension(".mtl"));
    mtl << "newmtl Red\nKa 1 0 0\nKd 1 0 0\nKs 0 0 0\n";
    std::ofstream out(obj);
    out << "mtllib " << fs::path(obj).replace_extension(".mtl").filename().string() << "\n";
    // The corner's offset along an axis: -size / 2 or size / 2 by one bit of its number.
    auto side = [size](int corner, int bit) { return (corner >> bit & 1) ? size / 2 : -size / 2; };
    for (int corner = 0; corner < 8; ++corner)
        out << "v " << x + side(corner, 0) << " " << y + side(corner, 1) << " "
            << z + side(corner, 2) << "\n";
    out << "usemtl Red\n";
    // Counter-clockwise seen from outside: -X, +X, -Y, +Y, -Z, +Z.
    for (const char* face : {"1 5 7 3", "2 4 8 6", "1 2 6 5", "3 7 8 4", "1 3 4 2", "5 6 8 7"})
        out << "f " << face << "\n";
}

// The extent of the pixels unlike the background, and whether the frame's border is all
// background.
struct ModelPixels {
    int Left, Top, Right, Bottom;
    bool BorderIsBackground;
};

ModelPixels FindModel(const WindowPixels& frame, uint32_t background) {
    ModelPixels found{frame.Width, frame.Height, -1, -1, true};
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x) {
            if (frame.At(x, y) == background) continue;
            found.Left = std::min(found.Left, x);
            found.Right = std::max(found.Right, x);
            found.Top = std::min(found.Top, y);
            found.Bottom = std::max(found.Bottom, y);
            if (x == 0 || y == 0 || x == frame.Width - 1 || y == frame.Height - 1)
                found.BorderIsBackground = false;
        }
    return found;
}

// Whatever its size and place, the model fills much of the frame's smaller side without
// touching the border, its colour at the middle: the camera frames the sphere around it, and
// the near and far planes keep all of it.
TEST_F(KavoriRender, FramesAModelFileWhateverItsSizeAndPlace) {
    if (!ModelImportAvailable()) GTEST_SKIP() << "no model importer in this build";
    WriteRedCube(FDir / "tiny.obj", 0.02f, 40, -12, 25);
    WriteRedCube(FDir / "huge.obj", 5000, -3000, 200, 0);
    // A model file named like any other file: what is no form description is a model.
    WriteRedCube(FDir / "cube.obj", 1, 0, 0, 0);
    fs::rename(FDir / "cube.obj", FDir / "cube.dat");
    struct TCase {
        std::string File;
        int Width, Height;
    };
    for (const TCase& c :
         {TCase{"tiny.obj", 256, 256}, TCase{"tiny.obj", 300, 100}, TCase{"tiny.obj", 100, 300},
          TCase{"huge.obj", 200, 200}, TCase{"cube.dat", 128, 128}}) {
        const std::string size = std::to_string(c.Width) + "x" + std::to_string(c.Height);
        SCOPED_TRACE(c.File + " " + size);
        const TRun run = Run(File(c.File) + " --size " + size + " -o " + File("model.png"));
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        const WindowPixels frame = Png("model.png");
        ASSERT_EQ(frame.Width, c.Width);
        ASSERT_EQ(frame.Height, c.Height);
        const ModelPixels model = FindModel(frame, ButtonFace());
        const int smaller = std::min(c.Width, c.Height);
        EXPECT_TRUE(model.BorderIsBackground) << "see " << SavePng(frame, "render-model");
        EXPECT_GE(model.Right - model.Left, smaller * 2 / 5)
            << "see " << SavePng(frame, "render-model");
        EXPECT_GE(model.Bottom - model.Top, smaller * 2 / 5);
        const uint32_t middle = frame.At(c.Width / 2, c.Height / 2);
        const uint32_t red = middle >> 16 & 0xFF, green = middle >> 8 & 0xFF, blue = middle & 0xFF;
        EXPECT_GT(red, 60u) << std::hex << middle;
        EXPECT_LT(green * 3, red) << std::hex << middle;
        EXPECT_LT(blue * 3, red) << std::hex << middle;
    }
}

// A model file that cannot be read fails on one line naming it in front, with the importer's
// reason (or the lack of an importer), and leaves no picture.
TEST_F(KavoriRender, DamagedModelFilesFailOnOneLine) {
    Write("junk.obj", "garbage\x01\x02 not a model\n");
    Write("range.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
    Write("junk.glb", std::string("glTF\x02\x00\x00\x00\xff\xff\x00\x00", 12));
    Write("plain.txt", "hello\nthere\n");
    for (const char* name : {"junk.obj", "range.obj", "junk.glb", "plain.txt"}) {
        SCOPED_TRACE(name);
        const TRun run = Run(File(name) + " -o " + File("out.png"));
        EXPECT_EQ(run.ExitCode, 1);
        const std::string prefix = "kavori-render: " + Path(name) + ": ";
        ASSERT_TRUE(run.Err.starts_with(prefix)) << run.Err;
        const std::string reason = run.Err.substr(prefix.size());
        EXPECT_GT(reason.size(), 2u);
        EXPECT_FALSE(reason.starts_with(Path(name))) << reason;
        EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
        if (!ModelImportAvailable()) {
            EXPECT_EQ(reason, "No model importer is built into this program\n");
        }
        EXPECT_FALSE(fs::exists(FDir / "out.png"));
    }
}

// Each of the example's pyramids, read from the folder of the form wherever the tool runs,
// shows in the picture: hiding it changes a patch of it.
TEST_F(KavoriRender, TheModelsExampleShowsEachPlacedModel) {
    if (!ModelImportAvailable()) GTEST_SKIP() << "no model importer in this build";
    fs::create_directories(FDir / "models");
    for (const char* file : {"models/pyramid.obj", "models/pyramid.mtl"})
        fs::copy_file(Source("examples/" + std::string(file)), FDir / file);
    const std::string form = SourceText("examples/models.txt");
    Write("models.txt", form);
    ASSERT_EQ(Run(File("models.txt") + " -o " + File("all.png")).ExitCode, 0);
    const WindowPixels all = Png("all.png");
    int meshes = 0;
    const std::regex meshObject("object (\\w+): TGLMeshObject\n");
    for (auto match = std::sregex_iterator(form.begin(), form.end(), meshObject);
         match != std::sregex_iterator(); ++match) {
        ++meshes;
        const std::string name = (*match)[1];
        std::string hidden = form;
        hidden.insert(size_t(match->position() + match->length()), "      Visible = False\n");
        Write("hidden.txt", hidden);
        const TRun run = Run(File("hidden.txt") + " -o " + File("hidden.png"), "cd / && ");
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_GE(DifferentPixels(all, Png("hidden.png")), 200u) << name;
    }
    EXPECT_GE(meshes, 3);
}

}  // namespace
}  // namespace kavori::test
