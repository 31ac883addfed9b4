// Frame time of a scene of 10,000 cubes (edge 0.1, a 100 x 100 grid, one light) rendered at
// 256 x 256 by a buffer on an off-screen context, against the same quads drawn by a plain
// OpenGL loop (the same projection, view, light, state and per-vertex attributes) in the same
// context, once as one batch of quads and once with a matrix per cube; the program prints both
// ratios. Each frame ends with glFinish, so the time is the rendering's, not only the
// submission's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "gl/OpenGL12.h"
#include "objects/GLObjects.h"
#include "scene/Kavori.h"
#include "viewers/KavoriUnits.h"

using namespace kavori;

namespace {

constexpr int kGrid = 100;
constexpr float kEdge = 0.1f;
constexpr float kSpacing = 0.2f;
constexpr int kSize = 256;

float GridCoordinate(int i) { return (float(i) - (kGrid - 1) / 2.0f) * kSpacing; }

// The scene and its buffer; the plain loop borrows the buffer's context and its fixed state.
struct TCubeField {
    TComponent owner{nullptr};
    TKavori* scene = new TKavori(&owner);
    TKavoriBuffer buffer{nullptr};
    TGLCamera* camera = nullptr;

    TCubeField() {
        for (int x = 0; x < kGrid; ++x)
            for (int z = 0; z < kGrid; ++z) {
                auto* cube =
                    static_cast<TCube*>(scene->ObjectRoot()->CreateChild(TCube::StaticClass()));
                cube->SetCubeWidth(kEdge);
                cube->SetCubeHeight(kEdge);
                cube->SetCubeDepth(kEdge);
                cube->Position()->SetPoint3(GridCoordinate(x), 0, GridCoordinate(z));
            }
        auto* light = scene->ObjectRoot()->CreateChild(TGLLightSource::StaticClass());
        light->Position()->SetPoint3(0, 10, 10);
        TGLBaseSceneObject* centre =
            scene->ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
        camera =
            static_cast<TGLCamera*>(scene->CameraRoot()->CreateChild(TGLCamera::StaticClass()));
        camera->Position()->SetPoint3(0, 12, 14);
        camera->SetTargetObject(centre);
        camera->SetFocalLength(30);
        buffer.SetContextOptions({});  // single-buffered off-screen: frames stay readable
        buffer.ResizeViewport(kSize, kSize);
        buffer.CreateRenderingContext(TGLDevice{}, true);
        buffer.SetCamera(camera);
        buffer.RenderFrame();  // compiles the cubes' display lists
    }
    void Finish() {
        buffer.RenderingContext()->Activate();
        glFinish();
        buffer.RenderingContext()->Deactivate();
    }
};

std::unique_ptr<TCubeField> gField;

// One face with the attributes the cube sends too: a normal, and a texture coordinate per corner.
void QuadFace(float nx, float ny, float nz, const float (*corners)[3]) {
    static const float kCornerTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glNormal3f(nx, ny, nz);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2fv(kCornerTexCoords[i]);
        glVertex3fv(corners[i]);
    }
}

// The six outward faces of one cube at (cx, 0, cz), counter-clockwise seen from outside.
void PlainCube(float cx, float cz) {
    const float h = kEdge / 2;
    const float x0 = cx - h, x1 = cx + h, y0 = -h, y1 = h, z0 = cz - h, z1 = cz + h;
    const float front[4][3] = {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const float back[4][3] = {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}};
    const float top[4][3] = {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}};
    const float bottom[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}};
    const float right[4][3] = {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}};
    const float left[4][3] = {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}};
    QuadFace(0, 0, 1, front);
    QuadFace(0, 0, -1, back);
    QuadFace(0, 1, 0, top);
    QuadFace(0, -1, 0, bottom);
    QuadFace(1, 0, 0, right);
    QuadFace(-1, 0, 0, left);
}

