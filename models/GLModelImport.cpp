/*
 * Reads a model file through Assimp and turns it either into a subtree of scene objects or into
 * one mesh data with the node transformations baked in. Both ways go through Import, which reads
 * and checks the file, collects its materials, adds them to the library, and only then lets the
 * caller's build step make objects that refer to the materials by name. If that step fails, the
 * materials are withdrawn. The scene belongs to the importer inside TModelFile, so the file object
 * has to outlive everything that reads from it. Without the importer the same entry points exist,
 * and the two imports raise an error.
 */
#include "models/GLModelImport.h"

#include <string_view>

#include "materials/GLMaterialLibrary.h"
#include "objects/GLDummyCube.h"
#include "objects/GLMeshObject.h"
#include "scene/GLBaseSceneObject.h"

#ifdef KAVORI_HAVE_MODEL_IMPORTER
#include <assimp/DefaultLogger.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "models/GLChildProcess.h"
#include "models/GLModelFiles.h"
#include "models/GLModelMaterials.h"
#include "platform/ScopeGuards.h"
#include "platform/TypInfo.h"
#endif

namespace kavori {

#ifdef KAVORI_HAVE_MODEL_IMPORTER

namespace {

namespace fs = std::filesystem;

// Errors of the steps below name only the reason; the file's name goes in front here.
template <class F>
auto WithFileName(const std::string& fileName, F step) {
    // Whatever Exception a step raises leaves here as EModelImportError, so callers have one type
    // to catch. Filesystem errors come from the path calls that take no error code; only the
    // reason is used, as the name is already in front.
    try {
        return step();
    } catch (const Exception& error) {
        throw EModelImportError(fileName + ": " + error.Message());
    } catch (const fs::filesystem_error& error) {
        throw EModelImportError(fileName + ": " + error.code().message());
    }
}

// ---- reading ---------------------------------------------------------------------------------

// A file the importer reads, open for reading only, never beyond the size checked on opening.
class TCheckedStream : public Assimp::IOStream {
public:
    // Takes over the open file; the destructor closes it, which is why copying is ruled out below.
    TCheckedStream(std::FILE* file, size_t size) : FFile(file), FSize(size) {}
    ~TCheckedStream() override { std::fclose(FFile); }
    TCheckedStream(const TCheckedStream&) = delete;
    TCheckedStream& operator=(const TCheckedStream&) = delete;

    size_t Read(void* buffer, size_t size, size_t count) override {
        // Guards the division by size below.
        if (size == 0) return 0;
        // The inner min keeps the unsigned subtraction from wrapping if the position is past
        // FSize. With FSize 10, position 4 and items of 4 bytes, 6 bytes are left, so a request
        // for 3 items reads 1.
        const size_t left = FSize - std::min(FSize, Tell());
        return std::fread(buffer, size, std::min(count, left / size), FFile);
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? Tell() : FSize;
        // The target may not pass FSize: in a file of 100 bytes at position 40, aiOrigin_CUR
        // accepts offsets up to 60. A negative offset arrives as a huge unsigned number and fails
        // the same test, and from the end only 0 is accepted.
        if (offset > FSize - std::min(FSize, base) && !(origin == aiOrigin_END && offset == 0))
            return aiReturn_FAILURE;
        return std::fseek(FFile, long(base + offset), SEEK_SET) == 0 ? aiReturn_SUCCESS
                                                                     : aiReturn_FAILURE;
    }
    // ftell gives -1 on failure; raising it to 0 keeps the conversion to size_t from producing a
    // huge position.
    size_t Tell() const override { return size_t(std::max(0L, std::ftell(FFile))); }
    size_t FileSize() const override { return FSize; }
    void Flush() override {}

private:
    std::FILE* FFile;
    size_t FSize;
};

// The importer's file access: the model file itself, and other files only within the model's
// folder and within the byte limit. The first refusal is kept: the import fails with it, even
// where the importer would go on without the file.
class TModelFileSystem : public Assimp::IOSystem {
public:
    TModelFileSystem(fs::path modelFile, fs::path folder, int64_t maxBytes)
        : FModelFile(std::move(modelFile)), FFolder(std::move(folder)), FMaxBytes(maxBytes) {}

