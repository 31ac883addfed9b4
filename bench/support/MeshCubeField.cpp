/*
 * Renders a square grid of mesh objects that all draw one cube's vertex data. The constructor
 * makes that data, builds the scene around it, sets up an off-screen buffer and renders once, so a
 * later frame does not pay for the first upload. After that, each call renders one more frame or
 * counts the covered pixels of the last one; the scene itself stays unchanged.
 */
#include "bench/support/MeshCubeField.h"

#include <cstdint>
#include <vector>

#include "gl/OpenGL12.h"
#include "objects/GLObjects.h"

namespace kavori::bench {

namespace {

// The cube field's figures (CubeField.cpp).
constexpr float kEdge = 0.1f;
constexpr float kSpacing = 0.2f;
constexpr int kSize = 256;

struct TCubeFace {
    TAffineVector Normal;
    TAffineVector Corners[4];  // signs of the half edge
};

// Corners go counter-clockwise seen from outside, which makes the triangles cut from them front
// faces under OpenGL's default winding.
constexpr TCubeFace kCubeFaces[6] = {
    {{0, 0, 1}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
    {{0, 0, -1}, {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}},
    {{-1, 0, 0}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
    {{1, 0, 0}, {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
};

}  // namespace

std::shared_ptr<TGLMeshData> CubeMeshData(float edge) {
    auto mesh = std::make_shared<TGLMeshData>();
    TGLSubMesh& sub = mesh->AddSubMesh();
    sub.Positions().SetCount(24);
    sub.Normals().SetCount(24);
    // The table holds only signs, so half the edge scales them: for an edge of 0.1 a corner lies
    // at plus or minus 0.05 on each axis.
    const float h = edge * 0.5f;
    int vertex = 0;
    for (const TCubeFace& face : kCubeFaces) {
        const auto first = uint32_t(vertex);
        for (const TAffineVector& corner : face.Corners) {
            sub.Positions()[vertex] = {corner.x * h, corner.y * h, corner.z * h};
            sub.Normals()[vertex] = face.Normal;
            ++vertex;
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) sub.Indices().push_back(first + i);
    }
    mesh->DataChanged();
    return mesh;
}

TMeshCubeField::TMeshCubeField(const TCubeFieldOptions& options)
    : FOptions(options), FCubeMesh(CubeMeshData(kEdge)), FScene(new TKavori(&FOwner)) {
    // Must come before SetCamera, since it creates the camera.
    BuildScene();
    FBuffer.SetContextOptions({});
    FBuffer.ResizeViewport(kSize, kSize);
    FBuffer.CreateRenderingContext(TGLDevice{}, true);
    FBuffer.SetCamera(FCamera);
    FBuffer.RenderFrame();  // uploads the cube's buffers
}

TMeshCubeField::~TMeshCubeField() = default;

// As TCubeField builds its scene, with mesh objects in place of the cubes.
void TMeshCubeField::BuildScene() {
    TGLBaseSceneObject* root = FScene->ObjectRoot();
    auto coordinate = [this](int i) {
        // With Grid 4 the columns lie at -0.3, -0.1, 0.1 and 0.3, centred on the target at the
        // origin.
        return (float(i) - float(FOptions.Grid - 1) / 2.0f) * kSpacing;
    };
    for (int x = 0; x < FOptions.Grid; ++x)
        for (int z = 0; z < FOptions.Grid; ++z) {
            auto* cube =
                static_cast<TGLMeshObject*>(root->CreateChild(TGLMeshObject::StaticClass()));
            // Each object is given the same data, so 24 vertices serve all 10,000 cubes of the
            // default grid, and editing them would alter every cube.
            cube->SetMeshData(FCubeMesh);
            cube->Position()->SetPoint3(coordinate(x), 0, coordinate(z));
        }
    auto* light = static_cast<TGLLightSource*>(root->CreateChild(TGLLightSource::StaticClass()));
    light->Position()->SetPoint3(0, 10, 10);
    TGLBaseSceneObject* centre = root->CreateChild(TGLImmaterialSceneObject::StaticClass());
    FCamera = static_cast<TGLCamera*>(FScene->CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    const float distance = FOptions.Culled ? 0.25f : 1.0f;
    // Grows with the grid so that the framing stays alike: Grid 100 gives 12, or 3 when culled.
    const float reach = float(FOptions.Grid) * kSpacing * 0.6f * distance;
    FCamera->Position()->SetPoint3(0, reach * 0.86f, reach);
    FCamera->SetTargetObject(centre);
    FCamera->SetFocalLength(30);
    if (FOptions.Culled) FScene->SetVisibilityCulling(vcObjectBased);
}

void TMeshCubeField::Frame() {
    FBuffer.RenderFrame();
    FBuffer.RenderingContext()->Activate();
    // Without this wait a timer around Frame could stop before the drawing has finished.
    glFinish();
    FBuffer.RenderingContext()->Deactivate();
}

int TMeshCubeField::CoveredPixels() {
    // Four bytes per pixel, 262,144 in all. Rows of 1,024 bytes fit OpenGL's default pack
    // alignment of 4, so no padding comes between them.
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    FBuffer.RenderingContext()->Activate();
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    FBuffer.RenderingContext()->Deactivate();
    int covered = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        covered += rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2];
    return covered;
}

}  // namespace kavori::bench
