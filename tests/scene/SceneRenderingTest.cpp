/*
 * Renders small trees of marker objects and compares the OpenGL calls they cause, recorded as
 * text, with the exact sequences expected. A probe writes "emit <name>" when its geometry is asked
 * for, so one list of strings shows matrices, state changes and drawing order together. The
 * fixture holds one render record that the tests alter before each render; several tests then
 * check that rendering put the record back as it was. Most tests let the recorder stand in for
 * OpenGL and need no context; those on display lists run with an offscreen context, where a
 * recorder can also forward the calls. The last test leaves rendering aside and checks where
 * objects land when they are given a parent component.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "scene/Kavori.h"
#include "scene/KavoriBuffer.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

using Calls = std::vector<std::string>;

// Works on a copy of the first list, so neither operand changes. The sorting table uses it to list
// only the children of a row: {"emit Parent"} + {"emit A", "emit B"} gives the three markers in
// that order.
Calls operator+(const Calls& a, const Calls& b) {
    Calls joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

// Matches by prefix, so a short one counts a family of calls: "glMaterial" covers both
// glMaterialfv and glMateriali, while "glMaterialfv(GL_FRONT" leaves the latter out.
int CountCalls(const Calls& calls, const std::string& prefix) {
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.starts_with(prefix); }));
}

// What a probe placed at its parent's origin sends, since each level multiplies only its own local
// matrix. It must match the recorder's text character for character, including whole numbers
// printed without decimals.
const std::string kIdentity = "glMultMatrixf([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])";

// The model-view product of an object at (x, y, z) with the default orientation and scale.
std::string MultTranslation(int x, int y, int z) {
    // OpenGL matrices are stored by columns, so the translation fills the 13th to 15th numbers:
    // (1, 2, 3) ends the text in "1, 2, 3, 1])". The parameters are int because std::to_string of
    // a float would write 1.000000, which the recorded text does not contain.
    return "glMultMatrixf([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " + std::to_string(x) + ", " +
           std::to_string(y) + ", " + std::to_string(z) + ", 1])";
}

// A scene object whose geometry is a marker in the recorded calls (and, on a real context, a
// square of side 1 around its origin in the current colour). It can claim to be blended and
// can fail while it emits.
class TProbe : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TProbe, TGLImmaterialSceneObject)
public:
    explicit TProbe(TComponent* owner) : TGLImmaterialSceneObject(owner) {}
    // The marker is recorded before the exception is thrown, so a failing probe still shows in the
    // calls and a test can check what follows it. Active() is tested for null because the pixel
    // test renders with no recorder at all.
    void EmitGeometry(TRenderContextInfo&) override {
        if (GLRecorder* recorder = GLRecorder::Active()) recorder->Record("emit " + Name());
        if (Fails) throw Exception("emit failed");
        if (DrawsSquare) {
            glBegin(GL_QUADS);
            glVertex3f(-0.5f, -0.5f, 0);
            glVertex3f(0.5f, -0.5f, 0);
            glVertex3f(0.5f, 0.5f, 0);
            glVertex3f(-0.5f, 0.5f, 0);
            glEnd();
        }
    }
    // Answers from the field and so hides what the material would say. Tests about blending by
    // material therefore call the base version by its qualified name or use TMaterialProbe.
    bool IsBlended() override { return Blended; }
    // Replaces the whole set, so flags from an earlier call are lost unless they are passed again.
    // A probe whose style is never set is drawn through a display list; with rsDirectDraw its
    // geometry is emitted in every render, which is why most tests set that flag.
    void SetStyle(TObjectRenderStyle style) { FRenderStyle = style; }
    bool Blended = false, Fails = false, DrawsSquare = false;
};

// Effects that mark where they are rendered.
template <class Base>
class TMarkingEffect : public Base {
public:
    using Base::Base;
    // Uses the active recorder without a null check, so these effects may only be rendered while a
    // GLRecorder exists. The explicit this-> is needed because Name() comes from a base that
    // depends on the template parameter.
    void RenderEffect(TKavoriBuffer*, TRenderContextInfo&) override {
        GLRecorder::Active()->Record("effect " + this->Name());
    }
};

// Shares its rendering code with TMarkPost; only the base class differs, and it alone decides on
// which side of the geometry the marker appears.
class TMarkPre : public TMarkingEffect<TGLObjectPreEffect> {
    KAVORI_XCOLLECTION_ITEM_CLASS(TMarkPre, TMarkingEffect<TGLObjectPreEffect>)
public:
    using TMarkingEffect::TMarkingEffect;
    static std::string ClassDisplayName() { return "Mark before"; }
};

class TMarkPost : public TMarkingEffect<TGLObjectPostEffect> {
    KAVORI_XCOLLECTION_ITEM_CLASS(TMarkPost, TMarkingEffect<TGLObjectPostEffect>)
public:
    using TMarkingEffect::TMarkingEffect;
    static std::string ClassDisplayName() { return "Mark after"; }
};

// Objects in a scene whose rendering buffer the test chooses.
class SceneRendering : public ::testing::Test {
protected:
    void SetUp() override {
        // The record must say that depth testing is on, or an object with rsNoDepthTest would have
        // nothing to turn off and to restore afterwards.
        Rci.capabilities.Include(gcDepthTest);
        // Without materials the calls reduce to matrices, markers and the state under test, so
        // that whole sequences can be compared. Tests about materials set this back to false.
        Rci.skipMaterials = true;
        // A definite mode is needed here: osInherited in the record makes any object with several
        // children fail, as a test below shows.
        Rci.sorting = osNone;
        Rci.modelViewRef = &FModelView;
    }

    // FOwner owns each probe, so a test need not delete it, though loops that reuse names do. With
    // a parent the probe is only added as its child; without one it is put into FScene directly
    // and acts as the root of a tree.
    TProbe* Make(const std::string& name, TGLBaseSceneObject* parent, float x = 0, float y = 0,
                 float z = 0) {
        auto* probe = new TProbe(&FOwner);
        probe->SetName(name);
        probe->Position()->SetPoint3(x, y, z);
        if (parent != nullptr)
            parent->AddChild(probe);
        else
            probe->SetScene(&FScene);
        return probe;
    }
    // The markers ("emit X") of the calls, in order.
    static Calls Emits(const Calls& calls) {
        // Keeps the order and the repetitions, so the result shows both the drawing order and how
        // many times an object was drawn.
        Calls emits;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(emits),
                     [](const std::string& c) { return c.starts_with("emit "); });
        return emits;
    }
    Calls Render(TGLBaseSceneObject* object) {
        // A fresh recorder for each render means that the result holds the calls of this render
        // alone. If rendering throws, the calls are lost with the recorder, so tests that expect
        // an error create their own.
        GLRecorder recorder;
        object->RenderObject(Rci);
        return recorder.Calls();
    }

    TRenderContextInfo Rci;
    // The record points at this member instead of holding a copy, so it has to live as long as Rci
    // is used for rendering.
    TMatrix4x4 FModelView = IdentityMatrix4x4;
    TTestSceneHost FScene{nullptr};
    // Declared last and therefore destroyed first: the probes it owns go while the scene they
    // belong to still exists.
    TComponent FOwner{nullptr};
};

// ---- placement, visibility, culling --------------------------------------------------------

TEST_F(SceneRendering, EachLevelPushesMultipliesItsLocalMatrixAndPops) {
    TProbe* root = Make("Root", nullptr);
    root->SetStyle({rsDirectDraw});
    TProbe* a = Make("A", root, 1, 2, 3);
    a->SetStyle({rsDirectDraw});
    TProbe* hidden = Make("Hidden", root);
    hidden->SetVisible(false);
    Make("UnderHidden", hidden)->SetStyle({rsDirectDraw});
    // The calls of A lie between those of Root and Root's own pop, so A's matrix is applied on top
    // of its parent's. Hidden adds nothing, not even a push, and UnderHidden is not reached
    // although it is visible itself.
    EXPECT_EQ(Render(root),
              (Calls{"glPushMatrix()", kIdentity, "emit Root", "glPushMatrix()",
                     MultTranslation(1, 2, 3), "emit A", "glPopMatrix()", "glPopMatrix()"}));
    EXPECT_EQ(Render(hidden), Calls{});
}

// The viewer stands at the origin and looks down -Z; P stands behind it at (0, 0, 10).
struct CullingCase {
    const char* Name;
    // InRecord is the mode the render starts with, and OnParent is the one set on P itself. With
    // vcInherited on P the record's mode stays in force for the child.
    TGLVisibilityCulling InRecord, OnParent;
    TObjectRenderStyle ParentStyle;
    float ChildZ;  // relative to P; -20 places the child in front of the viewer
    Calls Emits;
};

// P is behind the viewer in each row, so it is emitted only when culling is off, it is exempt, or
// hierarchical mode finds its subtree in view. With ChildZ -20 the child stands at z 10 - 20 =
// -10, in front; with 0 it stays at z 10, behind. The rsNoCulling rows show that the exemption
// covers P but not its child, and the last row shows that P's own mode governs its children while
// P is still judged by the record's.
TEST_F(SceneRendering, CullingModesDecideWhatIsDrawnAndWhatIsTraversed) {
    const CullingCase cases[] = {
        {"none draws all", vcNone, vcInherited, {}, 0, {"emit P", "emit C"}},
        {"object based still visits children", vcObjectBased, vcInherited, {}, -20, {"emit C"}},
        {"object based culls each object", vcObjectBased, vcInherited, {}, 0, {}},
        {"hierarchical skips the subtree", vcHierarchical, vcInherited, {}, 0, {}},
        {"hierarchical keeps a subtree reaching into view",
         vcHierarchical,
         vcInherited,
         {},
         -20,
         {"emit P", "emit C"}},
        {"never culled object", vcObjectBased, vcInherited, {rsNoCulling}, 0, {"emit P"}},
        {"never culled in hierarchical mode",
         vcHierarchical,
         vcInherited,
         {rsNoCulling},
         0,
         {"emit P"}},
        {"the parent's mode applies below it", vcNone, vcObjectBased, {}, 0, {"emit P"}},
    };
    Rci.cullingInfo = {{0, 0, 0, 1}, {0, 0, -1, 0}, 0.5f, 100};
    for (const CullingCase& c : cases) {
        TProbe* p = Make("P", nullptr, 0, 0, 10);
        TObjectRenderStyle style = c.ParentStyle;
        // Added to the style of every row, so that the table names only the flag that matters for
        // culling and both objects emit directly instead of through a list.
        style.Include(rsDirectDraw);
        p->SetStyle(style);
        p->SetVisibilityCulling(c.OnParent);
        Make("C", p, 5, 0, c.ChildZ)->SetStyle({rsDirectDraw});
        Rci.culling = c.InRecord;
        EXPECT_EQ(Emits(Render(p)), c.Emits) << c.Name;
        // The mode that P sets for its children must not leak into the caller's record, or it
        // would also apply to whatever is rendered next with it.
        EXPECT_EQ(Rci.culling, c.InRecord) << c.Name;
        delete p;
    }
}

TEST_F(SceneRendering, UnknownCullingModeFails) {
    TProbe* p = Make("P", nullptr);
    // A value outside the known modes, forced in by a cast. P has no mode of its own here, so the
    // record's value is the one that gets examined.
    Rci.culling = TGLVisibilityCulling(9);
    GLRecorder recorder;
    try {
        p->RenderObject(Rci);
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("Unknown visibility culling option (Kavori, line "))
            << e.what();
    }
    // The mode is checked before the first OpenGL call, so the error leaves no pushed matrix
    // behind.
    EXPECT_EQ(recorder.Calls(), Calls{});
}

// ---- sorting ---------------------------------------------------------------------------------

struct SortingCase {
    const char* Name;
    TGLObjectsSorting Sorting;
    Calls Emits;
};

// Children A (opaque, z -5), B (blended, z -9), C (opaque, z -1), D (blended, z -3), E
// (blended, invisible, z -20), seen from (0, 0, 10).
TEST_F(SceneRendering, SortingModesOrderTheChildren) {
    // From the eye at z 10 the distances are A 15, B 19, C 11, D 13 and E 30. Farthest first thus
    // gives B, A, D, C. With blended last the opaque A and C come first, then B (19) before D
    // (13). E would lead the blended ones if it were visible.
    const SortingCase cases[] = {
        {"in order", osNone, {"emit A", "emit B", "emit C", "emit D"}},
        {"blended last, farthest first",
         osRenderBlendedLast,
         {"emit A", "emit C", "emit B", "emit D"}},
        {"all farthest first", osRenderFarthestFirst, {"emit B", "emit A", "emit D", "emit C"}},
    };
    Rci.eyePosition = {0, 0, 10, 1};
    for (const SortingCase& c : cases) {
        TProbe* parent = Make("Parent", nullptr);
        parent->SetStyle({rsDirectDraw});
        const struct {
            const char* Name;
            float Z;
            bool Blended;
        } children[] = {
            {"A", -5, false}, {"B", -9, true}, {"C", -1, false}, {"D", -3, true}, {"E", -20, true}};
        for (const auto& child : children) {
            TProbe* probe = Make(child.Name, parent, 0, 0, child.Z);
            probe->SetStyle({rsDirectDraw});
            probe->Blended = child.Blended;
        }
        // Children are indexed in the order they were added, so index 4 is E, the farthest one.
        // Hiding it shows that distance does not bring an invisible child back into the list.
        parent->Children(4)->SetVisible(false);
        Rci.sorting = c.Sorting;
        EXPECT_EQ(Emits(Render(parent)), (Calls{"emit Parent"} + c.Emits)) << c.Name;
        delete parent;
    }
}

TEST_F(SceneRendering, ObjectsSortingOverridesTheRecordForTheSubtreeOnly) {
    TProbe* parent = Make("Parent", nullptr);
    // Near is added before Far, so only the parent's own mode can put Far first; the record's
    // osNone would keep the order of adding. The check at the end shows that the record has its
    // own mode again.
    parent->SetObjectsSorting(osRenderFarthestFirst);
    Make("Near", parent, 0, 0, -1)->SetStyle({rsDirectDraw});
    Make("Far", parent, 0, 0, -9)->SetStyle({rsDirectDraw});
    parent->SetStyle({rsDirectDraw});
    Rci.sorting = osNone;
    EXPECT_EQ(Emits(Render(parent)), (Calls{"emit Parent", "emit Far", "emit Near"}));
    EXPECT_EQ(Rci.sorting, osNone);
}

TEST_F(SceneRendering, InheritedSortingFailsForSeveralChildrenButNotForOne) {
    TProbe* parent = Make("Parent", nullptr);
    parent->SetStyle({rsDirectDraw});
    Make("Only", parent)->SetStyle({rsDirectDraw});
    Rci.sorting = osInherited;
    Rci.culling = vcNone;
    // A single child needs no order, so the unresolved mode does no harm here. The error comes
    // only once a second child makes the mode matter.
    EXPECT_EQ(Emits(Render(parent)), (Calls{"emit Parent", "emit Only"}));
    Make("Second", parent);
    // Differs from the record's vcNone on purpose: the parent switches the culling mode for its
    // children, so the later check can tell whether the mode is restored even when an exception
    // passes through.
    parent->SetVisibilityCulling(vcObjectBased);
    GLRecorder recorder;
    try {
        parent->RenderObject(Rci);
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Assertion failure (Kavori, line "))
            << e.what();
    }
    // The record's modes and the matrix stack are restored on the way out.
    EXPECT_EQ(Rci.culling, vcNone);
    EXPECT_EQ(recorder.Calls().back(), "glPopMatrix()");
    // Exactly one push, the parent's own, shows that the error arose before any child was started.
    // Together with the pop as the last call it means that the matrix stack is balanced.
    EXPECT_EQ(std::count(recorder.Calls().begin(), recorder.Calls().end(), "glPushMatrix()"), 1);
}

// ---- pick names, effects, depth test, state cache, axes ----------------------------------------

TEST_F(SceneRendering, PickPassLoadsOrPushesEachObjectsName) {
    TProbe* a = Make("A", nullptr);
    a->SetStyle({rsDirectDraw});
    TProbe* b = Make("B", a);
    b->SetStyle({rsDirectDraw});
    // The expected calls below tell the two objects apart by these numbers alone, so equal names
    // would let a mix-up pass.
    EXPECT_NE(a->PickName(), b->PickName());
    const std::string nameA = std::to_string(a->PickName()), nameB = std::to_string(b->PickName());
    Rci.renderPass = rpPick;
    EXPECT_EQ(Render(a), (Calls{"glPushMatrix()", kIdentity, "glLoadName(" + nameA + ")", "emit A",
                                "glPushMatrix()", kIdentity, "glLoadName(" + nameB + ")", "emit B",
                                "glPopMatrix()", "glPopMatrix()"}));
    // Inside a proxy the object pushes its name and pops it after drawing, so the name already on
    // the stack survives; glLoadName would overwrite it. Outside, the loaded name simply stays
    // until the next object replaces it.
    Rci.insideProxy = true;
    EXPECT_EQ(Render(b), (Calls{"glPushMatrix()", kIdentity, "glPushName(" + nameB + ")", "emit B",
                                "glPopName()", "glPopMatrix()"}));
    // The proxy flag is still set, yet no name call appears: names are sent only in the pick pass.
    Rci.renderPass = rpRender;
    EXPECT_EQ(Render(b), (Calls{"glPushMatrix()", kIdentity, "emit B", "glPopMatrix()"}));
}

TEST_F(SceneRendering, EffectsRenderAroundTheObjectInTheirOwnMatrixBrackets) {
    // The item classes are registered before the first effect is created and unregistered at the
    // end, so the registration does not carry over into other tests.
    RegisterXCollectionItemClass(TMarkPre::ItemClass());
    RegisterXCollectionItemClass(TMarkPost::ItemClass());
    TProbe* a = Make("A", nullptr);
    a->SetStyle({rsDirectDraw});
    Make("Child", a)->SetStyle({rsDirectDraw});
    // The effect that runs after the object is created first on purpose. The expected order, pre
    // before post, can then come only from the kind of effect and not from its position in the
    // collection.
    TMarkPost::Create(a->Effects())->SetName("post");
    TMarkPre::Create(a->Effects())->SetName("pre");
    a->Children(0)->SetVisible(false);
    // The effect before the object has a push and pop of its own, so a matrix it changed would not
    // move the geometry. The effect after it shares the bracket of the geometry and sees the
    // matrix as the geometry left it. The hidden child adds no calls.
    EXPECT_EQ(Render(a),
              (Calls{"glPushMatrix()", kIdentity, "glPushMatrix()", "effect pre", "glPopMatrix()",
                     "glPushMatrix()", "emit A", "effect post", "glPopMatrix()", "glPopMatrix()"}));
    UnregisterXCollectionItemClass(TMarkPre::ItemClass());
    UnregisterXCollectionItemClass(TMarkPost::ItemClass());
}

TEST_F(SceneRendering, ObjectsWithoutDepthTestTurnItOffForThemselvesAndTheirChildren) {
    TProbe* a = Make("A", nullptr);
    a->SetStyle({rsDirectDraw, rsNoDepthTest});
    Make("Child", a)->SetStyle({rsDirectDraw});
    // The test is switched on again only after the child has been drawn, so the child is drawn
    // without it although its own style does not ask for that.
    EXPECT_EQ(Render(a), (Calls{"glPushMatrix()", kIdentity, "glDisable(GL_DEPTH_TEST)", "emit A",
                                "glPushMatrix()", kIdentity, "emit Child", "glPopMatrix()",
                                "glEnable(GL_DEPTH_TEST)", "glPopMatrix()"}));
    EXPECT_TRUE(Rci.capabilities.Contains(gcDepthTest));

    // Culled, it turns the test off for its children only when the buffer uses depth testing.
    a->SetStyle({rsDirectDraw, rsNoDepthTest});
    // Moves the object behind the viewer so that it is culled, while the child at z 10 - 20 = -10
    // remains in view. Only the child is drawn from here on, and the object's flag can matter only
    // for it.
    a->Position()->SetPoint3(0, 0, 10);
    Rci.culling = vcObjectBased;
    Rci.cullingInfo = {{0, 0, 0, 1}, {0, 0, -1, 0}, 0.5f, 100};
    a->Children(0)->Position()->SetPoint3(0, 0, -20);
    const Calls withoutBuffer = Render(a);
    EXPECT_EQ(std::count(withoutBuffer.begin(), withoutBuffer.end(), "glDisable(GL_DEPTH_TEST)"),
              0);
    TKavoriBuffer buffer(nullptr);
    FScene.Buffer = &buffer;
    const Calls withBuffer = Render(a);
    EXPECT_EQ(Emits(withBuffer), Calls{"emit Child"});
    // Index 2 comes right after glPushMatrix and the matrix product, hence before any call of the
    // child.
    EXPECT_EQ(withBuffer[2], "glDisable(GL_DEPTH_TEST)");
    buffer.SetDepthTest(false);
    const Calls withoutDepth = Render(a);
    EXPECT_EQ(std::count(withoutDepth.begin(), withoutDepth.end(), "glDisable(GL_DEPTH_TEST)"), 0);
}

TEST_F(SceneRendering, StateChangingObjectsResetTheStateCacheAfterThemselves) {
    Calls reset;
    {
        // Records what the four reset functions send, in the order in which rendering is expected
        // to call them. The expected list is built from this, so a change in what one of them
        // sends does not break the test.
        GLRecorder recorder;
        ForgetPolygonMode();
        ResetMaterialColors();
        ForgetTextureBindings();
        RestoreFrontFace();
        reset = recorder.Calls();
    }
    // An empty list would make the comparison below pass for an object that resets nothing.
    ASSERT_FALSE(reset.empty());
    TProbe* a = Make("A", nullptr);
    a->SetStyle({rsDirectDraw, rsResetsStateCache});
    Calls expected{"glPushMatrix()", kIdentity, "emit A"};
    expected.insert(expected.end(), reset.begin(), reset.end());
    expected.push_back("glPopMatrix()");
    EXPECT_EQ(Render(a), expected);
}

// Axes need both a buffer and a camera in it, since their length is the camera's depth of view;
// until both exist the object renders as usual. Each axis is two lines from the origin, the
// negative half at half brightness. The stipple 52428 is 1100110011001100 in binary, two pixels on
// and two off. The attributes are pushed and popped around the lines, so the geometry that follows
// does not inherit the blending or line state.
TEST_F(SceneRendering, ShownAxesAreDashedLinesAsLongAsTheDepthOfView) {
    TProbe* a = Make("A", nullptr);
    a->SetStyle({rsDirectDraw});
    a->SetShowAxes(true);
    EXPECT_EQ(Render(a),
              (Calls{"glPushMatrix()", kIdentity, "emit A", "glPopMatrix()"}));  // no buffer
    TGLCamera camera(nullptr);  // a depth of view of 100
    camera.SetScene(&FScene);
    TKavoriBuffer buffer(nullptr);
    FScene.Buffer = &buffer;
    EXPECT_EQ(Render(a),
              (Calls{"glPushMatrix()", kIdentity, "emit A", "glPopMatrix()"}));  // no camera
    buffer.SetCamera(&camera);
    EXPECT_EQ(Render(a), (Calls{"glPushMatrix()",
                                kIdentity,
                                "glPushAttrib(GL_LINE_BIT|GL_LIGHTING_BIT|GL_ENABLE_BIT)",
                                "glDisable(GL_LIGHTING)",
                                "glEnable(GL_LINE_STIPPLE)",
                                "glEnable(GL_LINE_SMOOTH)",
                                "glEnable(GL_BLEND)",
                                "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
                                "glLineWidth(1)",
                                "glLineStipple(1, 52428)",
                                "glBegin(GL_LINES)",
                                "glColor3f(0.5, 0, 0)",
                                "glVertex3f(0, 0, 0)",
                                "glVertex3f(-100, 0, 0)",
                                "glColor3f(1, 0, 0)",
                                "glVertex3f(0, 0, 0)",
                                "glVertex3f(100, 0, 0)",
                                "glColor3f(0, 0.5, 0)",
                                "glVertex3f(0, 0, 0)",
                                "glVertex3f(0, -100, 0)",
                                "glColor3f(0, 1, 0)",
                                "glVertex3f(0, 0, 0)",
                                "glVertex3f(0, 100, 0)",
                                "glColor3f(0, 0, 0.5)",
                                "glVertex3f(0, 0, 0)",
                                "glVertex3f(0, 0, -100)",
                                "glColor3f(0, 0, 1)",
                                "glVertex3f(0, 0, 0)",
                                "glVertex3f(0, 0, 100)",
                                "glEnd()",
                                "glPopAttrib()",
                                "emit A",
                                "glPopMatrix()"}));
}

// ---- materials --------------------------------------------------------------------------------

TEST_F(SceneRendering, MaterialIsAppliedAroundTheGeometryUnlessSkipped) {
    TProbe* a = Make("A", nullptr);
    a->SetStyle({rsDirectDraw});
    Make("Child", a)->SetStyle({rsDirectDraw});
    a->Material()->FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1});
    {
        // While this recorder lives, the calls made by the reset go to it, so the block needs no
        // context and leaves nothing in the calls recorded later.
        GLRecorder forget;  // the colour shadows start unknown, so the material sends its colours
        ResetMaterialColors();
    }
    Rci.skipMaterials = false;
    const Calls calls = Render(a);
    // Lighting is not among the record's capabilities, so the diffuse colour arrives as a plain
    // glColor4fv. The test compares positions instead of the whole list, because the material
    // sends other calls as well.
    const auto diffuse = std::find(calls.begin(), calls.end(),
                                   "glColor4fv([1, 0, 0, 1])" /* unlit: the diffuse colour */);
    const auto emitA = std::find(calls.begin(), calls.end(), "emit A");
    const auto emitChild = std::find(calls.begin(), calls.end(), "emit Child");
    ASSERT_NE(diffuse, calls.end()) << ::testing::PrintToString(calls);
    EXPECT_LT(diffuse, emitA);
    EXPECT_LT(emitA, emitChild);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "emit A"), 1);
    Rci.skipMaterials = true;
    EXPECT_EQ(Render(a), (Calls{"glPushMatrix()", kIdentity, "emit A", "glPushMatrix()", kIdentity,
                                "emit Child", "glPopMatrix()", "glPopMatrix()"}));
}