    // A path outside the folder counts as not existing. Unlike Open, this records no refusal, so
    // the importer may probe for names without failing the import.
    bool Exists(const char* file) const override {
        std::error_code error;
        const std::optional<fs::path> path = Resolve(file);
        return path && fs::is_regular_file(*path, error);
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // Refusals are not thrown through the importer: they become a null stream plus the text in
        // FRefusal, which TModelFile::Check raises later. A missing or oversized file is refused
        // this way too, since CheckFileBytes throws for it.
        try {
            if (std::string_view(mode).find_first_of("wa+") != std::string_view::npos)
                throw EModelImportError(std::string("refused to write ") + file);
            const std::optional<fs::path> path = Resolve(file);
            if (!path)
                throw EModelImportError(std::string(file) + " lies outside the model's folder");
            const uint64_t bytes = CheckFileBytes(*path, FMaxBytes);
            std::FILE* stream = std::fopen(path->c_str(), "rb");
            if (stream == nullptr) return nullptr;
            return new TCheckedStream(stream, size_t(bytes));
        } catch (const EModelImportError& error) {
            // Later refusals do not overwrite the first.
            if (FRefusal.empty()) FRefusal = error.Message();
            return nullptr;
        }
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

    const std::string& Refusal() const { return FRefusal; }

private:
    std::optional<fs::path> Resolve(const char* file) const {
        std::error_code error;
        const fs::path absolute = fs::absolute(file, error);
        if (error) return std::nullopt;
        // The model file is compared before the folder test because it may itself be a link: its
        // resolved path can then lie elsewhere, while FFolder is the folder the link stands in.
        if (fs::weakly_canonical(absolute, error) == FModelFile && !error) return FModelFile;
        try {
            // The path is already absolute, so joining it to FFolder leaves it as it is, and the
            // call only resolves it and tests that it is within.
            return PathWithinFolder(FFolder, absolute.string());
        } catch (const EModelImportError&) {
            return std::nullopt;
        }
    }

    fs::path FModelFile, FFolder;
    int64_t FMaxBytes;
    std::string FRefusal;
};

constexpr unsigned kPostProcessing = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                     aiProcess_GenSmoothNormals | aiProcess_SortByPType;

void CheckNodes(const aiNode& root, const TModelImportLimits& limits) {
    // An explicit stack is used instead of recursion, so a very deep file reaches the depth limit
    // rather than exhausting the call stack. The root has depth 1: with a limit of 64 a chain of
    // 64 nodes passes and the 65th raises. Fill and AddBakedMeshes recurse over the same tree and
    // rely on this bound.
    std::vector<std::pair<const aiNode*, int>> pending{{&root, 1}};
    int64_t nodes = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (++nodes > limits.MaxNodes)
            throw EModelImportError(Format("more than %d nodes", limits.MaxNodes));
        if (depth > limits.MaxNodeDepth)
            throw EModelImportError(Format("nodes nested deeper than %d", limits.MaxNodeDepth));
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            pending.emplace_back(node->mChildren[i], depth + 1);
    }
}

// The vertices and the triangles the polygons become, over every mesh.
void CheckMeshes(const aiScene& scene, const TModelImportLimits& limits) {
    // The totals are 64-bit, so adding up the 32-bit counts of many meshes does not wrap before
    // the comparison.
    int64_t vertices = 0, triangles = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        vertices += mesh.mNumVertices;
        // A polygon of n corners becomes n - 2 triangles, so a pentagon counts 3. Points and lines
        // would give a negative or zero number and count 0.
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            triangles += std::max(0, int(mesh.mFaces[f].mNumIndices) - 2);
    }
    if (vertices > limits.MaxVertices)
        throw EModelImportError(
            Format("%d vertices, more than the limit of %d", vertices, limits.MaxVertices));
    if (triangles > limits.MaxTriangles)
        throw EModelImportError(
            Format("%d triangles, more than the limit of %d", triangles, limits.MaxTriangles));
}

// The steps after reading trust each mesh's flags of the kinds of faces it has and stop the
// process where they are wrong; some readers set them wrongly, and validation lets faces without
// indices pass. Such a face fails the import; the flags are made again from the faces.
void CheckFaces(aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        aiMesh& mesh = *scene.mMeshes[m];
        unsigned types = 0;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const unsigned n = mesh.mFaces[f].mNumIndices;
            if (n == 0) throw EModelImportError(Format("mesh %d has a face without vertices", m));
            // One bit for each kind of face found: a mesh of triangles and quads ends with
            // TRIANGLE and POLYGON both set.
            types |= n == 1   ? aiPrimitiveType_POINT
                     : n == 2 ? aiPrimitiveType_LINE
                     : n == 3 ? aiPrimitiveType_TRIANGLE
                              : aiPrimitiveType_POLYGON;
        }
        // Assigned rather than combined with the old value, so that flags the reader set wrongly
        // do not survive.
        mesh.mPrimitiveTypes = types;
    }
}

