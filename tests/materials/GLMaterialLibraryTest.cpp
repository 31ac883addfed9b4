// The material library: entry names, texture matrices, search folders, the second texture with
// its coordinate routing (recorded on Mesa), shaders and their passes, references cleared when
// entries or libraries go, and the library's own stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "gl/XOpenGL.h"
#include "materials/GLTexture.h"
#include "tests/materials/MaterialsFixtures.h"
#include "tests/support/GLRecorder.h"

namespace kavori {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// Keeps the collection's order, so a comparison with the result checks the order of the entries as
// well as their names.
std::vector<std::string> NamesOf(const TGLMaterialLibrary& library) {
    std::vector<std::string> names;
    for (int i = 0; i < library.Materials()->Count(); ++i)
        names.push_back(library.Materials()->Items(i)->Name());
    return names;
}

TEST(GLMaterialLibrary, EntryNamesAreUnique) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterials& entries = *library.Materials();
    entries.Add();
    entries.Add();
    TGLLibMaterial* third = entries.Add();
    EXPECT_EQ(NamesOf(library),
              (std::vector<std::string>{"LibMaterial", "LibMaterial1", "LibMaterial2"}));
    // The plain name belongs to the first entry and suffix 1 to the second. Suffix 2 is the
    // entry's own present name, which still counts as taken, so the search ends at 3.
    third->SetName("LibMaterial");
    EXPECT_EQ(third->Name(), "LibMaterial3");
    EXPECT_EQ(third->DisplayName(), "LibMaterial3");
    entries.Items(0)->SetName("Wood");
    EXPECT_EQ(entries.MaterialByName("Wood"), entries.Items(0));
    // Names are compared with case, and an unknown name gives null instead of an error.
    EXPECT_EQ(entries.MaterialByName("wood"), nullptr);
    TGLLibMaterial* copy = entries.Add();
    // Assign copies the name too, but through the same uniqueness rule, so the copy of "Wood"
    // becomes "Wood1".
    copy->Assign(entries.Items(0));
    EXPECT_EQ(copy->Name(), "Wood1");
}

TEST(GLMaterialLibrary, TextureMatrixFromOffsetAndScale) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial& entry = *library.Materials()->Add();
    EXPECT_TRUE(entry.TextureMatrixIsIdentity());
    entry.TextureOffset()->SetVector4(0.5f, 0, 0, 0);
    EXPECT_FALSE(entry.TextureMatrixIsIdentity());
    // The offset lands in the matrix's fourth row as a translation, while the scale on the
    // diagonal stays 1.
    EXPECT_EQ(entry.TextureMatrix()[3].x, 0.5f);
    EXPECT_EQ(entry.TextureMatrix()[0].x, 1);
    entry.TextureOffset()->SetVector4(0, 0, 0, 0);
    EXPECT_TRUE(entry.TextureMatrixIsIdentity());
    entry.TextureOffset()->SetVector4(-0.0f, 0, 0, 0);  // bit-exact: -0 is not 0
    EXPECT_FALSE(entry.TextureMatrixIsIdentity());
}

// Materials that use an entry hear its changes; the guard ends cyclic walks.
TEST(GLMaterialLibrary, EntryChangesReachTheirUsers) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial& a = *library.Materials()->Add();
    TGLLibMaterial& b = *library.Materials()->Add();
    test::CountingSceneObject object;
    TGLMaterial material(&object, &object);
    material.SetMaterialLibrary(&library);
    material.SetLibMaterialName("LibMaterial");
    EXPECT_EQ(object.StructureChanges, 1);  // the resolved entry changed: rebuild
    // The change travels from the face properties to the entry, from there to the material that
    // uses it, and on to the object.
    a.Material()->FrontProperties()->SetShininess(3);
    EXPECT_EQ(object.Changes, 1);
    // The two entries now use each other, so a notice from one comes back to it through the other.
    a.AddUser(&b);
    b.AddUser(&a);
    a.TextureScale()->SetVector3(2, 2, 2);
    // One more notice than before: the walk round the cycle ends and reaches the object just once.
    EXPECT_EQ(object.Changes, 2);
    // An entry may be registered as a user only once at a time; a duplicate fails an assertion.
    EXPECT_THROW(a.AddUser(&b), EAssertionFailed);
    a.RemoveUser(&b);
    b.RemoveUser(&a);
}

class TextureFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        FFolder = fs::temp_directory_path() / ("kavori-library-" + std::to_string(getpid()));
        // Only "b" is created, so the "a" that the test puts in its search list is a folder that
        // does not exist.
        fs::create_directories(FFolder / "b");
    }
    void TearDown() override { fs::remove_all(FFolder); }
    fs::path FFolder;
};

TEST_F(TextureFolders, SearchFoldersAndFileResolution) {
    TGLMaterialLibrary library(nullptr);
    // The element of blanks between the semicolons is dropped. The others end in exactly one
    // slash, whether they came with one or not, and the missing folder "a" stays in the list.
    library.SetTexturePaths("textures; \t;" + (FFolder / "a").string() + ";" +
                            (FFolder / "b").string() + "/");
    EXPECT_EQ(library.SearchFolders(),
              (std::vector<std::string>{"textures/", (FFolder / "a/").string(),
                                        (FFolder / "b/").string()}));
    WriteStringToFile((FFolder / "b" / "img.bmp").string(), "x");
    TGLLibMaterial& entry = *library.Materials()->Add();
    // The first name is found in the second existing candidate's place, folder "b". A name found
    // nowhere comes back unchanged, and so does an absolute path, even though "b" holds a file of
    // that name.
    const std::pair<std::string, std::string> cases[] = {
        {"img.bmp", (FFolder / "b" / "img.bmp").string()},
        {"other.bmp", "other.bmp"},
        {"/img.bmp", "/img.bmp"},
    };
    for (const auto& [asked, resolved] : cases) {
        std::string name = asked;
        entry.ResolveTextureFile(nullptr, name);
        EXPECT_EQ(name, resolved);
    }
    // A handler that replaces the requested name, to show that the library's event runs before the
    // folders are searched.
    struct Renamer : TObject {
        void Rename(TObject* sender, std::string& name) {
            Sender = sender;
            name = "img.bmp";
        }
        TObject* Sender = nullptr;
    } renamer;
    library.OnTextureNeeded = TTextureNeededEvent(&renamer, &Renamer::Rename);
    std::string name = "anything.png";
    // Calling the event of the entry's texture leads to the library's handler, which turns
    // "anything.png" into "img.bmp"; the search then completes that to the path in "b". The
    // handler sees the library as sender, not the image passed here.
    entry.Material()->Texture()->OnTextureNeeded(entry.Material()->Texture()->Image(), name);
    EXPECT_EQ(renamer.Sender, &library);
    EXPECT_EQ(name, (FFolder / "b" / "img.bmp").string());
    library.SetTexturePaths("");
    EXPECT_TRUE(library.SearchFolders().empty());
}

TEST(GLMaterialLibrary, GoingEntriesAndLibrariesClearTheirReferences) {
    // Held by pointer so that the library can be destroyed while the materials that refer to it
    // are still alive.
    auto library = std::make_unique<TGLMaterialLibrary>(nullptr);
    TGLLibMaterial* wood = library->Materials()->Add();
    TGLLibMaterial* user = library->Materials()->Add();
    user->SetTexture2Name(wood->Name());
    TGLMaterial material(nullptr), unresolved(nullptr);
    material.SetMaterialLibrary(library.get());
    material.SetLibMaterialName(wood->Name());
    unresolved.SetMaterialLibrary(library.get());
    // No entry has this name, so the material is tied to the library alone and no entry can tell
    // it when the library goes.
    unresolved.SetLibMaterialName("Missing");
    bool multitexture = GL_ARB_multitexture;
    // The second texture is looked up during application, and only with multitexturing, so the
    // flag is forced on whatever the driver offers.
    GL_ARB_multitexture = true;
    TRenderContextInfo rci = test::FreshRenderRecord();
    {
        test::GLRecorder
            recorder;  // resolves the second texture (both textures disabled: no calls)
        user->ApplyLibMaterial(rci);
        user->UnapplyLibMaterial(rci);
    }
    GL_ARB_multitexture = multitexture;
    EXPECT_EQ(user->ResolvedTexture2(), wood);
    // Deleting an entry directly is allowed. It clears itself from the material that resolved to
    // it and from the entry that used it as second texture.
    delete wood;
    EXPECT_EQ(material.MaterialLibrary(), nullptr);
    EXPECT_EQ(material.LibMaterialName(), "");
    EXPECT_EQ(material.ResolvedLibMaterial(), nullptr);
    EXPECT_EQ(user->Texture2Name(), "");
    EXPECT_EQ(user->ResolvedTexture2(), nullptr);
    library.reset();
    EXPECT_EQ(unresolved.MaterialLibrary(), nullptr);  // no reference to a library that is gone
}

