/*
 * Checks how lights take and release the scene's eight OpenGL light slots and what is sent for
 * each of them. A light gets the first free slot when it enters the scene, alone or inside a
 * subtree, and gives it up when it leaves or is destroyed. ApplyLights then walks the slots up to
 * a given maximum, enabling and describing shining lights and disabling the rest. The tests record
 * one such pass and compare it with the expected calls. Property changes reach an attached buffer
 * through the scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/GLConstants.h"
#include "scene/Kavori.h"
#include "tests/math/MathExpect.h"
#include "tests/support/GLRecorder.h"

namespace kavori::test {
namespace {

class LightTest : public ::testing::Test {
protected:
    // The new light belongs to its parent, the object root unless another is given, and takes its
    // slot on entering the tree.
    TGLLightSource* AddLight(TGLBaseSceneObject* parent = nullptr) {
        parent = parent ? parent : Scene.ObjectRoot();
        return static_cast<TGLLightSource*>(parent->CreateChild(TGLLightSource::StaticClass()));
    }
    // Records one pass over the slots; the argument is how many lights OpenGL is taken to support.
    std::vector<std::string> Lights(int maximum = 8) {
        GLRecorder recorder;
        Scene.ApplyLights(maximum);
        return recorder.Calls();
    }
    TKavori Scene{nullptr};
};

TEST_F(LightTest, NewLightHasTheDocumentedParameters) {
    TGLLightSource light(nullptr);
    // Outside a scene the identifier is 0, which is no OpenGL light.
    EXPECT_EQ(light.LightID(), 0u);
    ExpectNear(light.Ambient()->AsVector(), {0, 0, 0, 1});
    ExpectNear(light.Diffuse()->AsVector(), {1, 1, 1, 1});
    ExpectNear(light.Specular()->AsVector(), {0, 0, 0, 1});
    ExpectNear(light.SpotDirection()->AsVector(), {0, 0, -1, 0});
    EXPECT_EQ(light.SpotCutOff(), 180);
    EXPECT_EQ(light.SpotExponent(), 0);
    EXPECT_EQ(light.ConstAttenuation(), 1);
    EXPECT_EQ(light.LinearAttenuation(), 0);
    EXPECT_EQ(light.QuadraticAttenuation(), 0);
    EXPECT_TRUE(light.Shining());
    EXPECT_EQ(light.LightStyle(), lsSpot);
    // Like the camera, a light is never hit by a ray, here one down the z axis through the origin.
    EXPECT_FALSE(light.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}));
}

TEST_F(LightTest, SlotsGoToTheFirstFreeOneAndComeBackWhenALightLeavesOrGoes) {
    TGLLightSource* first = AddLight();
    TGLLightSource* second = AddLight();
    EXPECT_EQ(first->LightID(), unsigned(GL_LIGHT0));
    EXPECT_EQ(second->LightID(), unsigned(GL_LIGHT1));
    // The second argument keeps the light alive after removal, so the test can inspect it and must
    // delete it itself.
    Scene.ObjectRoot()->Remove(first, false);
    EXPECT_EQ(Scene.Lights(0), nullptr);
    EXPECT_EQ(first->LightID(), unsigned(GL_LIGHT0));  // kept after the release
    TGLLightSource* third = AddLight();
    EXPECT_EQ(third->LightID(), unsigned(GL_LIGHT0));
    // The removed light still reports GL_LIGHT0, which the third light now holds. Destroying it
    // must not free that slot, and the check of slot 0 at the end confirms this.
    delete first;

    // Lights below other objects take slots too; a light destroyed with an ancestor frees its slot.
    TGLBaseSceneObject* group =
        Scene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
    std::vector<TGLLightSource*> more;
    // Slots 0 and 1 are taken, so these six fill slots 2 to 7 and the last one gets GL_LIGHT7.
    for (int i = 0; i < 6; ++i) more.push_back(AddLight(group));
    EXPECT_EQ(more.back()->LightID(), unsigned(GL_LIGHT7));
    TGLLightSource* ninth = AddLight();
    EXPECT_EQ(ninth->LightID(), 0u);  // all eight taken: never set up
    delete group;
    // The slots freed with the group stay empty: the ninth light, which found none free, is not
    // moved into one afterwards.
    for (int slot = 2; slot < 8; ++slot) EXPECT_EQ(Scene.Lights(slot), nullptr) << slot;
    EXPECT_EQ(Scene.Lights(0), third);
    EXPECT_EQ(Scene.Lights(1), second);
}

TEST_F(LightTest, LightsOfASubtreeJoinAndLeaveWithIt) {
    // A group built outside the scene, with a light inside, then added in one piece.
    TGLBaseSceneObject* group = new TGLImmaterialSceneObject(nullptr);
    // No scene is reachable from the group yet, so the light takes its slot only when the group is
    // added.
    auto* inner = static_cast<TGLLightSource*>(group->CreateChild(TGLLightSource::StaticClass()));
    Scene.ObjectRoot()->AddChild(group);
    EXPECT_EQ(Scene.Lights(0), inner);
    EXPECT_EQ(inner->LightID(), unsigned(GL_LIGHT0));

    // Moving it inside the scene keeps one slot; removing the group frees it.
    TGLBaseSceneObject* other =
        Scene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
    group->Reparent(other);
    // After the move the light must hold one slot, not a second one beside the first.
    EXPECT_EQ(Scene.Lights(0), inner);
    EXPECT_EQ(Scene.Lights(1), nullptr);
    other->Remove(group, false);
    EXPECT_EQ(Scene.Lights(0), nullptr);
    // An empty slot is still switched off in each pass, so the light that used it does not stay on
    // in OpenGL.
    EXPECT_TRUE(Lights(1) == std::vector<std::string>(
                                 {"glPushMatrix()", "glDisable(GL_LIGHT0)", "glPopMatrix()"}))
        << ::testing::PrintToString(Lights(1));
    delete group;
}

// The light of the main form: position relative to the (identity) parent frame, the colours,
// the cut-off without spot direction or exponent, and the attenuations.
TEST_F(LightTest, MainFormLightIsSentInTheExactSequence) {
    TGLLightSource* light = AddLight();
    light->Position()->SetPoint3(1, 1, 1);
    // The pass enables the light inside its own matrix pair first, then sends its parameters under
    // the parent's matrix, and last disables the seven empty slots. The cut-off of 180 is why
    // neither spot direction nor exponent appears.
    EXPECT_EQ(Lights(), (std::vector<std::string>{
                            "glPushMatrix()",
                            "glEnable(GL_LIGHT0)",
                            "glPopMatrix()",
                            "glPushMatrix()",
                            "glMultMatrixf([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])",
                            "glLightfv(GL_LIGHT0, GL_POSITION, [1, 1, 1, 1])",
                            "glLightfv(GL_LIGHT0, GL_AMBIENT, [0, 0, 0, 1])",
                            "glLightfv(GL_LIGHT0, GL_DIFFUSE, [1, 1, 1, 1])",
                            "glLightfv(GL_LIGHT0, GL_SPECULAR, [0, 0, 0, 1])",
                            "glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, [180])",
                            "glLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, [1])",
                            "glLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, [0])",
                            "glLightfv(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, [0])",
                            "glDisable(GL_LIGHT1)",
                            "glDisable(GL_LIGHT2)",
                            "glDisable(GL_LIGHT3)",
                            "glDisable(GL_LIGHT4)",
                            "glDisable(GL_LIGHT5)",
                            "glDisable(GL_LIGHT6)",
                            "glDisable(GL_LIGHT7)",
                            "glPopMatrix()",
                        }));
    // Fewer lights supported: the slots beyond are not touched.
    EXPECT_EQ(Lights(1).size(), 14u);
}

// What each style sends after the colours, and where its position comes from.
TEST_F(LightTest, EachStyleSendsItsOwnSpotParametersAndPosition) {
    struct Case {
        TLightStyle Style;
        float CutOff;
        std::vector<std::string> Sent;  // after GL_SPECULAR, before the attenuations
        std::string Position;
    };
    // All cases set a cut-off of 30 and an exponent of 2, yet only the spot style passes them on.
    // The omni style sends 180 instead, and the parallel style sends no spot values.
    const std::vector<Case> cases = {
        {lsSpot,
         30,
         {"glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, [0, 0, -1])",
          "glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, [2])",
          "glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, [30])"},
         "glLightfv(GL_LIGHT0, GL_POSITION, [1, 2, 3, 1])"},
        {lsOmni,
         30,
         {"glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180)"},
         "glLightfv(GL_LIGHT0, GL_POSITION, [1, 2, 3, 1])"},
        {lsParallel, 30, {}, "glLightfv(GL_LIGHT0, GL_POSITION, [0, 0, -1, 0])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Style));
        // A new scene for each case puts the light in slot 0 every time, so the expected calls can
        // name GL_LIGHT0.
        TKavori scene(nullptr);
        TGLBaseSceneObject* parent =
            scene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
        // The parent sits at (10, 0, 0) and the light at (1, 2, 3) below it, so its own world
        // position (11, 2, 3) is easy to tell from the parent's.
        parent->Position()->SetPoint3(10, 0, 0);
        auto* light =
            static_cast<TGLLightSource*>(parent->CreateChild(TGLLightSource::StaticClass()));
        light->Position()->SetPoint3(1, 2, 3);
        light->SetLightStyle(c.Style);
        light->SetSpotCutOff(c.CutOff);
        light->SetSpotExponent(2);
        GLRecorder recorder;
        scene.ApplyLights(1);
        const std::vector<std::string>& calls = recorder.Calls();
        // Three calls enable the light, six cover the matrix, the position and the colours, and
        // four close with the attenuations and the pop, which makes 13 around the style's own
        // calls.
        ASSERT_EQ(calls.size(), 13u + c.Sent.size());
        // Parallel lights go under their own world matrix, positional ones under the parent's.
        EXPECT_EQ(calls[4],
                  c.Style == lsParallel
                      ? "glMultMatrixf([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 11, 2, 3, 1])"
                      : "glMultMatrixf([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1])");
        EXPECT_EQ(calls[5], c.Position);
        // The style's own calls start at index 9, right after the specular colour, and the
        // attenuations follow directly behind them.
        EXPECT_EQ(
            std::vector<std::string>(calls.begin() + 9, calls.begin() + 9 + long(c.Sent.size())),
            c.Sent);
        EXPECT_EQ(calls[9 + c.Sent.size()], "glLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, [1])");
    }
}

TEST_F(LightTest, LightThatDoesNotShineIsDisabledEveryFrameAndShinesAgainWhenSwitchedOn) {
    TGLLightSource* light = AddLight();
    light->SetShining(false);
    const std::vector<std::string> off = Lights(1);
    EXPECT_EQ(
        off, (std::vector<std::string>{"glPushMatrix()", "glDisable(GL_LIGHT0)", "glPopMatrix()"}));
    // The disabling call is repeated in the second pass, although nothing changed since the first.
    EXPECT_EQ(Lights(1), off);
    light->SetShining(true);
    EXPECT_EQ(Lights(1).at(1), "glEnable(GL_LIGHT0)");
}

TEST_F(LightTest, SpotDirectionIsTakenAsAVectorAndSettersSignalRealChangesOnly) {
    TKavoriBuffer buffer(nullptr);
    struct TCounter : TObject {
        int Changes = 0;
        void Changed(TObject*) { ++Changes; }
    } counter;
    buffer.OnChange = TNotifyEvent(&counter, &TCounter::Changed);
    TGLLightSource* light = AddLight();
    Scene.AttachBuffer(&buffer);

    // The source is a point with a last component of 1; the light must store it as a vector with
    // 0, which makes it a direction.
    TGLCoordinates direction(nullptr, TVector{1, 2, 3, 1}, ckPoint);
    light->SetSpotDirection(&direction);
    ExpectNear(light->SpotDirection()->AsVector(), {1, 2, 3, 0});
    EXPECT_GE(counter.Changes, 1);

    // The four calls below repeat current values and must stay silent; the two attenuations after
    // them signal once each.
    counter.Changes = 0;
    light->SetSpotCutOff(180);
    light->SetConstAttenuation(1);
    light->SetShining(true);
    light->SetLightStyle(lsSpot);
    EXPECT_EQ(counter.Changes, 0);
    light->SetLinearAttenuation(0.5f);
    light->SetQuadraticAttenuation(0.25f);
    EXPECT_EQ(counter.Changes, 2);

    TGLColor red(nullptr);
    red.SetColor({1, 0, 0, 1});
    light->SetAmbient(&red);
    ExpectNear(light->Ambient()->AsVector(), {1, 0, 0, 1});
    EXPECT_EQ(counter.Changes, 4);  // the colour's own notice, then the light's
    // The buffer is local while the scene belongs to the fixture and lives longer, so it has to be
    // detached before the test returns.
    Scene.DetachBuffer(&buffer);
}

}  // namespace
}  // namespace kavori::test