TEST_F(SceneRendering, MaterialIsOwnedCopiedAndDecidesBlending) {
    TProbe* a = Make("A", nullptr);
    EXPECT_EQ(a->Material()->Owner(), a);
    // The qualified name switches off virtual dispatch. A plain call would reach TProbe::IsBlended
    // and return the Blended field, whatever the material says.
    EXPECT_FALSE(static_cast<TGLCustomSceneObject*>(a)->TGLCustomSceneObject::IsBlended());
    TGLMaterial blended(nullptr);
    blended.SetBlendingMode(bmTransparency);
    a->SetMaterial(&blended);
    EXPECT_EQ(a->Material()->BlendingMode(), bmTransparency);
    // SetMaterial copies the values into the object's own material, so the object does not depend
    // on the local one it was given.
    EXPECT_NE(a->Material(), &blended);
    EXPECT_TRUE(a->TGLCustomSceneObject::IsBlended());
    TProbe* copy = Make("Copy", nullptr);
    copy->SetHint("hint");
    a->SetHint("from A");
    // Assign carries over the material's settings and the hint, replacing the hint that the copy
    // already had.
    copy->Assign(a);
    EXPECT_EQ(copy->Material()->BlendingMode(), bmTransparency);
    EXPECT_EQ(copy->Hint(), "from A");
}