TEST(GLMaterialLibrary, StreamRoundTrip) {
    TGLMaterialLibrary library(nullptr);
    library.SetName("Library1");
    library.SetTexturePaths("textures");
    TGLLibMaterial& wood = *library.Materials()->Add();
    wood.SetName("Wood");
    wood.SetTag(7);
    wood.TextureOffset()->SetVector4(0.25f, 0, 0, 0);
    // No entry is called "Stone" yet. The name is kept as text and looked up only when the entry
    // is applied.
    wood.SetTexture2Name("Stone");
    TGLMaterial& material = *wood.Material();
    material.SetBlendingMode(bmTransparency);
    material.FrontProperties()->Diffuse()->SetColor(ColorBlue);
    material.Texture()->SetDisabled(false);
    material.Texture()->SetMinFilter(miNearest);
    TPngImage picture;
    test::FillBitmap(picture, 4, 2, clYellow);
    material.Texture()->Image()->Assign(&picture);
    library.Materials()->Add()->SetName("Stone");

    TMemoryStream stream;
    library.WriteToStream(stream);
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    stream.SetPosition(0);
    TGLMaterialLibrary loaded(nullptr);
    loaded.ReadFromStream(stream);
    EXPECT_EQ(loaded.Name(), "Library1");
    EXPECT_EQ(loaded.SearchFolders(), std::vector<std::string>{"textures/"});
    // The assertion stops the test here if the entries are missing, because the first one is
    // dereferenced next.
    ASSERT_EQ(NamesOf(loaded), (std::vector<std::string>{"Wood", "Stone"}));
    TGLLibMaterial& copy = *loaded.Materials()->Items(0);
    EXPECT_EQ(copy.Tag(), 7);
    EXPECT_EQ(copy.Texture2Name(), "Stone");
    EXPECT_FALSE(copy.TextureMatrixIsIdentity());  // recomputed once the library is loaded
    EXPECT_EQ(copy.TextureMatrix()[3].x, 0.25f);
    TGLMaterial& copied = *copy.Material();
    EXPECT_EQ(copied.BlendingMode(), bmTransparency);
    EXPECT_EQ(copied.FrontProperties()->Diffuse()->AsVector(), ColorBlue);
    EXPECT_FALSE(copied.Texture()->Disabled());
    EXPECT_EQ(copied.Texture()->MinFilter(), miNearest);
    // The stream must bring back the image's class and, below, the class of the graphic inside it,
    // not just the pixels.
    auto* image = dynamic_cast<TGLPersistentImage*>(copied.Texture()->Image());
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(Is<TPngImage>(image->Picture()->Graphic()));
    EXPECT_EQ(image->Picture()->Bitmap().Pixel(3, 1), clYellow);
}

// A shader that asks for extra passes and counts its calls.
class PassShader : public TGLShader {
public:
    PassShader(TShaderPlacement placement, int extraPasses)
        : TGLShader(nullptr), FExtraPasses(extraPasses) {
        FPlacement = placement;
    }
    int Applies = 0, Unapplies = 0, Prepares = 0, Releases = 0;

protected:
    void ApplyShading(TRenderContextInfo&) override { ++Applies; }
    // Asks for another pass while the counter is within the limit: with 2 extra passes the answers
    // are true, true, false. The counter is never reset, so in a later drawing the answer is false
    // at once.
    bool UnapplyShading(TRenderContextInfo&) override { return ++Unapplies <= FExtraPasses; }
    void PrepareShading() override { ++Prepares; }
    void ReleaseShading() override { ++Releases; }

private:
    int FExtraPasses;
};

// Draws like the render traversal: apply once, then unapply until no pass is asked for.
int DrawPasses(TGLMaterial& material, TRenderContextInfo& rci) {
    material.ApplyMaterial(rci);
    // Starts at one because applying the material has already set up the first pass; each true
    // from UnapplyMaterial adds one more.
    int passes = 1;
    while (material.UnapplyMaterial(rci)) ++passes;
    return passes;
}

