// A scene built in code and rendered off screen, without any window, to a PNG file:
//   offscreen_png [OUT.png]   (default cube.png)
// A red-lit cube on a teal ground, 160 x 120, seen by a memory viewer (a GLX pbuffer when an X
// display is there, an EGL pbuffer when none is).
#include <cstdio>
#include <string>

#include <kavori/materials/GLMaterial.h>
#include <kavori/objects/GLObjects.h>
#include <kavori/platform/PngFormat.h>
#include <kavori/scene/Kavori.h>
#include <kavori/viewers/GLMemoryViewer.h>
#include <kavori/viewers/KavoriUnits.h>
#include <kavori/viewers/KavoriViewer.h>

using namespace kavori;

void RenderCube(const std::string& fileName) {
    if (!InitOpenGLLibraries()) throw Exception("OpenGL cannot be loaded");
    TKavori scene(nullptr);
    auto* cube = static_cast<TCube*>(scene.ObjectRoot()->CreateChild(TCube::StaticClass()));
    cube->Material()->FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1});
    auto* light = static_cast<TGLLightSource*>(
        scene.ObjectRoot()->CreateChild(TGLLightSource::StaticClass()));
    light->Position()->SetPoint3(3, 4, 5);
    light->SetSpotCutOff(180);
    auto* camera =
        static_cast<TGLCamera*>(scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    camera->SetTargetObject(cube);
    camera->Position()->SetPoint3(3, 2, 4);

    TPngImage image;
    {
        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(160);
        viewer.SetHeight(120);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(clTeal);
        viewer.Render();
        viewer.CopyFrameTo(image);
    }
    image.SetPixelFormat(pf24bit);
    image.SaveToFile(fileName);
}

int main(int argc, char** argv) {
    const std::string fileName = argc > 1 ? argv[1] : "cube.png";
    InitializeKavoriUnits();
    int status = 0;
    try {
        RenderCube(fileName);
        std::printf("wrote %s\n", fileName.c_str());
    } catch (const Exception& error) {
        std::fprintf(stderr, "offscreen_png: %s\n", error.what());
        status = 1;
    }
    FinalizeKavoriUnits();
    return status;
}
