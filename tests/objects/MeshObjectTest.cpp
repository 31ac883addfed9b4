#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLStateCache.h"
#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/Reader.h"
#include "platform/TextForm.h"
#include "scene/GLDirectOpenGL.h"
#include "scene/GLProxyObject.h"
#include "scene/KavoriScene.h"
#include "tests/objects/ObjectsFixtures.h"
#include "viewers/GLMemoryViewer.h"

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

// Objects naming one file share its data while it is in use; a changed file, another library
// or a file no longer in use is loaded again.
TEST(MeshObject, ObjectsNamingTheSameUnchangedFileShareItsData) {
    const std::string file = testing::TempDir() + "mesh-shared.obj";
    WriteStringToFile(file, "x");
    TriangleLoader loader;
    TComponent owner(nullptr);
    auto* library = new TGLMaterialLibrary(&owner);
    auto mesh = [&](TGLMaterialLibrary* withLibrary) {
        auto object = std::make_unique<TGLMeshObject>(nullptr);
        object->Material()->SetMaterialLibrary(withLibrary);
        object->SetFileName(file);
        return object;
    };
    const auto first = mesh(library), second = mesh(library);
    EXPECT_EQ(first->MeshData(), second->MeshData());
    EXPECT_EQ(loader.Names.size(), 1u);
    EXPECT_NE(mesh(nullptr)->MeshData(), first->MeshData());
    EXPECT_EQ(loader.Names.size(), 2u);
    WriteStringToFile(file, "changed");
    EXPECT_NE(mesh(library)->MeshData(), first->MeshData());
    EXPECT_EQ(loader.Names.size(), 3u);
}

