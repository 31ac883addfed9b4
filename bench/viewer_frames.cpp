// Frame time of the memory viewer against the windowed viewer, both showing the scene of 10,000
// cubes (edge 0.1, a 100 x 100 grid, one light) at 256 x 256 from the same camera, in one
// process: rounds of 20 frames of each, interleaved, each round ending with glFinish. Prints
// the median time per frame of each and their ratio. Needs an X display (the windowed viewer's
// window); run with LP_NUM_THREADS=0 for repeatable figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "gl/OpenGL12.h"
#include "objects/GLObjects.h"
#include "platform/Forms.h"
#include "scene/Kavori.h"
#include "viewers/GLMemoryViewer.h"
#include "viewers/KavoriUnits.h"
#include "viewers/KavoriViewer.h"

using namespace kavori;

namespace {

constexpr int kGrid = 100, kSize = 256, kRounds = 9, kFramesPerRound = 20;
constexpr float kEdge = 0.1f, kSpacing = 0.2f;

float GridCoordinate(int i) { return (float(i) - (kGrid - 1) / 2.0f) * kSpacing; }

TGLCamera* BuildCubeField(TKavori& scene) {
    for (int x = 0; x < kGrid; ++x)
        for (int z = 0; z < kGrid; ++z) {
            auto* cube = static_cast<TCube*>(scene.ObjectRoot()->CreateChild(TCube::StaticClass()));
            cube->SetCubeWidth(kEdge);
            cube->SetCubeHeight(kEdge);
            cube->SetCubeDepth(kEdge);
            cube->Position()->SetPoint3(GridCoordinate(x), 0, GridCoordinate(z));
        }
    scene.ObjectRoot()->CreateChild(TGLLightSource::StaticClass())->Position()->SetPoint3(0, 10, 10);
    TGLBaseSceneObject* centre =
        scene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
    auto* camera = static_cast<TGLCamera*>(scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    camera->Position()->SetPoint3(0, 12, 14);
    camera->SetTargetObject(centre);
    camera->SetFocalLength(30);
    return camera;
}

void Finish(TKavoriBuffer& buffer) {
    buffer.RenderingContext()->Activate();
    glFinish();
    buffer.RenderingContext()->Deactivate();
}

// Seconds per frame of one round.
template <class F>
double Round(F frame, TKavoriBuffer& buffer) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) frame();
    Finish(buffer);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           kFramesPerRound;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    InitializeKavoriUnits();
    if (!LoadOpenGL()) {
        std::fprintf(stderr, "OpenGL cannot be loaded: %s\n", LastOpenGLLoadError().c_str());
        return 1;
    }
    TKavori scene(nullptr);
    TGLCamera* camera = BuildCubeField(scene);
    TForm form(nullptr);
    auto* window = new TKavoriViewer(&form);
    window->SetParent(&form);
    window->SetBounds(0, 0, kSize, kSize);
    window->SetCamera(camera);
    form.SetBounds(50, 50, kSize, kSize);
    form.Show();
    Application->ProcessMessages();
    TGLMemoryViewer memory(nullptr);
    memory.SetWidth(kSize);
    memory.SetHeight(kSize);
    memory.SetCamera(camera);
    memory.Render();  // the context, and the first frame
    window->Buffer()->RenderFrame();
    std::vector<double> windowed, offscreen;
    for (int round = 0; round < kRounds; ++round) {
        windowed.push_back(Round([&] { window->Buffer()->RenderFrame(); }, *window->Buffer()));
        offscreen.push_back(Round([&] { memory.Render(); }, *memory.Buffer()));
    }
    const double w = Median(windowed), m = Median(offscreen);
    std::printf("windowed viewer: %.2f ms per frame (%.1f fps)\n", w * 1e3, 1 / w);
    std::printf("memory viewer:   %.2f ms per frame (%.1f fps)\n", m * 1e3, 1 / m);
    std::printf("memory / windowed frame time: %.3f\n", m / w);
    memory.SetCamera(nullptr);
    window->SetCamera(nullptr);
    FinalizeKavoriUnits();
    return 0;
}
