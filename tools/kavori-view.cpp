// Shows a stored scene or a model file in a window.
//   kavori-view [SCENE|MODEL] [--list]
// SCENE is a form description, text or binary, read as a program reads its form; TForm stands
// in for a form class the tool does not contain, whose handlers stay unbound. MODEL is a model
// file (a file with a model file's extension, or any file that is no form description), shown
// in a window of 640 x 480 pixels in a scene of its own: seen from the front, the right and
// above so that it fills the view, orbited around its middle, lit from the camera. Without SCENE
// the example of the primitives is shown: examples/primitives.txt under share/kavori beside the
// tool's folder, else in the source tree the tool was built from.
// When the form's first viewer has no mouse handlers, the tool navigates it: dragging with the
// left button orbits the camera around its target (a degree per pixel), the wheel moves the
// camera towards (away from the user) or away from the target, and a click without drag puts
// the name of the object under the pointer in the window's title. F shows the view on the whole
// screen (at the screen's size and depth, so that the display mode stays) through a full-screen
// viewer with the viewer's camera and settings, where dragging and the wheel work the same; F or
// Escape leaves full screen. Q or closing the window quits. --list prints the objects of the form's
// scenes (the cameras last) as an indented tree of names and classes instead, without a window.
// Errors go to standard error as "kavori-view: FILE: message", and exit with status 1. Wrong
// usage exits with status 2.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "gl/GLCrossPlatform.h"
#include "platform/Forms.h"
#include "platform/VirtualKeys.h"
#include "scene/KavoriScene.h"
#include "tools/support/ModelScene.h"
#include "tools/support/SceneFiles.h"
#include "tools/support/ToolFiles.h"
#include "viewers/GLFullScreenViewer.h"
#include "viewers/KavoriUnits.h"
#include "viewers/KavoriViewer.h"

using namespace kavori;

namespace {

constexpr char kTool[] = "kavori-view";
// One step of the wheel away from the user brings the camera this much closer to its target.
constexpr float kDistancePerWheelStep = 0.9f;
// The viewer's size in the window that shows a model file.
constexpr int kModelWidth = 640, kModelHeight = 480;

struct TOptions {
    std::string Scene;
    bool List = false;
};

// False for wrong usage.
bool ParseOptions(int argc, char** argv, TOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--list")
            options.List = true;
        else if (argument.starts_with("-") || !options.Scene.empty())
            return false;
        else
            options.Scene = argument;
    }
    return true;
}

std::string DefaultScene() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path tool = fs::read_symlink("/proc/self/exe", ignored);
    for (const fs::path& candidate :
         {tool.parent_path().parent_path() / "share" / "kavori" / "examples" / "primitives.txt",
          fs::path(KAVORI_EXAMPLES_DIR) / "primitives.txt"})
        if (fs::is_regular_file(candidate, ignored)) return candidate.string();
    return {};
}

// ---- --list -------------------------------------------------------------------------------------

void PrintObject(const TGLBaseSceneObject& object, int depth) {
    std::printf("%*s%s: %s\n", 2 * depth, "", object.Name().c_str(), object.ClassName().c_str());
    for (int i = 0; i < object.Count(); ++i) PrintObject(*object.Children(i), depth + 1);
}

void ListScene(const TKavori& scene) {
    std::printf("%s: %s\n", scene.Name().c_str(), scene.ClassName().c_str());
    for (const TGLBaseSceneObject* tree : {scene.ObjectRoot(), scene.CameraRoot()})
        for (int child = 0; child < tree->Count(); ++child) PrintObject(*tree->Children(child), 1);
}

// The scenes the root owns, or the root itself when it is a scene.
void ListScenes(const TComponent& root) {
    if (const auto* scene = dynamic_cast<const TKavori*>(&root)) return ListScene(*scene);
    for (int i = 0; i < root.ComponentCount(); ++i)
        if (const auto* scene = dynamic_cast<const TKavori*>(root.Components(i))) ListScene(*scene);
}

// ---- the window ---------------------------------------------------------------------------------

// The mouse and keyboard handling the tool gives a form that has none of its own.
class TNavigator : public TObject {
public:
    TNavigator(TForm& form, TKavoriViewer* viewer)
        : FForm(form), FViewer(viewer), FCaption(form.Caption()) {}