// A drawn-directly object that marks its geometry and leaves blending to its material.
class TMaterialProbe : public TGLImmaterialSceneObject {
public:
    explicit TMaterialProbe(TComponent* owner) : TGLImmaterialSceneObject(owner) {
        FRenderStyle = {rsDirectDraw};
    }
    void EmitGeometry(TRenderContextInfo&) override {
        GLRecorder::Active()->Record("emit " + Name());
    }
};

// An object keeps its material's plain key and, while the state cache holds that appearance,
// renders without asking the material. Of three equal objects the first sends the colours and
// a second frame sends none; then a change to the middle one's material must reach OpenGL
// before its geometry (and, blended, move it last).
TEST_F(SceneRendering, KeptMaterialKeyFollowsEveryChangeOfTheMaterial) {
    struct Row {
        const char* Name;
        std::function<void(TGLMaterial&)> Change;
        std::string Expected;  // a call between the first object's geometry and the changed one's
    };
    TGLMaterial shiny(nullptr);
    // Set before the rows are built; the "assigned" row refers to this material by reference and
    // copies it when its change runs, so it must outlive the rows.
    shiny.FrontProperties()->SetShininess(20);
    const Row rows[] = {
        {"colour", [](TGLMaterial& m) { m.FrontProperties()->Diffuse()->SetRed(0.5f); },
         "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0.5, 0.8, 0.8, 1])"},
        {"options", [](TGLMaterial& m) { m.SetMaterialOptions({moNoLighting}); },
         "glDisable(GL_LIGHTING)"},
        {"face culling", [](TGLMaterial& m) { m.SetFaceCulling(fcNoCull); },
         "glDisable(GL_CULL_FACE)"},
        {"assigned", [&](TGLMaterial& m) { m.Assign(&shiny); },
         "glMateriali(GL_FRONT, GL_SHININESS, 20)"},
        {"blending", [](TGLMaterial& m) { m.SetBlendingMode(bmTransparency); },
         "glEnable(GL_BLEND)"},
    };
    Rci.skipMaterials = false;
    Rci.sorting = osRenderBlendedLast;
    Rci.capabilities.Include(gcLighting);
    Rci.capabilities.Include(gcCullFace);
    Rci.cullBackFaces = true;
    {
        GLRecorder route;
        // Settles the texture coordinate routing before the loop and keeps the calls this takes
        // out of the frames that are counted.
        RouteTexCoordsToNone();
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        auto* parent = new TMaterialProbe(nullptr);
        parent->SetName("P");
        parent->SetScene(&FScene);
        TMaterialProbe* b = nullptr;
        for (const char* name : {"A", "B", "C"}) {
            // The parent owns the children as well as containing them, so nothing in this test
            // belongs to FOwner and deleting the parent ends the row.
            auto* probe = new TMaterialProbe(parent);
            probe->SetName(name);
            parent->AddChild(probe);
            if (probe->Name() == "B") b = probe;
        }
        {
            GLRecorder forget;
            // Makes the colours unknown again for each row. Otherwise the appearance left over
            // from the previous row could match, and the first frame would send fewer colours than
            // expected.
            ResetMaterialColors();
        }
        // P, A, B and C have equal materials, so the colours are sent once for all of them, in
        // four calls. The second frame finds the same appearance still in the cache and sends no
        // material call at all.
        EXPECT_EQ(CountCalls(Render(parent), "glMaterialfv(GL_FRONT"), 4);
        EXPECT_EQ(CountCalls(Render(parent), "glMaterial"), 0);
        TGLMaterial* material = b->Material();
        row.Change(*material);
        const Calls calls = Render(parent);
        const auto emitA = std::find(calls.begin(), calls.end(), "emit A");
        const auto emitB = std::find(calls.begin(), calls.end(), "emit B");
        // The search stops at B's geometry and returns emitB when the call is not found. The
        // change must therefore arrive after A and before B; sent later, it would show only on the
        // next object.
        const auto expected = std::find(emitA, emitB, row.Expected);
        EXPECT_NE(expected, emitB) << ::testing::PrintToString(calls);
        const bool blended = material->BlendingMode() != bmOpaque;
        // Making B transparent has to change the order as well: B moves behind C, which shows that
        // the sorting also asks the changed material and does not rely on an old answer.
        EXPECT_EQ(Emits(calls), blended ? (Calls{"emit P", "emit A", "emit C", "emit B"})
                                        : (Calls{"emit P", "emit A", "emit B", "emit C"}));
        delete parent;  // with its children
    }
}

