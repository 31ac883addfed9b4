// The mesh object: a scene object drawing the sub-meshes of a mesh data, each with the material
// it names in the object's material library or with the object's own material. The mesh data
// comes from a model file (FileName) or is stored in the form itself as the binary property
// "MeshData"; many mesh objects may share one mesh data.
#pragma once

#include <memory>
#include <string>

#include "objects/GLMeshData.h"
#include "platform/Export.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLLibMaterial;

class TGLMeshObject : public TKavoriObject {
    KAVORI_CLASS(TGLMeshObject, TKavoriObject)
public:
    explicit TGLMeshObject(TComponent* owner);
    ~TGLMeshObject() override;
    static void Publish(TPublisher<TGLMeshObject>& p);

    // The data drawn; a new object has an empty mesh of its own. Setting shares the given data
    // (null: a new empty mesh) and invalidates the structure.
    const std::shared_ptr<TGLMeshData>& MeshData() const { return FMeshData; }
    void SetMeshData(std::shared_ptr<TGLMeshData> data);

    // A model file, read through the model loader: an absolute name as it is; otherwise found in
    // the folder of the form being read, then in the search folders of the material's library,
    // then in the working folder. While a form is read the file is loaded when reading ends
    // (so that the material library is known); otherwise at once. A file that fails to load
    // raises, and the mesh is then left as it was.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value);
    void LoadFromFile(const std::string& fileName);

    // "MeshData" is written when the mesh does not come from FileName and is not empty.
    void DefineProperties(TFiler& filer) override;
    void Loaded() override;
    // From another mesh object: its file name and a share of its mesh data.
    void Assign(const TPersistent* source) override;
    // Half the size of the data's box around its centre, times Scale.
    TVector HalfExtents() override;
    // Exact against the triangles (world space in, world space out).
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                      TVector* hitPoint = nullptr, TVector* hitNormal = nullptr) override;
    // Some sub-mesh is drawn with a material that blends.
    bool IsBlended() override;
    void FreeDisplayList() override;
    // Each sub-mesh with its material, then the children.
    void RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                               bool renderChildren) override;

private:
    // The library entry sub-mesh names in the material's library; null: the own material.
    TGLLibMaterial* LibMaterialOf(int subMesh) const;

    std::shared_ptr<TGLMeshData> FMeshData;
    std::string FFileName;
};

}  // namespace kavori
KAVORI_EXPORT_END