    void MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
        if (button != mbLeft) return;
        FLastX = x;
        FLastY = y;
        FDragged = false;
    }
    // Up gives a positive pitch, left a positive turn.
    void MouseMove(TObject*, TShiftState shift, int x, int y) {
        if (!shift.Contains(ssLeft) || (x == FLastX && y == FLastY)) return;
        if (TGLCamera* camera = FViewer->Camera())
            camera->OrbitAroundTarget(float(FLastY - y), float(FLastX - x));
        FLastX = x;
        FLastY = y;
        FDragged = true;
    }
    void MouseUp(TObject* sender, TMouseButton button, TShiftState, int x, int y) {
        if (button == mbLeft && !FDragged) ShowPicked(sender, x, y);
    }
    void MouseWheel(TObject*, TShiftState, int wheelDelta, TPoint, bool& handled) {
        if (TGLCamera* camera = FViewer->Camera())
            camera->AdjustDistanceToTarget(
                std::pow(kDistancePerWheelStep, float(wheelDelta) / float(kWheelDelta)));
        handled = true;
    }
    void KeyDown(TObject*, uint16_t& key, TShiftState) {
        switch (key) {
            case 'Q':
                LeaveFullScreen();
                FForm.Close();
                break;
            case 'F':
                if (FFullScreen && FFullScreen->InFullScreen())
                    LeaveFullScreen();
                else
                    EnterFullScreen();
                break;
            case VK_ESCAPE:
                LeaveFullScreen();
                break;
            default:
                break;
        }
    }

    void Attach() {
        if (FViewer != nullptr && !FViewer->OnMouseDown() && !FViewer->OnMouseMove() &&
            !FViewer->OnMouseUp() && !FViewer->OnMouseWheel() && !FViewer->OnClick()) {
            FViewer->SetOnMouseDown(TMouseEvent(this, &TNavigator::MouseDown));
            FViewer->SetOnMouseMove(TMouseMoveEvent(this, &TNavigator::MouseMove));
            FViewer->SetOnMouseUp(TMouseEvent(this, &TNavigator::MouseUp));
            FViewer->SetOnMouseWheel(TMouseWheelEvent(this, &TNavigator::MouseWheel));
        }
        for (TControl* control : {static_cast<TControl*>(&FForm), static_cast<TControl*>(FViewer)})
            if (control != nullptr && !control->OnKeyDown())
                control->SetOnKeyDown(TKeyEvent(this, &TNavigator::KeyDown));
    }

private:
    // The picked object of the view that was clicked: the window's or the full screen's.
    void ShowPicked(TObject* sender, int x, int y) {
        const bool fullScreen = FFullScreen && sender == FFullScreen->Form();
        TKavoriBuffer* buffer = fullScreen ? FFullScreen->Buffer() : FViewer->Buffer();
        const TGLBaseSceneObject* picked = buffer->GetPickedObject(x, y);
        FForm.SetCaption(picked ? FCaption + " - " + picked->Name() : FCaption);
    }

    void EnterFullScreen() {
        if (FViewer == nullptr) return;
        if (!FFullScreen) {
            FFullScreen = std::make_unique<TGLFullScreenViewer>(nullptr);
            FFullScreen->SetOnMouseDown(TMouseEvent(this, &TNavigator::MouseDown));
            FFullScreen->SetOnMouseMove(TMouseMoveEvent(this, &TNavigator::MouseMove));
            FFullScreen->SetOnMouseUp(TMouseEvent(this, &TNavigator::MouseUp));
        }
        tools::CopyBufferSettings(*FViewer->Buffer(), *FFullScreen->Buffer());
        FFullScreen->SetCamera(FViewer->Camera());
        FFullScreen->SetWidth(Screen->Width());
        FFullScreen->SetHeight(Screen->Height());
        FFullScreen->SetScreenDepth(ScreenDepthOfBits(ColorDepthOfScreen()));
        FFullScreen->SetFullScreen(true);
        if (TForm* window = FFullScreen->Form()) {
            window->SetOnKeyDown(TKeyEvent(this, &TNavigator::KeyDown));
            window->SetOnMouseWheel(TMouseWheelEvent(this, &TNavigator::MouseWheel));
        }
    }
    void LeaveFullScreen() {
        if (FFullScreen) FFullScreen->SetFullScreen(false);
    }
    static TGLScreenDepth ScreenDepthOfBits(int bits) {
        return bits <= 8 ? sd8bits : bits <= 16 ? sd16bits : bits <= 24 ? sd24bits : sd32bits;
    }

    TForm& FForm;
    TKavoriViewer* FViewer;
    const std::string FCaption;
    int FLastX = 0, FLastY = 0;
    bool FDragged = false;
    std::unique_ptr<TGLFullScreenViewer> FFullScreen;
};

// Shows the form until it is closed.
void View(TComponent& root) {
    auto* form = dynamic_cast<TForm*>(&root);
    if (form == nullptr) throw Exception(Format("A %s is no form", root.ClassName()));
    TNavigator navigator(*form, tools::FirstComponentOf<TKavoriViewer>(*form));
    navigator.Attach();
    form->Show();
    while (form->Visible()) Application->HandleMessage();
}

int Usage() {
    std::fprintf(stderr, "usage: kavori-view [SCENE|MODEL] [--list]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    if (options.Scene.empty()) options.Scene = DefaultScene();
    if (options.Scene.empty())
        return tools::Report(kTool, "primitives.txt", "The example scene cannot be found");
    InitializeKavoriUnits();
    int status = 0;
    try {
        std::unique_ptr<TComponent> root =
            tools::IsModelFile(options.Scene)
                ? tools::MakeModelForm(options.Scene, kModelWidth, kModelHeight)
                : tools::ReadSceneFile(options.Scene);
        if (options.List)
            ListScenes(*root);
        else
            View(*root);
    } catch (const Exception& e) {
        status = tools::Report(kTool, options.Scene, e.Message());
    }
    FinalizeKavoriUnits();
    return status;
}