void CheckLimits(const aiScene& scene, const TModelImportLimits& limits) {
    if (scene.mRootNode != nullptr) CheckNodes(*scene.mRootNode, limits);
    CheckMeshes(scene, limits);
}

// A model file read and validated by the importer, checked against the limits, then
// triangulated with points and lines dropped.
class TModelFile {
public:
    // The constructor either leaves a fully checked scene or throws. The order matters: the
    // child's trial run, then reading with validation alone, then the limits and faces, and only
    // then the steps that multiply work and memory.
    TModelFile(const std::string& fileName, const TModelImportLimits& limits)
        : FFolder(ModelFolder(fileName)) {
        if (limits.ReadInChildFirst) {
            TModelImportLimits inChild = limits;
            // Without this the object built in the child would start a child of its own, and so on
            // without end.
            inChild.ReadInChildFirst = false;
            // The child runs this whole constructor, later steps included, and its result is
            // thrown away; only its success or its error comes back. The file is then read again
            // here.
            RunInChildProcess([&] { TModelFile(fileName, inChild); }, limits.MaxSeconds,
                              limits.MaxImporterMemory);
        }
        const fs::path modelFile = fs::weakly_canonical(fs::absolute(fs::path(fileName)));
        CheckFileBytes(modelFile, limits.MaxFileBytes);
        // The raw pointer stays valid for the checks below because the importer that owns it is a
        // member of this object.
        auto* files = new TModelFileSystem(modelFile, FFolder, limits.MaxFileBytes);
        FImporter.SetIOHandler(files);  // the importer owns it
        // Makes aiProcess_SortByPType drop the points and lines it has sorted into meshes of their
        // own. It has to be set before the post-processing runs.
        FImporter.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                     aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        // In degrees: where faces meet at a sharper angle than this, the generated normals are not
        // smoothed across the edge.
        FImporter.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80);
        const aiScene* scene = FImporter.ReadFile(fileName, aiProcess_ValidateDataStructure);
        // Has to come before CheckLimits, which dereferences the scene.
        Check(scene, *files);
        CheckLimits(*scene, limits);
        // The importer owns the scene and lets its steps change it; so do we, here.
        CheckFaces(const_cast<aiScene&>(*scene));
        // Returns null when a step fails, so the result is checked again. The limits are applied
        // again as well, because the steps rebuild the meshes and the earlier counts no longer
        // hold.
        scene = FImporter.ApplyPostProcessing(kPostProcessing);
        Check(scene, *files);
        CheckLimits(*scene, limits);
        // Points into memory owned by FImporter and is valid only as long as this object.
        FScene = scene;
    }

    const aiScene& Scene() const { return *FScene; }
    const fs::path& Folder() const { return FFolder; }

private:
    void Check(const aiScene* scene, const TModelFileSystem& files) const {
        // The refusal comes first: the importer may have gone on without the file and returned a
        // scene, or failed with a message that does not name the cause.
        if (!files.Refusal().empty()) throw EModelImportError(files.Refusal());
        if (scene == nullptr) throw EModelImportError(FImporter.GetErrorString());
        if (scene->mRootNode == nullptr) throw EModelImportError("the file has no nodes");
    }

    Assimp::Importer FImporter;
    fs::path FFolder;
    const aiScene* FScene = nullptr;
};

// ---- materials -------------------------------------------------------------------------------

TVector ToVector(const aiColor4D& c) { return {c.r, c.g, c.b, c.a}; }