// Blending is asked of the materials the sub-meshes are drawn with: a library entry they name,
// else the object's own.
TEST(MeshObject, IsBlendedWhenASubMeshIsDrawnWithABlendingMaterial) {
    struct Case {
        const char* SubMeshMaterial;
        TBlendingMode Entry, Own;
        bool Blended;
    };
    for (const Case& c :
         {Case{"Glass", bmTransparency, bmOpaque, true},
          Case{"Glass", bmOpaque, bmTransparency, false}, Case{"", bmOpaque, bmAdditive, true},
          Case{"Unknown", bmTransparency, bmTransparency, true},
          Case{"", bmTransparency, bmOpaque, false}}) {
        TGLMaterialLibrary library(nullptr);
        TGLLibMaterial* glass = library.Materials()->Add();
        glass->SetName("Glass");
        glass->Material()->SetBlendingMode(c.Entry);
        TGLMeshObject mesh(nullptr);
        mesh.Material()->SetMaterialLibrary(&library);
        mesh.Material()->SetBlendingMode(c.Own);
        mesh.SetMeshData(TriangleMesh(c.SubMeshMaterial));
        EXPECT_EQ(mesh.IsBlended(), c.Blended) << "'" << c.SubMeshMaterial << "'";
    }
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

// ---- drawing: the calls ------------------------------------------------------------------------

// A quad facing +Y (the light of the view) with the given per-vertex lists.
std::shared_ptr<TGLMeshData> QuadMesh(bool texCoords, bool colors) {
    auto mesh = std::make_shared<TGLMeshData>();
    TGLSubMesh& sub = mesh->AddSubMesh();
    const TAffineVector corners[4] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
    sub.Positions().SetCount(4);
    for (int i = 0; i < 4; ++i) sub.Positions()[i] = corners[i];
    if (texCoords) {
        const TTexPoint texels[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        sub.TexCoords().SetCount(4);
        for (int i = 0; i < 4; ++i) sub.TexCoords()[i] = texels[i];
    }
    if (colors) {
        const TVector rgba[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
        sub.Colors().SetCount(4);
        for (int i = 0; i < 4; ++i) sub.Colors()[i] = rgba[i];
    }
    sub.Indices() = {0, 1, 2, 0, 2, 3};
    mesh->DataChanged();
    return mesh;
}

// The mesh tests run on Mesa, which has vertex buffers; a test may draw as without them.
class MeshOnMesa : public PrimitiveOnMesa {
protected:
    void SetUp() override {
        PrimitiveOnMesa::SetUp();
        FHadBuffers = GL_ARB_vertex_buffer_object;
        ASSERT_TRUE(GL_ARB_vertex_buffer_object);
        RouteTexCoordsToNone();
    }
    void TearDown() override {
        ReleaseVertexArrays();
        GL_ARB_vertex_buffer_object = FHadBuffers;
        RouteTexCoordsToNone();
        PrimitiveOnMesa::TearDown();
    }
    bool FHadBuffers = false;
};

TEST_F(MeshOnMesa, BufferDrawUploadsOnceAndLaterDrawsOnlyDraw) {
    const auto mesh = TriangleMesh();
    Calls first, again, takeDown, nextFrame, freed;
    {
        GLRecorder recorder;
        mesh->DrawSubMesh(0, FRci);
        first = recorder.TakeCalls();
        mesh->DrawSubMesh(0, FRci);
        again = recorder.TakeCalls();
        ReleaseVertexArrays();  // as the frame ends
        takeDown = recorder.TakeCalls();
        mesh->DrawSubMesh(0, FRci);
        nextFrame = recorder.TakeCalls();
        ReleaseVertexArrays();
        recorder.Clear();
        mesh->FreeGLObjects();
        freed = recorder.TakeCalls();
    }
    const Calls setUp{"glVertexPointer(3, GL_FLOAT, 24, null)",
                      "glEnableClientState(GL_VERTEX_ARRAY)", "glNormalPointer(GL_FLOAT, 24, ptr)",
                      "glEnableClientState(GL_NORMAL_ARRAY)"};
    const Calls draw{"glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, null)"};
    EXPECT_EQ(first, Join({{"glGenBuffersARB(1, ptr)", "glGenBuffersARB(1, ptr)",
                            "glBindBufferARB(GL_ARRAY_BUFFER_ARB, 1)",
                            "glBufferDataARB(GL_ARRAY_BUFFER_ARB, 72, ptr, GL_STATIC_DRAW_ARB)",
                            "glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 2)",
                            std::string("glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 12, ptr, ") +
                                "GL_STATIC_DRAW_ARB)"},
                           setUp,
                           draw}));
    EXPECT_EQ(again, draw);
    EXPECT_EQ(takeDown, (Calls{"glDisableClientState(GL_NORMAL_ARRAY)",
                               "glDisableClientState(GL_VERTEX_ARRAY)",
                               "glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0)",
                               "glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0)"}));
    EXPECT_EQ(nextFrame, Join({{"glBindBufferARB(GL_ARRAY_BUFFER_ARB, 1)",
                                "glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 2)"},
                               setUp,
                               draw}));
    EXPECT_EQ(freed, (Calls{"glGetError()", "glDeleteBuffersARB(1, [1])", "glGetError()",
                            "glGetError()", "glDeleteBuffersARB(1, [2])", "glGetError()"}));
}

// Texture coordinates go to the units the routing names, and only when the sub-mesh has them;
// client arrays are taken down at once.
TEST_F(MeshOnMesa, ClientArrayDrawSetsTheArraysTheRoutingAndTheDataAskFor) {
    const Calls positions{
        "glVertexPointer(3, GL_FLOAT, 0, ptr)", "glEnableClientState(GL_VERTEX_ARRAY)",
        "glNormalPointer(GL_FLOAT, 0, ptr)", "glEnableClientState(GL_NORMAL_ARRAY)"};
    const Calls mainUnit{"glTexCoordPointer(2, GL_FLOAT, 0, ptr)",
                         "glEnableClientState(GL_TEXTURE_COORD_ARRAY)"};
    const Calls secondUnit{
        "glClientActiveTextureARB(GL_TEXTURE1_ARB)", "glTexCoordPointer(2, GL_FLOAT, 0, ptr)",
        "glEnableClientState(GL_TEXTURE_COORD_ARRAY)", "glClientActiveTextureARB(GL_TEXTURE0_ARB)"};
    const Calls draw{"glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, ptr)"};
    const Calls positionsDown{"glDisableClientState(GL_NORMAL_ARRAY)",
                              "glDisableClientState(GL_VERTEX_ARRAY)"};
    const Calls mainDown{"glDisableClientState(GL_TEXTURE_COORD_ARRAY)"};
    const Calls secondDown{"glClientActiveTextureARB(GL_TEXTURE1_ARB)",
                           "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
                           "glClientActiveTextureARB(GL_TEXTURE0_ARB)"};
    struct Case {
        const char* Name;
        void (*Route)();
        bool TexCoords;
        Calls Expected;
    } const cases[] = {
        {"untextured", RouteTexCoordsToMain, false, Join({positions, draw, positionsDown})},
        {"routed nowhere", RouteTexCoordsToNone, true, Join({positions, draw, positionsDown})},
        {"main unit", RouteTexCoordsToMain, true,
         Join({positions, mainUnit, draw, mainDown, positionsDown})},
        {"both units", RouteTexCoordsToBoth, true,
         Join({positions, mainUnit, secondUnit, draw, mainDown, secondDown, positionsDown})},
    };
    GL_ARB_vertex_buffer_object = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto mesh = QuadMesh(c.TexCoords, false);
        c.Route();
        GLRecorder recorder;
        mesh->DrawSubMesh(0, FRci);
        EXPECT_EQ(recorder.Calls(), c.Expected);
        EXPECT_EQ(KeptVertexArrays(), 0u);
    }
}

TEST_F(MeshOnMesa, BufferDrawInterleavesTexCoordsAndColoursBehindTheNormals) {
    const auto mesh = QuadMesh(true, true);
    RouteTexCoordsToMain();
    FRci.capabilities.Exclude(gcLighting);  // unlit: the colours are sent as they are
    GLRecorder recorder;
    mesh->DrawSubMesh(0, FRci);
    const Calls& calls = recorder.Calls();
    const Calls setUp(calls.begin() + 6, calls.end());
    EXPECT_EQ(calls[3], "glBufferDataARB(GL_ARRAY_BUFFER_ARB, 192, ptr, GL_STATIC_DRAW_ARB)");
    EXPECT_EQ(
        setUp,
        (Calls{"glVertexPointer(3, GL_FLOAT, 48, null)", "glEnableClientState(GL_VERTEX_ARRAY)",
               "glNormalPointer(GL_FLOAT, 48, ptr)", "glEnableClientState(GL_NORMAL_ARRAY)",
               "glColorPointer(4, GL_FLOAT, 48, ptr)", "glEnableClientState(GL_COLOR_ARRAY)",
               "glTexCoordPointer(2, GL_FLOAT, 48, ptr)",
               "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
               "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, null)"}));
}

// ---- drawing: what the user sees ---------------------------------------------------------------

// Both ways of drawing show the same: with vertex buffers and with client arrays.
class MeshPixels : public MeshOnMesa, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MeshOnMesa::SetUp();
        GL_ARB_vertex_buffer_object = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Drawing, MeshPixels, ::testing::Values(true, false), [](const auto& info) {
    return std::string(info.param ? "VertexBuffers" : "ClientArrays");
});

// The quad facing the light is as bright as the cube's top, and with its normals turned 60
// degrees away halfway between that and the unlit ambient of the cube's sides.
TEST_P(MeshPixels, LitQuadIsShadedByItsNormals) {
    TCube cube(nullptr);
    Render(cube);
    const Rgb lit = Pixel(32, 39), ambient = Pixel(27, 28);
    TGLMeshObject mesh(nullptr);
    mesh.SetMeshData(QuadMesh(false, false));
    Render(mesh);
    EXPECT_EQ(Pixel(32, 32), lit);
    const auto tilted = QuadMesh(false, false);
    TAffineVectorList& normals = tilted->SubMeshes(0).Normals();
    for (int i = 0; i < 4; ++i) normals[i] = {std::sqrt(3.0f) / 2, 0.5f, 0};
    tilted->DataChanged();
    mesh.SetMeshData(tilted);
    Render(mesh);
    const Rgb half = Pixel(32, 32);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(half[c], (lit[c] + ambient[c]) / 2.0, 2) << c;
}

// The material's 2 x 2 texture lands on the quad's corners as its texture coordinates say.
TEST_P(MeshPixels, TexturedQuadShowsTheTexelsAtItsCorners) {
    SetEye(0, 4, 0.001f);
    SetUpVector(0, 0, -1);
    TBitmap picture;
    picture.Define(pf24bit, 2, 2);
    picture.SetPixel(0, 0, clRed);  // top left: texture coordinates (0, 1)
    picture.SetPixel(1, 0, clLime);
    picture.SetPixel(0, 1, clBlue);
    picture.SetPixel(1, 1, clWhite);
    TGLMeshObject mesh(nullptr);
    TGLTexture& texture = *mesh.Material()->Texture();
    texture.Image()->Assign(&picture);
    texture.SetMinFilter(miNearest);
    texture.SetMagFilter(maNearest);
    texture.SetTextureMode(tmReplace);
    texture.SetDisabled(false);
    mesh.SetMeshData(QuadMesh(true, false));
    Render(mesh);
    // Seen from above with -Z up: x to the right, z towards the bottom of the image.
    EXPECT_EQ(Pixel(22, 42), (Rgb{255, 0, 0}));  // corner (-1, 0, -1) at (0, 1)
    EXPECT_EQ(Pixel(22, 22), (Rgb{0, 0, 255}));  // corner (-1, 0, 1) at (0, 0)
    EXPECT_EQ(Pixel(42, 22), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(42, 42), (Rgb{0, 255, 0}));
}

// Lit vertex colours stand for the material's ambient and diffuse colours while the mesh is
// drawn, and no longer for the object drawn next.
TEST_P(MeshPixels, VertexColoursShowAndDoNotReachTheNextObject) {
    SetEye(0, 4, 0.001f);
    SetUpVector(0, 0, -1);
    TGLMeshObject mesh(nullptr);
    mesh.SetMeshData(QuadMesh(false, true));
    Render(mesh);
    // Next to each corner its own colour, lit fully from above.
    const Rgb red = Pixel(14, 50), lime = Pixel(14, 14), blue = Pixel(50, 14),
              white = Pixel(50, 50);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_GT(lime[1], 200);
    EXPECT_LT(lime[2], 60);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
    EXPECT_GT(white[1], 200);
    EXPECT_GT(white[2], 200);
    EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), GL_FALSE);
    EXPECT_FALSE(FRci.capabilities.Contains(gcColorMaterial));

    TCube cube(nullptr);  // the default grey material: its top is grey, not a vertex colour
    cube.SetCubeWidth(3);
    cube.SetCubeDepth(3);
    Render(cube);
    const Rgb top = Pixel(32, 32);
    EXPECT_EQ(top[0], top[1]);
    EXPECT_EQ(top[1], top[2]);
    EXPECT_GE(top[0], 200);
}

