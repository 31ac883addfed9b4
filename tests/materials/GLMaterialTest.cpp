// Colours, face properties and materials: values and notices, the "Color" property, and the
// OpenGL calls of ApplyMaterial and UnapplyMaterial (recorded) for lighting, culling and
// blending; library resolution with its cycle check.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "materials/GLTexture.h"
#include "tests/materials/MaterialsFixtures.h"
#include "tests/support/GLRecorder.h"

namespace kavori {
namespace {

using Calls = std::vector<std::string>;

// Counts the notices an object sends through OnChanged.
struct NoticeCounter : TObject {
    int Count = 0;
    // Ignores the sender; only the number of notices matters to the tests.
    void Changed(TObject*) { ++Count; }
    // The event is bound to this object, so the counter has to live as long as something may still
    // send through it.
    TNotifyEvent Event() { return TNotifyEvent(this, &NoticeCounter::Changed); }
};

// Collects what DefineProperties declares for writing.
class WrittenBinaries : public TFiler {
public:
    WrittenBinaries() : TFiler(FDummy) {}
    // Text properties are dropped, so Written lists binary ones only.
    void DefineProperty(std::string_view, const TReaderProc&, const TWriterProc&, bool) override {}
    void DefineBinaryProperty(std::string_view name, const TStreamProc&, const TStreamProc& write,
                              bool hasData) override {
        // A property without data would leave nothing in a stream, so it is not recorded.
        if (!hasData) return;
        TMemoryStream payload;
        // The writer runs at once into a temporary stream, and its bytes are copied out before
        // that stream goes.
        write(payload);
        Written.emplace_back(
            std::string(name),
            std::vector<uint8_t>(payload.Memory(), payload.Memory() + payload.Size()));
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Written;

private:
    TMemoryStream FDummy;
};

// A colour owned by a face-properties object, so that its notices reach OnChanged.
TEST(GLColor, ValueNoticesAndStream) {
    TGLFaceProperties owner(nullptr);
    TGLColor color(&owner);
    NoticeCounter notices;
    color.SetOnChanged(notices.Event());
    EXPECT_EQ(color.AsVector(), ColorBlack);
    // Black already has a red of 0. Setting a component to its present value sends no notice,
    // unlike SetColor below.
    color.SetRed(0);
    EXPECT_EQ(notices.Count, 0);
    color.SetRed(0.5f);
    EXPECT_EQ(notices.Count, 1);
    color.SetColor(color.AsVector());  // always a notice
    EXPECT_EQ(notices.Count, 2);

    WrittenBinaries filer;
    TGLColor initial(&owner);
    initial.DefineProperties(filer);  // written even with its initial value
    ASSERT_EQ(filer.Written.size(), 1u);
    EXPECT_EQ(filer.Written[0].first, "Color");
    const uint8_t black[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
    EXPECT_EQ(filer.Written[0].second, std::vector<uint8_t>(black, black + 16));
    // The four components can be reached by name but are not stored one by one, since the "Color"
    // entry holds them all.
    for (const char* name : {"Red", "Green", "Blue", "Alpha"})
        EXPECT_FALSE(GetPropInfo(&color, name)->Stored(&color)) << name;

    TGLColor copy(&owner, ColorBlue, {});
    copy.Assign(&color);
    EXPECT_EQ(copy.AsVector(), color.AsVector());
    // A source that is not a colour raises an error; face properties, in contrast, ignore a source
    // they do not know.
    EXPECT_THROW(copy.Assign(&owner), EConvertError);
}

TEST(GLColor, FromPlatformColours) {
    EXPECT_EQ(ColorVectorFromTColor(clRed, 0.5f), (TVector{1, 0, 0, 0.5f}));
    // TColor keeps red in the low byte, so 0x336699 has red 0x99, green 0x66 and blue 0x33. Each
    // is divided by 255 to reach the range 0 to 1.
    TVector gray = ColorVectorFromTColor(TColor(0x336699), 1);
    EXPECT_EQ(gray, (TVector{0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1}));
    // A system colour is an index, not an RGB value. It has to be resolved before it is split into
    // components, so both ways must give the same vector.
    int32_t face = ColorToRGB(clBtnFace);
    EXPECT_EQ(ColorVectorFromTColor(clBtnFace, 1), ColorVectorFromTColor(face, 1));
}

TEST(GLColor, GeometryOwnerRebuildsItsStructure) {
    test::CountingSceneObject object;
    TGLColor color(&object, &object);
    // A colour owned by geometry sends both kinds of notice: the structure is rebuilt and the
    // object also counts an ordinary change.
    color.SetGreen(1);
    EXPECT_EQ(object.StructureChanges, 1);
    TGLMaterial material(&object, &object);
    material.SetBlendingMode(bmAdditive);
    EXPECT_EQ(object.Changes, 2);  // the colour's notice and the material's
    // Enabling the texture asks for a rebuild, while the blending mode above only caused an
    // ordinary change.
    material.Texture()->SetDisabled(false);
    EXPECT_EQ(object.StructureChanges, 2);
}

TEST(GLFaceProperties, DefaultsAndAssign) {
    TGLMaterial material(nullptr);
    // Both faces start from the same values, so the loop checks one list against each.
    for (TGLFaceProperties* face : {material.FrontProperties(), material.BackProperties()}) {
        EXPECT_EQ(face->Ambient()->AsVector(), ColorGray20);
        EXPECT_EQ(face->Diffuse()->AsVector(), ColorGray80);
        EXPECT_EQ(face->Specular()->AsVector(), ColorBlack);
        EXPECT_EQ(face->Emission()->AsVector(), ColorBlack);
        EXPECT_EQ(face->Shininess(), 0);
        EXPECT_EQ(face->PolygonMode(), pmFill);
    }
    TGLFaceProperties source(nullptr), target(&material);  // an owner: notices reach OnChanged
    NoticeCounter notices;
    target.SetOnChanged(notices.Event());
    // Neither null nor an object of another class changes anything: no error and no notice.
    target.Assign(nullptr);
    target.Assign(&material);
    EXPECT_EQ(notices.Count, 0);
    source.Diffuse()->AsVector() = ColorBlue;
    source.SetShininess(64);
    source.SetPolygonMode(pmLines);
    target.Assign(&source);
    // Several properties were taken over, yet the listener hears one notice for the whole
    // assignment, not one for each value.
    EXPECT_EQ(notices.Count, 1);
    EXPECT_EQ(target.Diffuse()->AsVector(), ColorBlue);
    EXPECT_EQ(target.Shininess(), 64);
    EXPECT_EQ(target.PolygonMode(), pmLines);
}

// Every recorder test starts from forgotten shadows with lighting, fog and culling enabled
// in the render record as the test sets them.
class MaterialCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // Forgetting comes first and clearing second, so that nothing sent while the cache is
        // reset counts as a call of the test.
        test::ForgetStateCache();
        FRecorder.Clear();
    }
    // The calls so far that mention one of the words.
    Calls Take(std::initializer_list<std::string_view> words) {
        // Taking the calls empties the recorder, so those that match no word are discarded and a
        // later Take does not see them. The order is kept.
        Calls kept;
        for (const std::string& call : FRecorder.TakeCalls())
            for (std::string_view word : words)
                if (call.find(word) != std::string::npos) {
                    kept.push_back(call);
                    // Leaves the loop over the words, so a call that matches two of them is listed
                    // once.
                    break;
                }
        return kept;
    }
    Calls TakeAll() { return FRecorder.TakeCalls(); }

