/*
 * Checks the fog settings of a buffer from their defaults and text form to the calls and pixels
 * they produce. A setter that really changes a value marks the settings as changed and notifies
 * the buffer, which the holder counts. ApplyFog sends marked settings once and clears the mark,
 * and a newly created context makes settings that were sent before go out again. SetupFog switches
 * fog on or off and passes changed settings on. Tests that expect calls need a context first,
 * since without one nothing is sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gl/OpenGL12.h"
#include "platform/TextForm.h"
#include "scene/GLFogEnvironment.h"
#include "scene/KavoriBuffer.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestDisplay.h"

namespace kavori::test {
namespace {

using Calls = std::vector<std::string>;

// Owns a buffer, publishes it as a sub-object and counts its change notices.
class TBufferHolder : public TComponent {
    KAVORI_CLASS(TBufferHolder, TComponent)
public:
    // The holder owns the buffer and listens to its change event, so a fog change travels from the
    // settings through the buffer to the counter.
    explicit TBufferHolder(TComponent* owner) : TComponent(owner), FBuffer(this) {
        FBuffer.OnChange = TNotifyEvent(this, &TBufferHolder::Changed);
    }
    static void Publish(TPublisher<TBufferHolder>& p) {
        p.Object("Buffer", &TBufferHolder::Buffer);
    }
    // The getter is const but hands out a modifiable sub-object, hence the cast.
    TKavoriBuffer* Buffer() const { return const_cast<TKavoriBuffer*>(&FBuffer); }
    void Changed(TObject*) { ++Changes; }
    int Changes = 0;

private:
    TKavoriBuffer FBuffer;
};

class FogEnvironment : public ::testing::Test {
protected:
    // The extension flag is a global that some tests force on or off, so it is saved here and put
    // back in TearDown to keep the tests independent.
    void SetUp() override { FSavedDistanceFlag = GL_NV_fog_distance; }
    void TearDown() override {
        GL_NV_fog_distance = FSavedDistanceFlag;
        // Runs after tests that never created a context as well, so the buffer has to accept the
        // call in that state.
        FHolder.Buffer()->DestroyRenderingContext();
    }
    void CreateContext() {
        EnsureTestDisplay();
        ASSERT_TRUE(LoadOpenGL());
        // The 16 x 16 size fixes which pixels the rendering test reads back.
        Buffer().ResizeViewport(16, 16);
        Buffer().CreateRenderingContext(TGLDevice{}, true);
    }
    // The fog calls ApplyFog sends (the context's activation is left out).
    Calls Applied(GLRecorder::Mode mode = GLRecorder::LogOnly) {
        GLRecorder recorder(mode);
        Fog().ApplyFog();
        Calls fog;
        for (const std::string& call : recorder.Calls())
            if (call.starts_with("glFog") || call.find("FOG") != std::string::npos)
                fog.push_back(call);
        return fog;
    }
    TKavoriBuffer& Buffer() { return *FHolder.Buffer(); }
    TGLFogEnvironment& Fog() { return *Buffer().FogEnvironment(); }

    TBufferHolder FHolder{nullptr};
    bool FSavedDistanceFlag = false;
};

TEST_F(FogEnvironment, StartsAtItsDefaultsUnchangedAndBelongsToABuffer) {
    EXPECT_EQ(Fog().Owner(), &Buffer());
    // The default colour is opaque black.
    const TVector& colour = Fog().FogColor()->AsVector();
    EXPECT_EQ((std::vector<float>{colour.x, colour.y, colour.z, colour.w}),
              (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(Fog().FogStart(), 10);
    EXPECT_EQ(Fog().FogEnd(), 1000);
    EXPECT_EQ(Fog().FogMode(), fmLinear);
    EXPECT_EQ(Fog().FogDistance(), fdDefault);
    EXPECT_TRUE(Fog().IsAtDefault());
    EXPECT_FALSE(Fog().Changed());
    TComponent notABuffer(nullptr);
    // The owner must be a buffer; any other component is refused at construction.
    EXPECT_THROW(TGLFogEnvironment{&notABuffer}, EInvalidCast);
}

TEST_F(FogEnvironment, RealChangesMarkTheSettingsAndRepaintTheBuffer) {
    // Repeating current values or passing a null colour must neither mark the settings nor notify
    // the buffer.
    Fog().SetFogStart(10);
    Fog().SetFogMode(fmLinear);
    Fog().SetFogColor(nullptr);
    EXPECT_EQ(FHolder.Changes, 0);
    EXPECT_FALSE(Fog().Changed());
    Fog().SetFogEnd(50);
    EXPECT_EQ(FHolder.Changes, 1);
    EXPECT_TRUE(Fog().Changed());
    EXPECT_FALSE(Fog().IsAtDefault());
    Fog().FogColor()->SetRed(1);  // a change of the colour itself counts too
    EXPECT_EQ(FHolder.Changes, 2);
}

TEST_F(FogEnvironment, AssignCopiesEverySettingAndMarksThemChanged) {
    TBufferHolder other(nullptr);
    TGLFogEnvironment& source = *other.Buffer()->FogEnvironment();
    // Every value differs from its default, so a setting missed by the copy would show.
    source.FogColor()->SetColor({0.5f, 0.5f, 0.5f, 0.02f});
    source.SetFogStart(1);
    source.SetFogEnd(2);
    source.SetFogMode(fmExp2);
    source.SetFogDistance(fdEyePlane);
    Buffer().SetFogEnvironment(&source);
    EXPECT_TRUE(Fog().Changed());
    EXPECT_EQ(Fog().FogColor()->Alpha(), 0.02f);
    EXPECT_EQ(Fog().FogStart(), 1);
    EXPECT_EQ(Fog().FogEnd(), 2);
    EXPECT_EQ(Fog().FogMode(), fmExp2);
    EXPECT_EQ(Fog().FogDistance(), fdEyePlane);
    // Only a minimum is checked, because copying several settings may notify more than once.
    EXPECT_GE(FHolder.Changes, 1);
    TComponent notAFog(nullptr);
    EXPECT_THROW(Fog().Assign(&notAFog), EConvertError);
}

TEST_F(FogEnvironment, BufferStoresItsFogOnlyWhenNotAtTheDefaults) {
    FHolder.SetName("Holder");
    // Fog at its defaults leaves no trace in the text; once a setting differs, its properties are
    // written under the buffer's name.
    EXPECT_EQ(ComponentToText(&FHolder).find("FogEnvironment"), std::string::npos);
    Fog().FogColor()->SetColor({1, 1, 1, 1});
    Fog().SetFogMode(fmExp);
    const std::string text = ComponentToText(&FHolder);
    EXPECT_NE(
        text.find(
            "  Buffer.FogEnvironment.FogColor.Color = {\n    0000803F0000803F0000803F0000803F}\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("  Buffer.FogEnvironment.FogMode = fmExp\n"), std::string::npos) << text;
    // A new holder starts with the defaults, so the values checked below can only have come from
    // the text.
    TBufferHolder read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(read.Buffer()->FogEnvironment()->FogColor()->Red(), 1);
    EXPECT_EQ(read.Buffer()->FogEnvironment()->FogMode(), fmExp);
}

// ---- what reaches OpenGL ------------------------------------------------------------------------

struct ApplyCase {
    const char* Name;
    TFogMode Mode;
    // Holds only the calls that depend on the mode; colour, start and end are the same for each
    // case and are appended in the test.
    Calls Expected;
};

TEST_F(FogEnvironment, ChangedSettingsAreSentOnceInTheirModesForm) {
    CreateContext();
    GL_NV_fog_distance = false;
    const Calls tail{"glFogfv(GL_FOG_COLOR, [0.5, 0.5, 0.5, 0.02])", "glFogf(GL_FOG_START, 2)",
                     "glFogf(GL_FOG_END, 30)"};
    const ApplyCase cases[] = {
        {"linear sends no density", fmLinear, {"glFogi(GL_FOG_MODE, GL_LINEAR)"}},
        {"exp", fmExp, {"glFogi(GL_FOG_MODE, GL_EXP)", "glFogf(GL_FOG_DENSITY, 0.02)"}},
        {"exp2", fmExp2, {"glFogi(GL_FOG_MODE, GL_EXP2)", "glFogf(GL_FOG_DENSITY, 0.02)"}},
    };
    Fog().FogColor()->SetColor({0.5f, 0.5f, 0.5f, 0.02f});
    Fog().SetFogStart(2);
    Fog().SetFogEnd(30);
    for (const ApplyCase& c : cases) {
        // The distance goes to radial and back to default before each application, so the settings
        // are marked even when the mode itself stays linear. With the extension off, no distance
        // call may appear.
        Fog().SetFogDistance(fdEyeRadial);  // no effect without the extension
        Fog().SetFogMode(c.Mode);
        Fog().SetFogDistance(fdDefault);
        Calls expected = c.Expected;
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(Applied(), expected) << c.Name;
        EXPECT_FALSE(Fog().Changed()) << c.Name;
        EXPECT_EQ(Applied(), Calls{}) << c.Name;  // nothing changed since
    }
    // Each ApplyFog that activated the context must have released it again, so the count is back
    // at 0.
    EXPECT_EQ(Buffer().RenderingContext()->ActivationCount(), 0);
}

TEST_F(FogEnvironment, FogStepEnablesFogAndSendsOnlyChangedSettings) {
    CreateContext();
    auto step = [this] {
        GLRecorder recorder;
        // SetupFog runs here with the context already active, and only the calls that mention fog
        // are kept.
        Buffer().RenderingContext()->Activate();
        Buffer().SetupFog();
        Buffer().RenderingContext()->Deactivate();
        Calls calls;
        for (const std::string& call : recorder.Calls())
            if (call.find("FOG") != std::string::npos) calls.push_back(call);
        return calls;
    };
    // The steps build on each other: fog off, then on with untouched settings, then on with one
    // changed setting.
    EXPECT_EQ(step(), Calls{"glDisable(GL_FOG)"});
    Buffer().SetFogEnable(true);
    EXPECT_EQ(step(), Calls{"glEnable(GL_FOG)"});  // never touched: OpenGL's own fog stays
    Fog().SetFogEnd(20);
    const Calls changed = step();
    // Stops the test before the two indexed reads below if too few calls were sent.
    ASSERT_GE(changed.size(), 2u);
    EXPECT_EQ(changed[0], "glEnable(GL_FOG)");
    EXPECT_EQ(changed[1], "glFogi(GL_FOG_MODE, GL_LINEAR)");
    EXPECT_NE(std::find(changed.begin(), changed.end(), "glFogf(GL_FOG_END, 20)"), changed.end());
}

TEST_F(FogEnvironment, WithoutAContextNothingIsSentAndTheChangeWaits) {
    Fog().SetFogEnd(20);
    EXPECT_EQ(Applied(), Calls{});
    // The mark must survive an attempt without a context, otherwise the change would be lost when
    // one is created later.
    EXPECT_TRUE(Fog().Changed());
}

// A driver whose own fog distance mode is the radial one; every other query goes to Mesa.
PFN_glGetIntegerv gMesaGetIntegerv = nullptr;
// Answers the distance query itself, so the driver's default is known whatever the real one
// reports.
void RadialDriverGetIntegerv(GLenum name, GLint* value) {
    if (name == GL_FOG_DISTANCE_MODE_NV)
        *value = GL_EYE_RADIAL_NV;
    else
        gMesaGetIntegerv(name, value);
}

TEST_F(FogEnvironment, DistanceModeRecordsTheDriversModeAndSendsItBack) {
    CreateContext();
    GL_NV_fog_distance = true;
    // The real entry point is saved before it is replaced, as the replacement forwards its other
    // queries to it.
    gMesaGetIntegerv = glGetIntegerv;
    glGetIntegerv = &RadialDriverGetIntegerv;
    const std::string head[] = {"glFogi(GL_FOG_MODE, GL_LINEAR)",
                                "glFogfv(GL_FOG_COLOR, [0, 0, 0, 1])", "glFogf(GL_FOG_START, 10)",
                                "glFogf(GL_FOG_END, 1000)"};
    // Applies the settings, checks the four calls that come first and returns what follows them.
    // Forwarding is needed here, because the mode query has to be executed to deliver a value.
    auto distanceCalls = [&] {
        Calls calls = Applied(GLRecorder::Forward);
        EXPECT_TRUE(std::equal(std::begin(head), std::end(head), calls.begin()));
        return Calls(calls.begin() + std::size(head), calls.end());
    };
    Fog().SetFogEnd(1000.5f);
    Fog().SetFogEnd(1000);  // changed and back: every value at its default
    // The first default application reads the driver's mode and sends nothing.
    EXPECT_EQ(distanceCalls(), Calls{"glGetIntegerv(GL_FOG_DISTANCE_MODE_NV, ptr)"});
    Fog().SetFogDistance(fdEyePlane);
    EXPECT_EQ(distanceCalls(), Calls{"glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_PLANE_ABSOLUTE_NV)"});
    // Returning to the default sends the recorded radial mode, so the query is made only once.
    Fog().SetFogDistance(fdDefault);
    EXPECT_EQ(distanceCalls(), Calls{"glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV)"});
    Fog().SetFogDistance(fdEyeRadial);
    EXPECT_EQ(distanceCalls(), Calls{"glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV)"});

    // A value outside the enumeration fails, and still clears the mark and the activation.
    Fog().SetFogDistance(TFogDistance(7));
    {
        GLRecorder recorder;
        EXPECT_THROW(Fog().ApplyFog(), EAssertionFailed);
    }
    // Put back by hand, because TearDown restores only the extension flag. The checks since the
    // replacement are non-fatal, so this line is reached even when one of them fails.
    glGetIntegerv = gMesaGetIntegerv;
    EXPECT_FALSE(Fog().Changed());
    EXPECT_EQ(Buffer().RenderingContext()->ActivationCount(), 0);
}

// Black squares at eye distances 2 and 8 under white linear fog from 0 to 10, seen on Mesa.
TEST_F(FogEnvironment, LinearFogBlendsTheFogColourByDistance) {
    CreateContext();
    Fog().FogColor()->SetColor({1, 1, 1, 1});
    Fog().SetFogStart(0);
    Fog().SetFogEnd(10);
    auto render = [this] {
        TGLContext& context = *Buffer().RenderingContext();
        context.Activate();
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // With an identity model view and a depth range of 0 to 20, a square at z = -2 lies at
        // distance 2 and one at z = -8 at distance 8.
        glOrtho(-1, 1, -1, 1, 0, 20);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Blue has no red part, so only fog on a square can raise the red channel that is
        // measured.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Buffer().SetupFog();
        glColor3f(0, 0, 0);
        glBegin(GL_QUADS);
        for (float x : {-1.0f, 0.0f}) {
            const float z = x < 0 ? -2 : -8;
            glVertex3f(x, -1, z);
            glVertex3f(x + 1, -1, z);
            glVertex3f(x + 1, 1, z);
            glVertex3f(x, 1, z);
        }
        glEnd();
        glFinish();
        GLubyte near[4] = {}, far[4] = {};
        // In the 16 pixel wide view the near square fills columns 0 to 7 and the far one 8 to 15,
        // so columns 4 and 12 fall well inside them.
        glReadPixels(4, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, near);
        glReadPixels(12, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, far);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        context.Deactivate();
        return std::vector<int>{near[0], far[0]};
    };
    // The fog values are already set at this point, but the squares stay black until fog is
    // enabled.
    const std::vector<int> unfogged = render();
    EXPECT_EQ(unfogged, (std::vector<int>{0, 0}));
    Buffer().SetFogEnable(true);
    const std::vector<int> fogged = render();
    EXPECT_NEAR(fogged[0], 0.2 * 255, 4);
    EXPECT_NEAR(fogged[1], 0.8 * 255, 4);
}

// A re-created context starts with OpenGL's fog, so settings once sent are sent to it again;
// untouched ones still leave OpenGL's fog alone.
TEST_F(FogEnvironment, ANewContextIsSentTheSettingsAgain) {
    CreateContext();
    Buffer().CreateRenderingContext(TGLDevice{}, true);
    // Neither context was ever sent any settings, so creating the second one gives nothing to
    // repeat.
    EXPECT_TRUE(Applied().empty());
    Fog().SetFogEnd(50);
    EXPECT_FALSE(Applied().empty());
    EXPECT_TRUE(Applied().empty());  // sent once after a change
    Buffer().CreateRenderingContext(TGLDevice{}, true);
    const Calls calls = Applied();
    // No setter ran since the last application; the new context alone brings the settings out
    // again, and just once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "glFogf(GL_FOG_END, 50)"), 1) << calls.size();
}

}  // namespace
}  // namespace kavori::test
