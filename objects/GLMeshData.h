// The geometry of a mesh: sub-meshes of indexed triangles, each with positions, normals, texture
// coordinates and optional vertex colours in the engine's vector lists and the name of the
// material it is drawn with. One mesh data may be shared by any number of mesh objects (held
// through shared pointers): its vertex buffers are made once, in the context that draws it first
// (and its sharing partners). Also the versioned binary layout the mesh data is stored in, and the
// slot of the model-file loader that the model layer fills.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLContext.h"
#include "math/GeometryBB.h"
#include "persistence/VectorLists.h"
#include "platform/Export.h"
#include "platform/Streams.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLMaterialLibrary;
class TGLMeshRayTree;
struct TRenderContextInfo;

// One batch of triangles drawn with one material. Normals, texture coordinates and colours are
// either empty or hold one item per position; Indices holds three vertex indices per triangle.
class TGLSubMesh {
public:
    TGLSubMesh();
    ~TGLSubMesh();
    TGLSubMesh(const TGLSubMesh&) = delete;
    TGLSubMesh& operator=(const TGLSubMesh&) = delete;

    TAffineVectorList& Positions() { return *FPositions; }
    TAffineVectorList& Normals() { return *FNormals; }
    TTexPointList& TexCoords() { return *FTexCoords; }
    TVectorList& Colors() { return *FColors; }
    std::vector<uint32_t>& Indices() { return FIndices; }
    const TAffineVectorList& Positions() const { return *FPositions; }
    const TAffineVectorList& Normals() const { return *FNormals; }
    const TTexPointList& TexCoords() const { return *FTexCoords; }
    const TVectorList& Colors() const { return *FColors; }
    const std::vector<uint32_t>& Indices() const { return FIndices; }

    // A material of the drawing object's material library; empty: the object's own material.
    const std::string& MaterialName() const { return FMaterialName; }
    void SetMaterialName(const std::string& name) { FMaterialName = name; }

    int TriangleCount() const { return int(FIndices.size() / 3); }
    // Fails with EInvalidOperation naming the fault when an index is out of range, the index
    // count is not a multiple of three or a per-vertex list has another count than the positions.
    void Validate() const;
    // Area-weighted vertex normals of the triangles, normalised; degenerate triangles add nothing.
    void ComputeNormals();

private:
    friend class TGLMeshData;
    std::unique_ptr<TAffineVectorList> FPositions, FNormals;
    std::unique_ptr<TTexPointList> FTexCoords;
    std::unique_ptr<TVectorList> FColors;
    std::vector<uint32_t> FIndices;
    std::string FMaterialName;
    // The vertex data interleaved in one buffer, and the indices in another; empty until drawn.
    std::unique_ptr<TGLBufferObjectHandle> FVertexBuffer, FIndexBuffer;
    // Names the buffers' contents for the state cache's kept arrays: new at every upload.
    uint64_t FUploadKey = 0;
};

class TGLMeshData {
public:
    TGLMeshData();
    ~TGLMeshData();
    TGLMeshData(const TGLMeshData&) = delete;
    TGLMeshData& operator=(const TGLMeshData&) = delete;

    int SubMeshCount() const { return int(FSubMeshes.size()); }
    TGLSubMesh& SubMeshes(int index) const { return *FSubMeshes.at(size_t(index)); }
    TGLSubMesh& AddSubMesh();
    void Clear();
    int VertexCount() const;
    int TriangleCount() const;

    // Call after changing the data: validates every sub-mesh, computes missing normals, and
    // drops the bounding box, the ray tree and the vertex buffers so that they are made again.
    void DataChanged();
    // The box around every position, in the mesh's own space; an empty mesh gives zeros.
    const TAxisBox& BoundingBox();
    // The nearest triangle hit of the ray (mesh space, direction not necessarily unit), with
    // its point and the triangle's unit normal facing the ray's start; false when none is hit.
    bool IntersectRay(const TAffineVector& rayStart, const TAffineVector& rayVector,
                      TAffineVector* hitPoint, TAffineVector* hitNormal, int* subMesh = nullptr,
                      int* triangle = nullptr);

    // Draws sub-mesh index with the current material: from vertex buffers when the context
    // has them, else from client vertex arrays.
    void DrawSubMesh(int index, TRenderContextInfo& rci);
    // Deletes the vertex buffers; they are made again at the next draw.
    void FreeGLObjects();

    // The stored layout: the signature "KMSH", the layout version (1), the sub-mesh count, then
    // per sub-mesh its material name, which lists it has, its counts and the items, all
    // little-endian. Reading checks every count against the bytes left and validates the result:
    // damaged data raises EReadError and leaves this mesh unchanged.
    void WriteToStream(TStream& stream) const;
    void ReadFromStream(TStream& stream);

private:
    void BuildRaySoup();
    // Makes both buffers in the current context and fills them.
    static void UploadSubMesh(TGLSubMesh& sub);

    std::vector<std::unique_ptr<TGLSubMesh>> FSubMeshes;
    TAxisBox FBoundingBox{};
    bool FBoundingBoxValid = false;
    // The triangles of every sub-mesh as one soup (indices into the joined positions) and the
    // first triangle of each sub-mesh in it; built at the first ray test.
    std::vector<TAffineVector> FRayPositions;
    std::vector<uint32_t> FRayIndices;
    std::vector<int> FFirstTriangles;
    bool FRaySoupValid = false;
    std::unique_ptr<TGLMeshRayTree> FRayTree;
};

// Loads the mesh data of a model file, with the materials it names added to the library (when
// one is given, under the names the sub-meshes use); raises an Exception naming the file and the
// reason. The model layer installs the loader at its start-up; without it, loading a model file
// fails with "No model importer is built into this program".
using TMeshFileLoader = std::function<std::shared_ptr<TGLMeshData>(const std::string& fileName,
                                                                   TGLMaterialLibrary* library)>;
void SetMeshFileLoader(TMeshFileLoader loader);
// The loader's data, shared: while a mesh data loaded from a file is in use, loading the same
// file again (unchanged in size and time, with the same library, whose entries the data names)
// gives that data, and the file's materials enter the library once.
std::shared_ptr<TGLMeshData> LoadMeshFile(const std::string& fileName, TGLMaterialLibrary* library);

}  // namespace kavori
KAVORI_EXPORT_END
