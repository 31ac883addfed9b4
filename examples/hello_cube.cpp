// The demo's main form built in code rather than read from a description: a window filled by a
// viewer that shows a lit unit cube, orbited by dragging the mouse one degree per pixel.
#include <cstdio>

#include <kavori/objects/GLObjects.h>
#include <kavori/platform/Forms.h>
#include <kavori/scene/Kavori.h>
#include <kavori/viewers/KavoriUnits.h>
#include <kavori/viewers/KavoriViewer.h>

using namespace kavori;

// Mouse travel with a button or a modifier held orbits the camera around its target.
class TOrbitHandler : public TObject {
public:
    explicit TOrbitHandler(TGLCamera* camera) : FCamera(camera) {}

    void MouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
        FLastX = x;
        FLastY = y;
    }
    void MouseMove(TObject*, TShiftState shift, int x, int y) {
        if (shift.Empty()) return;
        FCamera->OrbitAroundTarget(float(FLastY - y), float(FLastX - x));
        FLastX = x;
        FLastY = y;
    }

private:
    TGLCamera* FCamera;
    int FLastX = 0, FLastY = 0;
};

void ShowCube() {
    Application->Initialize();
    auto* form = new TForm(Application);  // the application owns and destroys it
    form->SetCaption("Hello, cube");
    form->SetClientWidth(640);
    form->SetClientHeight(480);

    auto* scene = new TKavori(form);
    auto* cube = static_cast<TCube*>(scene->ObjectRoot()->CreateChild(TCube::StaticClass()));
    auto* light = static_cast<TGLLightSource*>(
        scene->ObjectRoot()->CreateChild(TGLLightSource::StaticClass()));
    light->Position()->SetPoint3(1, 1, 1);
    light->SetConstAttenuation(1);
    light->SetSpotCutOff(180);
    auto* camera =
        static_cast<TGLCamera*>(scene->CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    camera->SetDepthOfView(100);
    camera->SetFocalLength(50);
    camera->SetTargetObject(cube);
    camera->Position()->SetPoint3(1, 1, 1);

    auto* viewer = new TKavoriViewer(form);
    viewer->SetParent(form);
    viewer->SetAlign(alClient);
    viewer->SetCamera(camera);
    TOrbitHandler orbit(camera);
    viewer->SetOnMouseDown(TMouseEvent(&orbit, &TOrbitHandler::MouseDown));
    viewer->SetOnMouseMove(TMouseMoveEvent(&orbit, &TOrbitHandler::MouseMove));

    // Closing the window hides the form.
    form->Show();
    while (form->Visible()) Application->HandleMessage();
    delete form;
}

int main() {
    InitializeKavoriUnits();
    int status = 0;
    try {
        ShowCube();
    } catch (const Exception& error) {
        std::fprintf(stderr, "hello_cube: %s\n", error.what());
        status = 1;
    }
    FinalizeKavoriUnits();
    return status;
}
