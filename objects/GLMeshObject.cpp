#include "objects/GLMeshObject.h"

#include <filesystem>
#include <utility>

#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "math/Geometry.h"
#include "platform/Filer.h"
#include "platform/Reader.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kavori {

namespace {

// An absolute name as it is; a relative one in the folder of the form being read, in the
// library's search folders, then in the working folder (also when it is found nowhere, so that
// the loader's message names it).
std::string ResolveMeshFile(const std::string& fileName, const TGLMaterialLibrary* library) {
    if (fileName.empty() || std::filesystem::path(fileName).is_absolute()) return fileName;
    if (const std::string& form = CurrentFormFolder(); !form.empty()) {
        std::string path = (std::filesystem::path(form) / fileName).string();
        if (FileExists(path)) return path;
    }
    if (library)
        if (std::string path = library->FindInSearchFolders(fileName); !path.empty()) return path;
    return fileName;
}

}  // namespace

TGLMeshObject::TGLMeshObject(TComponent* owner)
    : TKavoriObject(owner), FMeshData(std::make_shared<TGLMeshData>()) {
    FRenderStyle.Include(rsDirectDraw);
}

TGLMeshObject::~TGLMeshObject() = default;

void TGLMeshObject::Publish(TPublisher<TGLMeshObject>& p) {
    p.String("FileName", &TGLMeshObject::FileName, &TGLMeshObject::SetFileName);
}

void TGLMeshObject::SetMeshData(std::shared_ptr<TGLMeshData> data) {
    FMeshData = data ? std::move(data) : std::make_shared<TGLMeshData>();
    InvalidateStructure();
}

// While reading, the library the file's materials go to may not be known yet: Loaded loads.
// An empty name keeps the mesh, which is then the object's own and stored with it.
void TGLMeshObject::SetFileName(const std::string& value) {
    if (ComponentState().Contains(csLoading) || value.empty()) {
        FFileName = value;
        return;
    }
    LoadFromFile(value);
}

void TGLMeshObject::LoadFromFile(const std::string& fileName) {
    TGLMaterialLibrary* library = Material()->MaterialLibrary();
    std::shared_ptr<TGLMeshData> data = LoadMeshFile(ResolveMeshFile(fileName, library), library);
    FFileName = fileName;
    SetMeshData(std::move(data));
}

void TGLMeshObject::DefineProperties(TFiler& filer) {
    TKavoriObject::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "MeshData",
        [this](TStream& stream) {
            auto data = std::make_shared<TGLMeshData>();
            data->ReadFromStream(stream);
            FMeshData = std::move(data);
        },
        [this](TStream& stream) { FMeshData->WriteToStream(stream); },
        FFileName.empty() && FMeshData->SubMeshCount() > 0);
}

void TGLMeshObject::Loaded() {
    TKavoriObject::Loaded();
    if (!FFileName.empty()) LoadFromFile(FFileName);
}

void TGLMeshObject::Assign(const TPersistent* source) {
    if (const auto* mesh = dynamic_cast<const TGLMeshObject*>(source)) {
        FFileName = mesh->FFileName;
        FMeshData = mesh->FMeshData;
    }
    TKavoriObject::Assign(source);
}

TVector TGLMeshObject::HalfExtents() {
    const TAxisBox& box = FMeshData->BoundingBox();
    const TVector& scale = Scale()->AsVector();
    return {(box.max.x - box.min.x) * 0.5f * scale.x, (box.max.y - box.min.y) * 0.5f * scale.y,
            (box.max.z - box.min.z) * 0.5f * scale.z, 0};
}

// The ray goes into the mesh's space and the hit comes back: the parameter along the ray is
// the same in both, as the mapping is affine.
bool TGLMeshObject::IntersectRay(const TVector& rayStart, const TVector& rayVector,
                                 TVector* hitPoint, TVector* hitNormal) {
    const TVector start = WorldToLocal({rayStart.x, rayStart.y, rayStart.z, 1});
    const TVector vector = WorldToLocal({rayVector.x, rayVector.y, rayVector.z, 0});
    TAffineVector point, normal;
    if (!FMeshData->IntersectRay({start.x, start.y, start.z}, {vector.x, vector.y, vector.z},
                                 &point, &normal))
        return false;
    if (hitPoint) *hitPoint = LocalToWorld({point.x, point.y, point.z, 1});
    if (hitNormal) *hitNormal = VecNormalize(LocalNormalToWorld({normal.x, normal.y, normal.z, 0}));
    return true;
}

// A sub-mesh without a material name never reads the material (a frame of meshes drawn with
// their own plain material reads only the kept key).
TGLLibMaterial* TGLMeshObject::LibMaterialOf(int subMesh) const {
    const std::string& name = FMeshData->SubMeshes(subMesh).MaterialName();
    if (name.empty()) return nullptr;
    const TGLMaterialLibrary* library = Material()->MaterialLibrary();
    return library ? library->Materials()->MaterialByName(name) : nullptr;
}

bool TGLMeshObject::IsBlended() {
    for (int i = 0; i < FMeshData->SubMeshCount(); ++i) {
        const TGLLibMaterial* entry = LibMaterialOf(i);
        if (entry ? entry->Material()->BlendingMode() != bmOpaque : TKavoriObject::IsBlended())
            return true;
    }
    return false;
}

void TGLMeshObject::FreeDisplayList() {
    TKavoriObject::FreeDisplayList();
    FMeshData->FreeGLObjects();
}

// A sub-mesh naming an entry of the object's library is drawn with that entry, every other one
// with the object's own material; each once per pass its material asks for. The own material
// is skipped while the state cache holds its plain appearance, as for the other objects.
void TGLMeshObject::RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                                          bool renderChildren) {
    if (renderSelf) {
        for (int i = 0; i < FMeshData->SubMeshCount(); ++i) {
            TGLLibMaterial* entry = LibMaterialOf(i);
            if (rci.skipMaterials ||
                (!entry && TGLMaterial::HoldsPlainAppearance(MaterialKey(), rci))) {
                FMeshData->DrawSubMesh(i, rci);
            } else if (entry) {
                entry->ApplyLibMaterial(rci);
                do FMeshData->DrawSubMesh(i, rci);
                while (entry->UnapplyLibMaterial(rci));
            } else {
                Material()->ApplyMaterial(rci);
                do FMeshData->DrawSubMesh(i, rci);
                while (Material()->UnapplyMaterial(rci));
            }
        }
    }
    if (renderChildren) RenderChildren(rci);
}

}  // namespace kavori