class LibraryRendering : public test::MesaGLContext {
protected:
    void SetUp() override {
        test::MesaGLContext::SetUp();
        FMaterial.SetMaterialLibrary(&FLibrary);
        FMaterial.SetLibMaterialName(FEntry.Name());
    }
    // The declaration order matters: the two entry references are initialised from the library, so
    // it must come before them. Members are destroyed in reverse, so the material goes before the
    // library it refers to.
    TGLMaterialLibrary FLibrary{nullptr};
    TGLLibMaterial& FEntry = *FLibrary.Materials()->Add();
    TGLLibMaterial& FSecond = *FLibrary.Materials()->Add();
    TGLMaterial FMaterial{nullptr};
    TRenderContextInfo FRci = test::FreshRenderRecord();
};

TEST_F(LibraryRendering, ShaderAskingForThreePasses) {
    PassShader shader(spAfterMaterial, 2);
    FEntry.SetShader(&shader);
    EXPECT_EQ(DrawPasses(FMaterial, FRci), 3);
    // The extra passes run through unapplying alone, so three passes still count one application.
    EXPECT_EQ(shader.Applies, 1);
    EXPECT_EQ(shader.Prepares, 1);
    EXPECT_FALSE(shader.Active());
    EXPECT_NE(shader.ContextHandle().Handle(), 0u);
    // The shader's own counter stands at 3 after the first drawing, so the next unapply makes it 4
    // and asks for nothing more: one pass.
    EXPECT_EQ(DrawPasses(FMaterial, FRci), 1);  // prepared once per context
    EXPECT_EQ(shader.Prepares, 1);

    FMaterial.ApplyMaterial(FRci);
    try {
        // Applying again before unapplying must fail, because the shader is still active from the
        // call above.
        FMaterial.ApplyMaterial(FRci);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(std::string_view(e.Message())
                        .starts_with("Unbalanced shader application. (GLTexture, line "));
    }
    // The refused call left the first application in force, so one unapply balances it. The next
    // one finds no active shader and fails.
    FMaterial.UnapplyMaterial(FRci);
    EXPECT_THROW(shader.UnApply(FRci), EAssertionFailed);
    FEntry.SetShader(nullptr);
}

TEST_F(LibraryRendering, ShaderPlacementDecidesWhetherTheMaterialRuns) {
    // Additive blending makes the material's work visible: a glBlendFunc call appears only if the
    // material itself is applied.
    FEntry.Material()->SetBlendingMode(bmAdditive);
    struct Row {
        TShaderPlacement Placement;
        bool MaterialRuns;
    };
    for (Row row : {Row{spBeforeMaterial, true}, Row{spAfterMaterial, true},
                    Row{spInsteadOfMaterial, false}}) {
        PassShader shader(row.Placement, 0);
        FEntry.SetShader(&shader);
        // Forwarding passes each recorded call on to the real context, so the driver's state stays
        // in step with what the test sees.
        test::GLRecorder recorder(test::GLRecorder::Forward);
        EXPECT_EQ(DrawPasses(FMaterial, FRci), 1);
        bool blended = false;
        for (const std::string& call : recorder.Calls()) blended |= call.starts_with("glBlendFunc");
        EXPECT_EQ(blended, row.MaterialRuns) << int(row.Placement);
        // The shader is unapplied once for every placement, including the one that skips the
        // material.
        EXPECT_EQ(shader.Unapplies, 1);
    }
    EXPECT_EQ(FEntry.Shader(), nullptr);  // a shader that goes leaves its entries
}

TEST(GLShader, ReleasedWithItsContext) {
    // Created by hand instead of by the fixture, since the test has to destroy the context while
    // the shader still exists.
    TGLLinuxContext context;
    context.CreateOffscreen({}, 8, 8);
    context.Activate();
    PassShader shader(spAfterMaterial, 0);
    TRenderContextInfo rci = test::FreshRenderRecord();
    shader.Apply(rci);
    shader.UnApply(rci);
    context.Deactivate();
    context.DestroyGLContext();
    // Destroying the context reaches the shader: it releases its work once and its handle returns
    // to 0, ready for a new context.
    EXPECT_EQ(shader.Releases, 1);
    EXPECT_EQ(shader.ContextHandle().Handle(), 0u);
}