// A sub-mesh naming an entry of the object's library is drawn with it, the others with the
// object's own material.
TEST_P(MeshPixels, SubMeshesTakeTheirLibraryMaterialOrTheObjectsOwn) {
    SetEye(0, 4, 0.001f);
    SetUpVector(0, 0, -1);
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* red = library.Materials()->Add();
    red->SetName("Red");
    red->Material()->FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1});
    auto data = std::make_shared<TGLMeshData>();
    for (const char* name : {"Red", "Unknown"}) {
        TGLSubMesh& sub = data->AddSubMesh();
        sub.SetMaterialName(name);
        const float x = name[0] == 'R' ? -1.0f : 0.1f;
        const TAffineVector corners[4] = {
            {x, 0, -1}, {x, 0, 1}, {x + 0.9f, 0, 1}, {x + 0.9f, 0, -1}};
        sub.Positions().SetCount(4);
        for (int i = 0; i < 4; ++i) sub.Positions()[i] = corners[i];
        sub.Indices() = {0, 1, 2, 0, 2, 3};
    }
    data->DataChanged();
    TGLMeshObject mesh(nullptr);
    mesh.Material()->SetMaterialLibrary(&library);
    mesh.Material()->FrontProperties()->Diffuse()->SetColor({0, 0, 1, 1});
    mesh.SetMeshData(data);
    Render(mesh);
    const Rgb left = Pixel(24, 32), right = Pixel(40, 32);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[0], 60);
}

