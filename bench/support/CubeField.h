// A field of cubes (edge 0.1, a square grid 0.2 apart, one light) rendered at 256 x 256 by a
// buffer on an off-screen context, and a plain OpenGL loop that sends the same calls in the
// same order from flat arrays of its own: the buffer's fixed per-frame state (render state,
// clear, projection and view), the light, and per cube its matrix, the first cube's material
// colours and the quads. The benchmark compares the two; a test checks that the streams are
// the same. The field's cubes may also be mesh objects that all share one cube mesh data, drawn
// from one vertex buffer (the loop then still sends the immediate-mode cubes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/GeometryBB.h"
#include "math/VectorTypes.h"
#include "objects/GLMeshData.h"
#include "scene/Kavori.h"

namespace kavori::bench {

struct TCubeFieldOptions {
    int Grid = 100;       // cubes per side
    bool Culled = false;  // object-based culling with the camera close to the field
    bool Meshes = false;  // mesh objects sharing one cube mesh data in place of the cubes
};

class TCubeField {
public:
    explicit TCubeField(const TCubeFieldOptions& options);
    ~TCubeField();
    TCubeField(const TCubeField&) = delete;
    TCubeField& operator=(const TCubeField&) = delete;

    int Cubes() const { return FOptions.Grid * FOptions.Grid; }
    // One frame through the buffer; one frame by the plain loop. Both end with glFinish.
    void EngineFrame();
    void LoopFrame();
    // The pixels of the last frame that differ from the background.
    int CoveredPixels();
    TKavoriBuffer& Buffer() { return FBuffer; }

private:
    struct TPlainCube {
        float Matrix[16];
        TAffineVector Centre;
    };

    float GridCoordinate(int i) const;
    void BuildScene();
    void TakeLoopData();
    void LoopLight() const;
    void LoopObject(const float* matrix, bool& materialSent) const;
    void LoopCube(const TPlainCube& cube, bool& materialSent) const;

    TCubeFieldOptions FOptions;
    std::shared_ptr<TGLMeshData> FCubeMesh;  // with Meshes: the data every cube draws
    TComponent FOwner{nullptr};
    TKavori* FScene;
    TKavoriBuffer FBuffer{nullptr};
    TGLCamera* FCamera = nullptr;
    TGLLightSource* FLight = nullptr;
    TGLBaseSceneObject* FCentre = nullptr;
    // What the loop sends, taken from the scene once.
    std::vector<TPlainCube> FPlainCubes;
    float FClearColor[4] = {};
    float FLightPosition[4] = {}, FLightAmbient[4] = {}, FLightDiffuse[4] = {},
          FLightSpecular[4] = {};
    float FFrontEmission[4] = {}, FFrontAmbient[4] = {}, FFrontDiffuse[4] = {},
          FFrontSpecular[4] = {};
    float FLightMatrix[16] = {};
    uint32_t FCentreList = 0;
    float FCentreRadius = 0;
    TCullingInfo FCullingInfo{};
};

// A cube of the edge around its origin, each face its own four vertices with the face's normal,
// in the order the cube draws them.
std::shared_ptr<TGLMeshData> CubeMeshData(float edge);

}  // namespace kavori::bench
