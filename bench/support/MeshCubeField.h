// The cube field of CubeField.h built from mesh objects: the same grid, light and camera, every
// cube a TGLMeshObject sharing ONE cube mesh data (24 vertices with their face normals, 12
// triangles), rendered at 256 x 256 by a buffer of its own on an off-screen context.
#pragma once

#include <memory>

#include "bench/support/CubeField.h"
#include "objects/GLMeshData.h"
#include "scene/Kavori.h"

namespace kavori::bench {

class TMeshCubeField {
public:
    explicit TMeshCubeField(const TCubeFieldOptions& options);
    ~TMeshCubeField();
    TMeshCubeField(const TMeshCubeField&) = delete;
    TMeshCubeField& operator=(const TMeshCubeField&) = delete;

    int Cubes() const { return FOptions.Grid * FOptions.Grid; }
    // One frame through the buffer, ending with glFinish.
    void Frame();
    // The pixels of the last frame that differ from the background.
    int CoveredPixels();

private:
    void BuildScene();

    TCubeFieldOptions FOptions;
    std::shared_ptr<TGLMeshData> FCubeMesh;
    TComponent FOwner{nullptr};
    TKavori* FScene;
    TKavoriBuffer FBuffer{nullptr};
    TGLCamera* FCamera = nullptr;
};

// A cube of the edge around its origin, each face its own four vertices with the face's normal,
// counter-clockwise seen from outside.
std::shared_ptr<TGLMeshData> CubeMeshData(float edge);

}  // namespace kavori::bench