// ---- what drawings after the mesh find -----------------------------------------------------

class TArrayStateProbe : public TObject {
public:
    void Look(TRenderContextInfo&) {
        VertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &ArrayBuffer);
    }
    GLboolean VertexArray = GL_TRUE;
    GLint ArrayBuffer = -1;
};

// Objects that reset the state cache and display lists being compiled find no array of the
// mesh in place; the meshes before them keep theirs for each other.
TEST_F(MeshOnMesa, KeptArraysAreReleasedBeforeOtherCodeAndListCompilation) {
    TDummyCube parent(nullptr);
    const auto data = TriangleMesh();
    auto addMesh = [&] {
        auto* mesh = static_cast<TGLMeshObject*>(parent.CreateChild(TGLMeshObject::StaticClass()));
        mesh->SetMeshData(data);
    };
    addMesh();
    addMesh();
    TArrayStateProbe probe;
    auto* direct = static_cast<TDirectOpenGL*>(parent.CreateChild(TDirectOpenGL::StaticClass()));
    direct->OnRender = TDirectRenderEvent(&probe, &TArrayStateProbe::Look);
    addMesh();
    parent.CreateChild(TSphere::StaticClass());  // compiled into its display list
    FRci.sorting = osNone;
    {
        GLRecorder recorder(GLRecorder::Forward);
        Render(parent);
        EXPECT_EQ(CountCalls(recorder.Calls(), "glVertexPointer("), 2);
        EXPECT_EQ(CountCalls(recorder.Calls(), "glDrawElements("), 3);
        EXPECT_EQ(CountCalls(recorder.Calls(), "glNewList("), 1);
    }
    EXPECT_EQ(probe.VertexArray, GL_FALSE);
    EXPECT_EQ(probe.ArrayBuffer, 0);
    EXPECT_EQ(KeptVertexArrays(), 0u);
    EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
    GLint arrayBuffer = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &arrayBuffer);
    EXPECT_EQ(arrayBuffer, 0);
}