// ---- display lists on a real context
// --------------------------------------------------------------

class SceneDisplayLists : public SceneRendering {
protected:
    void SetUp() override {
        // The shared record is set up first, then the display, the OpenGL functions and the
        // context, each of which needs the one before. The 16 by 16 size is the one the pixel test
        // counts in.
        SceneRendering::SetUp();
        EnsureTestDisplay();
        ASSERT_TRUE(LoadOpenGL());
        FContext.CreateOffscreen({}, 16, 16);
        FContext.Activate();
    }
    void TearDown() override {
        FOwner.DestroyComponents();  // their display lists go while the context exists
        FContext.Deactivate();
        FContext.DestroyGLContext();
        SceneRendering::TearDown();
    }
    TGLLinuxContext FContext;
};

TEST_F(SceneDisplayLists, ListIsCompiledOnceReplayedAndRecompiledAfterAStructureChange) {
    TProbe* a = Make("A", nullptr);
    Calls first, second, third, fourth;
    GLuint name = 0;
    {
        // In Forward mode the calls are recorded and also carried out, so glGenLists returns a
        // usable name. TakeCalls empties the recorder, so each of the four lists holds only what
        // happened since the one before.
        GLRecorder recorder(GLRecorder::Forward);
        a->RenderObject(Rci);
        first = recorder.TakeCalls();
        name = a->PrepareList(Rci);  // compiled: nothing to do
        a->RenderObject(Rci);
        a->Position()->SetPoint3(1, 0, 0);  // placement and visibility only repaint
        second = recorder.TakeCalls();
        a->InvalidateStructure();
        a->RenderObject(Rci);
        third = recorder.TakeCalls();
        a->FreeDisplayList();
        a->RenderObject(Rci);
        fourth = recorder.TakeCalls();
    }
    ASSERT_NE(name, 0u);
    const std::string list = std::to_string(name);
    EXPECT_EQ(first, (Calls{"glPushMatrix()", kIdentity, "glGenLists(1)",
                            "glNewList(" + list + ", GL_COMPILE)", "emit A", "glEndList()",
                            "glCallList(" + list + ")", "glPopMatrix()"}));
    // PrepareList, the second render and the move together leave just one replay: no list is
    // generated or compiled, and the marker is missing because the geometry is not asked for
    // again.
    EXPECT_EQ(second,
              (Calls{"glPushMatrix()", kIdentity, "glCallList(" + list + ")", "glPopMatrix()"}));
    // After a change of structure the list is compiled anew under the same name, without a second
    // glGenLists. The matrix shows the new position, which is applied outside the list.
    EXPECT_EQ(third, (Calls{"glPushMatrix()", MultTranslation(1, 0, 0),
                            "glNewList(" + list + ", GL_COMPILE)", "emit A", "glEndList()",
                            "glCallList(" + list + ")", "glPopMatrix()"}));
    // Freeing the list gives up its name, and OpenGL may hand out another one. Only the renewed
    // emission is checked, not the exact calls.
    EXPECT_TRUE(std::find(fourth.begin(), fourth.end(), "emit A") != fourth.end());
}

