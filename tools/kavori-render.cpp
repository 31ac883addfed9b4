// Renders a stored scene or a model file to a PNG file, off screen and without any window.
//   kavori-render SCENE [-o OUT.png] [--size WxH] [--camera NAME] [--frames N]
// SCENE is a form description, text or binary, or a model file (a file with a model file's
// extension, or any file that is no form description): a model is shown in a scene of its own,
// seen from the front, the right and above so that it fills the frame, lit from the camera.
// The camera is the one named, else the camera of the form's first viewer, else the first
// camera of the form. The frame has the given size, else the size of the form's first viewer,
// else 256 x 256, and is rendered N times (default 1) through a memory viewer that takes the
// settings of that viewer's buffer. OUT defaults to the scene's file name with the extension
// .png, in the current directory.
// A GLX pbuffer is used when an X display is there, an EGL pbuffer when none is.
// Errors go to standard error as "kavori-render: FILE: message", and exit with status 1; no
// partial output is left behind. Wrong usage exits with status 2.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Forms.h"
#include "platform/PngFormat.h"
#include "platform/Streams.h"
#include "tools/support/ModelScene.h"
#include "tools/support/SceneFiles.h"
#include "tools/support/ToolFiles.h"
#include "viewers/GLMemoryViewer.h"
#include "viewers/KavoriUnits.h"
#include "viewers/KavoriViewer.h"

using namespace kavori;

namespace {

constexpr char kTool[] = "kavori-render";
constexpr int kDefaultSize = 256;

struct TOptions {
    std::string Scene, Output, Camera;
    int Width = 0, Height = 0, Frames = 1;
};

// A whole positive number, nothing before or after it.
std::optional<int> PositiveNumber(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return {};
    return value;
}

bool ParseSize(std::string_view text, TOptions& options) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto width = PositiveNumber(text.substr(0, x)), height = PositiveNumber(text.substr(x + 1));
    if (!width || !height) return false;
    options.Width = *width;
    options.Height = *height;
    return true;
}

// False for wrong usage.
bool ParseOptions(int argc, char** argv, TOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "-o" && hasValue) {
            options.Output = argv[++i];
        } else if (argument == "--size" && hasValue) {
            if (!ParseSize(argv[++i], options)) return false;
        } else if (argument == "--camera" && hasValue) {
            options.Camera = argv[++i];
        } else if (argument == "--frames" && hasValue) {
            auto frames = PositiveNumber(argv[++i]);
            if (!frames) return false;
            options.Frames = *frames;
        } else if (argument.starts_with("-") || !options.Scene.empty()) {
            return false;
        } else {
            options.Scene = argument;
        }
    }
    if (options.Scene.empty()) return false;
    if (options.Output.empty())
        options.Output = std::filesystem::path(options.Scene).filename().replace_extension(".png");
    return true;
}

TGLCamera* FindCamera(const TComponent& root, const TKavoriViewer* viewer,
                      const std::string& name) {
    if (!name.empty()) {
        TComponent* named = root.FindComponent(name);
        if (!named) throw Exception(Format("No component named %s", name));
        auto* camera = dynamic_cast<TGLCamera*>(named);
        if (!camera) throw Exception(Format("%s is a %s, not a camera", name, named->ClassName()));
        return camera;
    }
    if (viewer && viewer->Camera()) return viewer->Camera();
    if (auto* camera = tools::FirstComponentOf<TGLCamera>(root)) return camera;
    throw Exception("No camera in the description");
}

std::unique_ptr<TComponent> ReadScene(const TOptions& options) {
    if (!tools::IsModelFile(options.Scene)) return tools::ReadSceneFile(options.Scene);
    return tools::MakeModelForm(options.Scene, options.Width ? options.Width : kDefaultSize,
                                options.Height ? options.Height : kDefaultSize);
}

// The frame as PNG bytes (RGB).
std::string RenderToPng(const TOptions& options) {
    std::unique_ptr<TComponent> root = ReadScene(options);
    const auto* formViewer = tools::FirstComponentOf<TKavoriViewer>(*root);
    TGLCamera* camera = FindCamera(*root, formViewer, options.Camera);
    if (!InitOpenGLLibraries()) throw Exception("OpenGL cannot be loaded");
    TPngImage image;
    {
        TGLMemoryViewer viewer(nullptr);
        if (formViewer) tools::CopyBufferSettings(*formViewer->Buffer(), *viewer.Buffer());
        viewer.SetWidth(options.Width ? options.Width
                        : formViewer  ? formViewer->Width()
                                      : kDefaultSize);
        viewer.SetHeight(options.Height ? options.Height
                         : formViewer   ? formViewer->Height()
                                        : kDefaultSize);
        viewer.SetCamera(camera);
        for (int frame = 0; frame < options.Frames; ++frame) viewer.Render();
        viewer.CopyFrameTo(image);
    }
    image.SetPixelFormat(pf24bit);
    TStringStream png;
    image.SaveToStream(png);
    return png.TakeDataString();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kavori-render SCENE|MODEL [-o OUT.png] [--size WxH] [--camera NAME] "
                 "[--frames N]\n");
    return 2;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ignored;
    return std::filesystem::equivalent(a, b, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    if (SameFile(options.Scene, options.Output))
        return tools::Report(kTool, options.Output, "would overwrite the scene");
    InitializeKavoriUnits();
    int status = 0;
    std::string png;
    try {
        png = RenderToPng(options);
    } catch (const Exception& e) {
        status = tools::Report(kTool, options.Scene, e.Message());
    }
    if (status == 0) {
        try {
            tools::SaveFile(options.Output, png);
        } catch (const Exception& e) {
            status = tools::Report(kTool, options.Output, e.Message());
        }
    }
    FinalizeKavoriUnits();
    return status;
}
