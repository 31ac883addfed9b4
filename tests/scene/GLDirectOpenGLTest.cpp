/*
 * Renders a direct-OpenGL object on a small off-screen context and compares its calls, its pixels
 * and the number of times its handler ran. The form owns the object and supplies the handler; the
 * scene counts change notices. A frame goes through RenderObject, which either calls the handler
 * directly or compiles it into a display list and replays that. Either way the state cache is
 * reset afterwards, because the handler may have changed OpenGL state unseen. The context must be
 * active before rendering and must outlive the object's list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "scene/Kavori.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

using Calls = std::vector<std::string>;

// What the object sends for its own matrix while it has not been moved.
const std::string kIdentity = "glMultMatrixf([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])";
const std::string kTexCoord = "glTexCoord2f(0.5, 0.25)";

// The handler of the tests, published for form descriptions: counts its calls, sends one
// routed texture coordinate and, when asked, a red square over the view, or fails.
class TDrawingForm : public TComponent {
    KAVORI_CLASS(TDrawingForm, TComponent)
public:
    using TComponent::TComponent;
    // Publishing the method under a name lets the event be written as text and bound again on
    // reading.
    static void Publish(TPublisher<TDrawingForm>& p) {
        p.Method("DrawMarker", &TDrawingForm::DrawMarker);
    }
    void DrawMarker(TRenderContextInfo&) {
        // Counted before the failure check, so a draw that throws counts as well.
        ++Draws;
        if (Fails) throw Exception("handler failed");
        // Frame routes texture coordinates nowhere beforehand, so this reaches OpenGL as
        // glTexCoord2f only if the object sets the routing again before calling the handler.
        RoutedTexCoord2f(0.5f, 0.25f);
        if (!DrawsSquare) return;
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(-1, 1, 0);
        glEnd();
    }
    int Draws = 0;
    bool Fails = false, DrawsSquare = false;
};

// Counts the change notices of its objects.
class TCountingScene : public TTestSceneHost {
    KAVORI_CLASS(TCountingScene, TTestSceneHost)
public:
    using TTestSceneHost::TTestSceneHost;
    // Replaces the inherited handling of a notice with plain counting.
    void SignalChange(TObject*) override { ++Notices; }
    int Notices = 0;
};

// A direct-OpenGL object in a scene, drawn on an 8 x 8 off-screen context of Mesa.
class DirectOpenGL : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestDisplay();
        // The entry points are loaded before the context is created, and the context is active
        // before anything is drawn.
        ASSERT_TRUE(LoadOpenGL());
        FContext.CreateOffscreen({}, 8, 8);
        FContext.Activate();
        Rci.skipMaterials = true;
        Rci.modelViewRef = &FModelView;
        // Owned by the form, so TearDown frees it through DestroyComponents and no test deletes
        // it.
        Object = new TDirectOpenGL(&FForm);
        Object->SetScene(&FScene);
        Object->OnRender = TDirectRenderEvent(&FForm, &TDrawingForm::DrawMarker);
    }
    void TearDown() override {
        FForm.DestroyComponents();  // the display list goes while the context exists
        FContext.Deactivate();
        FContext.DestroyGLContext();
    }
    // One frame: the texture coordinates routed nowhere, as another object may leave them.
    Calls Frame() {
        RouteTexCoordsToNone();
        GLRecorder recorder(GLRecorder::Forward);
        Object->RenderObject(Rci);
        return recorder.Calls();
    }
    // Records the four resets by themselves, so the expected sequences follow whatever calls these
    // functions send. Their order matters, as the result is compared call by call with a rendered
    // frame.
    static Calls StateCacheReset() {
        GLRecorder recorder;
        ForgetPolygonMode();
        ResetMaterialColors();
        ForgetTextureBindings();
        RestoreFrontFace();
        return recorder.Calls();
    }

    TGLLinuxContext FContext;
    TRenderContextInfo Rci;
    TMatrix4x4 FModelView = IdentityMatrix4x4;
    TCountingScene FScene{nullptr};
    TDrawingForm FForm{nullptr};
    TDirectOpenGL* Object = nullptr;
};

TEST_F(DirectOpenGL, DrawsDirectlyEveryFrameAndResetsTheStateCache) {
    EXPECT_TRUE(Object->RenderStyle().Contains(rsDirectDraw));
    EXPECT_TRUE(Object->RenderStyle().Contains(rsResetsStateCache));
    Calls expected{"glPushMatrix()", kIdentity, kTexCoord};
    const Calls reset = StateCacheReset();
    // With an empty reset list the comparison below could not show that the cache was reset at
    // all.
    ASSERT_FALSE(reset.empty());
    expected.insert(expected.end(), reset.begin(), reset.end());
    expected.push_back("glPopMatrix()");
    // Identical calls in three frames show that nothing is skipped as already sent, and the
    // handler runs once per frame.
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_EQ(Frame(), expected) << "frame " << frame;
        EXPECT_EQ(FForm.Draws, frame);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DirectOpenGL, BuildListCompilesOnceAfterEachStructureChange) {
    const int before = FScene.Notices;
    Object->SetUseBuildList(true);
    EXPECT_EQ(FScene.Notices, before);  // no notice of its own
    EXPECT_FALSE(Object->RenderStyle().Contains(rsDirectDraw));
    const Calls first = Frame();
    // Asks for the list's number after the first frame has compiled it; the handler count of 1
    // expected for the next frame shows that this did not compile it again.
    const std::string list = std::to_string(Object->PrepareList(Rci));
    const Calls reset = StateCacheReset();
    // The list is compiled first and then called, and the cache reset follows the call, since
    // replaying the list changes state just as the handler would.
    Calls compiled{"glPushMatrix()",
                   kIdentity,
                   "glGenLists(1)",
                   "glNewList(" + list + ", GL_COMPILE)",
                   kTexCoord,
                   "glEndList()",
                   "glCallList(" + list + ")"};
    compiled.insert(compiled.end(), reset.begin(), reset.end());
    compiled.push_back("glPopMatrix()");
    EXPECT_EQ(first, compiled);
    // Indexed by frame, with the frame drawn above as number 0. Frame 1 replays (1), frame 2
    // follows an invalidation and compiles (2), frame 3 replays (2), frame 4 compiles again (3).
    const int draws[] = {1, 1, 2, 2, 3};
    for (int frame = 1; frame < 5; ++frame) {
        if (frame == 2 || frame == 4) Object->InvalidateStructure();
        const Calls calls = Frame();
        // The list keeps its number when it is recompiled, and it is called exactly once per
        // frame.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "glCallList(" + list + ")"), 1);
        EXPECT_EQ(FForm.Draws, draws[frame]) << "frame " << frame;
    }
    Object->SetUseBuildList(false);
    EXPECT_TRUE(Object->RenderStyle().Contains(rsDirectDraw));
    Frame();
    // Back in direct mode the handler runs in the frame itself, taking the count from 3 to 4.
    EXPECT_EQ(FForm.Draws, 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DirectOpenGL, ReplayedListDrawsWhatTheHandlerDrew) {
    FForm.DrawsSquare = true;
    Object->SetUseBuildList(true);
    glViewport(0, 0, 8, 8);
    for (int frame = 0; frame < 2; ++frame) {
        // Clearing to black before each frame means the red in the second one can come only from
        // replaying the list, as the handler runs just once.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Object->RenderObject(Rci);
        glFinish();
        GLubyte rgba[4] = {};
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(rgba[0], 255) << "frame " << frame;
    }
    EXPECT_EQ(FForm.Draws, 1);
}

TEST_F(DirectOpenGL, HandlerFailuresReachTheFrameWithTheListClosed) {
    for (bool useBuildList : {false, true}) {
        SCOPED_TRACE(useBuildList ? "build list" : "direct");
        Object->SetUseBuildList(useBuildList);
        // Forces a compile in build-list mode; a valid list would be replayed without reaching the
        // failing handler.
        Object->InvalidateStructure();
        FForm.Fails = true;
        RouteTexCoordsToNone();
        GLRecorder recorder(GLRecorder::Forward);
        EXPECT_THROW(Object->RenderObject(Rci), Exception);
        const Calls failed = recorder.TakeCalls();
        // The list has to be closed before the matrix is popped, otherwise the pop would be
        // recorded into the list instead of being carried out.
        const Calls ending =
            useBuildList ? Calls{"glEndList()", "glPopMatrix()"} : Calls{"glPopMatrix()"};
        // Guards the iterator arithmetic below, which steps back from the end by the length of the
        // expected ending.
        ASSERT_GE(failed.size(), ending.size());
        EXPECT_EQ(Calls(failed.end() - std::ptrdiff_t(ending.size()), failed.end()), ending);
        FForm.Fails = false;
        // Read after the failed draw, which was counted too.
        const int draws = FForm.Draws;
        Object->RenderObject(Rci);  // compiled again: the failed list was not taken
        EXPECT_EQ(FForm.Draws, draws + 1);
        // A list left open would make the next glNewList raise an OpenGL error, which would show
        // up here.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(DirectOpenGL, WithoutHandlerNothingIsDrawn) {
    // An empty event must be tolerated in both modes; with a build list the object still renders
    // without the handler's texture coordinate.
    Object->OnRender = {};
    for (bool useBuildList : {false, true}) {
        Object->SetUseBuildList(useBuildList);
        const Calls calls = Frame();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), kTexCoord), 0);
    }
    EXPECT_EQ(FForm.Draws, 0);
}

TEST_F(DirectOpenGL, AssignTakesTheBuildListSettingButNotTheHandler) {
    Object->SetUseBuildList(true);
    Object->SetHint("drawn by hand");
    Object->Position()->SetPoint3(1, 2, 3);
    TDirectOpenGL copy(nullptr);
    copy.Assign(Object);
    EXPECT_TRUE(copy.UseBuildList());
    EXPECT_FALSE(copy.RenderStyle().Contains(rsDirectDraw));
    // The handler stays behind, while the setting and the inherited hint and position are copied.
    EXPECT_FALSE(bool(copy.OnRender));
    EXPECT_EQ(copy.Hint(), "drawn by hand");
    EXPECT_EQ(copy.Position()->Y(), 2);
}

TEST_F(DirectOpenGL, StreamsItsSettingAndBindsItsHandlerByName) {
    FForm.SetName("Form1");
    Object->SetName("Direct1");
    const std::string text = ComponentToText(&FForm);
    // The setting is written even when it has never been changed from false.
    EXPECT_NE(text.find("\n    UseBuildList = False\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    OnRender = DrawMarker\n"), std::string::npos) << text;
    Object->SetUseBuildList(true);
    const std::string withList = ComponentToText(&FForm);
    EXPECT_NE(withList.find("\n    UseBuildList = True\n"), std::string::npos) << withList;

    TDrawingForm read(nullptr);
    ReadComponentFromText(withList, &read);
    // The component is looked up by the name it was given above, so streaming has to carry the
    // name too.
    auto* direct = dynamic_cast<TDirectOpenGL*>(read.FindComponent("Direct1"));
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(direct->UseBuildList());
    EXPECT_FALSE(direct->RenderStyle().Contains(rsDirectDraw));
    EXPECT_EQ(ComponentToText(&read), withList);
    TRenderContextInfo rci;
    // The event was bound by name to the form being read, so its counter rises and the original
    // form's stays at 0.
    direct->OnRender(rci);
    EXPECT_EQ(read.Draws, 1);
    EXPECT_EQ(FForm.Draws, 0);
}

}  // namespace
}  // namespace kavori::test