TEST_F(SceneDisplayLists, FailingGeometryClosesTheListAndIsCompiledAgainNextTime) {
    TProbe* a = Make("A", nullptr);
    a->Fails = true;
    GLRecorder recorder(GLRecorder::Forward);
    EXPECT_THROW(a->RenderObject(Rci), Exception);
    const Calls failed = recorder.TakeCalls();
    const auto emit = std::find(failed.begin(), failed.end(), "emit A");
    ASSERT_NE(emit, failed.end());
    // The open list is closed and the matrix popped while the exception passes through, and
    // glCallList is missing, so the half-made list is not drawn.
    EXPECT_EQ(Calls(emit, failed.end()), (Calls{"emit A", "glEndList()", "glPopMatrix()"}));
    a->Fails = false;
    a->RenderObject(Rci);
    const Calls retried = recorder.TakeCalls();
    EXPECT_NE(std::find(retried.begin(), retried.end(), "emit A"), retried.end());
    // Shows that the context was left in order: a list still open from the failed render would
    // make the next glNewList an invalid operation.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneDisplayLists, NoListNameFailsBeforeAnythingIsCompiled) {
    TProbe* a = Make("A", nullptr);
    GLRecorder recorder;  // glGenLists answers 0
    try {
        a->PrepareList(Rci);
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Handle=0 for TProbe (Kavori, line "))
            << e.what();
    }
    // The error comes before glNewList, for which 0 is not a valid list name.
    EXPECT_EQ(recorder.Calls(), Calls{"glGenLists(1)"});
}

// A shader that asks for a number of extra passes of the geometry.
class TPassShader : public TGLShader {
public:
    explicit TPassShader(int extraPasses) : TGLShader(nullptr), FExtraPasses(extraPasses) {
        FPlacement = spAfterMaterial;
    }

protected:
    void ApplyShading(TRenderContextInfo&) override {}
    // Returning true asks for another pass, and each call uses one up. Starting from 2 the answers
    // are true, true, false, so the geometry is drawn three times. The count is then spent: the
    // shader asks for no extra passes in a later render.
    bool UnapplyShading(TRenderContextInfo&) override { return FExtraPasses-- > 0; }

private:
    int FExtraPasses;
};

TEST_F(SceneDisplayLists, GeometryIsDrawnOncePerMaterialPassAndChildrenAfterThePasses) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial& entry = *library.Materials()->Add();
    TPassShader shader(2);
    entry.SetShader(&shader);
    TProbe* a = Make("A", nullptr);
    a->SetStyle({rsDirectDraw});
    Make("Child", a)->SetStyle({rsDirectDraw});
    a->Material()->SetMaterialLibrary(&library);
    a->Material()->SetLibMaterialName(entry.Name());
    Rci.skipMaterials = false;
    EXPECT_EQ(Emits(Render(a)), (Calls{"emit A", "emit A", "emit A", "emit Child"}));
    Rci.skipMaterials = true;  // no colour buffer: once, without the material
    EXPECT_EQ(Emits(Render(a)), (Calls{"emit A", "emit Child"}));
    // The probe lives on in FOwner until TearDown, while the shader and the library are locals
    // that go when the test returns. The links are cut first, so that neither the probe nor the
    // entry refers to a destroyed object.
    a->Material()->SetMaterialLibrary(nullptr);
    entry.SetShader(nullptr);
}