std::shared_ptr<TPicture> ReadBaseColorTexture(const TModelFile& file, const aiMaterial& material,
                                               const TModelImportLimits& limits) {
    aiString path;
    // The base colour texture is preferred and the diffuse one is the fallback; only the first
    // texture of either kind is looked at.
    if (material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS &&
        material.GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS)
        return nullptr;
    if (const aiTexture* embedded = file.Scene().GetEmbeddedTexture(path.C_Str())) {
        // In Assimp a height of 0 marks a compressed picture held as a block of bytes, with mWidth
        // as its length in bytes. Any other height means raw texels, which are not accepted.
        if (embedded->mHeight != 0)
            throw EModelImportError("embedded texture: only PNG and BMP pictures can be read");
        return ReadEmbeddedTexture(embedded->pcData, embedded->mWidth, limits);
    }
    return ReadTextureFile(file.Folder(), path.C_Str(), limits);
}

// The material as the library will hold it; null for the importer's stand-in of a file without
// materials (unnamed, or named as the importer names its default), whose meshes then take the
// object's own material.
std::optional<TModelMaterial> ReadMaterial(const TModelFile& file, const aiMaterial& material,
                                           const TModelImportLimits& limits) {
    TModelMaterial result;
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) != AI_SUCCESS) return std::nullopt;
    result.Name = name.C_Str();
    if (result.Name == AI_DEFAULT_MATERIAL_NAME) return std::nullopt;
    aiColor4D color;
    // The diffuse colour wins when the file gives both; if it gives neither, Diffuse keeps its
    // default.
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS ||
        material.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS)
        result.Diffuse = ToVector(color);
    if (material.Get(AI_MATKEY_COLOR_SPECULAR, color) == AI_SUCCESS)
        result.Specular = ToVector(color);
    float value = 0;
    // Clamped before the conversion so that the number fits an int; the fraction is then cut off.
    // 200 becomes 128, and 31.7 becomes 31.
    if (material.Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS)
        result.Shininess = int(std::clamp(value, 0.0f, 128.0f));
    // Has to follow the colour, which sets all four components: a given opacity replaces the
    // colour's alpha, and without one that alpha stays.
    if (material.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS)
        result.Diffuse.w = std::clamp(value, 0.0f, 1.0f);
    result.Texture = ReadBaseColorTexture(file, material, limits);
    return result;
}

// The materials the meshes use, read from the file, then added to the library (when there is
// one) as one step that is undone should anything after it fail.
class TMaterialTable {
public:
    // Only reads; the library is not touched until AddToLibrary. A texture that cannot be read
    // therefore fails the import while the library is still unchanged.
    TMaterialTable(const TModelFile& file, TGLMaterialLibrary* library,
                   const TModelImportLimits& limits)
        : FLibrary(library) {
        const aiScene& scene = file.Scene();
        FNames.resize(scene.mNumMaterials);
        // Without a library FRead stays empty, so AddToLibrary does nothing and never uses the
        // null pointer, and NameOf gives an empty name for each index.
        if (library == nullptr) return;
        // A set, so a material shared by several meshes is read and added once.
        std::set<unsigned> used;
        for (unsigned m = 0; m < scene.mNumMeshes; ++m)
            used.insert(scene.mMeshes[m]->mMaterialIndex);
        for (unsigned index : used)
            if (index < scene.mNumMaterials)
                if (auto material = ReadMaterial(file, *scene.mMaterials[index], limits))
                    FRead.emplace_back(index, std::move(*material));
    }

    void AddToLibrary() {
        for (auto& [index, material] : FRead) {
            // The library may hold the material under another name than the file's, so the name it
            // returns is what gets stored, at the file's index, for the sub-meshes to use.
            FNames[index] = AddModelMaterial(*FLibrary, material);
            FAdded.push_back(FLibrary->Materials()->MaterialByName(FNames[index]));
        }
    }
    // Takes the added materials out of the library again.
    void Withdraw() {
        for (TGLLibMaterial* entry : FAdded) delete entry;
        // Clearing the list makes a second call harmless, as the entries are gone.
        FAdded.clear();
    }
    const std::string& NameOf(unsigned index) const {
        static const std::string kNone;
        return index < FNames.size() ? FNames[index] : kNone;
    }

private:
    TGLMaterialLibrary* FLibrary;
    std::vector<std::pair<unsigned, TModelMaterial>> FRead;
    std::vector<std::string> FNames;
    std::vector<TGLLibMaterial*> FAdded;
};