// A frame through a memory viewer: a red mesh quad facing the camera at (0, 0, 20) in the middle
// of 100 x 50 pixels, a second one at the upper left, a proxy of the first at the lower right.
class MeshFrames : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestDisplay();
        ASSERT_TRUE(LoadOpenGL());
        auto* camera =
            static_cast<TGLCamera*>(FScene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
        camera->Position()->SetPoint3(0, 0, 20);
        FData = QuadMesh(false, false);
        Front = Mesh("Front", 0, 0);
        High = Mesh("High", -1.8f, 0.6f);
        auto* proxy = static_cast<TGLProxyObject*>(
            FScene.ObjectRoot()->CreateChild(TGLProxyObject::StaticClass()));
        proxy->SetName("Proxy");
        proxy->SetMasterObject(Front);
        proxy->Position()->SetPoint3(1.8f, -0.6f, 0);
        FViewer.SetWidth(100);
        FViewer.SetHeight(50);
        FViewer.SetCamera(camera);
    }
    TGLMeshObject* Mesh(const char* name, float x, float y) {
        auto* mesh = static_cast<TGLMeshObject*>(
            FScene.ObjectRoot()->CreateChild(TGLMeshObject::StaticClass()));
        mesh->SetName(name);
        mesh->SetMeshData(FData);
        mesh->Position()->SetPoint3(x, y, 0);
        mesh->Scale()->SetVector3(0.5f, 0.5f, 0.5f);
        mesh->SetPitchAngle(-90);  // the quad's +Y towards the camera
        mesh->Material()->FrontProperties()->Emission()->SetColor({1, 0, 0, 1});
        mesh->Material()->FrontProperties()->Ambient()->SetColor({0, 0, 0, 1});
        mesh->Material()->FrontProperties()->Diffuse()->SetColor({0, 0, 0, 1});
        return mesh;
    }
    std::string Picked(int x, int y) {
        const TGLBaseSceneObject* picked = FViewer.Buffer()->GetPickedObject(x, y);
        return picked ? picked->Name() : "";
    }

    std::shared_ptr<TGLMeshData> FData;
    TKavori FScene{nullptr};
    TGLMeshObject *Front = nullptr, *High = nullptr;
    TGLMemoryViewer FViewer{nullptr};
};