// What a tree renders on Mesa: a red parent square at the centre through its display list and
// a child moved right by its placement.
TEST_F(SceneDisplayLists, TreeRendersWhereItsPlacementPutsIt) {
    glViewport(0, 0, 16, 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Four units across 16 pixels make 4 pixels per unit. The parent's square from -0.5 to 0.5
    // covers pixels 6 to 10, and the child's, centred at 1.5, covers 12 to 16. Pixels 8 and 14 are
    // therefore inside them, and pixel 2 is background.
    glOrtho(-2, 2, -2, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TProbe* parent = Make("Parent", nullptr);
    parent->DrawsSquare = true;
    TProbe* child = Make("Child", parent, 1.5f, 0, 0);
    child->DrawsSquare = true;
    child->SetStyle({rsDirectDraw});
    // The parent has no rsDirectDraw, so the first frame compiles its list and the second replays
    // it, while the child is drawn directly both times. Equal pixels show that the replay looks
    // the same and that no matrix is left over from the first frame.
    for (int frame = 0; frame < 2; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 0, 0);
        parent->RenderObject(Rci);
        glFinish();
        auto pixel = [](int x, int y) {
            GLubyte rgba[4] = {};
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return int(rgba[0]);
        };
        EXPECT_EQ(pixel(8, 8), 255) << "frame " << frame;   // the parent at the centre
        EXPECT_EQ(pixel(14, 8), 255) << "frame " << frame;  // the child at x 1.5
        EXPECT_EQ(pixel(2, 8), 0) << "frame " << frame;     // nothing left of the parent
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- streaming of nested objects ---------------------------------------------------------------

class TCameraStandIn : public TProbe {
    // Only IsCamera differs from a probe, and that answer alone decides whether the scene puts the
    // object under its cameras or its other objects.
    KAVORI_CLASS(TCameraStandIn, TProbe)
public:
    using TProbe::TProbe;
    bool IsCamera() const override { return true; }
};

TEST_F(SceneRendering, ParentComponentPlacesObjectsUnderTheSceneOrAnotherObject) {
    TKavoriRootObject objects(nullptr), cameras(nullptr);
    // Only this root is put into a scene, and it is FScene, not the host named scene below. The
    // cube is later expected to report FScene, so an object takes its scene from the root it lands
    // under and not from the host it was handed to.
    objects.SetScene(&FScene);
    TTestSceneHost scene(nullptr);
    scene.Objects = &objects;
    scene.Cameras = &cameras;
    TComponent other(nullptr);
    TProbe* cube = Make("Cube", nullptr);
    auto* camera = new TCameraStandIn(&FOwner);
    cube->SetParentComponent(&scene);
    camera->SetParentComponent(&scene);
    EXPECT_EQ(cube->Parent(), &objects);
    EXPECT_EQ(cube->Scene(), &FScene);
    EXPECT_EQ(camera->Parent(), &cameras);
    TProbe* inner = Make("Inner", nullptr);
    inner->SetParentComponent(cube);
    EXPECT_EQ(inner->Parent(), cube);
    EXPECT_EQ(inner->GetParentComponent(), cube);
    EXPECT_TRUE(inner->HasParent());
    inner->SetParentComponent(&other);  // not a scene: detached and out of any scene
    EXPECT_EQ(inner->Parent(), nullptr);
    EXPECT_FALSE(inner->HasParent());
    EXPECT_EQ(inner->Scene(), nullptr);
    // Leaving for a component that is no scene also removes the object from its former parent's
    // children, so neither side keeps a link.
    EXPECT_EQ(cube->Count(), 0);
    cube->SetParentComponent(nullptr);
    EXPECT_EQ(objects.Count(), 0);
    // The camera still stands under the local root cameras, which goes before FOwner does, so it
    // is deleted here and not left to its owner.
    delete camera;
}

}  // namespace
}  // namespace kavori::test