// ---- geometry --------------------------------------------------------------------------------

// Our matrices hold the axes in rows and the translation in the last row; the importer's
// matrices are their transpose.
TMatrix4x4 ToMatrix(const aiMatrix4x4& m) {
    TMatrix4x4 result{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) result[row][column] = m[column][row];
    return result;
}

// The mesh's triangles as a sub-mesh, optionally moved by transform (normals by its inverse
// transpose, and the winding reversed where it mirrors).
void FillSubMesh(TGLSubMesh& target, const aiMesh& mesh, const aiMatrix4x4* transform) {
    const int count = int(mesh.mNumVertices);
    aiMatrix3x3 normalMatrix;
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: where x is
    // stretched by 2, a normal's x is halved. The length changes with it, hence the normalizing
    // below.
    if (transform != nullptr) normalMatrix = aiMatrix3x3(*transform).Inverse().Transpose();
    target.Positions().SetCount(count);
    for (int i = 0; i < count; ++i) {
        const aiVector3D p =
            transform != nullptr ? *transform * mesh.mVertices[i] : mesh.mVertices[i];
        target.Positions()[i] = {p.x, p.y, p.z};
    }
    if (mesh.HasNormals()) {
        target.Normals().SetCount(count);
        for (int i = 0; i < count; ++i) {
            aiVector3D n = mesh.mNormals[i];
            if (transform != nullptr) n = (normalMatrix * n).NormalizeSafe();
            target.Normals()[i] = {n.x, n.y, n.z};
        }
    }
    if (mesh.HasTextureCoords(0)) {
        target.TexCoords().SetCount(count);
        for (int i = 0; i < count; ++i)
            target.TexCoords()[i] = {mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y};
    }
    if (mesh.HasVertexColors(0)) {
        target.Colors().SetCount(count);
        for (int i = 0; i < count; ++i) {
            const aiColor4D& c = mesh.mColors[0][i];
            target.Colors()[i] = {c.r, c.g, c.b, c.a};
        }
    }
    // A negative determinant means a reflection, which turns triangles inside out. Scaling by (-1,
    // 1, 1) gives -1, and the triangle 0, 1, 2 is then written as 0, 2, 1 to keep facing outwards.
    const bool mirrored = transform != nullptr && transform->Determinant() < 0;
    std::vector<uint32_t>& indices = target.Indices();
    indices.reserve(size_t(mesh.mNumFaces) * 3);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // The three indices read below exist only for triangles.
        if (face.mNumIndices != 3) continue;
        indices.insert(indices.end(), {face.mIndices[0], face.mIndices[mirrored ? 2 : 1],
                                       face.mIndices[mirrored ? 1 : 2]});
    }
}

void AddSubMesh(TGLMeshData& data, const aiScene& scene, unsigned meshIndex,
                const TMaterialTable& materials, const aiMatrix4x4* transform) {
    const aiMesh& mesh = *scene.mMeshes[meshIndex];
    TGLSubMesh& subMesh = data.AddSubMesh();
    FillSubMesh(subMesh, mesh, transform);
    subMesh.SetMaterialName(materials.NameOf(mesh.mMaterialIndex));
}

// ---- the subtree -----------------------------------------------------------------------------

// The node's name as a component name: letters, digits and '_' kept, anything else '_', a
// leading digit preceded by '_'; "Node" for an empty name.
std::string ComponentNameOf(const std::string& nodeName) {
    std::string name;
    // The cast matters because std::isalnum is undefined for negative char values, which bytes
    // beyond ASCII can be. As an example, "3 Wheel.L" becomes "_3_Wheel_L".
    for (char c : nodeName) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (name.empty()) return "Node";
    if (std::isdigit(static_cast<unsigned char>(name[0]))) name.insert(0, "_");
    return name;
}

// name, else name1, name2, ... the first no component of owner has.
std::string UniqueComponentName(const TComponent& owner, const std::string& name) {
    if (owner.FindComponent(name) == nullptr) return name;
    // With "Wheel" and "Wheel1" taken the result is "Wheel2". The loop ends because an owner has
    // finitely many components.
    for (int n = 1;; ++n)
        if (owner.FindComponent(name + std::to_string(n)) == nullptr)
            return name + std::to_string(n);
}