bool gTakenDown = false;

TEST_F(MeshFrames, AFrameStartsAndEndsWithoutKeptArrays) {
    gTakenDown = false;
    KeepVertexArrays(
        1, [](uint32_t) { gTakenDown = true; }, 0);
    FViewer.Render();
    EXPECT_TRUE(gTakenDown);
    EXPECT_EQ(KeptVertexArrays(), 0u);
    TBitmap frame;
    FViewer.CopyFrameTo(frame);
    EXPECT_EQ(frame.Pixel(50, 25), clRed);
    FViewer.Buffer()->RenderingContext()->Activate();
    EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
    GLint arrayBuffer = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &arrayBuffer);
    EXPECT_EQ(arrayBuffer, 0);
    FViewer.Buffer()->RenderingContext()->Deactivate();
}

// Meshes of equal plain materials in a row draw without their material once the arrays are in
// place (the front one sets them up, the high one applies its material again, the proxy and
// the low one find it held); a material changed between frames shows in the next.
TEST_F(MeshFrames, AMaterialChangedBetweenFramesShowsInTheNext) {
    TGLMeshObject* low = Mesh("Low", 1.8f, 0.6f);
    TBitmap frame;
    FViewer.Render();
    FViewer.CopyFrameTo(frame);
    for (const auto& [x, y] : {std::pair{50, 25}, {14, 13}, {86, 37}, {86, 13}})
        EXPECT_EQ(frame.Pixel(x, y), clRed) << x << ", " << y;
    low->Material()->FrontProperties()->Emission()->SetColor({0, 1, 0, 1});
    FViewer.Render();
    FViewer.CopyFrameTo(frame);
    EXPECT_EQ(frame.Pixel(86, 13), clLime);
    for (const auto& [x, y] : {std::pair{50, 25}, {14, 13}, {86, 37}})
        EXPECT_EQ(frame.Pixel(x, y), clRed) << x << ", " << y;
}

// The lower left one is a mesh under a placed and scaled parent.
TEST_F(MeshFrames, ThePickingPassDrawsMeshesAndTheirProxies) {
    TGLBaseSceneObject* parent =
        FScene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
    parent->Position()->SetPoint3(-1.8f, -0.6f, 0);
    parent->Scale()->SetVector3(0.25f, 0.25f, 0.25f);
    auto* child = static_cast<TGLMeshObject*>(parent->CreateChild(TGLMeshObject::StaticClass()));
    child->SetName("Child");
    child->SetMeshData(FData);
    child->Scale()->SetVector3(2, 2, 2);
    child->SetPitchAngle(-90);
    FViewer.Render();
    EXPECT_EQ(Picked(50, 25), "Front");
    EXPECT_EQ(Picked(14, 13), "High");
    EXPECT_EQ(Picked(86, 37), "Proxy");
    EXPECT_EQ(Picked(14, 37), "Child");
    EXPECT_EQ(Picked(50, 45), "");
}

// ---- buffers and contexts ------------------------------------------------------------------

// Each cycle makes a mesh, draws it in one context and frees it; a context sharing with it
// sees none of the buffers it was handed.
TEST(MeshBuffers, ThousandCyclesLeaveNoBufferBehind) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    TGLLinuxContext drawing, witness;
    drawing.CreateOffscreen({}, 16, 16);
    witness.CreateOffscreen({}, 16, 16);
    drawing.ShareListsWith(&witness);
    std::vector<GLint> names;
    drawing.Activate();
    ASSERT_TRUE(GL_ARB_vertex_buffer_object);
    TRenderContextInfo rci;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        auto mesh = std::make_unique<TGLMeshObject>(nullptr);
        mesh->SetMeshData(TriangleMesh());
        mesh->MeshData()->DrawSubMesh(0, rci);
        GLint vertices = 0, indices = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &vertices);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &indices);
        names.push_back(vertices);
        names.push_back(indices);
        ReleaseVertexArrays();
    }
    drawing.Deactivate();
    witness.Activate();
    int left = 0, zero = 0;
    for (GLint name : names) {
        left += glIsBufferARB(GLuint(name));
        zero += name == 0;
    }
    witness.Deactivate();
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(left, 0);
}