// The same frame by hand: the buffer's fixed state, the clear, the camera's projection and
// view, one light, the cubes' material and every cube's quads, all in one batch or each cube
// under a matrix of its own (as a scene graph places its objects).
void PlainFrame(TCubeField& field, bool matrixPerCube) {
    TKavoriBuffer& buffer = field.buffer;
    buffer.RenderingContext()->Activate();
    buffer.ApplyRenderState();
    buffer.ClearFrameBuffers();
    buffer.SetupProjectionAndView(buffer.Viewport(), 96);
    const float position[4] = {0, 10, 10, 1}, white[4] = {1, 1, 1, 1};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    if (matrixPerCube) {
        for (int x = 0; x < kGrid; ++x)
            for (int z = 0; z < kGrid; ++z) {
                glPushMatrix();
                glTranslatef(GridCoordinate(x), 0, GridCoordinate(z));
                glBegin(GL_QUADS);
                PlainCube(0, 0);
                glEnd();
                glPopMatrix();
            }
    } else {
        glBegin(GL_QUADS);
        for (int x = 0; x < kGrid; ++x)
            for (int z = 0; z < kGrid; ++z) PlainCube(GridCoordinate(x), GridCoordinate(z));
        glEnd();
    }
    glFinish();
    buffer.RenderingContext()->SwapBuffers();
    buffer.RenderingContext()->Deactivate();
}

// Pixels of the last frame that are not the background: both ways must draw the same field.
int CoveredPixels(TCubeField& field) {
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    field.buffer.RenderingContext()->Activate();
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    field.buffer.RenderingContext()->Deactivate();
    int covered = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        covered += rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2];
    return covered;
}

double gKavoriSeconds = 0, gPlainSeconds = 0, gPlainPerCubeSeconds = 0;

void BM_KavoriBuffer(benchmark::State& state) {
    for (auto _ : state) {
        gField->buffer.RenderFrame();
        gField->Finish();
    }
}

void BM_PlainOpenGL(benchmark::State& state) {
    for (auto _ : state) PlainFrame(*gField, false);
}

void BM_PlainOpenGLMatrixPerCube(benchmark::State& state) {
    for (auto _ : state) PlainFrame(*gField, true);
}

// Collects each case's mean time per iteration for the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
            if (run.benchmark_name().find("Kavori") != std::string::npos) gKavoriSeconds = seconds;
            if (run.benchmark_name().find("MatrixPerCube") != std::string::npos)
                gPlainPerCubeSeconds = seconds;
            else if (run.benchmark_name().find("Plain") != std::string::npos)
                gPlainSeconds = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_KavoriBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainOpenGL)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainOpenGLMatrixPerCube)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    InitializeKavoriUnits();
    if (!LoadOpenGL()) {
        std::fprintf(stderr, "OpenGL cannot be loaded: %s\n", LastOpenGLLoadError().c_str());
        return 1;
    }
    gField = std::make_unique<TCubeField>();
    const int kavoriCovered = CoveredPixels(*gField);
    PlainFrame(*gField, false);
    std::printf("pixels covered by the cubes: %d (Kavori), %d (plain OpenGL)\n", kavoriCovered,
                CoveredPixels(*gField));
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (gPlainSeconds > 0 && gPlainPerCubeSeconds > 0) {
        std::printf("frame %.3f ms (Kavori) / %.3f ms (plain OpenGL, one batch) = ratio %.3f\n",
                    gKavoriSeconds * 1e3, gPlainSeconds * 1e3, gKavoriSeconds / gPlainSeconds);
        std::printf(
            "frame %.3f ms (Kavori) / %.3f ms (plain OpenGL, a matrix per cube) = ratio %.3f\n",
            gKavoriSeconds * 1e3, gPlainPerCubeSeconds * 1e3,
            gKavoriSeconds / gPlainPerCubeSeconds);
    }
    gField.reset();
    benchmark::Shutdown();
    FinalizeKavoriUnits();
    return 0;
}