TEST_F(LibraryRendering, SecondTextureRoutingTable) {
    ASSERT_TRUE(GL_ARB_multitexture);
    FEntry.SetTexture2Name(FSecond.Name());
    FSecond.Material()->Texture()->SetDisabled(false);
    struct Row {
        bool OwnEnabled;
        TGLTextureMappingMode Own, Second;
        TTexCoordRouting Expected;
    };
    // Only tmmUser reads the coordinates that the geometry supplies; sphere mapping generates its
    // own. The routing therefore names the enabled textures in user mode: with the own texture on
    // sphere and the second on user, only the second needs coordinates.
    const Row rows[] = {
        {true, tmmUser, tmmUser, tcrBoth},        {true, tmmUser, tmmSphere, tcrMainOnly},
        {false, tmmUser, tmmUser, tcrSecondOnly}, {true, tmmSphere, tmmUser, tcrSecondOnly},
        {true, tmmSphere, tmmSphere, tcrNone},    {false, tmmUser, tmmSphere, tcrNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.OwnEnabled << int(row.Own) << int(row.Second));
        FEntry.Material()->Texture()->SetDisabled(!row.OwnEnabled);
        FEntry.Material()->Texture()->SetMappingMode(row.Own);
        FSecond.Material()->Texture()->SetMappingMode(row.Second);
        FMaterial.ApplyMaterial(FRci);
        EXPECT_EQ(TexCoordRouting(), row.Expected);
        FMaterial.UnapplyMaterial(FRci);
        // Unapplying must return to the plain routing, or geometry drawn next with a single
        // texture would send its coordinates elsewhere.
        EXPECT_EQ(TexCoordRouting(), tcrMainOnly);
    }
    EXPECT_EQ(FEntry.ResolvedTexture2(), &FSecond);
}

TEST_F(LibraryRendering, SecondTextureCallsOnUnitOne) {
    FEntry.SetTexture2Name(FSecond.Name());
    FSecond.Material()->Texture()->SetDisabled(false);
    FSecond.Material()->Texture()->SetTextureMode(tmModulate);
    // A scale other than 1 makes the texture matrix differ from identity, so the matrix calls must
    // appear in the list.
    FSecond.TextureScale()->SetVector3(2, 2, 1);
    // Fetched before the recorder starts, so that calls made to obtain the handle stay out of the
    // list.
    GLuint name = FSecond.Material()->Texture()->Handle();
    test::GLRecorder recorder(test::GLRecorder::Forward);
    FMaterial.ApplyMaterial(FRci);
    Calls calls = recorder.TakeCalls();
    auto first = std::find(calls.begin(), calls.end(), "glActiveTextureARB(GL_TEXTURE1_ARB)");
    ASSERT_NE(first, calls.end()) << testing::PrintToString(calls);
    // Everything from the switch to unit one up to the end is compared, which also proves that
    // unit zero is active again after the last call.
    EXPECT_EQ(Calls(first, calls.end()),
              (Calls{"glActiveTextureARB(GL_TEXTURE1_ARB)", "glEnable(GL_TEXTURE_2D)",
                     Format("glBindTexture(GL_TEXTURE_2D, %u)", name),
                     "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
                     "glMatrixMode(GL_TEXTURE)",
                     "glLoadMatrixf([2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])",
                     "glMatrixMode(GL_MODELVIEW)", "glActiveTextureARB(GL_TEXTURE0_ARB)"}));
    FMaterial.UnapplyMaterial(FRci);
    calls = recorder.TakeCalls();
    // The second texture is undone first: its matrix returns to identity and the texture is
    // disabled while unit one is still selected, since both calls act on the active unit.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 6),
              (Calls{"glActiveTextureARB(GL_TEXTURE1_ARB)", "glMatrixMode(GL_TEXTURE)",
                     "glLoadIdentity()", "glMatrixMode(GL_MODELVIEW)", "glDisable(GL_TEXTURE_2D)",
                     "glActiveTextureARB(GL_TEXTURE0_ARB)"}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LibraryRendering, SecondTextureNeedsMultitexturingAndAnEntry) {
    FEntry.SetTexture2Name(FSecond.Name());
    FSecond.Material()->Texture()->SetDisabled(false);
    bool saved = GL_ARB_multitexture;
    GL_ARB_multitexture = false;
    test::GLRecorder recorder(test::GLRecorder::Forward);
    DrawPasses(FMaterial, FRci);
    GL_ARB_multitexture = saved;
    for (const std::string& call : recorder.Calls())
        EXPECT_FALSE(call.starts_with("glActiveTexture")) << call;
    // Without multitexturing the name is not looked up, so it is not cleared either and survives
    // for a context that has it.
    EXPECT_EQ(FEntry.Texture2Name(), FSecond.Name());
    FEntry.SetTexture2Name("Nothing");
    DrawPasses(FMaterial, FRci);
    EXPECT_EQ(FEntry.Texture2Name(), "");  // cleared at the first application
}

}  // namespace
}  // namespace kavori
