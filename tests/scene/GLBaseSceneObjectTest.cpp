/*
 * Tests the scene object base: how matrices are cached and invalidated, how orientation is kept
 * valid, and how objects move between parents, signal their scene, and are freed, copied and
 * streamed. Make creates a named object owned by FOwner, whatever its place in the tree. Two
 * channels record what happens: FScene counts change notices, and gLog lists destructions, scene
 * calls and progress steps in order. Where preparing a test would add to them, they are reset
 * before the part that is measured. Asking for a matrix clears stale flags, which is why several
 * tests do so first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "scene/Kavori.h"
#include "tests/math/MathExpect.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

std::vector<std::string> gLog;  // destructions and scene calls, in order

// A scene that counts the change notices it receives and logs its update bracket and the
// light slots taken and freed.
class TTestScene : public TTestSceneHost {
    KAVORI_CLASS(TTestScene, TTestSceneHost)
public:
    explicit TTestScene(TComponent* owner) : TTestSceneHost(owner) {}
    // Does not pass the notice on to the base class, so a test sees the bare count and the last
    // sender.
    void SignalChange(TObject* sender) override {
        ++FNotices;
        FLastSender = sender;
    }
    void BeginUpdate() override { gLog.push_back("begin"); }
    void EndUpdate() override { gLog.push_back("end"); }
    void RegisterLight(TGLLightSource* light) override {
        gLog.push_back("register " + light->Name());
    }
    void UnregisterLight(TGLLightSource* light) override {
        gLog.push_back("unregister " + light->Name());
    }
    int FNotices = 0;
    TObject* FLastSender = nullptr;
};

// A scene object that logs its destruction and can mark its world matrices stale alone.
class TTestObject : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TTestObject, TGLImmaterialSceneObject)
public:
    explicit TTestObject(TComponent* owner) : TGLImmaterialSceneObject(owner) {}
    // The derived destructor runs before the base one, in which the children go, so a parent is
    // logged ahead of them: deleting A gives free A and then free A1.
    ~TTestObject() override { gLog.push_back("free " + Name()); }
    // Sets the flags of this object only, bypassing InvalidateWorldMatrices, which would carry
    // them to the children too. The result is a stale object whose children may be up to date.
    void MarkOnlyMyWorldStale() {
        FChanges.Include(ocWorldMatrix);
        FChanges.Include(ocInverseWorldMatrix);
    }
    void Progress(const TProgressTimes& times) override {
        // Logged before the inherited call, which goes on to the children and the event, so the
        // log shows a parent ahead of them.
        gLog.push_back("progress " + Name());
        TGLImmaterialSceneObject::Progress(times);
    }
    void Stepped(TObject*, double deltaTime, double newTime) {
        gLog.push_back(Format("OnProgress %s %g %g", Name(), deltaTime, newTime));
    }
};

// A camera for the tree: released first, and logging its destruction as the others do.
class TTestCamera : public TTestObject {
    KAVORI_CLASS(TTestCamera, TTestObject)
public:
    using TTestObject::TTestObject;
    bool IsCamera() const override { return true; }
};

int gNotices = 0;  // notices received by listening objects

// A scene object that counts the notices it receives and keeps one reference, registered with
// FreeNotification, that it logs and clears when the component goes.
class TListeningObject : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TListeningObject, TGLImmaterialSceneObject)
public:
    explicit TListeningObject(TComponent* owner) : TGLImmaterialSceneObject(owner) {}
    void Watch(TComponent* other) {
        FWatched = other;
        // Sibling objects are not told of each other's deletion, so without this request FWatched
        // would keep pointing at a freed object.
        other->FreeNotification(this);
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TGLImmaterialSceneObject::Notification(component, operation);
        ++gNotices;
        if (operation != opRemove || component != FWatched) return;
        gLog.push_back("lost " + component->Name());
        FWatched = nullptr;
    }

private:
    TComponent* FWatched = nullptr;
};

// Objects made in a test are owned by FOwner; FScene logs the scene calls of the tree.
class SceneTree : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }

    template <class T = TTestObject>
    T* Make(const std::string& name, TGLBaseSceneObject* parent = nullptr) {
        // Owner and parent are separate: an object removed from its parent still belongs to FOwner
        // and is freed with it, so tests may leave objects detached.
        auto* object = new T(&FOwner);
        object->SetName(name);
        if (parent != nullptr) parent->AddChild(object);
        return object;
    }
    static std::vector<std::string> NamesOf(const TGLBaseSceneObject* parent) {
        std::vector<std::string> names;
        for (int i = 0; i < parent->Count(); ++i) names.push_back(parent->Children(i)->Name());
        return names;
    }

    // Members are destroyed in reverse order, so the scene has to stay declared before FOwner: the
    // objects hold a pointer to it and may still call it while they are freed.
    TTestScene FScene{nullptr};
    TComponent FOwner{nullptr};  // owns every object made, deletes what is left first
};

using Names = std::vector<std::string>;

float RowLength(const TVector& row) { return std::sqrt(VecNormSquared(row)); }

// ---- matrices ------------------------------------------------------------------------------

TEST_F(SceneTree, LocalAndWorldMatricesFollowThePlacement) {
    auto* object = Make("A");
    ExpectNear(object->LocalMatrix(), IdentityMatrix4x4);
    object->Position()->SetPoint3(1, 2, 3);
    ExpectNear(object->WorldMatrix()[3], {1, 2, 3, 1});
    object->Scale()->SetVector3(2, 2, 2);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(RowLength(object->WorldMatrix()[i]), 2);
}

TEST_F(SceneTree, MatricesAreCachedUntilInvalidated) {
    auto* object = Make("A");
    object->Position()->SetPoint3(1, 0, 0);
    ExpectNear(object->WorldPosition(), {1, 0, 0, 1});
    EXPECT_FALSE(object->Changes().Contains(ocTransform));
    object->Position()->AsVector().x = 5;  // no notice: the caches stay
    ExpectNear(object->WorldPosition(), {1, 0, 0, 1});
    // The inverse agrees with the cached world matrix and gives -1, although x already holds 5;
    // the two must not drift apart.
    ExpectNear(object->InverseWorldMatrix()[3], {-1, 0, 0, 1});
    object->InvalidateTransform();
    ExpectNear(object->WorldPosition(), {5, 0, 0, 1});
    ExpectNear(object->InverseWorldMatrix()[3], {-5, 0, 0, 1});
}

TEST_F(SceneTree, WorldMatricesChainAndInvert) {
    auto* parent = Make("P");
    auto* child = Make("C", parent);
    parent->Position()->SetPoint3(1, 2, 3);
    parent->SetTurnAngle(30);
    child->Position()->SetPoint3(0, 0, 4);
    child->SetPitchAngle(20);
    // Vectors are rows here, so a child's matrix is its local one times its parent's, in this
    // order.
    ExpectNear(child->WorldMatrix(), MatMultiply(child->LocalMatrix(), parent->WorldMatrix()));
    // With unit scale the inverse rotation is just the transpose; uneven scale breaks that, so
    // both are tried.
    for (const TVector scale : {TVector{1, 1, 1, 0}, TVector{2, 0.5f, 3, 0}}) {
        child->Scale()->SetVector4(scale.x, scale.y, scale.z, scale.w);
        ExpectNear(MatMultiply(child->WorldMatrix(), child->InverseWorldMatrix()),
                   IdentityMatrix4x4, 1e-5f);
        const TVector p{0.5f, -1, 2, 1};
        ExpectNear(child->WorldToLocal(child->LocalToWorld(p)), p, 1e-5f);
    }
}

TEST_F(SceneTree, RootPlacementDoesNotReachItsChildren) {
    auto* root = Make<TKavoriRootObject>("Root");
    EXPECT_TRUE(root->RenderStyle().Contains(rsDirectDraw));
    auto* child = Make("C", root);
    // A move of the root must not shift its children: with the root at x = 10 the child's world
    // matrix stays equal to its local one.
    root->Position()->SetPoint3(10, 0, 0);
    child->Position()->SetPoint3(0, 1, 0);
    ExpectNear(child->WorldMatrix(), child->LocalMatrix());
    // The inverse belongs to the same world matrix, on both inversion paths.
    ExpectNear(child->InverseWorldMatrix()[3], {0, -1, 0, 1});
    child->Scale()->SetVector3(2, 2, 2);
    ExpectNear(MatMultiply(child->WorldMatrix(), child->InverseWorldMatrix()), IdentityMatrix4x4);
}

TEST_F(SceneTree, InvalidationStopsAtAStaleSubtree) {
    auto* a = Make("A");
    auto* b = Make("B", a);
    auto* c = Make("C", b);
    c->WorldMatrix();
    c->InverseWorldMatrix();
    a->Position()->SetPoint3(1, 0, 0);
    EXPECT_TRUE(c->Changes().Contains(ocWorldMatrix));
    c->WorldMatrix();
    c->InverseWorldMatrix();
    b->MarkOnlyMyWorldStale();
    // The walk turns back at a stale object, on the rule that everything below it is stale
    // already. Code that marks an object without its children breaks this rule and leaves them
    // with old matrices.
    a->InvalidateWorldMatrices();
    EXPECT_FALSE(c->Changes().Contains(ocWorldMatrix));  // not visited below the stale B
    EXPECT_FALSE(c->Changes().Contains(ocInverseWorldMatrix));
}

TEST_F(SceneTree, MovedObjectsTakeTheirNewParentsPlacement) {
    auto* p1 = Make("P1");
    auto* p2 = Make("P2");
    p1->Position()->SetPoint3(1, 0, 0);
    p2->Position()->SetPoint3(0, 5, 0);
    p2->LocalMatrix();  // P2's own flags are clear when C arrives
    auto* c = Make("C", p1);
    ExpectNear(c->WorldPosition(), {1, 0, 0, 1});
    c->Reparent(p2);
    ExpectNear(c->WorldPosition(), {0, 5, 0, 1});
    c->Reparent(nullptr);
    ExpectNear(c->WorldPosition(), {0, 0, 0, 1});
    p1->Insert(0, c);
    ExpectNear(c->WorldPosition(), {1, 0, 0, 1});
}

TEST_F(SceneTree, SetLocalMatrixTakesPlacementFromTheRows) {
    auto* object = Make("A");
    // The rotation has unit rows, so scaling rows 0 and 2 leaves lengths 2, 1 and 3; these become
    // Scale, and dividing by them gives back the pure rotation for Direction.
    TMatrix4x4 m = MatRotationAxis(AffineOf(0, 1, 0), 0.5f);
    m[0] = VecScale(m[0], 2);
    m[2] = VecScale(m[2], 3);
    m[3] = {4, 5, 6, 1};
    object->SetLocalMatrix(m);
    ExpectNear(object->Scale()->AsVector(), {2, 1, 3, 0});
    ExpectNear(object->Position()->AsVector(), {4, 5, 6, 1});
    ExpectNear(object->Direction()->AsVector(), VecNormalize(m[2]));
    ExpectNear(object->LocalMatrix(), m);
}

// ---- Direction and Up ----------------------------------------------------------------------

TEST_F(SceneTree, DirectionAndUpAreRepaired) {
    const struct {
        const char* what;
        bool setDirection;
        TVector value, direction, up;
    } cases[] = {
        {"direction along up", true, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}},
        {"null direction", true, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {"long direction", true, {3, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"null up", false, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {"tilted up",
         false,
         {0, 1, 1, 0},
         {0, -0.70710678f, 0.70710678f, 0},
         {0, 0.70710678f, 0.70710678f, 0}},
    };
    // The vector being set wins and the other is turned to be perpendicular: Up (0, 1, 1) is
    // normalised to (0, 0.707, 0.707) and Direction moves from (0, 0, 1) to (0, -0.707, 0.707),
    // with dot product 0. A null vector has no direction to keep, and both vectors end at their
    // defaults.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case, as the repair depends on the vector that is not set; it is
        // deleted at the end so that the name A is free again.
        auto* object = Make("A");
        TGLCoordinates* target = c.setDirection ? object->Direction() : object->Up();
        target->SetVector3(c.value.x, c.value.y, c.value.z);
        ExpectNear(object->Direction()->AsVector(), c.direction);
        ExpectNear(object->Up()->AsVector(), c.up);
        delete object;
    }
}

TEST_F(SceneTree, NullDirectionOrUpPropertyValuesAreIgnored) {
    auto* object = Make("A");
    TGLCoordinates zero(nullptr, {0, 0, 0, 0}, ckVector);
    // Assigning the whole property differs from setting its components: a null value is dropped
    // here and the present vector stays.
    object->SetDirection(&zero);
    object->SetUp(&zero);
    ExpectNear(object->Direction()->AsVector(), {0, 0, 1, 0});
    ExpectNear(object->Up()->AsVector(), {0, 1, 0, 0});
    TGLCoordinates scale(nullptr, {2, 3, 4, 0}, ckVector);
    object->SetScale(&scale);
    ExpectNear(object->LocalMatrix()[1], {0, 3, 0, 0});
}

// ---- angles --------------------------------------------------------------------------------

TEST_F(SceneTree, AnglesRotateAndAreStoredNormalised) {
    auto* object = Make("A");
    object->SetTurnAngle(90);
    EXPECT_FLOAT_EQ(object->TurnAngle(), 90);
    ExpectNear(object->Direction()->AsVector(), {1, 0, 0, 0});
    ExpectNear(object->Up()->AsVector(), {0, 1, 0, 0});
    // Setting an angle turns by the difference from the stored one, here 180 degrees, and 270 is
    // then stored as -90.
    object->SetTurnAngle(270);
    EXPECT_FLOAT_EQ(object->TurnAngle(), -90);
    ExpectNear(object->Direction()->AsVector(), {-1, 0, 0, 0});

    object->SetRollAngle(90);
    ExpectNear(object->Direction()->AsVector(), {-1, 0, 0, 0});
    EXPECT_NEAR(std::fabs(object->Up()->Z()), 1, 1e-6);
}

TEST_F(SceneTree, UnchangedAngleSignalsNothing) {
    auto* object = Make("A");
    object->SetScene(&FScene);
    object->SetPitchAngle(30);
    object->LocalMatrix();
    const TVector up = object->Up()->AsVector();
    FScene.FNotices = 0;
    object->SetPitchAngle(30);
    EXPECT_EQ(FScene.FNotices, 0);
    ExpectNear(object->Up()->AsVector(), up);
    object->SetPitchAngle(40);
    EXPECT_EQ(FScene.FNotices, 1);
}

TEST_F(SceneTree, ParentModesRotateAboutTheParentsAxes) {
    auto* parent = Make("P");
    parent->Up()->SetVector3(1, 0, 0);  // Direction stays (0, 0, 1)
    auto* child = Make("C", parent);
    child->Position()->SetPoint3(0, 0, 2);
    child->SetTransformationMode(tmParentWithPos);
    child->SetTurnAngle(90);  // about the parent's up, the X axis
    // A quarter turn about X takes (0, 0, 2) to (0, -2, 0): in this mode the position goes round
    // as well as the orientation.
    ExpectNear(child->Position()->AsVector(), {0, -2, 0, 1});
    ExpectNear(child->Direction()->AsVector(), {0, -1, 0, 0});
    child->SetTransformationMode(tmParentNoPos);
    // Turns back by 90 degrees, but in this mode the orientation alone follows, so the position
    // stays where the first turn left it.
    child->SetTurnAngle(0);
    ExpectNear(child->Position()->AsVector(), {0, -2, 0, 1});
    ExpectNear(child->Direction()->AsVector(), {0, 0, 1, 0});
}

// ---- orbiting ----------------------------------------------------------------------------------

float AngleToUp(TGLBaseSceneObject* object, TGLBaseSceneObject* target) {
    // Unit vector from the target to the object, so the result is 0 straight above the target and
    // pi straight below it.
    const TVector n = VecNormalize(VecSub(object->WorldPosition(), target->WorldPosition()));
    return std::acos(VecDot(object->WorldUp(), n));
}

TEST_F(SceneTree, OrbitAroundKeepsDistanceAndClampsAtThePoles) {
    auto* target = Make("T");
    target->Position()->SetPoint3(1, 1, 1);
    auto* object = Make("O");
    const struct {
        const char* what;
        TVector start;
        float pitch, turn, angle;  // the angle to the up vector afterwards (radians)
    } cases[] = {
        {"still", {4, 1, 1, 1}, 0, 0, float(M_PI / 2)},
        {"pitch", {4, 1, 1, 1}, 30, 0, float(M_PI * 2 / 3)},
        {"past the up pole", {4, 1, 1, 1}, -120, 0, 0.025f},
        {"past the far pole", {4, 1, 1, 1}, 120, 0, 3.1165926f},
        {"turn", {4, 1, 1, 1}, 0, 90, float(M_PI / 2)},
        {"right above", {1, 4, 1, 1}, 0, 0, 0.025f},
    };
    // Pitch adds to the angle from the up vector, which starts at 90 degrees: 30 gives 120, or 2
    // pi / 3. With -120 it would reach -30 and is held at 0.025; with 120 it would reach 210 and
    // is held at pi - 0.025 = 3.1165926. The last case starts on the pole and is moved off it even
    // without a pitch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        object->Position()->SetFromVector(c.start);
        const float distance = VecLength(VecSub(object->WorldPosition(), target->WorldPosition()));
        object->OrbitAround(target, c.pitch, c.turn);
        EXPECT_NEAR(VecLength(VecSub(object->WorldPosition(), target->WorldPosition())), distance,
                    1e-4);
        EXPECT_NEAR(AngleToUp(object, target), c.angle, 1e-3);
        ExpectNear(object->Up()->AsVector(), {0, 1, 0, 0});
    }
    object->Position()->SetPoint3(4, 1, 1);
    // The offset (3, 0, 0) from the target turns to (0, 0, -3), which added to (1, 1, 1) gives (1,
    // 1, -2).
    object->OrbitAround(target, 0, 90);
    ExpectNear(object->Position()->AsVector(), {1, 1, -2, 1}, 1e-4f);
    object->Position()->SetPoint3(1, 1, 1);
    // Object and target coincide, so there is no offset to turn and the object stays.
    object->OrbitAround(target, 10, 10);
    ExpectNear(object->Position()->AsVector(), {1, 1, 1, 1});
    object->OrbitAround(nullptr, 10, 10);
}

TEST_F(SceneTree, OrbitAroundInAParentsSpace) {
    auto* parent = Make("P");
    parent->Position()->SetPoint3(0, 0, 10);
    auto* object = Make("O", parent);
    object->Position()->SetPoint3(3, 0, 0);
    auto* target = Make("T");
    target->Position()->SetPoint3(0, 0, 10);
    // The orbit is about the target's world position: the object starts at (3, 0, 10) in the
    // world, and the result (0, 0, 7) is taken back into the parent's space as (0, 0, -3).
    object->OrbitAround(target, 0, 90);
    ExpectNear(object->WorldPosition(), {0, 0, 7, 1}, 1e-4f);
    ExpectNear(object->Position()->AsVector(), {0, 0, -3, 1}, 1e-4f);
}

// ---- notices and the update bracket -------------------------------------------------------

TEST_F(SceneTree, ChangesGoToTheSceneOnly) {
    auto* parent = Make("P");
    auto* child = Make("C", parent);
    parent->SetScene(&FScene);
    EXPECT_EQ(child->Scene(), &FScene);
    child->LocalMatrix();
    FScene.FNotices = 0;
    child->Position()->SetPoint3(1, 0, 0);
    EXPECT_EQ(FScene.FNotices, 1);
    EXPECT_EQ(FScene.FLastSender, child);
    // Both calls set the value already held, which sends no notice.
    child->SetVisible(true);
    child->SetShowAxes(false);
    EXPECT_EQ(FScene.FNotices, 1);
    // Inside the bracket notices are held back, and the closing EndUpdate sends one for both
    // changes.
    child->BeginUpdate();
    child->SetVisible(false);
    child->SetObjectsSorting(osNone);
    EXPECT_EQ(FScene.FNotices, 1);
    child->EndUpdate();
    EXPECT_EQ(FScene.FNotices, 2);
}

TEST_F(SceneTree, UnbalancedEndUpdateFails) {
    auto* object = Make("A");
    try {
        object->EndUpdate();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unbalanced Begin/EndUpdate (Kavori, line ", 0), 0u)
            << e.what();
    }
    EXPECT_FALSE(object->IsUpdating());
}

TEST_F(SceneTree, StructureChangesSignalOnceUnlessDrawnDirectly) {
    auto* object = Make("A");
    auto* root = Make<TKavoriRootObject>("R");
    object->SetScene(&FScene);
    root->SetScene(&FScene);
    FScene.FNotices = 0;
    object->InvalidateStructure();  // already stale from construction
    EXPECT_EQ(FScene.FNotices, 0);
    // The root is drawn directly, as its rsDirectDraw style says, and signals even when it is
    // stale already.
    root->InvalidateStructure();
    EXPECT_EQ(FScene.FNotices, 1);
}

// ---- tree operations ---------------------------------------------------------------------------

TEST_F(SceneTree, InsertDetachesAndMoveToIndexClamps) {
    auto* p1 = Make("P1");
    auto* p2 = Make("P2");
    auto* a = Make("A", p1);
    auto* b = Make("B", p1);
    auto* c = Make("C", p2);
    p2->Insert(0, b);
    EXPECT_EQ(NamesOf(p1), (Names{"A"}));
    EXPECT_EQ(NamesOf(p2), (Names{"B", "C"}));
    EXPECT_EQ(b->Parent(), p2);
    EXPECT_EQ(c->IndexInParent(), 1);
    EXPECT_EQ(a->IndexInParent(), 0);
    EXPECT_EQ(p1->IndexInParent(), -1);
    // P2 has two children, so 2 is the last index allowed. The index is checked before A is
    // detached, and A keeps its old parent.
    EXPECT_THROW(p2->Insert(3, a), EListError);
    EXPECT_EQ(a->Parent(), p1);
    auto* d = Make("D", p2);
    d->MoveToIndex(-5);
    EXPECT_EQ(NamesOf(p2), (Names{"D", "B", "C"}));
    d->MoveToIndex(99);
    EXPECT_EQ(NamesOf(p2), (Names{"B", "C", "D"}));
    // B is taken out first, which leaves C and D, and index 2 then means the end.
    p2->Insert(2, b);
    EXPECT_EQ(NamesOf(p2), (Names{"C", "D", "B"}));
}

TEST_F(SceneTree, MoveToIndexBracketsTheSceneUpdate) {
    auto* p = Make("P");
    p->SetScene(&FScene);
    Make("A", p);
    auto* b = Make("B", p);
    b->MoveToIndex(0);
    EXPECT_EQ(NamesOf(p), (Names{"B", "A"}));
    EXPECT_EQ(gLog, (Names{"begin", "end"}));
}

TEST_F(SceneTree, ObjectsCannotJoinTheirOwnSubtree) {
    auto* a = Make("A");
    auto* b = Make("B", a);
    EXPECT_THROW(b->AddChild(a), EAssertionFailed);
    EXPECT_THROW(b->Insert(0, a), EAssertionFailed);
    EXPECT_THROW(a->Reparent(b), EAssertionFailed);
    EXPECT_THROW(a->AddChild(a), EAssertionFailed);
    // The check for a cycle comes before any change, so the failed calls leave the tree as it was.
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(NamesOf(a), (Names{"B"}));
}

TEST_F(SceneTree, RemoveWithKeepChildrenMovesThemUpAndSignalsOnce) {
    auto* p = Make("P");
    Make("X", p);
    auto* c = Make("C", p);
    Make("C1", c);
    Make("C2", c);
    p->SetScene(&FScene);
    FScene.FNotices = 0;
    // The children of C move to the end of P's list in their own order, and the scene is told once
    // for the whole operation and not once for each child.
    p->Remove(c, true);
    EXPECT_EQ(NamesOf(p), (Names{"X", "C1", "C2"}));
    EXPECT_EQ(c->Parent(), nullptr);
    // Remove leaves the scene set on the detached object; Reparent(nullptr) clears it, as the
    // lights test shows.
    EXPECT_EQ(c->Scene(), &FScene);
    EXPECT_EQ(c->Count(), 0);
    EXPECT_EQ(FScene.FNotices, 1);
    auto* stranger = Make("S");
    p->Remove(stranger, false);  // not a child: nothing happens
    EXPECT_EQ(FScene.FNotices, 1);
}

TEST_F(SceneTree, LightsRegisterWhileInTheScene) {
    auto* p = Make("P");
    auto* light = Make<TGLLightSource>("L");
    // With no scene there is nothing to register with, so this call and the removal after it add
    // nothing to the log.
    p->AddChild(light);  // no scene yet
    p->Remove(light, false);
    p->SetScene(&FScene);
    p->AddChild(light);
    p->Remove(light, false);
    p->Insert(0, light);
    light->Reparent(nullptr);
    EXPECT_EQ(light->Scene(), nullptr);
    EXPECT_EQ(gLog, (Names{"register L", "unregister L", "register L", "unregister L"}));
}

TEST_F(SceneTree, CreateChildMakesAnOwnedChild) {
    auto* p = Make("P");
    auto* first = p->CreateChild(TTestObject::StaticClass());
    auto* second = p->CreateFirstChild(TTestCamera::StaticClass());
    // CreateChild makes the parent the owner as well, unlike Make, so the child is freed with it.
    EXPECT_EQ(first->Owner(), p);
    EXPECT_EQ(p->Children(0), second);
    EXPECT_TRUE(Is<TTestCamera>(second));
    EXPECT_THROW(p->CreateChild(TComponent::StaticClass()), EInvalidCast);
    EXPECT_EQ(p->ComponentCount(), 2);
}

TEST_F(SceneTree, FreeAllChildrenReleasesCamerasFirst) {
    auto* p = Make("P");
    Make("A", p);
    auto* camera = Make<TTestCamera>("Cam", p);
    Make("K1", camera);
    Make("K2", camera);
    auto* b = Make("B", p);
    Make<TTestCamera>("Cam2", b);
    p->FreeAllChildren();
    // The cameras go first, the nested Cam2 too, while Cam's children survive it and move up to P.
    // The list is then A, B, K1, K2 and is freed from its end.
    EXPECT_EQ(gLog, (Names{"free Cam", "free Cam2", "free K2", "free K1", "free B", "free A"}));
    EXPECT_EQ(p->Count(), 0);
}

TEST_F(SceneTree, DestructionLeavesTheParentAndTakesTheChildren) {
    auto* p = Make("P");
    auto* a = Make("A", p);
    Make("A1", a);
    Make("B", p);
    delete a;
    EXPECT_EQ(NamesOf(p), (Names{"B"}));
    EXPECT_EQ(gLog, (Names{"free A", "free A1"}));
    gLog.clear();
    delete p;
    EXPECT_EQ(gLog, (Names{"free P", "free B"}));
    EXPECT_EQ(FOwner.ComponentCount(), 0);
}

TEST_F(SceneTree, DeletingAParentTellsItsChildrenOnlyOfWhatTheyWatch) {
    constexpr int kChildren = 2000;
    auto* root = new TGLImmaterialSceneObject(nullptr);
    auto* holder =
        static_cast<TListeningObject*>(root->CreateChild(TListeningObject::StaticClass()));
    for (int i = 1; i < kChildren; ++i) root->CreateChild(TListeningObject::StaticClass());
    TGLBaseSceneObject* watched = root->Children(kChildren / 2);  // deleted before the holder
    watched->SetName("Watched");
    holder->Watch(watched);
    gNotices = 0;
    delete root;
    // If each deletion were told to all siblings still alive, 2000 children would give 1999 + 1998
    // + ... + 1 = 1,999,000 notices. Just the watched one's deletion reaches the holder.
    EXPECT_EQ(gNotices, 1) << "every child was told of every sibling's deletion";
    EXPECT_EQ(gLog, (Names{"lost Watched"}));
}

// ---- copying, progress, bounds, renaming -------------------------------------------------------

TEST_F(SceneTree, AssignCopiesPlacementStateAndSubtree) {
    auto* source = Make("Src");
    source->Position()->SetPoint3(1, 2, 3);
    source->SetTurnAngle(45);
    source->SetVisible(false);
    source->SetShowAxes(true);
    source->SetVisibilityCulling(vcObjectBased);
    source->SetTag(7);
    source->SetTagFloat(1.5f);
    source->OnProgress = TGLProgressEvent(source, &TTestObject::Stepped);
    auto* child = Make("Child", source);
    child->Position()->SetPoint3(0, 1, 0);
    Make<TTestCamera>("Cam", child);

    auto* copy = Make("Copy");
    Make("Old", copy);
    copy->Assign(source);
    EXPECT_EQ(copy->Name(), "Copy");
    ExpectNear(copy->LocalMatrix(), source->LocalMatrix());
    EXPECT_FLOAT_EQ(copy->TurnAngle(), 45);
    EXPECT_FALSE(copy->Visible());
    EXPECT_TRUE(copy->ShowAxes());
    EXPECT_EQ(copy->VisibilityCulling(), vcObjectBased);
    EXPECT_EQ(copy->Tag(), 7);
    EXPECT_EQ(copy->TagFloat(), 1.5f);
    // The handler is copied as it is, so the copy's event still calls the source object, which
    // must live as long as the event can fire.
    EXPECT_EQ(copy->OnProgress, source->OnProgress);
    // Children are replaced, not added to: Old is freed and a new object stands for Child.
    ASSERT_EQ(copy->Count(), 1);
    TGLBaseSceneObject* copiedChild = copy->Children(0);
    EXPECT_NE(copiedChild, child);
    ExpectNear(copiedChild->Position()->AsVector(), {0, 1, 0, 1});
    ASSERT_EQ(copiedChild->Count(), 1);
    EXPECT_TRUE(Is<TTestCamera>(copiedChild->Children(0)));
    EXPECT_EQ(gLog.front(), "free Old");
    TComponent plain(nullptr);
    EXPECT_THROW(copy->Assign(&plain), EConvertError);
}

TEST_F(SceneTree, ProgressRunsChildrenLastToFirstThenTheEvent) {
    auto* p = Make("P");
    Make("A", p);
    Make("B", p);
    p->OnProgress = TGLProgressEvent(p, &TTestObject::Stepped);
    p->Progress({0.5, 2});
    EXPECT_EQ(gLog, (Names{"progress P", "progress B", "progress A", "OnProgress P 0.5 2"}));
}

TEST_F(SceneTree, BoundsAndPicking) {
    auto* p = Make("P");
    p->Scale()->SetVector3(2, 4, 6);
    // Half of the scale is the extent on each axis, (1, 2, 3), and the radius is the largest of
    // these, not half the diagonal.
    EXPECT_FLOAT_EQ(p->BoundingRadius(), 3);
    auto* c = Make("C", p);
    c->Position()->SetPoint3(5, 0, 0);
    // C has half extents of 0.5 and stands at x = 5, which gives the 5.5 on that side; the scale
    // of P does not multiply the child's offset.
    const TAxisBox box = p->HierarchyBoundingBox();
    ExpectNear(box.min, {-1, -2, -3});
    ExpectNear(box.max, {5.5f, 2, 3});
    // The point is taken into the object's own space and compared with the half extents.
    EXPECT_TRUE(p->ContainsPoint({1.9f, -7.9f, 17.9f, 1}));
    EXPECT_FALSE(p->ContainsPoint({2.1f, 0, 0, 1}));

    p->Position()->SetPoint3(0, 0, 10);
    TVector hit, normal;
    // The object's centre is at z = 10 and its extent 3, so the ray along Z meets it at 7, and the
    // normal points back at the ray's start.
    EXPECT_TRUE(p->IntersectRay({0, 0, 0, 1}, {0, 0, 1, 0}, &hit, &normal));
    ExpectNear(hit, {0, 0, 7, 1});
    ExpectNear(normal, {0, 0, -1, 0});
    EXPECT_FALSE(p->IntersectRay({0, 5, 0, 1}, {0, 0, 1, 0}));
    EXPECT_TRUE(p->IntersectRay({0, 0, 0, 1}, {0, 0, 1, 0}));
}

class TRenameWatcher : public TObject {
public:
    void Renamed(TObject* sender) { FRenamed.push_back(static_cast<TComponent*>(sender)->Name()); }
    Names FRenamed;
};

TEST_F(SceneTree, RenamingCallsTheHookAfterARealChange) {
    TRenameWatcher watcher;
    // The hook is global and points at a local object, so it has to be cleared before the test
    // ends, or a later SetName would call a dead watcher.
    OnSceneObjectRenamed = TNotifyEvent(&watcher, &TRenameWatcher::Renamed);
    auto* a = Make("A");
    Make("B");
    a->SetName("A");
    a->SetName("Renamed");
    EXPECT_THROW(a->SetName("B"), EComponentError);
    EXPECT_THROW(a->SetName("not valid"), EComponentError);
    OnSceneObjectRenamed = {};
    // Setting the same name and both failed attempts leave no entry; the first naming in Make
    // does.
    EXPECT_EQ(watcher.FRenamed, (Names{"A", "B", "Renamed"}));
}

// ---- streaming -------------------------------------------------------------------------------

TEST_F(SceneTree, TreeStreamsAsNestedObjectsAndLoadsWithPointPositions) {
    // The reader finds classes by name, so Child cannot be made from the text unless its class is
    // registered.
    RegisterClass(TTestObject::StaticClass());
    auto* root = Make("Root");
    auto* child = Make("Child", root);
    child->Position()->SetPoint3(1, 2, 3);
    child->SetTurnAngle(90);
    child->SetVisible(false);
    const std::string text = ComponentToText(root);
    EXPECT_EQ(text.find("TurnAngle"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  object Child: TTestObject\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    Visible = False\n"), std::string::npos) << text;

    TTestObject read(nullptr);
    ReadComponentFromText(
        "object Root: TTestObject\n"
        "  object Child: TTestObject\n"
        "    Position.Coordinates = {0000803F000000400000404000000000}\n"
        "    Direction.Coordinates = {0000803F000000000000000000000000}\n"
        "  end\n"
        "end\n",
        &read);
    ASSERT_EQ(read.Count(), 1);
    TGLBaseSceneObject* loaded = read.Children(0);
    EXPECT_EQ(loaded->Name(), "Child");
    // The stored fourth component is zero, yet a position loads as a point, with w = 1.
    ExpectNear(loaded->Position()->AsVector(), {1, 2, 3, 1});
    ExpectNear(loaded->WorldDirection(), {1, 0, 0, 0});

    // While loading, the angle setters only store the angle.
    TTestObject angled(nullptr);
    ReadComponentFromText("object Angled: TTestObject\n  TurnAngle = 90\nend\n", &angled);
    EXPECT_FLOAT_EQ(angled.TurnAngle(), 90);
    ExpectNear(angled.Direction()->AsVector(), {0, 0, 1, 0});
    UnRegisterClass(TTestObject::StaticClass());
}

TEST_F(SceneTree, OwnedCoordinatesReportToTheirObjectOnly) {
    struct TWatcher : TObject {
        void Changed(TObject*) { ++FCalls; }
        int FCalls = 0;
    } watcher;
    auto* object = Make("A");
    object->SetScene(&FScene);
    object->LocalMatrix();
    // Owned coordinates report to their object whatever handler is set, since the object's caches
    // rest on that notice; the watcher is expected to hear nothing.
    object->Position()->SetOnChanged(TNotifyEvent(&watcher, &TWatcher::Changed));
    FScene.FNotices = 0;
    object->Position()->SetX(3);
    EXPECT_EQ(watcher.FCalls, 0);
    EXPECT_EQ(FScene.FNotices, 1);
    EXPECT_TRUE(object->Changes().Contains(ocTransform));
}

}  // namespace
}  // namespace kavori::test
