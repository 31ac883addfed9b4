// Model files read into subtrees and mesh data: the objects, names, placements, mesh data,
// materials and textures each kind of file gives; damaged files, limits and texture names that
// leave the model's folder fail with the file's name and the reason, adding nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "materials/GLMaterialLibrary.h"
#include "models/GLModelImport.h"
#include "objects/GLDummyCube.h"
#include "objects/GLMeshObject.h"
#include "tests/models/ModelFiles.h"

namespace kavori::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The object's class, name and children, one line per object, indented by depth.
std::string Outline(TGLBaseSceneObject& object, int depth = 0) {
    std::string text =
        std::string(size_t(depth) * 2, ' ') + object.ClassName() + " " + object.Name() + "\n";
    for (int i = 0; i < object.Count(); ++i) text += Outline(*object.Children(i), depth + 1);
    return text;
}

TGLMeshObject& MeshChild(TGLBaseSceneObject& parent, int index) {
    auto* mesh = dynamic_cast<TGLMeshObject*>(parent.Children(index));
    EXPECT_NE(mesh, nullptr) << parent.Children(index)->ClassName();
    return *mesh;
}

void ExpectRows(TGLBaseSceneObject& object, const std::vector<std::vector<float>>& rows) {
    const TMatrix4x4& m = object.LocalMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m[r][c], rows[size_t(r)][size_t(c)], 1e-5)
                << object.Name() << " row " << r << " column " << c;
}

class ModelImport : public ModelFolder {
protected:
    TDummyCube FParent{nullptr};
    TGLMaterialLibrary FLibrary{nullptr};
};

// ---- the subtree of each kind of file --------------------------------------------------------

struct GltfKind {
    const char* Name;
    std::function<void(const fs::path&)> Write;
};

class GltfImport : public ModelImport, public ::testing::WithParamInterface<GltfKind> {};

// Both glTF forms: the node tree with names made valid and unique, the placements, meshes
// shared between nodes, the two materials with their texture.
TEST_P(GltfImport, NodesBecomeTheSubtree) {
    const fs::path path = File(std::string("scene.") + GetParam().Name);
    GetParam().Write(path);
    TGLBaseSceneObject* root = ImportModel(path.string(), FParent, FLibrary);

    ASSERT_EQ(FParent.Count(), 1);
    EXPECT_EQ(FParent.Children(0), root);
    EXPECT_EQ(root->Owner(), &FParent);
    EXPECT_EQ(Outline(*root),
              "TDummyCube Root\n"
              "  TGLMeshObject Quad\n"
              "  TGLMeshObject Quad_copy\n"
              "  TGLMeshObject _1st\n"
              "  TDummyCube quad1\n"
              "    TGLMeshObject Leaf\n");
    ExpectRows(*root->Children(0), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}});
    // Turned 90 degrees about +Y: X goes to -Z, Z to +X; then scaled by 2.
    ExpectRows(*root->Children(1), {{0, 0, -2, 0}, {0, 2, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 1}});

    TGLMeshObject &quad = MeshChild(*root, 0), &copy = MeshChild(*root, 1);
    TGLMeshObject &triangle = MeshChild(*root, 2), &leaf = MeshChild(*root->Children(3), 0);
    EXPECT_EQ(quad.MeshData(), copy.MeshData());
    EXPECT_EQ(triangle.MeshData(), leaf.MeshData());
    EXPECT_NE(quad.MeshData(), triangle.MeshData());
    EXPECT_EQ(quad.Material()->MaterialLibrary(), &FLibrary);
    TGLMeshData& quadData = *quad.MeshData();
    ASSERT_EQ(quadData.SubMeshCount(), 1);
    EXPECT_EQ(quadData.VertexCount(), 4);
    EXPECT_EQ(quadData.TriangleCount(), 2);
    EXPECT_EQ(quadData.SubMeshes(0).TexCoords().Count(), 4);
    EXPECT_EQ(quadData.SubMeshes(0).MaterialName(), "Checker");
    EXPECT_EQ(triangle.MeshData()->VertexCount(), 3);
    EXPECT_EQ(triangle.MeshData()->SubMeshes(0).MaterialName(), "Glass");
    // Normals were made for the triangle, which has none in the file.
    EXPECT_EQ(triangle.MeshData()->SubMeshes(0).Normals().Count(), 3);

    ASSERT_EQ(FLibrary.Materials()->Count(), 2);
    TGLLibMaterial* checker = FLibrary.Materials()->MaterialByName("Checker");
    TGLLibMaterial* glass = FLibrary.Materials()->MaterialByName("Glass");
    ASSERT_NE(checker, nullptr);
    ASSERT_NE(glass, nullptr);
    const TVector glassColor = glass->Material()->FrontProperties()->Diffuse()->AsVector();
    EXPECT_NEAR(glassColor.x, 0.2, 1e-6);
    EXPECT_NEAR(glassColor.y, 0.4, 1e-6);
    EXPECT_NEAR(glassColor.z, 0.6, 1e-6);
    EXPECT_NEAR(glassColor.w, 0.5, 1e-6);
    EXPECT_EQ(glass->Material()->BlendingMode(), bmTransparency);
    EXPECT_TRUE(glass->Material()->Texture()->Disabled());
    EXPECT_EQ(checker->Material()->BlendingMode(), bmOpaque);
    TGLTexture& texture = *checker->Material()->Texture();
    EXPECT_FALSE(texture.Disabled());
    EXPECT_EQ(texture.TextureMode(), tmModulate);
    auto* image = dynamic_cast<TGLPersistentImage*>(texture.Image());
    ASSERT_NE(image, nullptr);
    TBitmap& picture = image->Picture()->Bitmap();
    ASSERT_EQ(picture.Width(), 2);
    EXPECT_EQ((std::vector<TColor>{picture.Pixel(0, 0), picture.Pixel(1, 0), picture.Pixel(0, 1),
                                   picture.Pixel(1, 1)}),
              (std::vector<TColor>{clRed, clLime, clWhite, clYellow}));
}

