/*
 * Checks TKavori as the owner of two object trees, one for objects and one for cameras, and as the
 * hub that passes their changes on to attached buffers. The fixture attaches a buffer without a
 * context, whose OnChange feeds a counter; most of these tests change the scene and read that
 * counter or the trees. Others cover ray search, storing a scene as text and reading it back, and
 * the sharing of contexts between buffers. Tests that detach the fixture's buffer attach it again
 * at the end, because the fixture's destructor detaches it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "scene/Kavori.h"
#include "tests/math/MathExpect.h"
#include "tests/support/TestDisplay.h"

namespace kavori::test {
namespace {

class TCounter : public TObject {
public:
    int Changes = 0;
    void Changed(TObject*) { ++Changes; }
};

// A scene object hit by every ray at a fixed point.
class THitObject : public TGLImmaterialSceneObject {
    KAVORI_CLASS(THitObject, TGLImmaterialSceneObject)
public:
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
    // When false, IntersectRay reports a miss and leaves the caller's point and normal untouched.
    bool Hit = true;
    TVector Point{0, 0, 0, 1};
    bool IntersectRay(const TVector&, const TVector&, TVector* hitPoint,
                      TVector* hitNormal) override {
        if (!Hit) return false;
        // Either result pointer may be null, as when a search only asks which object was hit.
        if (hitPoint) *hitPoint = Point;
        if (hitNormal) *hitNormal = {0, 0, 1, 0};
        return true;
    }
};

// The form a scene is read into: the nested objects must end up owned by it.
class TSceneForm : public TComponent {
    KAVORI_CLASS(TSceneForm, TComponent)
public:
    using TComponent::TComponent;
    // The names must equal the component names in the text: reading a component called Light1
    // fills the field published as Light1.
    static void Publish(TPublisher<TSceneForm>& p) {
        p.Field("Scene1", &TSceneForm::Scene1);
        p.Field("Light1", &TSceneForm::Light1);
        p.Field("Camera1", &TSceneForm::Camera1);
    }
    // These start as null so a test can tell whether reading filled them. They do not own what
    // they point to; the form does, as its owner.
    TKavori* Scene1 = nullptr;
    TGLLightSource* Light1 = nullptr;
    TGLCamera* Camera1 = nullptr;
};

class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        // This buffer has no owner component, and OnChange still reaches the counter.
        Buffer.OnChange = TNotifyEvent(&Counter, &TCounter::Changed);
        Scene.AttachBuffer(&Buffer);
    }
    ~SceneTest() override { Scene.DetachBuffer(&Buffer); }
    // Adds a child that reports its hit at (0, 0, z). Seen from z = 10 a larger z is nearer: z = 5
    // lies at a squared distance of 25.
    THitObject* AddHit(TGLBaseSceneObject* parent, float z) {
        auto* object = static_cast<THitObject*>(parent->CreateChild(THitObject::StaticClass()));
        object->Point = {0, 0, z, 1};
        return object;
    }

    // Members are destroyed in reverse order, so the scene goes first and the counter last. The
    // buffer's event still points to the counter until then.
    TCounter Counter;
    TKavoriBuffer Buffer{nullptr};
    TKavori Scene{nullptr};
};

TEST_F(SceneTest, NewSceneHasTwoNamedRootsEightEmptySlotsAndTheDefaults) {
    EXPECT_EQ(Scene.ObjectRoot()->Name(), "ObjectRoot");
    EXPECT_EQ(Scene.CameraRoot()->Name(), "CameraRoot");
    EXPECT_EQ(Scene.ObjectRoot()->Scene(), &Scene);
    EXPECT_EQ(Scene.CameraRoot()->Scene(), &Scene);
    for (int i = 0; i < TKavori::cLightSlots; ++i) EXPECT_EQ(Scene.Lights(i), nullptr);
    EXPECT_EQ(Scene.ObjectsSorting(), osRenderBlendedLast);
    EXPECT_EQ(Scene.VisibilityCulling(), vcNone);
}

TEST_F(SceneTest, InheritedModesAreStoredAsTheDefaultsAndSignalled) {
    // The inherited value differs from the stored one when it is compared, so a notice goes out
    // although the mode ends up the same. Setting osRenderBlendedLast directly then finds no
    // difference and tells nothing.
    Scene.SetObjectsSorting(osInherited);
    EXPECT_EQ(Scene.ObjectsSorting(), osRenderBlendedLast);
    EXPECT_EQ(Counter.Changes, 1);
    Scene.SetObjectsSorting(osRenderBlendedLast);
    EXPECT_EQ(Counter.Changes, 1);
    Scene.SetVisibilityCulling(vcInherited);
    EXPECT_EQ(Scene.VisibilityCulling(), vcNone);
    EXPECT_EQ(Counter.Changes, 2);
    Scene.SetVisibilityCulling(vcHierarchical);
    EXPECT_EQ(Scene.VisibilityCulling(), vcHierarchical);
    EXPECT_EQ(Counter.Changes, 3);
}

TEST_F(SceneTest, ChangesInsideTheSceneReachEveryBufferUnlessUpdating) {
    TKavoriBuffer second(nullptr);
    TCounter secondCounter;
    second.OnChange = TNotifyEvent(&secondCounter, &TCounter::Changed);
    Scene.AttachBuffer(&second);
    Scene.AttachBuffer(&second);  // attached once only
    TGLBaseSceneObject* object =
        Scene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
    // Drops whatever was counted while the objects were being set up.
    Counter.Changes = secondCounter.Changes = 0;
    object->SetShowAxes(true);
    EXPECT_EQ(Counter.Changes, 1);
    EXPECT_EQ(secondCounter.Changes, 1);

    // Updates nest: the first EndUpdate leaves the scene updating and silent. The second one sends
    // a single notice for both changes, so the count goes from 1 to 2.
    Scene.BeginUpdate();
    Scene.BeginUpdate();
    object->SetShowAxes(false);
    object->SetVisible(false);
    Scene.EndUpdate();
    EXPECT_TRUE(Scene.IsUpdating());
    EXPECT_EQ(Counter.Changes, 1);
    Scene.EndUpdate();
    EXPECT_EQ(Counter.Changes, 2);
    EXPECT_EQ(secondCounter.Changes, 2);
    // An EndUpdate without its BeginUpdate is a programming error and fails an assertion rather
    // than making the count negative.
    EXPECT_THROW(Scene.EndUpdate(), EAssertionFailed);
    Scene.DetachBuffer(&second);
}

TEST_F(SceneTest, RayFindsTheNearestVisibleHitAndSkipsWhatIsHiddenOrBelowAHit) {
    // The start is a point, with w = 1, and the ray a direction, with w = 0.
    const TVector start{0, 0, 10, 1}, ray{0, 0, -1, 0};
    THitObject* far = AddHit(Scene.ObjectRoot(), 0);
    THitObject* below = AddHit(far, 9);  // the children of a hit object are not examined
    THitObject* hidden = AddHit(Scene.ObjectRoot(), 9.5f);
    hidden->SetVisible(false);
    // This child is visible itself and is skipped only because its parent is hidden.
    AddHit(hidden, 9.5f);
    THitObject* missed = AddHit(Scene.ObjectRoot(), 0);
    missed->Hit = false;
    THitObject* near = AddHit(missed, 5);  // reached through an object that is not hit
    AddHit(Scene.CameraRoot(), 9.9f);      // cameras are not searched

    TVector point{}, normal{};
    // Squared distances from the start are 25 for near and 100 for far. The objects that must be
    // passed over would all win if examined: below at 1, the hidden pair at 0.25 and the one under
    // the camera root at 0.01.
    EXPECT_EQ(Scene.IntersectRay(start, ray, &point, &normal), near);
    ExpectNear(point, {0, 0, 5, 1});
    ExpectNear(normal, {0, 0, 1, 0});
    // With near missing, the search falls back to far, still without looking at the child below
    // it.
    near->Hit = false;
    EXPECT_EQ(Scene.IntersectRay(start, ray), far);
    (void)below;

    // A hit at a squared distance of 10^20 or more counts as none.
    TKavori lone(nullptr);
    THitObject* distant = AddHit(lone.ObjectRoot(), 0);
    distant->Point = {0, 0, -1e10f, 1};
    EXPECT_EQ(lone.IntersectRay(start, ray), nullptr);
}

TEST_F(SceneTest, DescriptionListsObjectsThenCamerasAndReadsBackIntoTheForm) {
    // The class list is shared by the whole process, so the class is taken out again at the end of
    // the test.
    RegisterClass(TSceneForm::StaticClass());
    TSceneForm form(nullptr);
    auto* scene = new TKavori(&form);
    scene->SetName("Scene1");
    auto* camera = new TGLCamera(&form);
    camera->SetName("Camera1");
    // The scene sorts its children by kind: a camera goes under the camera root and the light
    // under the object root. That is why the light is written first although it was added later.
    camera->SetParentComponent(scene);  // added first, written last
    auto* light = new TGLLightSource(&form);
    light->SetName("Light1");
    light->SetParentComponent(scene);
    light->Position()->SetPoint3(1, 1, 1);
    camera->SetTargetObject(light);
    const std::string text = ComponentToText(&form);
    EXPECT_LT(text.find("object Light1: TGLLightSource"), text.find("object Camera1: TGLCamera"))
        << text;
    // These values are written although the test never sets them, whereas SceneScale, also
    // untouched, must be left out.
    EXPECT_NE(text.find("    ConstAttenuation = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    SpotCutOff = 180\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    DepthOfView = 100\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    TargetObject = Light1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SceneScale"), std::string::npos) << text;

    TSceneForm read(nullptr);
    ReadComponentFromText(text, &read);
    ASSERT_NE(read.Scene1, nullptr);
    ASSERT_NE(read.Light1, nullptr);
    ASSERT_NE(read.Camera1, nullptr);
    // Nested objects are owned by the form being read, not by the scene that contains them; the
    // scene is only reached through the parent.
    EXPECT_EQ(read.Light1->Owner(), &read);
    EXPECT_EQ(read.Camera1->Owner(), &read);
    EXPECT_EQ(read.Light1->Parent(), read.Scene1->ObjectRoot());
    EXPECT_EQ(read.Camera1->Parent(), read.Scene1->CameraRoot());
    // Reading the light back also gives it the first free slot, and slot 0 corresponds to
    // GL_LIGHT0.
    EXPECT_EQ(read.Scene1->Lights(0), read.Light1);
    EXPECT_EQ(read.Light1->LightID(), unsigned(GL_LIGHT0));
    // The text holds only the name, so the reference must lead to the new light and not to the one
    // in the original form.
    EXPECT_EQ(read.Camera1->TargetObject(), read.Light1);
    ExpectNear(read.Light1->Position()->AsVector(), {1, 1, 1, 1});
    UnRegisterClass(TSceneForm::StaticClass());
}

TEST_F(SceneTest, ChildOrderMovesSceneObjectsAndRefusesOtherComponents) {
    THitObject* a = AddHit(Scene.ObjectRoot(), 0);
    THitObject* b = AddHit(Scene.ObjectRoot(), 0);
    // Moves b from index 1 to 0, which pushes a to index 1.
    Scene.SetChildOrder(b, 0);
    EXPECT_EQ(Scene.ObjectRoot()->Children(0), b);
    EXPECT_EQ(Scene.ObjectRoot()->Children(1), a);
    TComponent other(nullptr);
    EXPECT_THROW(Scene.SetChildOrder(&other, 0), EInvalidCast);
}

// Two buffers with real contexts: the second shares the first's lists, and when the first
// detaches the second's context becomes the one the scene shares with.
TEST_F(SceneTest, AttachedBuffersShareListsWithTheFirstContext) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    // The fixture's buffer has no context and would only add to the list, whose size is checked
    // below.
    Scene.DetachBuffer(&Buffer);
    TKavoriBuffer first(nullptr), second(nullptr);
    for (TKavoriBuffer* buffer : {&first, &second}) {
        buffer->ResizeViewport(8, 8);
        buffer->CreateRenderingContext(TGLDevice{}, true);
    }
    Scene.AttachBuffer(&first);
    EXPECT_EQ(Scene.ListShareContext(), first.RenderingContext());
    Scene.AttachBuffer(&second);
    EXPECT_EQ(Scene.ListShareContext(), first.RenderingContext());
    // Attaching the second buffer must also join the contexts themselves, so that display lists
    // made in one can be used in the other.
    const auto& sharing = first.RenderingContext()->SharingList();
    EXPECT_NE(std::find(sharing.begin(), sharing.end(), second.RenderingContext()), sharing.end());
    Scene.DetachBuffer(&first);
    EXPECT_EQ(Scene.ListShareContext(), second.RenderingContext());
    ASSERT_EQ(Scene.Buffers().size(), 1u);
    Scene.DetachBuffer(&second);
    EXPECT_EQ(Scene.ListShareContext(), nullptr);
    EXPECT_TRUE(Scene.Buffers().empty());
    Scene.AttachBuffer(&Buffer);
}

// A buffer attached by the scene rather than at a frame leaves the scene with its context, and
// one that is deleted leaves it too: the scene keeps no freed context or buffer.
TEST_F(SceneTest, BuffersLeaveTheSceneWithTheirContextAndWhenDeleted) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    auto* camera =
        static_cast<TGLCamera*>(Scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    // Held by pointer so the test can delete the buffer while a scene still lists it.
    auto viewing = std::make_unique<TKavoriBuffer>(nullptr);
    viewing->SetCamera(camera);
    viewing->ResizeViewport(8, 8);
    viewing->CreateRenderingContext(TGLDevice{}, true);
    Scene.DetachBuffer(&Buffer);
    // No frame has been drawn, so this call alone makes the attachment that
    // DestroyRenderingContext has to undo.
    Scene.AttachBuffer(viewing.get());
    ASSERT_EQ(Scene.ListShareContext(), viewing->RenderingContext());
    viewing->DestroyRenderingContext();
    EXPECT_EQ(Scene.ListShareContext(), nullptr);
    EXPECT_TRUE(Scene.Buffers().empty());

    TKavori other(nullptr);  // a buffer is in one scene's list at a time
    other.AttachBuffer(viewing.get());
    // Attaching to a second scene must take the buffer out of the first one's list; otherwise
    // deleting it would leave a dangling pointer there.
    Scene.AttachBuffer(viewing.get());  // not drawn, no context
    EXPECT_TRUE(other.Buffers().empty());
    viewing.reset();
    EXPECT_TRUE(Scene.Buffers().empty());
    Scene.AttachBuffer(&Buffer);
}

// Tearing the trees down (a camera with a child, an object) tells the buffers nothing.
TEST_F(SceneTest, DestroyingTheSceneSendsNoChangeNotices) {
    auto scene = std::make_unique<TKavori>(nullptr);
    TGLBaseSceneObject* camera = scene->CameraRoot()->CreateChild(TGLCamera::StaticClass());
    camera->CreateChild(TGLLightSource::StaticClass());
    scene->ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
    // Declared after the scene's trees are built and attached only then, so the counter covers the
    // attachment and the teardown but not the building.
    TKavoriBuffer buffer(nullptr);
    buffer.OnChange = TNotifyEvent(&Counter, &TCounter::Changed);
    scene->AttachBuffer(&buffer);
    scene.reset();
    EXPECT_EQ(Counter.Changes, 0);
    // The buffer outlives the scene here, so its link must be cleared, or its own destruction
    // would reach into a freed scene.
    EXPECT_EQ(buffer.AttachedScene(), nullptr);
}

}  // namespace
}  // namespace kavori::test
