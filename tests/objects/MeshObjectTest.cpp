#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/Reader.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"

namespace kavori::test {
namespace {

// A triangle in the plane z = 0 facing +Z, drawn with the object's own material.
std::shared_ptr<TGLMeshData> TriangleMesh(const std::string& materialName = {}) {
    auto mesh = std::make_shared<TGLMeshData>();
    TGLSubMesh& sub = mesh->AddSubMesh();
    sub.SetMaterialName(materialName);
    sub.Positions().SetCount(3);
    sub.Positions()[0] = {-1, -1, 0};
    sub.Positions()[1] = {1, -1, 0};
    sub.Positions()[2] = {0, 1, 0};
    sub.Indices() = {0, 1, 2};
    mesh->DataChanged();
    return mesh;
}

std::string StoredBytes(const TGLMeshData& mesh) {
    TMemoryStream stream;
    mesh.WriteToStream(stream);
    return {reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size())};
}

// Loads every file name as the triangle mesh and remembers what it was asked.
class TriangleLoader {
public:
    TriangleLoader() {
        SetMeshFileLoader([this](const std::string& name, TGLMaterialLibrary* library) {
            Names.push_back(name);
            Library = library;
            if (name.find("missing") != std::string::npos)
                throw Exception("Cannot open model \"" + name + "\"");
            return TriangleMesh();
        });
    }
    ~TriangleLoader() { SetMeshFileLoader(nullptr); }
    TriangleLoader(const TriangleLoader&) = delete;
    TriangleLoader& operator=(const TriangleLoader&) = delete;

    std::vector<std::string> Names;
    TGLMaterialLibrary* Library = nullptr;
};

// ---- stored form -------------------------------------------------------------------------------

TEST(MeshObject, MeshDataIsStoredInTheFormAndReadBackEqual) {
    TGLMeshObject mesh(nullptr);
    mesh.SetName("Mesh1");
    const std::string empty = ComponentToText(&mesh);
    EXPECT_EQ(empty.find("MeshData"), std::string::npos) << empty;
    mesh.SetMeshData(TriangleMesh("Brick"));
    const std::string text = ComponentToText(&mesh);
    EXPECT_NE(text.find("  MeshData = {\n    4B4D534801000000"), std::string::npos) << text;

    TGLMeshObject read(nullptr);
    ReadComponentFromText(text, &read);
    ASSERT_EQ(read.MeshData()->SubMeshCount(), 1);
    EXPECT_EQ(StoredBytes(*read.MeshData()), StoredBytes(*mesh.MeshData()));
    EXPECT_EQ(read.MeshData()->SubMeshes(0).MaterialName(), "Brick");
}

TEST(MeshObject, DamagedMeshDataFailsTheReadAndKeepsTheMesh) {
    TGLMeshObject read(nullptr);
    const auto before = TriangleMesh();
    read.SetMeshData(before);
    try {
        ReadComponentFromText("object M: TGLMeshObject\n  MeshData = {4B4D534802000000}\nend\n",
                              &read);
        ADD_FAILURE() << "read without fault";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("layout version 2"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(read.MeshData(), before);
}

TEST(MeshObject, AMeshFromAFileStoresTheNameAndNotTheData) {
    TriangleLoader loader;
    TGLMeshObject mesh(nullptr);
    mesh.SetName("Mesh1");
    mesh.SetFileName("/models/tri.obj");
    EXPECT_EQ(loader.Names, (std::vector<std::string>{"/models/tri.obj"}));
    EXPECT_EQ(mesh.MeshData()->TriangleCount(), 1);
    const std::string text = ComponentToText(&mesh);
    EXPECT_NE(text.find("  FileName = '/models/tri.obj'\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("MeshData"), std::string::npos) << text;

    TGLMeshObject read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(loader.Names.size(), 2u);
    EXPECT_EQ(read.MeshData()->TriangleCount(), 1);
}

TEST(MeshObject, AFileThatFailsRaisesAndLeavesTheMesh) {
    TriangleLoader loader;
    TGLMeshObject mesh(nullptr);
    const auto before = TriangleMesh();
    mesh.SetMeshData(before);
    EXPECT_THROW(mesh.SetFileName("/models/missing.obj"), Exception);
    EXPECT_EQ(mesh.MeshData(), before);
    EXPECT_EQ(mesh.FileName(), "");
}

// A relative name is looked for beside the form being read, then in the library's folders,
// then taken as it is; the library is the one of the object's material, known when the file
// loads at the end of reading.
TEST(MeshObject, RelativeFileNamesAreFoundBesideTheFormThenInTheLibraryFolders) {
    const std::string root = testing::TempDir() + "mesh-folders/";
    std::filesystem::create_directories(root + "form");
    std::filesystem::create_directories(root + "library");
    WriteStringToFile(root + "form/beside.obj", "x");
    WriteStringToFile(root + "library/shared.obj", "x");
    TriangleLoader loader;
    TComponent owner(nullptr);
    auto* library = new TGLMaterialLibrary(&owner);
    library->SetName("Library1");
    library->SetTexturePaths(root + "library");
    const std::string form =
        "object Owner: TComponent\n"
        "  object A: TGLMeshObject\n"
        "    Material.MaterialLibrary = Library1\n"
        "    FileName = 'beside.obj'\n"
        "  end\n"
        "  object B: TGLMeshObject\n"
        "    Material.MaterialLibrary = Library1\n"
        "    FileName = 'shared.obj'\n"
        "  end\n"
        "  object C: TGLMeshObject\n"
        "    FileName = 'nowhere.obj'\n"
        "  end\n"
        "end\n";
    {
        const TFormFolderScope folder(root + "form");
        EXPECT_EQ(CurrentFormFolder(), root + "form");
        ReadComponentFromText(form, &owner);
    }
    EXPECT_EQ(CurrentFormFolder(), "");
    EXPECT_EQ(loader.Names, (std::vector<std::string>{root + "form/beside.obj",
                                                      root + "library/shared.obj", "nowhere.obj"}));
    EXPECT_EQ(dynamic_cast<TGLMeshObject*>(owner.FindComponent("C"))->FileName(), "nowhere.obj");
}

TEST(MeshObject, AssignSharesTheDataAndExtentsFollowTheBoxAndScale) {
    TGLMeshObject source(nullptr), copy(nullptr);
    source.SetMeshData(TriangleMesh());
    source.Scale()->SetVector3(2, 3, 4);
    copy.Assign(&source);
    EXPECT_EQ(copy.MeshData(), source.MeshData());
    const TVector half = copy.HalfExtents();
    EXPECT_EQ((std::vector<float>{half.x, half.y, half.z}), (std::vector<float>{2, 3, 0}));
    EXPECT_TRUE(copy.RenderStyle().Contains(rsDirectDraw));
}

TEST(MeshObjectClass, IsRegisteredAtStartUp) {
    EXPECT_EQ(FindClass("TGLMeshObject"), TGLMeshObject::StaticClass());
}

}  // namespace
}  // namespace kavori::test