INSTANTIATE_TEST_SUITE_P(Forms, GltfImport,
                         ::testing::Values(GltfKind{"gltf", WriteGltf}, GltfKind{"glb", WriteGlb}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The OBJ's objects under a group named after the file, with the MTL's colours, shininess,
// opacity and texture; a second import makes its names unique beside the first.
TEST_F(ModelImport, ObjWithMaterialFile) {
    WriteObj(File("box.obj"));
    TGLBaseSceneObject* first = ImportModel(File("box.obj").string(), FParent, FLibrary);
    EXPECT_EQ(Outline(*first),
              "TDummyCube box_obj\n"
              "  TGLMeshObject Panel\n"
              "  TGLMeshObject Marker\n");
    TGLMeshData& panel = *MeshChild(*first, 0).MeshData();
    EXPECT_EQ(panel.VertexCount(), 4);
    EXPECT_EQ(panel.TriangleCount(), 2);
    EXPECT_EQ(panel.SubMeshes(0).MaterialName(), "Painted");
    EXPECT_EQ(MeshChild(*first, 1).MeshData()->SubMeshes(0).MaterialName(), "Red");

    TGLLibMaterial* painted = FLibrary.Materials()->MaterialByName("Painted");
    TGLLibMaterial* red = FLibrary.Materials()->MaterialByName("Red");
    ASSERT_NE(painted, nullptr);
    ASSERT_NE(red, nullptr);
    TGLFaceProperties& paintedFace = *painted->Material()->FrontProperties();
    EXPECT_NEAR(paintedFace.Specular()->Red(), 0.5, 1e-6);
    EXPECT_EQ(paintedFace.Shininess(), 64);
    EXPECT_FALSE(painted->Material()->Texture()->Disabled());
    EXPECT_EQ(painted->Material()->Texture()->Image()->Width(), 2);
    const TVector redColor = red->Material()->FrontProperties()->Diffuse()->AsVector();
    EXPECT_EQ((std::vector<float>{redColor.x, redColor.y, redColor.z, redColor.w}),
              (std::vector<float>{1, 0, 0, 0.25f}));
    EXPECT_EQ(red->Material()->BlendingMode(), bmTransparency);

    TGLBaseSceneObject* second = ImportModel(File("box.obj").string(), FParent, FLibrary);
    EXPECT_EQ(second->Name(), "box_obj1");
    EXPECT_EQ(FLibrary.Materials()->Count(), 4);
    EXPECT_EQ(MeshChild(*second, 0).MeshData()->SubMeshes(0).MaterialName(), "Painted1");
}

// Files without materials: the meshes take the object's own material, and the library is left
// alone. The PLY's colours come along; the STL's facet normals are kept.
TEST_F(ModelImport, PlyAndStlMeshes) {
    WritePly(File("corners.ply"));
    WriteStl(File("facets.stl"));
    TGLBaseSceneObject* ply = ImportModel(File("corners.ply").string(), FParent, FLibrary);
    TGLBaseSceneObject* stl = ImportModel(File("facets.stl").string(), FParent, FLibrary);
    EXPECT_EQ(FLibrary.Materials()->Count(), 0);
    auto* plyMesh = dynamic_cast<TGLMeshObject*>(ply);
    ASSERT_NE(plyMesh, nullptr) << Outline(*ply);
    TGLSubMesh& corners = plyMesh->MeshData()->SubMeshes(0);
    EXPECT_EQ(corners.MaterialName(), "");
    ASSERT_EQ(corners.Colors().Count(), 3);
    EXPECT_EQ(corners.Normals().Count(), 3);
    std::vector<std::vector<float>> colors;
    colors.reserve(3);
    for (int i = 0; i < 3; ++i)
        colors.push_back({corners.Colors()[i].x, corners.Colors()[i].y, corners.Colors()[i].z});
    EXPECT_EQ(colors, (std::vector<std::vector<float>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));

    // The STL's mesh hangs below a group standing for the file.
    ASSERT_EQ(stl->Count(), 1) << Outline(*stl);
    auto* stlMesh = dynamic_cast<TGLMeshObject*>(stl->Children(0));
    ASSERT_NE(stlMesh, nullptr) << Outline(*stl);
    TGLMeshData& facets = *stlMesh->MeshData();
    EXPECT_EQ(facets.TriangleCount(), 2);
    EXPECT_EQ(facets.VertexCount(), 6);
    const TAffineVector tilted = facets.SubMeshes(0).Normals()[3];
    EXPECT_NEAR(tilted.x, 0.8660254, 1e-5);
    EXPECT_NEAR(tilted.y, 0.5, 1e-5);
    EXPECT_TRUE(IsValidIdent(ply->Name())) << ply->Name();
    EXPECT_TRUE(IsValidIdent(stl->Name())) << stl->Name();
}

// The whole file as one mesh: every placed mesh a sub-mesh, moved by its node's placement;
// the mesh objects load model files through it.
TEST_F(ModelImport, WholeFileAsOneMeshData) {
    WriteGltf(File("scene.gltf"));
    const std::shared_ptr<TGLMeshData> data =
        ImportMeshData(File("scene.gltf").string(), &FLibrary);
    ASSERT_EQ(data->SubMeshCount(), 4);
    EXPECT_EQ(data->VertexCount(), 4 + 4 + 3 + 3);
    // Quad moved by (1, 2, 3); its copy turned and doubled: (-1, 0, 1) went to (2, 0, 2).
    const TAffineVector moved = data->SubMeshes(0).Positions()[0];
    const TAffineVector turned = data->SubMeshes(1).Positions()[0];
    EXPECT_EQ((std::vector<float>{moved.x, moved.y, moved.z}), (std::vector<float>{0, 2, 4}));
    EXPECT_NEAR(turned.x, 2, 1e-5);
    EXPECT_NEAR(turned.z, 2, 1e-5);
    EXPECT_EQ(data->SubMeshes(1).MaterialName(), "Checker");
    EXPECT_EQ(FLibrary.Materials()->Count(), 2);

    TGLMeshObject mesh(nullptr);
    mesh.LoadFromFile(File("scene.gltf").string());
    EXPECT_EQ(mesh.MeshData()->SubMeshCount(), 4);
}

TEST(ModelFileNames, ByExtensionCaseInsensitive) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"a.obj", true}, {"dir/B.GLTF", true},   {"x.glb", true},
        {"y.Ply", true}, {"z.stl", true},        {"scene.txt", false},
        {"obj", false},  {"noextension", false}, {"archive.obj.txt", false},
    };
    ASSERT_TRUE(ModelImportAvailable());
    for (const auto& [name, expected] : cases) EXPECT_EQ(IsModelFileName(name), expected) << name;
}

