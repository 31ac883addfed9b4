/*
 * Exercises a proxy object that draws another scene object, its master, at the proxy's own place.
 * The fixture builds a small scene of marker objects, renders through one shared context record,
 * and compares the OpenGL calls captured as text with expected lists composed from shared pieces.
 * Bounds, ray tests, change notices, assignment and text streaming are checked on the same scene
 * without drawing. The last fixture reuses that scene on a real off-screen context and reads
 * pixels back; with no recorder active there, the markers issue real geometry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "scene/Kavori.h"
#include "tests/math/MathExpect.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

using Calls = std::vector<std::string>;

// Concatenates in the order given, so an expected call list can be put together from shared
// fragments.
Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The translation fills places 13 to 15 of the 16 values, because OpenGL matrices are written
// column by column: (5, 0, 0) ends in "5, 0, 0, 1". The parameters are integers so that to_string
// gives "5"; a float would give "5.000000" and match no recorded call.
std::string MultTranslation(int x, int y, int z) {
    return "glMultMatrixf([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " + std::to_string(x) + ", " +
           std::to_string(y) + ", " + std::to_string(z) + ", 1])";
}

// Drawn directly: a marker in the recorded calls or, on a real context, a square of side 1
// around its origin in the current colour.
class TMarker : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TMarker, TGLImmaterialSceneObject)
public:
    explicit TMarker(TComponent* owner) : TGLImmaterialSceneObject(owner) {
        // What EmitGeometry produces depends on whether a recorder is active at that moment, so it
        // has to run on each rendering.
        FRenderStyle.Include(rsDirectDraw);
    }
    void EmitGeometry(TRenderContextInfo&) override {
        // With a recorder active the marker leaves a line of text and returns before issuing
        // geometry.
        if (GLRecorder* recorder = GLRecorder::Active()) {
            recorder->Record("emit " + Name());
            return;
        }
        glBegin(GL_QUADS);
        glVertex3f(-0.5f, -0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(0.5f, 0.5f, 0);
        glVertex3f(-0.5f, 0.5f, 0);
        glEnd();
    }
    // Replaces the whole set, so a caller that still wants direct drawing must list rsDirectDraw
    // again.
    void SetStyle(TObjectRenderStyle style) { FRenderStyle = style; }
};

// Leaves its name in the active recorder, so it may be rendered only while one exists.
class TProxyPost : public TGLObjectPostEffect {
    KAVORI_XCOLLECTION_ITEM_CLASS(TProxyPost, TGLObjectPostEffect)
public:
    using TGLObjectPostEffect::TGLObjectPostEffect;
    static std::string ClassDisplayName() { return "Mark post"; }
    void RenderEffect(TKavoriBuffer*, TRenderContextInfo&) override {
        GLRecorder::Active()->Record("effect " + Name());
    }
};

// Counterpart of the post effect. None of the expected lists contains "effect pre", so attaching
// one to the master checks that the proxy does not run the master's pre effects.
class TProxyPre : public TGLObjectPreEffect {
    KAVORI_XCOLLECTION_ITEM_CLASS(TProxyPre, TGLObjectPreEffect)
public:
    using TGLObjectPreEffect::TGLObjectPreEffect;
    static std::string ClassDisplayName() { return "Mark pre"; }
    void RenderEffect(TKavoriBuffer*, TRenderContextInfo&) override {
        GLRecorder::Active()->Record("effect " + Name());
    }
};

// Counts the change notices of its objects.
class TCountingScene : public TTestSceneHost {
    KAVORI_CLASS(TCountingScene, TTestSceneHost)
public:
    using TTestSceneHost::TTestSceneHost;
    void SignalChange(TObject*) override { ++Notices; }
    int Notices = 0;
};

// Counts the removal notices it hears of its master.
class TCountingProxy : public TGLProxyObject {
    KAVORI_CLASS(TCountingProxy, TGLProxyObject)
public:
    using TGLProxyObject::TGLProxyObject;
    int MasterRemovals = 0;

protected:
    // The count comes before the inherited call because the comparison needs MasterObject() to
    // still be the component being removed; once the removal has been handled it is null.
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == opRemove && component == MasterObject()) ++MasterRemovals;
        TGLProxyObject::Notification(component, operation);
    }
};

// A master at (5, 0, 0) with a child at (0, 1, 0), and a proxy at (1, 2, 3) with a child at
// (0, 0, 1), all owned by FOwner and in FScene.
class ProxyObject : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected lists contain no material calls and name children in the order they were
        // added; these two settings keep the recording to that.
        Rci.skipMaterials = true;
        Rci.sorting = osNone;
        Rci.modelViewRef = &FModelView;
        Master = Make<TMarker>("Master", 5, 0, 0);
        Make<TMarker>("MasterChild", 0, 1, 0, Master);
        Proxy = Make<TCountingProxy>("Proxy", 1, 2, 3);
        Make<TMarker>("Own", 0, 0, 1, Proxy);
        Proxy->SetMasterObject(Master);
    }

    // Creates an object owned by FOwner and places it before attaching it. Without a parent it
    // goes directly into FScene, otherwise it becomes the parent's child and its position is
    // relative to that parent.
    template <class T>
    T* Make(const std::string& name, float x, float y, float z,
            TGLBaseSceneObject* parent = nullptr) {
        auto* object = new T(&FOwner);
        object->SetName(name);
        object->Position()->SetPoint3(x, y, z);
        if (parent != nullptr)
            parent->AddChild(object);
        else
            object->SetScene(&FScene);
        return object;
    }
    // Uses a fresh recorder for each call, so every list starts empty. Rci is shared between
    // calls, so anything a rendering fails to restore there would carry over into the next one.
    Calls Render(TGLBaseSceneObject* object) {
        GLRecorder recorder;
        object->RenderObject(Rci);
        return recorder.Calls();
    }
    // Reduces a recording to the markers, for tests that care about which objects are drawn and in
    // what order but not where.
    static Calls Emits(const Calls& calls) {
        Calls emits;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(emits),
                     [](const std::string& c) { return c.starts_with("emit "); });
        return emits;
    }
    // Reads the number from the object itself, so the expected lists do not depend on which pick
    // names were handed out.
    std::string Name(const std::string& call, const TGLBaseSceneObject* object) const {
        return call + "(" + std::to_string(object->PickName()) + ")";
    }

    TRenderContextInfo Rci;
    TMatrix4x4 FModelView = IdentityMatrix4x4;
    TCountingScene FScene{nullptr};
    // Declared after FScene and therefore destroyed before it: the objects go while the scene they
    // belong to still exists.
    TComponent FOwner{nullptr};
    TMarker* Master = nullptr;
    TCountingProxy* Proxy = nullptr;
};

const Calls kMasterChild{"glPushMatrix()", MultTranslation(0, 1, 0), "emit MasterChild",
                         "glPopMatrix()"};
const Calls kOwnChild{"glPushMatrix()", MultTranslation(0, 0, 1), "emit Own", "glPopMatrix()"};

struct OptionsCase {
    TGLProxyObjectOptions options;
    Calls inside;  // between the proxy's own placement and its final pop
};

// With pooTransformation the master's matrix is multiplied in without a push of its own, so it
// also applies to the proxy's own child: that child lands at (1+5, 2, 3+1) = (6, 2, 4), against
// (1, 2, 4) with pooObjects alone. The master's post effect comes after the proxy's children, and
// appears with pooEffects even when the master's geometry does not.
TEST_F(ProxyObject, OptionsDecideWhatOfTheMasterIsDrawn) {
    RegisterXCollectionItemClass(TProxyPost::ItemClass());
    RegisterXCollectionItemClass(TProxyPre::ItemClass());
    TProxyPre::Create(Master->Effects())->SetName("pre");
    TProxyPost::Create(Master->Effects())->SetName("post");
    const OptionsCase cases[] = {
        {{pooObjects}, Join({{"emit Master"}, kMasterChild, kOwnChild})},
        {{pooObjects, pooTransformation},
         Join({{MultTranslation(5, 0, 0), "emit Master"}, kMasterChild, kOwnChild})},
        {cDefaultProxyOptions, Join({{MultTranslation(5, 0, 0), "emit Master"},
                                     kMasterChild,
                                     kOwnChild,
                                     {"effect post"}})},
        {{pooEffects}, Join({kOwnChild, {"effect post"}})},
        {{}, kOwnChild},
    };
    for (const OptionsCase& c : cases) {
        Proxy->SetProxyOptions(c.options);
        EXPECT_EQ(Render(Proxy),
                  Join({{"glPushMatrix()", MultTranslation(1, 2, 3)}, c.inside, {"glPopMatrix()"}}))
            << "options " << int(c.options.Bits());
        // Rendering must leave the structure marked as up to date and the nesting flag cleared, or
        // the next case would start from a different state.
        EXPECT_FALSE(Proxy->Changes().Contains(ocStructure));
        EXPECT_FALSE(Rci.insideProxy);
    }
    // Registration is not tied to the fixture's lifetime, so the test takes back what it added.
    UnregisterXCollectionItemClass(TProxyPost::ItemClass());
    UnregisterXCollectionItemClass(TProxyPre::ItemClass());
}

TEST_F(ProxyObject, WithoutMasterOnlyItsOwnChildrenAreDrawn) {
    Proxy->SetMasterObject(nullptr);
    EXPECT_EQ(Emits(Render(Proxy)), Calls{"emit Own"});
}

// Each proxy is drawn at most once per nesting: the rendering, the bounds and the ray test end.
TEST_F(ProxyObject, MastersLeadingBackToTheProxyTerminate) {
    // Object culling needs the size of what is drawn, so the renderings below also pass through
    // the bounds of a proxy that leads back to itself.
    Rci.culling = vcObjectBased;
    Rci.cullingInfo = {{0, 0, -20, 1}, {0, 0, 1, 0}, 0.5f, 100};
    Proxy->SetMasterObject(Proxy);
    EXPECT_EQ(Emits(Render(Proxy)), Calls{"emit Own"});
    // A proxy that is its own master gets half extents of 0.5, the same as an unscaled proxy
    // without a master.
    ExpectNear(Proxy->HalfExtents(), {0.5f, 0.5f, 0.5f, 0});
    EXPECT_FALSE(Proxy->IntersectRay({1, 2, -10, 1}, {0, 0, 1, 0}));

    auto* other = Make<TGLProxyObject>("Other", 0, 0, 0);
    Make<TMarker>("OtherOwn", 0, 0, 0, other);
    other->SetMasterObject(Proxy);
    Proxy->SetMasterObject(other);
    // From Proxy the drawing goes to other, whose master is Proxy again and is skipped; other's
    // child follows, then Proxy's own. Starting from other gives the mirrored order.
    EXPECT_EQ(Emits(Render(Proxy)), (Calls{"emit OtherOwn", "emit Own"}));
    EXPECT_EQ(Emits(Render(other)), (Calls{"emit Own", "emit OtherOwn"}));
    ExpectNear(Proxy->HalfExtents(), {0.5f, 0.5f, 0.5f, 0});
    EXPECT_FALSE(Proxy->IntersectRay({1, 2, -10, 1}, {0, 0, 1, 0}));

    // A proxy below its own master draws the master once more through itself, then stops.
    Proxy->SetMasterObject(Master);
    Proxy->Reparent(Master);
    // Master and its child are drawn, then the proxy below them draws both again. In that second
    // pass the proxy meets itself, adds nothing, and finishes with its own child.
    EXPECT_EQ(Emits(Render(Master)), (Calls{"emit Master", "emit MasterChild", "emit Master",
                                            "emit MasterChild", "emit Own"}));
}

TEST_F(ProxyObject, MasterChangesNoticeOnceAndTheRemovalNoticeFollowsTheMaster) {
    auto* other = Make<TMarker>("Other", 0, 0, 0);
    // Each row starts from the state the row before it left, and the first repeats what SetUp
    // made. A row changes the master, the options or neither, so the expected count is 1 or 0;
    // setting a value that is already in place must stay silent.
    const struct {
        TGLBaseSceneObject* master;
        TGLProxyObjectOptions options;
        int notices;
    } changes[] = {
        {Master, cDefaultProxyOptions, 0}, {other, cDefaultProxyOptions, 1},
        {other, cDefaultProxyOptions, 0},  {other, {pooObjects}, 1},
        {other, {pooObjects}, 0},          {nullptr, {pooObjects}, 1},
        {Master, {pooObjects}, 1},
    };
    for (const auto& change : changes) {
        Render(Proxy);  // the structure is no longer stale
        // Building the scene has already raised the counter, so the difference is compared.
        const int before = FScene.Notices;
        Proxy->SetMasterObject(change.master);
        Proxy->SetProxyOptions(change.options);
        EXPECT_EQ(FScene.Notices - before, change.notices)
            << (change.master ? change.master->Name() : "none");
    }
    delete other;  // no longer the master: unheard
    EXPECT_EQ(Proxy->MasterObject(), Master);
    EXPECT_EQ(Proxy->MasterRemovals, 0);
    delete Master;
    EXPECT_EQ(Proxy->MasterObject(), nullptr);
    // One notice, although this master was set several times, in SetUp and in the table above.
    EXPECT_EQ(Proxy->MasterRemovals, 1);
    EXPECT_EQ(Emits(Render(Proxy)), Calls{"emit Own"});
}

TEST_F(ProxyObject, DestroyedProxyLeavesItsMaster) {
    delete Proxy;
    delete Master;  // would tell the proxy if it were still listening
    // There is no result to compare: the test passes by getting here.
    SUCCEED();
}

// The master itself gets no name and is picked as the proxy. Its child is pushed on top, giving
// the pair proxy and child, and popped again. The proxy's own child uses glLoadName, which
// replaces the proxy's name, so it is reported under its own name alone.
TEST_F(ProxyObject, PickNamesOfTheMasterAreStackedUnderTheProxysName) {
    Proxy->SetProxyOptions({pooObjects});
    TGLBaseSceneObject* masterChild = Master->Children(0);
    TGLBaseSceneObject* own = Proxy->Children(0);
    Rci.renderPass = rpPick;
    EXPECT_EQ(Render(Proxy),
              (Calls{"glPushMatrix()", MultTranslation(1, 2, 3), Name("glLoadName", Proxy),
                     "emit Master", "glPushMatrix()", MultTranslation(0, 1, 0),
                     Name("glPushName", masterChild), "emit MasterChild", "glPopName()",
                     "glPopMatrix()", "glPushMatrix()", MultTranslation(0, 0, 1),
                     Name("glLoadName", own), "emit Own", "glPopMatrix()", "glPopMatrix()"}));
    EXPECT_FALSE(Rci.insideProxy);
}

// A master that changes OpenGL state behind the state cache has it reset after it also when it
// is drawn through a proxy.
TEST_F(ProxyObject, StateChangingMasterResetsTheStateCacheAfterItself) {
    Calls reset;
    {
        // Records the reference by making the four reset calls themselves, in the order expected
        // of the renderer, so the test does not spell out what each one issues. The scope ends
        // this recorder before Render creates its own.
        GLRecorder recorder;
        ForgetPolygonMode();
        ResetMaterialColors();
        ForgetTextureBindings();
        RestoreFrontFace();
        reset = recorder.Calls();
    }
    Proxy->SetProxyOptions({pooObjects});
    // With the master's child hidden, the reset must be followed directly by the proxy's own
    // child.
    Master->Children(0)->SetVisible(false);
    Master->SetStyle({rsDirectDraw, rsResetsStateCache});
    const Calls calls = Render(Proxy);
    const auto emit = std::find(calls.begin(), calls.end(), "emit Master");
    ASSERT_NE(emit, calls.end());
    // Compares everything after the master's marker, so a missing, repeated or late reset call
    // fails, as does anything extra before the final pop.
    EXPECT_EQ(Calls(emit + 1, calls.end()), Join({reset, kOwnChild, {"glPopMatrix()"}}));
}

// The master's half size is 0.5 * (2, 4, 6) = (1, 2, 3), and the proxy's scale (1, 2, 3) makes it
// (1, 4, 9). The master's offset of 5 does not enter. Without a master the scale applies to 0.5 in
// each direction, giving (0.5, 1, 1.5).
TEST_F(ProxyObject, HalfExtentsAreTheMastersTimesTheProxysScale) {
    Master->Scale()->SetVector3(2, 4, 6);
    Proxy->Scale()->SetVector3(1, 2, 3);
    ExpectNear(Proxy->HalfExtents(), {1, 4, 9, 0});
    Proxy->SetMasterObject(nullptr);
    ExpectNear(Proxy->HalfExtents(), {0.5f, 1, 1.5f, 0});
}

struct RayCase {
    const char* what;
    TGLProxyObjectOptions options;
    TAffineVector proxyScale;
    TVector start;
    bool hit;
    // Compared only when a hit is expected.
    TVector point, normal;
};

// The master is a sphere of radius 0.5 around its origin for the ray test; the proxy (here at
// (0, 3, 0)) shows it at its own origin, or at the master's position on top under
// pooTransformation. Normals stay perpendicular to what is shown, also when it is stretched.
TEST_F(ProxyObject, RaysMeetTheMasterWhereTheProxyShowsIt) {
    Proxy->Position()->SetPoint3(0, 3, 0);
    // For the stretched case, x 0.5 on a proxy scaled by 2 is 0.25 in the sphere's own space, so
    // the front surface lies at -sqrt(0.5 * 0.5 - 0.25 * 0.25) = -0.4330127.
    const float z = -0.4330127f;  // the depth of the sphere a quarter of its radius off its axis
    // Expected normals are not unit length: the sphere's normal is divided by the scale on each
    // axis. At scale 2 throughout, (0, 0, -1) becomes (0, 0, -0.5). In the stretched case the
    // sphere's normal is (0.25, 0, z) / 0.5 = (0.5, 0, 2z), and dividing x by 2 gives (0.25, 0,
    // 2z).
    const RayCase cases[] = {
        {"at the proxy",
         {pooObjects},
         {1, 1, 1},
         {0, 3, -10, 1},
         true,
         {0, 3, -0.5f, 1},
         {0, 0, -1, 0}},
        {"scaled proxy",
         {pooObjects},
         {2, 2, 2},
         {0, 3, -10, 1},
         true,
         {0, 3, -1, 1},
         {0, 0, -0.5f, 0}},
        {"stretched proxy",
         {pooObjects},
         {2, 1, 1},
         {0.5f, 3, -10, 1},
         true,
         {0.5f, 3, z, 1},
         {0.25f, 0, 2 * z, 0}},
        {"master's offset",
         cDefaultProxyOptions,
         {1, 1, 1},
         {5, 3, -10, 1},
         true,
         {5, 3, -0.5f, 1},
         {0, 0, -1, 0}},
        {"not at the proxy", cDefaultProxyOptions, {1, 1, 1}, {0, 3, -10, 1}, false, {}, {}},
        {"beside", {pooObjects}, {1, 1, 1}, {1, 3, -10, 1}, false, {}, {}},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.what);
        Proxy->SetProxyOptions(c.options);
        Proxy->Scale()->SetVector3(c.proxyScale.x, c.proxyScale.y, c.proxyScale.z);
        TVector point{}, normal{};
        ASSERT_EQ(Proxy->IntersectRay(c.start, {0, 0, 1, 0}, &point, &normal), c.hit);
        if (!c.hit) continue;
        ExpectNear(point, c.point);
        ExpectNear(normal, c.normal);
        EXPECT_TRUE(Proxy->IntersectRay(c.start, {0, 0, 1, 0}));  // without outputs
    }
    Proxy->SetMasterObject(nullptr);
    // The ray runs through the place of the proxy's own child at (0, 3, 1) and still misses: the
    // proxy's ray test does not cover its children.
    EXPECT_FALSE(Proxy->IntersectRay({0, 3, -10, 1}, {0, 0, 1, 0}));
}

TEST_F(ProxyObject, AssignTakesTheMasterButNotTheOptions) {
    TGLProxyObject copy(nullptr);
    // Differs from the source's options, so a copied value would show.
    copy.SetProxyOptions({pooEffects});
    Proxy->SetProxyOptions({pooObjects});
    copy.Assign(Proxy);
    EXPECT_EQ(copy.MasterObject(), Master);
    EXPECT_EQ(copy.ProxyOptions(), TGLProxyObjectOptions{pooEffects});
    ExpectNear(copy.Position()->AsVector(), {1, 2, 3, 1});
    // The proxy's own child is copied along with it; the count must hold before Children(0) is
    // read.
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Children(0)->Position()->Z(), 1);

    TMarker plain(nullptr);
    plain.Position()->SetPoint3(7, 0, 0);
    copy.Assign(&plain);  // the placement of any scene object; the master stays
    EXPECT_EQ(copy.MasterObject(), Master);
    EXPECT_EQ(copy.Position()->X(), 7);
    // Assign must also have signed the copy up for the master's removal, or it would keep a
    // pointer to a deleted object.
    delete Master;
    EXPECT_EQ(copy.MasterObject(), nullptr);
}

TEST_F(ProxyObject, StreamsItsMasterByNameAndItsOptions) {
    // Reading creates objects from the class names in the text, so the marker class has to be
    // known by name.
    RegisterClass(TMarker::StaticClass());
    TComponent root(nullptr);
    root.SetName("Root");
    auto* master = new TMarker(&root);
    master->SetName("Master");
    auto* proxy = new TGLProxyObject(&root);
    proxy->SetName("Proxy");
    proxy->SetMasterObject(master);
    proxy->Position()->SetPoint3(1, 2, 3);
    // Keeps its defaults throughout: it shows that they are not written and that they are back in
    // place after reading.
    auto* plain = new TGLProxyObject(&root);
    plain->SetName("Plain");
    const std::string defaults = ComponentToText(&root);
    EXPECT_EQ(defaults.find("ProxyOptions"), std::string::npos) << defaults;
    EXPECT_EQ(defaults.find("Visible"), std::string::npos) << defaults;
    proxy->SetProxyOptions({pooObjects, pooTransformation});
    const std::string text = ComponentToText(&root);
    // The surrounding line breaks and the indent make this match one whole property line, not part
    // of a longer one.
    EXPECT_NE(text.find("\n    MasterObject = Master\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    ProxyOptions = [pooObjects, pooTransformation]\n"),
              std::string::npos)
        << text;

    TComponent read(nullptr);
    ReadComponentFromText(text, &read);
    auto* readProxy = dynamic_cast<TGLProxyObject*>(read.FindComponent("Proxy"));
    ASSERT_NE(readProxy, nullptr);
    // The name must resolve to the newly read master, not to the one that was written.
    EXPECT_EQ(readProxy->MasterObject(), read.FindComponent("Master"));
    EXPECT_EQ(readProxy->ProxyOptions(), (TGLProxyObjectOptions{pooObjects, pooTransformation}));
    ExpectNear(readProxy->Position()->AsVector(), {1, 2, 3, 1});
    auto* readPlain = dynamic_cast<TGLProxyObject*>(read.FindComponent("Plain"));
    ASSERT_NE(readPlain, nullptr);
    EXPECT_EQ(readPlain->MasterObject(), nullptr);
    EXPECT_EQ(readPlain->ProxyOptions(), cDefaultProxyOptions);
    // Writing the read tree again must give the same text, which also covers properties not
    // checked one by one above.
    EXPECT_EQ(ComponentToText(&read), text);
    UnRegisterClass(TMarker::StaticClass());
}

// On Mesa: red squares seen through a 24 x 8 view of x -3..3, y -1..1. The master sits at
// x -1.5 and the proxy at x 1.5; with the master's transformation on top the proxy shows it at
// x 0.
class ProxyOnMesa : public ProxyObject {
protected:
    // The scene is built first and needs no context. Lighting is off so that the current colour
    // reaches the pixels unchanged, and depth test and culling are off so that no square is
    // rejected.
    void SetUp() override {
        ProxyObject::SetUp();
        EnsureTestDisplay();
        ASSERT_TRUE(LoadOpenGL());
        FContext.CreateOffscreen({}, 24, 8);
        FContext.Activate();
        glViewport(0, 0, 24, 8);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Six units over 24 pixels and two over 8 give 4 pixels per unit both ways, so a marker
        // covers 4 by 4 pixels.
        glOrtho(-3, 3, -1, 1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override {
        // The objects are destroyed while the context is still current, so whatever they release
        // in OpenGL still has a context to go to.
        FOwner.DestroyComponents();
        FContext.Deactivate();
        FContext.DestroyGLContext();
    }
    // Row 4 is the first above y 0 and so inside a square centred there. The buffer starts at
    // zero, so a read that fails counts as black.
    static int Red(int x) {
        GLubyte rgba[4] = {};
        glReadPixels(x, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0];
    }
    TGLLinuxContext FContext;
};

TEST_F(ProxyOnMesa, ProxyShowsItsMasterAtItsPlace) {
    Master->Position()->SetPoint3(-1.5f, 0, 0);
    Master->Children(0)->SetVisible(false);
    Proxy->Children(0)->SetVisible(false);
    Proxy->Position()->SetPoint3(1.5f, 0, 0);
    // Pixel columns follow from (x + 3) * 4: x -1.5 is column 6, x 0 is 12 and x 1.5 is 18. The
    // master itself always fills the left one. The proxy adds the right one with pooObjects, the
    // centre one with the default options since 1.5 - 1.5 = 0, and nothing with no options.
    const struct {
        TGLProxyObjectOptions options;
        int left, centre, right;
    } cases[] = {
        {{pooObjects}, 255, 0, 255},
        {cDefaultProxyOptions, 255, 255, 0},
        {{}, 255, 0, 0},
    };
    for (const auto& c : cases) {
        Proxy->SetProxyOptions(c.options);
        // Clears what the previous case drew, which could otherwise pass for this one's result.
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 0, 0);
        Master->RenderObject(Rci);
        Proxy->RenderObject(Rci);
        glFinish();
        EXPECT_EQ(Red(6), c.left) << int(c.options.Bits());
        EXPECT_EQ(Red(12), c.centre) << int(c.options.Bits());
        EXPECT_EQ(Red(18), c.right) << int(c.options.Bits());
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace kavori::test