    test::GLRecorder FRecorder;
    TRenderContextInfo FRci = test::FreshRenderRecord();
};

TEST_F(MaterialCalls, NoLightingSuspendsLightingOnceAndSendsTheDiffuseColour) {
    TGLMaterial material(nullptr);
    material.SetMaterialOptions({moNoLighting});
    FRci.capabilities.Include(gcLighting);
    // The buffer asks for culling and the record says it is on already, so no culling call is
    // needed and the back colours stay out of the list.
    FRci.cullBackFaces = true;
    FRci.capabilities.Include(gcCullFace);
    material.ApplyMaterial(FRci);
    // With lighting off the material colours have no effect, so the front diffuse colour goes out
    // as the current colour instead.
    EXPECT_EQ(TakeAll(), (Calls{"glDisable(GL_LIGHTING)", "glColor4fv([0.8, 0.8, 0.8, 1])",
                                "glPolygonMode(GL_FRONT, GL_FILL)"}));
    EXPECT_EQ(FRci.lightingSuspendCount, 1);
    // False means that no further pass is wanted. The suspend count falls back to 0, and that is
    // what enables lighting again.
    EXPECT_FALSE(material.UnapplyMaterial(FRci));
    EXPECT_EQ(TakeAll(), (Calls{"glEnable(GL_LIGHTING)"}));
    EXPECT_EQ(FRci.lightingSuspendCount, 0);

    FRci.capabilities.Exclude(gcLighting);  // lighting already off: nothing to suspend
    material.ApplyMaterial(FRci);
    material.UnapplyMaterial(FRci);
    EXPECT_EQ(Take({"LIGHTING"}), Calls{});
    EXPECT_EQ(FRci.lightingSuspendCount, 0);
    // Unapplying must not switch on lighting that was off before the material came.
    EXPECT_FALSE(FRci.capabilities.Contains(gcLighting));
}

TEST_F(MaterialCalls, LitFrontAndIgnoredFog) {
    TGLMaterial material(nullptr);
    material.SetMaterialOptions({moIgnoreFog});
    material.FrontProperties()->SetShininess(10);
    FRci.capabilities =
        TGLCapabilities::FromBits((1u << gcLighting) | (1u << gcFog) | (1u << gcCullFace));
    FRci.cullBackFaces = true;
    material.ApplyMaterial(FRci);
    // The shininess is sent because 10 differs from the initial 0, and fog is disabled last.
    // Culling is on, so all of these calls name the front face only.
    EXPECT_EQ(TakeAll(), (Calls{"glMateriali(GL_FRONT, GL_SHININESS, 10)",
                                "glMaterialfv(GL_FRONT, GL_EMISSION, [0, 0, 0, 1])",
                                "glMaterialfv(GL_FRONT, GL_AMBIENT, [0.2, 0.2, 0.2, 1])",
                                "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.8, 0.8, 0.8, 1])",
                                "glMaterialfv(GL_FRONT, GL_SPECULAR, [0, 0, 0, 1])",
                                "glPolygonMode(GL_FRONT, GL_FILL)", "glDisable(GL_FOG)"}));
    material.UnapplyMaterial(FRci);
    material.ApplyMaterial(FRci);  // the second time the state cache holds everything back
    // Fog follows the suspend count and not the cache of colours, so each pair of unapply and
    // apply toggles it while everything else is held back.
    EXPECT_EQ(TakeAll(), (Calls{"glEnable(GL_FOG)", "glDisable(GL_FOG)"}));
    EXPECT_EQ(FRci.fogSuspendCount, 1);
    material.UnapplyMaterial(FRci);
    EXPECT_EQ(TakeAll(), (Calls{"glEnable(GL_FOG)"}));
}

// Every object has a material of its own: a run of equal ones finds the state in place and
// sends nothing. A change of the material, of the state cache in between, of the capabilities
// or of the buffer's culling must still reach OpenGL.
TEST_F(MaterialCalls, EqualMaterialsInARowSendOnlyWhatChanged) {
    const std::string diffuse = "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.8, 0.8, 0.8, 1])";
    FRci.capabilities = TGLCapabilities::FromBits((1u << gcLighting) | (1u << gcCullFace));
    FRci.cullBackFaces = true;
    TGLMaterial first(nullptr), second(nullptr);
    first.ApplyMaterial(FRci);
    // The word also matches glMateriali, so four means emission, ambient, diffuse and specular,
    // with no call for a shininess of 0.
    EXPECT_EQ(Take({"glMaterial"}).size(), 4u);  // the front colours
    // A different object with equal values. The comparison is by value, so even the polygon mode
    // is not sent again.
    second.ApplyMaterial(FRci);
    EXPECT_EQ(TakeAll(), Calls{});

    second.FrontProperties()->Diffuse()->SetRed(0.5f);
    second.ApplyMaterial(FRci);
    // Only red changed, from 0.8 to 0.5, so one colour goes out and the other three stay as they
    // are.
    EXPECT_EQ(TakeAll(), Calls{"glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.5, 0.8, 0.8, 1])"});
    // The comparison is with what was sent last, not with what this material sent earlier, so its
    // unchanged diffuse colour has to go out again.
    first.ApplyMaterial(FRci);
    EXPECT_EQ(TakeAll(), Calls{diffuse});

    ResetMaterialColors();  // as every frame starts
    // Drops whatever the reset may have sent, so the next check counts the calls of the material
    // alone.
    FRecorder.Clear();
    first.ApplyMaterial(FRci);
    EXPECT_EQ(Take({"glMaterial"}).size(), 4u);

    FRci.cullBackFaces = false;  // the back faces show: their colours go out
    first.ApplyMaterial(FRci);
    // The ambient colour stands for the whole set of back colours, which keeps the expected list
    // short.
    EXPECT_EQ(Take({"GL_BACK, GL_AMBIENT", "CULL"}),
              (Calls{"glDisable(GL_CULL_FACE)",
                     "glMaterialfv(GL_BACK, GL_AMBIENT, [0.2, 0.2, 0.2, 1])"}));
    // With red back at 0.8 the two materials are equal again. The last one applied was the first,
    // so nothing is left to send, for the back faces either.
    second.FrontProperties()->Diffuse()->SetRed(0.8f);
    second.ApplyMaterial(FRci);
    EXPECT_EQ(TakeAll(), Calls{});

    FRci.capabilities.Exclude(gcLighting);  // unlit: the colour is sent every time
    first.ApplyMaterial(FRci);
    second.ApplyMaterial(FRci);
    EXPECT_EQ(Take({"glColor"}),
              (Calls{"glColor4fv([0.8, 0.8, 0.8, 1])", "glColor4fv([0.8, 0.8, 0.8, 1])"}));
}

TEST_F(MaterialCalls, FaceCullingTable) {
    const std::string backColours = "glMaterialfv(GL_BACK, GL_AMBIENT, [0.2, 0.2, 0.2, 1])";
    struct Row {
        TFaceCulling Culling;
        bool BufferCulls, Enabled;
        Calls Expected;
    };
    // fcCull and fcNoCull decide for themselves, while fcBufferDefault follows the buffer. A
    // culling call appears only when the wanted state differs from the enabled one, and back
    // colours appear only when culling ends up off. For {fcNoCull, true, false} culling is
    // unwanted and already off: no glDisable, but the back colours are sent.
    const Row rows[] = {
        {fcBufferDefault, true, true, {}},
        {fcBufferDefault, true, false, {"glEnable(GL_CULL_FACE)"}},
        {fcBufferDefault, false, true, {"glDisable(GL_CULL_FACE)", backColours}},
        {fcBufferDefault, false, false, {backColours}},
        {fcCull, false, true, {}},
        {fcCull, false, false, {"glEnable(GL_CULL_FACE)"}},
        {fcNoCull, true, true, {"glDisable(GL_CULL_FACE)", backColours}},
        {fcNoCull, true, false, {backColours}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.Culling) << row.BufferCulls << row.Enabled);
        // Without this, back colours sent by an earlier row would be held back by the cache and
        // missing from a later one.
        test::ForgetStateCache();
        FRecorder.Clear();
        TGLMaterial material(nullptr);
        material.SetFaceCulling(row.Culling);
        TRenderContextInfo rci = test::FreshRenderRecord();
        rci.cullBackFaces = row.BufferCulls;
        // The record tells the material what OpenGL is believed to have enabled; it is what
        // decides whether a call is needed.
        if (row.Enabled) rci.capabilities.Include(gcCullFace);
        material.ApplyMaterial(rci);
        EXPECT_EQ(Take({"CULL", "GL_BACK, GL_AMBIENT"}), row.Expected);
        // Back properties come into being only when back faces are shown, so a material whose back
        // is culled never gets them. The test for an empty list guards the access to its last
        // element.
        EXPECT_EQ(material.HasBackProperties(),
                  !row.Expected.empty() && row.Expected.back() == backColours);
        material.UnapplyMaterial(rci);  // culling stays as the material left it
        EXPECT_EQ(Take({"CULL"}), Calls{});
    }
}

TEST_F(MaterialCalls, BlendingTable) {
    struct Row {
        TBlendingMode Mode;
        Calls Expected;
    };
    const Row rows[] = {
        {bmOpaque, {}},
        {bmTransparency,
         {"glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"}},
        {bmAdditive, {"glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.Mode));
        TGLMaterial material(nullptr);
        material.SetBlendingMode(row.Mode);
        TRenderContextInfo rci = test::FreshRenderRecord();
        rci.cullBackFaces = true;
        material.ApplyMaterial(rci);
        // The list also looks for alpha test and depth calls, so it proves that no blending mode
        // here touches either of them.
        EXPECT_EQ(Take({"BLEND", "Blend", "ALPHA_TEST", "DEPTH"}), row.Expected);
    }
    // Transparency, then opaque: blending off, the blend function left as it was.
    TGLMaterial transparent(nullptr), opaque(nullptr);
    transparent.SetBlendingMode(bmTransparency);
    FRci.cullBackFaces = true;
    transparent.ApplyMaterial(FRci);
    transparent.UnapplyMaterial(FRci);
    opaque.ApplyMaterial(FRci);
    EXPECT_EQ(Take({"BLEND", "Blend"}),
              (Calls{"glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
                     "glDisable(GL_BLEND)"}));
    // The record has to follow the glDisable call, or the next transparent material would take
    // blending to be on and not enable it.
    EXPECT_FALSE(FRci.capabilities.Contains(gcBlend));
}

// Only corrupt data holds such values; a stream can carry them (the byte range is checked).
TEST_F(MaterialCalls, ModesOutsideTheirEnumerationFailAssertions) {
    for (const char* property : {"BlendingMode", "FaceCulling"}) {
        SCOPED_TRACE(property);
        TGLMaterial material(nullptr);
        // Writes the number through the property's type information. 7 is no value of either
        // enumeration, and the write itself goes through: the assertion comes from ApplyMaterial.
        SetOrdProp(&material, property, 7);
        try {
            material.ApplyMaterial(FRci);
            ADD_FAILURE() << "no error";
        } catch (const EAssertionFailed& e) {
            EXPECT_TRUE(
                std::string_view(e.Message()).starts_with("Assertion failure (GLTexture, line "))
                << e.Message();
        }
    }
}

TEST(GLMaterial, AssignCopiesAllButFaceCulling) {
    TGLMaterial source(nullptr), target(nullptr);
    source.BackProperties()->SetShininess(7);
    source.FrontProperties()->Diffuse()->AsVector() = ColorBlue;
    source.SetBlendingMode(bmAdditive);
    source.SetMaterialOptions({moIgnoreFog});
    source.SetFaceCulling(fcNoCull);
    source.Texture()->SetDisabled(false);
    target.Assign(&source);
    // The target had used no back properties of its own; copying creates them.
    EXPECT_EQ(target.BackProperties()->Shininess(), 7);
    EXPECT_EQ(target.FrontProperties()->Diffuse()->AsVector(), ColorBlue);
    EXPECT_EQ(target.BlendingMode(), bmAdditive);
    EXPECT_EQ(target.MaterialOptions(), TMaterialOptions{moIgnoreFog});
    EXPECT_FALSE(target.Texture()->Disabled());
    // The source says fcNoCull, but the target keeps its own setting.
    EXPECT_EQ(target.FaceCulling(), fcBufferDefault);
    TGLMaterial plain(nullptr);
    // Copying works in the other direction too: a source without back properties removes those the
    // target had.
    target.Assign(&plain);
    EXPECT_FALSE(target.HasBackProperties());
    // A texture is not a material, so the assignment is refused with an error and not ignored.
    EXPECT_THROW(target.Assign(target.Texture()), EConvertError);
}

// An owner keeps the plain key until the material's next notice: every setting that makes
// applying do more than the state cache holds gives 0, and each reaches the owner.
TEST(GLMaterial, PlainKeyIsZeroForEachSettingBeyondTheStateCacheAndEachOneIsNoticed) {
    TGLMaterial plain(nullptr), other(nullptr);
    const uint64_t key = plain.PlainAppearanceKey();
    // 0 is reserved for "not plain", so a material that the state cache covers completely must
    // have another value.
    EXPECT_NE(key, 0u);
    EXPECT_EQ(other.PlainAppearanceKey(), key);  // equal appearances share the key
    other.FrontProperties()->SetShininess(3);
    // Shininess is part of the key, so two materials that differ only there must not be taken for
    // equal.
    EXPECT_NE(other.PlainAppearanceKey(), key);
    // Lends its enabled texture to the "texture set" row, which passes it to SetTexture instead of
    // enabling the material's own.
    TGLMaterial textured(nullptr);
    textured.Texture()->SetDisabled(false);
    TGLMaterialLibrary library(nullptr);
    library.Materials()->Add()->SetName("Entry");
    struct Row {
        const char* Name;
        // A std::function and not a plain pointer, because two of the rows capture the texture or
        // the library.
        std::function<void(TGLMaterial&)> Change;
    };
    const Row rows[] = {
        {"blending", [](TGLMaterial& m) { m.SetBlendingMode(bmTransparency); }},
        {"options", [](TGLMaterial& m) { m.SetMaterialOptions({moIgnoreFog}); }},
        {"texture", [](TGLMaterial& m) { m.Texture()->SetDisabled(false); }},
        {"texture set", [&](TGLMaterial& m) { m.SetTexture(textured.Texture()); }},
        {"library entry",
         [&](TGLMaterial& m) {
             m.SetMaterialLibrary(&library);
             m.SetLibMaterialName("Entry");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A new owner and material for each row, so that a key of 0 can only come from the one
        // setting under test.
        test::CountingSceneObject object;
        TGLMaterial material(&object, &object);
        EXPECT_NE(material.PlainAppearanceKey(), 0u);
        row.Change(material);
        // Some settings send an ordinary notice and others ask for a rebuild. Either one tells the
        // owner to drop its kept key, so the sum is checked.
        EXPECT_GE(object.Changes + object.StructureChanges, 1);
        EXPECT_EQ(material.PlainAppearanceKey(), 0u);
    }
}

// A library of n entries, entry i's material naming entry i + 1 (built from the end).
void FillChain(TGLMaterialLibrary& library, int n) {
    // All entries exist before the first link is made, so each name resolves at once.
    for (int i = 0; i < n; ++i) library.Materials()->Add()->SetName("L" + std::to_string(i));
    // The last entry links to nothing and ends the chain. With n = 3 the loop makes L1 name L2 and
    // then L0 name L1. In a library of 16 the longest walk made here starts at L1 and covers 15
    // entries, which is still allowed.
    for (int i = n - 2; i >= 0; --i) {
        TGLMaterial* material = library.Materials()->Items(i)->Material();
        material->SetMaterialLibrary(&library);
        material->SetLibMaterialName("L" + std::to_string(i + 1));
    }
}

void ExpectCyclic(const std::function<void()>& action) {
    try {
        // The action has to throw by itself; returning normally is recorded as a failure by the
        // next statement.
        action();
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(
            std::string_view(e.Message())
                .starts_with("Error: Cyclic material reference detected! (GLTexture, line "))
            << e.Message();
    }
}

TEST(GLMaterial, LibraryChainsOfSixteenAreCyclic) {
    TGLMaterialLibrary fifteen(nullptr), sixteen(nullptr);
    FillChain(fifteen, 15);
    FillChain(sixteen, 16);
    TGLMaterial material(nullptr);
    material.SetMaterialLibrary(&fifteen);
    material.SetLibMaterialName("L0");
    // Fifteen entries, L0 to L14, are the longest chain that is accepted.
    EXPECT_EQ(material.ResolvedLibMaterial(), fifteen.Materials()->Items(0));
    // Taking the library away drops the resolved entry, although the name was not changed.
    material.SetMaterialLibrary(nullptr);
    EXPECT_EQ(material.ResolvedLibMaterial(), nullptr);
    // The old name "L0" is cleared before the other library is attached, so that the refusal can
    // come only from the call inside ExpectCyclic.
    material.SetLibMaterialName("");
    material.SetMaterialLibrary(&sixteen);
    // The chain has an end, but its sixteen entries exceed the limit, so it is treated like a
    // cycle.
    ExpectCyclic([&] { material.SetLibMaterialName("L0"); });
    EXPECT_EQ(material.LibMaterialName(), "");
    // The refused name was not kept and nothing is resolved, so the material remains usable, as
    // the next call shows.
    EXPECT_EQ(material.ResolvedLibMaterial(), nullptr);
    material.SetLibMaterialName("L1");  // fifteen from there on
    EXPECT_EQ(material.ResolvedLibMaterial(), sixteen.Materials()->Items(1));
}

// Two entries naming each other, or one naming itself, would never finish rendering.
TEST(GLMaterial, ShortCyclesAreRefusedToo) {
    TGLMaterialLibrary library(nullptr);
    FillChain(library, 2);
    TGLMaterial* last = library.Materials()->Items(1)->Material();
    // FillChain attaches the library only to entries that link onward, and the last one does not,
    // so it is attached here.
    last->SetMaterialLibrary(&library);
    // L0 already names L1, so naming L0 from L1 closes a loop of two.
    ExpectCyclic([&] { last->SetLibMaterialName("L0"); });
    // The shortest loop: the entry names itself.
    ExpectCyclic([&] { last->SetLibMaterialName("L1"); });
    EXPECT_EQ(last->LibMaterialName(), "");
}

TEST(GLMaterial, UnknownLibraryNameIsKeptAndTheOwnPropertiesAreStored) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* wood = library.Materials()->Add();
    wood->SetName("Wood");
    TGLMaterial material(nullptr);
    material.SetBlendingMode(bmAdditive);
    material.SetMaterialLibrary(&library);
    // The entry is called "Wood" and case counts, so nothing is resolved, but the text is kept.
    material.SetLibMaterialName("wood");
    EXPECT_EQ(material.LibMaterialName(), "wood");
    EXPECT_EQ(material.ResolvedLibMaterial(), nullptr);
    // Asks the type information whether the property would be written to a stream for this
    // material in its present state.
    auto stored = [&material](const char* name) {
        return GetPropInfo(&material, name)->Stored(&material);
    };
    // Without a resolved entry the material's own properties decide its look, so they must be
    // written.
    for (const char* name : {"BackProperties", "FrontProperties", "BlendingMode", "Texture"})
        EXPECT_TRUE(stored(name)) << name;
    material.SetLibMaterialName("Wood");
    // Once an entry is resolved it supplies the look, and the material's own values are left out
    // of the stream.
    for (const char* name : {"BackProperties", "FrontProperties", "BlendingMode", "Texture"})
        EXPECT_FALSE(stored(name)) << name;
    TRenderContextInfo rci = test::FreshRenderRecord();
    // The material was not applied before and its entry has no shader. The answer is still a plain
    // "no further pass", so a drawing loop would end.
    EXPECT_FALSE(material.UnapplyMaterial(rci));
}

}  // namespace
}  // namespace kavori