// ---- failures --------------------------------------------------------------------------------

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Imports the file expecting EModelImportError "FILE: ..." with the part given, and that
// nothing was added to the parent or the library.
void ExpectRefused(const fs::path& path, TGLBaseSceneObject& parent, TGLMaterialLibrary& library,
                   const std::string& part, const TModelImportLimits& limits = {}) {
    const int children = parent.Count(), materials = library.Materials()->Count();
    try {
        ImportModel(path.string(), parent, library, limits);
        ADD_FAILURE() << path << " was read";
    } catch (const EModelImportError& error) {
        EXPECT_THAT(error.Message(), StartsWith(path.string() + ": "));
        EXPECT_THAT(error.Message(), HasSubstr(part));
    }
    EXPECT_EQ(parent.Count(), children);
    EXPECT_EQ(library.Materials()->Count(), materials);
}

// One damage of each kind of file, each failing with the importer's reason.
TEST_F(ModelImport, DamagedFilesFailWithTheirReason) {
    WriteGltf(File("scene.gltf"));
    WriteGlb(File("scene.glb"));
    WriteObj(File("box.obj"));
    const std::string gltf = ReadBytes(File("scene.gltf")), glb = ReadBytes(File("scene.glb"));
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Reason;
    };
    const std::vector<Case> cases{
        {"view.gltf", Replaced(gltf, "\"bufferView\":0,", "\"bufferView\":99,"),
         "Array index 99 is out of bounds"},
        {"cut.gltf", gltf.substr(0, gltf.size() / 2), "No suitable reader found"},
        {"cut.glb", glb.substr(0, glb.size() - 100), "GLTF: Unable to read gltf file"},
        {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "index"},
        {"short.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
         "end_header\n0 0 0\n1 0 0\n",
         "No meshes remaining"},
        {"index.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
         "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n",
         "Validation failed: aiMesh::mFaces[0]::mIndices[2] is out of range"},
        // Passes the importer's validation, then stopped the process in triangulation.
        {"empty.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
         "end_header\n0 0 0\n1 0 0\n0 1 0\n0\n",
         "mesh 0 has a face without vertices"},
        {"short.stl", StlFacets(1000), "STL"},
        {"unknown.xyz", "nothing a model file holds", "No suitable reader"},
        // Reading this header out of its bounds, the importer's PLY reader crashes.
        {"header.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
         "property float y\nproperty float z\nelement face 1\n"
         "property list uchar int vertex_indices\nend_h" +
             std::string("\0\0\0\1\0\0\0\2\0\0\0", 11),
         "the importer crashed on the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(File(c.Name), c.Bytes);
        ExpectRefused(File(c.Name), FParent, FLibrary, c.Reason);
    }
    ExpectRefused(File("missing.obj"), FParent, FLibrary, "cannot read");
}

