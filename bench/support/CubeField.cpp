/*
 * Renders a grid of cubes through the engine's buffer and replays the frame as direct OpenGL
 * calls. The constructor builds the scene, renders one frame and then copies matrices, colours,
 * the display list and the culling figures out of it. The replay draws from those copies and uses
 * the buffer only for the context, render state, clear and projection, so a later change to the
 * scene reaches the engine's frame but not the replay. Each frame method activates the context for
 * its own OpenGL calls, and the pixel count reads whatever the last frame left.
 */
#include "bench/support/CubeField.h"

#include <algorithm>
#include <cstdint>

#include "gl/OpenGL12.h"
#include "materials/GLMaterial.h"
#include "math/Geometry.h"
#include "objects/GLObjects.h"

namespace kavori::bench {

namespace {

constexpr float kEdge = 0.1f;
constexpr float kSpacing = 0.2f;
// Sets both the viewport and the size of the read-back in CoveredPixels, which must agree.
constexpr int kSize = 256;

// One face of a cube: the normal, then the four corners (signs of the half edge), in the order
// the cube draws them.
struct TPlainFace {
    float Normal[3];
    float Corners[4][3];
};

// Corners run counter-clockwise seen from outside, matching the glFrontFace(GL_CCW) in LoopFrame.
// CubeMeshData and LoopCube both read this table, so a change of order alters the mesh and the
// replay together.
constexpr TPlainFace kFaces[6] = {
    {{0, 0, 1}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
    {{0, 0, -1}, {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}},
    {{-1, 0, 0}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
    {{1, 0, 0}, {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
};

// The next cube of the field: a cube of the edge, or a mesh object drawing the shared data.
TGLBaseSceneObject* AddCube(TGLBaseSceneObject& root, const std::shared_ptr<TGLMeshData>& mesh) {
    // A mesh object gets no size here: its edge is already in the shared vertices, which the
    // constructor makes with kEdge.
    if (mesh) {
        auto* object = static_cast<TGLMeshObject*>(root.CreateChild(TGLMeshObject::StaticClass()));
        object->SetMeshData(mesh);
        return object;
    }
    auto* cube = static_cast<TCube*>(root.CreateChild(TCube::StaticClass()));
    cube->SetCubeWidth(kEdge);
    cube->SetCubeHeight(kEdge);
    cube->SetCubeDepth(kEdge);
    return cube;
}

void CopyVector(const TVector& v, float (&to)[4]) {
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
    to[3] = v.w;
}

}  // namespace

std::shared_ptr<TGLMeshData> CubeMeshData(float edge) {
    auto mesh = std::make_shared<TGLMeshData>();
    TGLSubMesh& sub = mesh->AddSubMesh();
    // Six faces of four vertices. Corners are not shared between faces because each face needs its
    // own normal.
    sub.Positions().SetCount(24);
    sub.Normals().SetCount(24);
    const float h = edge * 0.5f;
    int vertex = 0;
    for (const TPlainFace& face : kFaces) {
        const auto first = uint32_t(vertex);
        for (const auto& corner : face.Corners) {
            sub.Positions()[vertex] = {corner[0] * h, corner[1] * h, corner[2] * h};
            sub.Normals()[vertex] = {face.Normal[0], face.Normal[1], face.Normal[2]};
            ++vertex;
        }
        // Splits the quad along the diagonal from corner 0 to corner 2. The second face starts at
        // 4 and adds 4, 5, 6, 4, 6, 7; six faces make 36 indices.
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) sub.Indices().push_back(first + i);
    }
    mesh->DataChanged();
    return mesh;
}

TCubeField::TCubeField(const TCubeFieldOptions& options)
    : FOptions(options),
      FCubeMesh(options.Meshes ? CubeMeshData(kEdge) : nullptr),
      FScene(new TKavori(&FOwner)) {
    // The order matters: BuildScene sets the FCamera that SetCamera takes, and TakeLoopData needs
    // the context and the results of a rendered frame.
    BuildScene();
    FBuffer.SetContextOptions({});  // single-buffered off-screen: frames stay readable
    FBuffer.ResizeViewport(kSize, kSize);
    FBuffer.CreateRenderingContext(TGLDevice{}, true);
    FBuffer.SetCamera(FCamera);
    FBuffer.RenderFrame();
    TakeLoopData();
}

// Members are destroyed in reverse order of declaration, so FBuffer goes before FOwner, the owner
// given to the scene.
TCubeField::~TCubeField() = default;

float TCubeField::GridCoordinate(int i) const {
    // Centres the grid on the origin: with Grid 100 the coordinates run from -49.5 * 0.2 = -9.9 to
    // 9.9.
    return (float(i) - float(FOptions.Grid - 1) / 2.0f) * kSpacing;
}

void TCubeField::BuildScene() {
    // The cubes must be the root's first children: TakeLoopData reads them as Children(0) to
    // Children(Cubes() - 1). Add other objects after them.
    TGLBaseSceneObject* root = FScene->ObjectRoot();
    for (int x = 0; x < FOptions.Grid; ++x)
        for (int z = 0; z < FOptions.Grid; ++z)
            AddCube(*root, FCubeMesh)
                ->Position()
                ->SetPoint3(GridCoordinate(x), 0, GridCoordinate(z));
    FLight = static_cast<TGLLightSource*>(root->CreateChild(TGLLightSource::StaticClass()));
    FLight->Position()->SetPoint3(0, 10, 10);
    FCentre = root->CreateChild(TGLImmaterialSceneObject::StaticClass());
    FCamera = static_cast<TGLCamera*>(FScene->CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    // The whole field in view, or (culled) about a quarter of it from close by.
    const float distance = FOptions.Culled ? 0.25f : 1.0f;
    // With Grid 100 this is 100 * 0.2 * 0.6 = 12, which puts the camera at (0, 10.32, 12); culled,
    // it is 3 and the camera at (0, 2.58, 3).
    const float reach = float(FOptions.Grid) * kSpacing * 0.6f * distance;
    FCamera->Position()->SetPoint3(0, reach * 0.86f, reach);
    FCamera->SetTargetObject(FCentre);
    FCamera->SetFocalLength(30);
    if (FOptions.Culled) FScene->SetVisibilityCulling(vcObjectBased);
}

// After a first frame, when the camera's figures are known.
void TCubeField::TakeLoopData() {
    TGLBaseSceneObject* root = FScene->ObjectRoot();
    FPlainCubes.resize(size_t(Cubes()));
    for (int i = 0; i < Cubes(); ++i) {
        TGLBaseSceneObject* cube = root->Children(i);
        // The local matrix is enough because the cubes hang directly under the root, for which
        // LoopFrame multiplies by the identity. The centre below is in world space, as the culling
        // test needs.
        std::copy_n(&cube->LocalMatrix()[0].x, 16, FPlainCubes[size_t(i)].Matrix);
        const TVector centre = cube->WorldPosition();
        FPlainCubes[size_t(i)].Centre = {centre.x, centre.y, centre.z};
    }
    FBuffer.RenderingContext()->Activate();
    // Reads back the clear colour the first frame left in the context, which must be current for
    // the query.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, FClearColor);
    FBuffer.RenderingContext()->Deactivate();
    CopyVector(FLight->Position()->AsVector(), FLightPosition);
    CopyVector(FLight->Ambient()->AsVector(), FLightAmbient);
    CopyVector(FLight->Diffuse()->AsVector(), FLightDiffuse);
    CopyVector(FLight->Specular()->AsVector(), FLightSpecular);
    // The first cube's material stands for all of them. Grid must be at least 1, or Children(0)
    // would be the light and the cast wrong.
    const TGLFaceProperties& front =
        *static_cast<TGLCustomSceneObject*>(root->Children(0))->Material()->FrontProperties();
    CopyVector(front.Emission()->AsVector(), FFrontEmission);
    CopyVector(front.Ambient()->AsVector(), FFrontAmbient);
    CopyVector(front.Diffuse()->AsVector(), FFrontDiffuse);
    CopyVector(front.Specular()->AsVector(), FFrontSpecular);
    std::copy_n(&FLight->LocalMatrix()[0].x, 16, FLightMatrix);
    TRenderContextInfo rci;
    FCentreList = FCentre->PrepareList(rci);  // compiled by the first frame: no OpenGL call
    FCentreRadius = FCentre->BoundingRadius();
    const TGLCamera& camera = *FCamera;
    // A snapshot of the camera as it stood at the first frame; moving the camera later would leave
    // the replay culling against the old view.
    FCullingInfo.origin = FBuffer.EyePosition();
    FCullingInfo.axis = VecNormalize(camera.ViewDirection());
    FCullingInfo.axis.w = 0;
    FCullingInfo.viewRadius = camera.ViewPortRadius();
    FCullingInfo.farDistance = camera.NearPlane() + camera.DepthOfView();
}

void TCubeField::EngineFrame() {
    FBuffer.RenderFrame();
    FBuffer.RenderingContext()->Activate();
    // Waits until the drawing is done, so a timed frame includes the rendering and not just the
    // queueing of commands.
    glFinish();
    FBuffer.RenderingContext()->Deactivate();
}

void TCubeField::LoopLight() const {
    GLint maxLights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    // This pair changes no matrix; it keeps the sequence of calls equal to the buffer's.
    glPushMatrix();
    glEnable(GL_LIGHT0);
    glPopMatrix();
    glPushMatrix();
    glMultMatrixf(&IdentityMatrix4x4[0].x);
    // OpenGL transforms a light position by the modelview matrix current at this call, so
    // LoopLight must run after SetupProjectionAndView.
    glLightfv(GL_LIGHT0, GL_POSITION, FLightPosition);
    glLightfv(GL_LIGHT0, GL_AMBIENT, FLightAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, FLightDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, FLightSpecular);
    // A cut-off of 180 degrees means no spot cone, and 1 / (1 + 0 + 0) means no fading with
    // distance.
    const float cutOff = 180, constant = 1, linear = 0, quadratic = 0;
    glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutOff);
    glLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, &constant);
    glLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &linear);
    glLightfv(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, &quadratic);
    for (GLint i = 1; i < std::min(maxLights, GLint(8)); ++i) glDisable(GLenum(GL_LIGHT0 + i));
    glPopMatrix();
}

// Every cube places its matrix; one outside the view (with culling) draws nothing. The first
// cube drawn sends the material's front colours (after the frame's reset of the material
// state); the others find them in place.
void TCubeField::LoopCube(const TPlainCube& cube, bool& materialSent) const {
    glPushMatrix();
    glMultMatrixf(cube.Matrix);
    // Tested after the push and multiply, so a culled cube still costs both. The early return
    // needs its own glPopMatrix, or the stack would grow with each culled cube.
    if (FOptions.Culled && IsSphereClipped(cube.Centre, kEdge * 0.5f, FCullingInfo)) {
        glPopMatrix();
        return;
    }
    if (!materialSent) {
        glMaterialfv(GL_FRONT, GL_EMISSION, FFrontEmission);
        glMaterialfv(GL_FRONT, GL_AMBIENT, FFrontAmbient);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, FFrontDiffuse);
        glMaterialfv(GL_FRONT, GL_SPECULAR, FFrontSpecular);
        glPolygonMode(GL_FRONT, GL_FILL);
        materialSent = true;
    }
    const float h = kEdge * 0.5f;
    glBegin(GL_QUADS);
    for (const TPlainFace& face : kFaces) {
        glNormal3f(face.Normal[0], face.Normal[1], face.Normal[2]);
        for (const auto& corner : face.Corners)
            glVertex3f(corner[0] * h, corner[1] * h, corner[2] * h);
    }
    glEnd();
    glPopMatrix();
}

void TCubeField::LoopFrame() {
    FBuffer.RenderingContext()->Activate();
    // The result is dropped; the call counts only as part of the replayed stream.
    glGetError();
    FBuffer.ApplyRenderState();
    glClearColor(FClearColor[0], FClearColor[1], FClearColor[2], FClearColor[3]);
    glGetError();
    FBuffer.ClearFrameBuffers();
    glGetError();
    FBuffer.SetupProjectionAndView(FBuffer.Viewport(), 96);
    LoopLight();
    glDisable(GL_FOG);
    static const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Puts the material back to OpenGL's initial values on both sides, overwriting the previous
    // frame's cube colours. That is why materialSent starts as false in each frame.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glFrontFace(GL_CCW);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The root's level: cubes, light and target are all drawn inside it, up to the last
    // glPopMatrix.
    glPushMatrix();
    glMultMatrixf(&IdentityMatrix4x4[0].x);
    bool materialSent = false;
    for (const TPlainCube& cube : FPlainCubes) LoopCube(cube, materialSent);
    glPushMatrix();  // the light
    glMultMatrixf(FLightMatrix);
    glPopMatrix();
    glPushMatrix();  // the camera's target, drawn through its (empty) display list
    glMultMatrixf(&IdentityMatrix4x4[0].x);
    if (!FOptions.Culled || !IsSphereClipped({0, 0, 0}, FCentreRadius, FCullingInfo))
        glCallList(FCentreList);
    glPopMatrix();
    glPopMatrix();
    glGetError();
    glFlush();
    glGetError();
    glFinish();
    FBuffer.RenderingContext()->Deactivate();
}

int TCubeField::CoveredPixels() {
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    FBuffer.RenderingContext()->Activate();
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    FBuffer.RenderingContext()->Deactivate();
    int covered = 0;
    // Takes the first pixel, the lower left corner, as the background, so the count holds only
    // while no cube covers that corner. Alpha is ignored.
    for (size_t i = 0; i < rgba.size(); i += 4)
        covered += rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2];
    return covered;
}

}  // namespace kavori::bench