// Builds objects from nodes, one builder for each import, since FShared is keyed by mesh indices
// that have meaning only within one scene.
class TSubtreeBuilder {
public:
    TSubtreeBuilder(const aiScene& scene, const TMaterialTable& materials,
                    TGLMaterialLibrary& library)
        : FScene(scene), FMaterials(materials), FLibrary(library) {}

    // The node and its descendants as a detached object, named for a place under parent.
    std::unique_ptr<TGLBaseSceneObject> BuildRoot(const aiNode& node, const TComponent& parent) {
        // Created without an owner, so the unique_ptr is what deletes a half-built tree if
        // anything below throws. The name is tested against parent although the object is not
        // inserted there yet; the caller does that.
        std::unique_ptr<TGLBaseSceneObject> root(
            static_cast<TGLBaseSceneObject*>(ClassOf(node)->Create(nullptr)));
        root->SetName(UniqueComponentName(parent, ComponentNameOf(node.mName.C_Str())));
        Fill(*root, node);
        return root;
    }

private:
    TClass ClassOf(const aiNode& node) const {
        return node.mNumMeshes > 0 ? TGLMeshObject::StaticClass() : TDummyCube::StaticClass();
    }

    void Fill(TGLBaseSceneObject& object, const aiNode& node) {
        object.SetLocalMatrix(ToMatrix(node.mTransformation));
        // ClassOf chose a mesh object exactly when the node has meshes, so this branch handles
        // those and dummy cubes get only their matrix and children.
        if (auto* meshObject = dynamic_cast<TGLMeshObject*>(&object)) {
            meshObject->SetMeshData(MeshDataOf(node));
            // The sub-meshes name their materials as this library holds them.
            meshObject->Material()->SetMaterialLibrary(&FLibrary);
        }
        for (unsigned i = 0; i < node.mNumChildren; ++i) {
            const aiNode& childNode = *node.mChildren[i];
            TGLBaseSceneObject* child = object.CreateChild(ClassOf(childNode));
            // Tested against the object's own components, so two children both called "Wheel"
            // become "Wheel" and "Wheel1".
            child->SetName(UniqueComponentName(object, ComponentNameOf(childNode.mName.C_Str())));
            Fill(*child, childNode);
        }
    }

    // Nodes with the same meshes share one mesh data.
    std::shared_ptr<TGLMeshData> MeshDataOf(const aiNode& node) {
        std::vector<unsigned> meshes(node.mMeshes, node.mMeshes + node.mNumMeshes);
        // The first lookup creates a null entry, and the reference lets the code below fill it in
        // place. The key keeps the order of the meshes, so 0, 1 and 1, 0 are separate entries.
        std::shared_ptr<TGLMeshData>& data = FShared[meshes];
        if (!data) {
            data = std::make_shared<TGLMeshData>();
            for (unsigned index : meshes) AddSubMesh(*data, FScene, index, FMaterials, nullptr);
            data->DataChanged();
        }
        return data;
    }

    const aiScene& FScene;
    const TMaterialTable& FMaterials;
    TGLMaterialLibrary& FLibrary;
    std::map<std::vector<unsigned>, std::shared_ptr<TGLMeshData>> FShared;
};

// Every mesh instance of the node and its descendants, moved by its place in the file.
void AddBakedMeshes(TGLMeshData& data, const aiScene& scene, const aiNode& node,
                    const aiMatrix4x4& parentTransform, const TMaterialTable& materials) {
    // The importer's matrices act on column vectors, so the node's own transformation applies
    // first and its parents' after it. If the parent moves x by 10 and the node scales by 2, x = 1
    // ends at 12.
    const aiMatrix4x4 transform = parentTransform * node.mTransformation;
    for (unsigned i = 0; i < node.mNumMeshes; ++i)
        AddSubMesh(data, scene, node.mMeshes[i], materials, &transform);
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        AddBakedMeshes(data, scene, *node.mChildren[i], transform, materials);
}