// Each limit, set just below what the glTF scene needs, refuses it.
TEST_F(ModelImport, EachLimitIsEnforced) {
    WriteGltf(File("scene.gltf"));
    const int64_t bytes = int64_t(fs::file_size(File("scene.gltf")));
    struct Case {
        const char* Limit;
        std::function<void(TModelImportLimits&)> Set;
        std::string Reason;
    };
    const std::vector<Case> cases{
        {"file bytes", [&](auto& l) { l.MaxFileBytes = bytes - 1; },
         "bytes, more than the limit of " + std::to_string(bytes - 1)},
        {"vertices", [](auto& l) { l.MaxVertices = 6; }, "7 vertices, more than the limit of 6"},
        {"triangles", [](auto& l) { l.MaxTriangles = 2; }, "3 triangles, more than the limit of 2"},
        {"nodes", [](auto& l) { l.MaxNodes = 5; }, "more than 5 nodes"},
        {"depth", [](auto& l) { l.MaxNodeDepth = 2; }, "nodes nested deeper than 2"},
        {"texture size", [](auto& l) { l.MaxTextureSize = 1; },
         "texture checker.png is 2 x 2 texels, more than the limit of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Limit);
        TModelImportLimits limits;
        c.Set(limits);
        ExpectRefused(File("scene.gltf"), FParent, FLibrary, c.Reason, limits);
    }
    // The texture counts against the byte limit too: a picture of noise, larger than the
    // OBJ and the MTL.
    TPngImage noise;
    noise.Define(pf24bit, 32, 32);
    for (int i = 0; i < 32 * 32; ++i)
        noise.SetPixel(i % 32, i / 32, TColor(i * 2654435761u % 0xFFFFFF));
    noise.SaveToFile(File("noise.png").string());
    WriteObj(File("box.obj"), "noise.png");
    TModelImportLimits limits;
    limits.MaxFileBytes = 400;
    ASSERT_GT(fs::file_size(File("noise.png")), 400u);
    ExpectRefused(File("box.obj"), FParent, FLibrary, "noise.png has", limits);
}

// The importer's PLY reader never ends on a header that "end header" closes: the reading is
// stopped at the time limit, and the program goes on.
TEST_F(ModelImport, HangingReaderIsStopped) {
    WriteBytes(File("open.ply"),
               "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
               "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
               "end header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    TModelImportLimits limits;
    limits.MaxSeconds = 1;
    ExpectRefused(File("open.ply"), FParent, FLibrary, "the importer was stopped after 1 s",
                  limits);
}

// A PLY of a hundred bytes that claims a billion vertices: the importer's PLY reader takes
// memory for them until the address space is used up. Held to a budget, its process runs out.
TEST_F(ModelImport, ImporterIsHeldToItsMemoryBudget) {
    WriteBytes(File("claims.ply"),
               "ply\nformat ascii 1.0\nelement vertex 1000000000\nproperty float x\n"
               "property float y\nproperty float z\nend_header\n0 0 0\n");
    TModelImportLimits limits;
    limits.MaxImporterMemory = int64_t(256) << 20;
    try {
        ImportModel(File("claims.ply").string(), FParent, FLibrary, limits);
        ADD_FAILURE() << "read";
    } catch (const EModelImportError& error) {
        // std::bad_alloc, or a sanitizer's allocator ending the process on it.
        EXPECT_THAT(error.Message(),
                    ::testing::AnyOf(HasSubstr("bad_alloc"), HasSubstr("the importer crashed")));
    }
    EXPECT_EQ(FParent.Count(), 0);
}

// Texture and material files named outside the model's folder are refused, however named;
// a texture in a folder below the model's is read.
TEST_F(ModelImport, FilesOutsideTheModelsFolderAreRefused) {
    WriteChecker(FFolder / "outside.png");
    fs::create_directories(File("maps"));
    WriteChecker(File("maps/inside.png"));
    fs::create_symlink(FFolder / "outside.png", File("link.png"));
    const std::vector<std::pair<std::string, std::string>> cases{
        {"../outside.png", "../outside.png lies outside the model's folder"},
        {(FFolder / "outside.png").string(), "outside.png lies outside the model's folder"},
        {"maps/../../outside.png", "lies outside the model's folder"},
        {"link.png", "link.png lies outside the model's folder"},
        {R"(maps\..\..\outside.png)", "lies outside the model's folder"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        WriteObj(File("box.obj"), name);
        ExpectRefused(File("box.obj"), FParent, FLibrary, reason);
    }
    WriteObj(File("box.obj"), "maps/inside.png");
    EXPECT_NO_THROW(ImportModel(File("box.obj").string(), FParent, FLibrary));

    // The material file itself, read by the importer, is held to the same folder.
    WriteBytes(File("escape.obj"), "mtllib ../box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    WriteBytes(FFolder / "box.mtl", "newmtl Red\nKd 1 0 0\n");
    ExpectRefused(File("escape.obj"), FParent, FLibrary, "lies outside the model's folder");
}

// The importer writes nothing to the standard outputs, for a good file or a damaged one.
TEST_F(ModelImport, ImporterIsSilent) {
    WriteObj(File("box.obj"));
    WriteBytes(File("bad.gltf"), "{\"asset\":");
    const fs::path captured = FFolder / "output.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    std::FILE* sink = std::fopen(captured.c_str(), "w");
    dup2(fileno(sink), 1);
    dup2(fileno(sink), 2);
    ImportModel(File("box.obj").string(), FParent, FLibrary);
    EXPECT_THROW(ImportModel(File("bad.gltf").string(), FParent, FLibrary), EModelImportError);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    std::fclose(sink);
    EXPECT_EQ(ReadBytes(captured), "");
}

}  // namespace
}  // namespace kavori::test