// The buffers go with their context; drawing in a new one makes them again and shows the mesh.
TEST(MeshBuffers, ANewContextMakesTheBuffersAgain) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    const auto data = QuadMesh(false, false);
    auto drawIn = [&data](TGLLinuxContext& context) {
        context.CreateOffscreen({}, 16, 16);
        context.Activate();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90, 1, 0, 0);  // the quad faces the viewer
        glColor3f(1, 1, 0);
        TRenderContextInfo rci;
        data->DrawSubMesh(0, rci);
        GLint vertices = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &vertices);
        ReleaseVertexArrays();
        glFinish();
        GLubyte rgba[4] = {};
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ((Rgb{rgba[0], rgba[1], rgba[2]}), (Rgb{255, 255, 0}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        context.Deactivate();
        return vertices;
    };
    TGLLinuxContext first;
    const GLint firstName = drawIn(first);
    EXPECT_NE(firstName, 0);
    first.DestroyGLContext();
    TGLLinuxContext second;
    EXPECT_NE(drawIn(second), 0);
    second.DestroyGLContext();
}

// A triangle in the plane x + y = 0 of a mesh scaled (2, 1, 1) at (0, 1, 0) in a parent
// scaled 2 at (5, 0, 0): in the world its plane is (X - 5) + 2 (Y - 2) = 0, whose normal is
// (1, 2, 0) / sqrt(5), not the scaled normal (2, 1, 0) / sqrt(5).
TEST(MeshObject, RaysThroughPlacedAndScaledParentsHitInWorldSpace) {
    TGLImmaterialSceneObject parent(nullptr);
    parent.Position()->SetPoint3(5, 0, 0);
    parent.Scale()->SetVector3(2, 2, 2);
    auto* mesh = static_cast<TGLMeshObject*>(parent.CreateChild(TGLMeshObject::StaticClass()));
    mesh->Position()->SetPoint3(0, 1, 0);
    mesh->Scale()->SetVector3(2, 1, 1);
    auto data = std::make_shared<TGLMeshData>();
    TGLSubMesh& sub = data->AddSubMesh();
    sub.Positions().SetCount(3);
    sub.Positions()[0] = {-5, 5, -5};
    sub.Positions()[1] = {5, -5, -5};
    sub.Positions()[2] = {0, 0, 5};
    sub.Indices() = {0, 1, 2};
    data->DataChanged();
    mesh->SetMeshData(data);

    TVector point{}, normal{};
    ASSERT_TRUE(mesh->IntersectRay({20, 2, 0, 1}, {-3, 0, 0, 0}, &point, &normal));
    EXPECT_NEAR(point.x, 5, 1e-5);
    EXPECT_NEAR(point.y, 2, 1e-5);
    EXPECT_NEAR(point.z, 0, 1e-5);
    EXPECT_NEAR(normal.x, 1 / std::sqrt(5.0f), 1e-6);
    EXPECT_NEAR(normal.y, 2 / std::sqrt(5.0f), 1e-6);
    EXPECT_NEAR(normal.z, 0, 1e-6);
    // From the other side the normal turns to that side; away from the mesh nothing is hit.
    ASSERT_TRUE(mesh->IntersectRay({-20, 2, 0, 1}, {1, 0, 0, 0}, &point, &normal));
    EXPECT_NEAR(point.x, 5, 1e-5);
    EXPECT_NEAR(normal.x, -1 / std::sqrt(5.0f), 1e-6);
    EXPECT_FALSE(mesh->IntersectRay({20, 2, 0, 1}, {1, 0, 0, 0}, &point, &normal));
    EXPECT_FALSE(mesh->IntersectRay({20, 40, 0, 1}, {-1, 0, 0, 0}, &point, &normal));
}

TEST(MeshObjectClass, IsRegisteredAtStartUp) {
    EXPECT_EQ(FindClass("TGLMeshObject"), TGLMeshObject::StaticClass());
}

}  // namespace
}  // namespace kavori::test