// The file read, its materials added to the library, then what build makes of them; the
// materials are taken out again should reading or building fail.
template <class F>
auto Import(const std::string& fileName, TGLMaterialLibrary* library,
            const TModelImportLimits& limits, F build) {
    return WithFileName(fileName, [&] {
        const TModelFile file(fileName, limits);
        TMaterialTable materials(file, library, limits);
        materials.AddToLibrary();
        // Declared after materials, so it runs while the table still exists. When build throws,
        // the objects it held are destroyed before the guard takes the materials away.
        TExitAction withdraw([&] { materials.Withdraw(); });
        auto result = build(file, materials);
        // From here on the materials belong with the finished result and must stay.
        withdraw.Dismiss();
        return result;
    });
}

// The importer's extensions ("*.obj;*.gltf;..."), lower case, without "*".
const std::vector<std::string>& ModelExtensions() {
    // Asked of the importer once, on first use, and kept.
    static const std::vector<std::string> extensions = [] {
        std::string list;
        Assimp::Importer().GetExtensionList(list);
        std::vector<std::string> result;
        std::istringstream parts(list);
        for (std::string part; std::getline(parts, part, ';');)
            if (part.size() > 2 && part.starts_with("*."))
                result.push_back(LowerCase(part.substr(1)));
        return result;
    }();
    return extensions;
}

}  // namespace

bool ModelImportAvailable() { return true; }

bool IsModelFileName(const std::string& fileName) {
    const std::string name = LowerCase(fileName);
    const auto& extensions = ModelExtensions();
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
        // The name has to be longer than the extension, so a file called just ".obj" is no model.
        // Comparing endings also covers extensions that contain two dots.
        return name.size() > extension.size() && name.ends_with(extension);
    });
}

TGLBaseSceneObject* ImportModel(const std::string& fileName, TGLBaseSceneObject& parent,
                                TGLMaterialLibrary& library, const TModelImportLimits& limits) {
    return Import(fileName, &library, limits,
                  [&](const TModelFile& file, const TMaterialTable& materials) {
                      // The whole subtree is built before parent is touched, so a failure while
                      // building leaves parent as it was.
                      std::unique_ptr<TGLBaseSceneObject> root =
                          TSubtreeBuilder(file.Scene(), materials, library)
                              .BuildRoot(*file.Scene().mRootNode, parent);
                      parent.InsertComponent(root.get());
                      parent.AddChild(root.get());
                      // Parent has taken the object as component and child, so the unique_ptr must
                      // let go without deleting it.
                      return root.release();
                  });
}

std::shared_ptr<TGLMeshData> ImportMeshData(const std::string& fileName,
                                            TGLMaterialLibrary* library,
                                            const TModelImportLimits& limits) {
    return Import(
        fileName, library, limits, [](const TModelFile& file, const TMaterialTable& materials) {
            auto data = std::make_shared<TGLMeshData>();
            // A default aiMatrix4x4 is the identity, so the root node's own transformation is
            // applied as well.
            AddBakedMeshes(*data, file.Scene(), *file.Scene().mRootNode, aiMatrix4x4(), materials);
            data->DataChanged();
            return data;
        });
}

#else  // no importer

namespace {

constexpr std::string_view kNoImporter = "No model importer is built into this program";

}  // namespace

bool ModelImportAvailable() { return false; }
bool IsModelFileName(const std::string&) { return false; }

TGLBaseSceneObject* ImportModel(const std::string& fileName, TGLBaseSceneObject&,
                                TGLMaterialLibrary&, const TModelImportLimits&) {
    // Keeps the "FILE: reason" form of the importer build, so callers can show either message
    // alike.
    throw EModelImportError(fileName + ": " + std::string(kNoImporter));
}

std::shared_ptr<TGLMeshData> ImportMeshData(const std::string& fileName, TGLMaterialLibrary*,
                                            const TModelImportLimits&) {
    throw EModelImportError(fileName + ": " + std::string(kNoImporter));
}

#endif

void InitializeModelImport() {
#ifdef KAVORI_HAVE_MODEL_IMPORTER
    // The importer logs nothing unless a logger is made; none is.
    Assimp::DefaultLogger::kill();
#endif
    // The loader is installed in both builds; without the importer, loading a mesh file through it
    // raises the error above. It passes no limits, so the defaults apply, including the first read
    // in a child process.
    SetMeshFileLoader([](const std::string& fileName, TGLMaterialLibrary* library) {
        return ImportMeshData(fileName, library);
    });
}

}  // namespace kavori
