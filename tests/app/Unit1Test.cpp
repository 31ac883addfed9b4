#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "gl/GLConstants.h"
#include "gl/OpenGL12.h"
#include "platform/Classes.h"
#include "platform/Forms.h"
#include "platform/Streams.h"
#include "platform/XWindowSystem.h"
#include "tests/math/MathExpect.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/WindowCapture.h"

namespace kavori::test {
namespace {

// Mesa unloads its driver when the last connection that used it closes, and its own leaks
// would then be reported without names; a connection of the test's own that is never closed
// keeps the driver loaded until the leak check, where lsan.supp names it.
void KeepDriverLoaded() {
    static Display* const keeper = [] {
        Display* display = XOpenDisplay(UsePrivateTestDisplay().c_str());
        if (display && LoadOpenGL()) glXQueryExtensionsString(display, DefaultScreen(display));
        return display;
    }();
    (void)keeper;
}

// ---- the handlers
// ---------------------------------------------------------------------------------

// One mouse event for the handlers, and what the form holds after it.
struct MouseStep {
    bool Down;  // a press; otherwise a move
    TShiftState Shift;
    int X, Y;
    int StoredX, StoredY;
    float Pitch, Turn;  // the orbit the step asks of the camera (none: 0, 0)
};

// A camera at (1, 1, 1) looking at an object at the origin, in a scene of its own.
struct OrbitScene {
    OrbitScene() {
        Target = Scene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
        Camera = static_cast<TGLCamera*>(Scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
        Camera->Position()->SetPoint3(1, 1, 1);
        Camera->SetTargetObject(Target);
    }
    TKavori Scene{nullptr};
    TGLBaseSceneObject* Target;
    TGLCamera* Camera;
};

TEST(Unit1Handlers, MovesOrbitByTheTravelSinceTheStoredPositionWhenAnyButtonOrModifierIsHeld) {
    const std::vector<MouseStep> steps = {
        {false, {}, 30, 40, 0, 0, 0, 0},                 // no button, no modifier: nothing
        {false, {ssAlt}, 50, 20, 50, 20, -20, -50},      // from the initial (0, 0)
        {true, {ssLeft}, 100, 100, 100, 100, 0, 0},      // a press records, orbits nothing
        {false, {ssLeft}, 100, 90, 100, 90, 10, 0},      // up: positive pitch
        {false, {}, 130, 140, 100, 90, 0, 0},            // stored position unchanged
        {false, {ssCtrl}, 120, 95, 120, 95, -5, -20},    // the whole difference from (100, 90)
        {true, {ssRight}, 100, 100, 100, 100, 0, 0},     // any button records
        {false, {ssRight}, 110, 100, 110, 100, 0, -10},  // right: negative turn
        {false, {ssMiddle}, 100, 100, 100, 100, 0, 10},  // left: positive turn
        {false, {ssShift}, 100, 130, 100, 130, -30, 0},  // Shift alone orbits like a drag
    };
    TForm1 form(nullptr);
    OrbitScene shown, expected;
    form.GLCamera1 = shown.Camera;
    for (size_t i = 0; i < steps.size(); ++i) {
        const MouseStep& step = steps[i];
        SCOPED_TRACE(i);
        if (step.Down)
            form.KavoriViewer1MouseDown(&form, mbLeft, step.Shift, step.X, step.Y);
        else
            form.KavoriViewer1MouseMove(&form, step.Shift, step.X, step.Y);
        expected.Camera->OrbitAroundTarget(step.Pitch, step.Turn);
        EXPECT_EQ(form.LastMouseX, step.StoredX);
        EXPECT_EQ(form.LastMouseY, step.StoredY);
        const TVector p = shown.Camera->Position()->AsVector(),
                      q = expected.Camera->Position()->AsVector();
        EXPECT_NEAR(p.x, q.x, 1e-5);
        EXPECT_NEAR(p.y, q.y, 1e-5);
        EXPECT_NEAR(p.z, q.z, 1e-5);
    }
}

// ---- the main form, shown
// --------------------------------------------------------------------------

uint32_t ButtonFacePixel() {
    const uint32_t bgr = uint32_t(ColorToRGB(clBtnFace));
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// The colour buffer of a buffer's context, as a window capture holds it (top row first).
WindowPixels ReadBuffer(TKavoriBuffer& buffer) {
    const int w = buffer.Viewport().Width, h = buffer.Viewport().Height;
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    buffer.RenderingContext()->Activate();
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    buffer.RenderingContext()->Deactivate();
    WindowPixels image{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
            image.Pixels[size_t(y) * size_t(w) + size_t(x)] =
                uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    return image;
}

// The main form's scene built by hand, with the camera placed at eye, rendered off screen at
// the viewer's size: what the viewer must show when the camera stands there.
WindowPixels RenderFromEye(const TVector& eye, int width = 688, int height = 446) {
    TKavori scene(nullptr);
    auto* cube = static_cast<TCube*>(scene.ObjectRoot()->CreateChild(TCube::StaticClass()));
    auto* light = static_cast<TGLLightSource*>(
        scene.ObjectRoot()->CreateChild(TGLLightSource::StaticClass()));
    light->Position()->SetPoint3(1, 1, 1);
    auto* camera =
        static_cast<TGLCamera*>(scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    camera->Position()->SetPoint3(eye.x, eye.y, eye.z);
    camera->SetTargetObject(cube);
    TKavoriBuffer buffer(nullptr);
    buffer.SetContextOptions({});  // single-buffered: the frame stays readable
    buffer.ResizeViewport(width, height);
    buffer.CreateRenderingContext(TGLDevice{}, true);
    buffer.SetCamera(camera);
    buffer.RenderFrame();
    WindowPixels image = ReadBuffer(buffer);
    buffer.SetCamera(nullptr);
    return image;
}

// Pixels whose channels differ by more than a rounding step.
size_t DifferentPixels(const WindowPixels& a, const WindowPixels& b) {
    if (a.Width != b.Width || a.Height != b.Height) return a.Pixels.size() + b.Pixels.size();
    size_t count = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int(a.Pixels[i] >> shift & 0xFF) - int(b.Pixels[i] >> shift & 0xFF)) > 2) {
                ++count;
                break;
            }
    return count;
}

// (x, y, z) turned about the vertical axis by degrees (counter-clockwise seen from above).
TVector TurnedAboutY(const TVector& p, double degrees) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return {float(c * p.x + s * p.z), p.y, float(-s * p.x + c * p.z), 1};
}

class MainFormTest : public ::testing::Test {
protected:
    // The pointer, the keyboard and the windows read back are this process's alone.
    static void SetUpTestSuite() {
        UsePrivateTestDisplay();
        KeepDriverLoaded();
    }
    void SetUp() override {
        InitializeUnit1();
        Form = std::make_unique<TForm1>(nullptr);
        Form->ReadDescription();
        Form->Show();
        Pump();
    }
    void TearDown() override {
        if (Display* display = XWindowSystem().XDisplay()) {
            for (KeySym key : {XK_Shift_L, XK_Control_L, XK_Alt_L})
                XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, 0);
            for (unsigned button : {1u, 2u, 3u}) XTestFakeButtonEvent(display, button, False, 0);
            Pump();
        }
    }
    static void Pump() {
        for (int i = 0; i < 4; ++i) {
            XSync(XWindowSystem().XDisplay(), False);
            Application->ProcessMessages();
        }
    }
    Display* XDisplay() { return XWindowSystem().XDisplay(); }
    TKavoriViewer* Viewer() { return Form->KavoriViewer1; }
    WindowPixels Shown() { return CaptureWindow(XDisplay(), Viewer()->Handle()); }
    TVector CameraPosition() { return Form->GLCamera1->Position()->AsVector(); }

    // Moves the pointer to (x, y) of the viewer's client area.
    void MoveTo(int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(XDisplay(), Viewer()->Handle(), DefaultRootWindow(XDisplay()), x, y,
                              &rootX, &rootY, &child);
        XTestFakeMotionEvent(XDisplay(), DefaultScreen(XDisplay()), rootX, rootY, 0);
        Pump();
    }
    void Button(unsigned button, bool down) {
        XTestFakeButtonEvent(XDisplay(), button, down, 0);
        Pump();
    }
    void Key(KeySym key, bool down) {
        XTestFakeKeyEvent(XDisplay(), XKeysymToKeycode(XDisplay(), key), down, 0);
        Pump();
    }
    void ExpectShownFrom(const TVector& eye, const std::string& name) {
        const WindowPixels shown = Shown(), expected = RenderFromEye(eye);
        EXPECT_LT(DifferentPixels(shown, expected), shown.Pixels.size() / 500)
            << "see " << SavePng(shown, name) << " and " << SavePng(expected, name + "-expected");
    }

    std::unique_ptr<TForm1> Form;
};

TEST_F(MainFormTest, OpensCaptionedAtTheDesignedSizeWithTheViewerFillingIt) {
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_EQ(Form->Caption(), "Form1");
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(XDisplay(), Form->Handle(), &name));
    EXPECT_STREQ(name, "Form1");
    XFree(name);
    EXPECT_EQ(Form->Width(), 696);
    EXPECT_EQ(Form->Height(), 480);
    EXPECT_EQ(Viewer()->Width(), 688);
    EXPECT_EQ(Viewer()->Height(), 446);
    EXPECT_EQ(Viewer()->Buffer()->Viewport(), (TRectangle{0, 0, 688, 446}));
    XWindowAttributes attributes;
    XGetWindowAttributes(XDisplay(), Viewer()->Handle(), &attributes);
    EXPECT_EQ(attributes.width, 688);
    EXPECT_EQ(attributes.height, 446);
    EXPECT_EQ(attributes.map_state, IsViewable);
    ASSERT_NE(Viewer()->Buffer()->RenderingContext(), nullptr);
    EXPECT_GE(Viewer()->Buffer()->RenderedFrames(), 1);
}

// The description builds the scene: the cube and the light in the object tree (the light in
// slot 0), the camera in the camera tree looking at the cube, handed to the viewer.
TEST_F(MainFormTest, DescriptionBuildsTheSceneTheViewerShows) {
    ASSERT_NE(Form->Kavori1, nullptr);
    ASSERT_NE(Form->Cube1, nullptr);
    ASSERT_NE(Form->GLLightSource1, nullptr);
    ASSERT_NE(Form->GLCamera1, nullptr);
    TKavori& scene = *Form->Kavori1;
    ASSERT_EQ(scene.ObjectRoot()->Count(), 2);
    EXPECT_EQ(scene.ObjectRoot()->Children(0), Form->Cube1);
    EXPECT_EQ(scene.ObjectRoot()->Children(1), Form->GLLightSource1);
    ASSERT_EQ(scene.CameraRoot()->Count(), 1);
    EXPECT_EQ(scene.CameraRoot()->Children(0), Form->GLCamera1);
    EXPECT_EQ(scene.Lights(0), Form->GLLightSource1);
    EXPECT_EQ(Form->GLLightSource1->LightID(), unsigned(GL_LIGHT0));
    EXPECT_EQ(Form->GLCamera1->TargetObject(), Form->Cube1);
    EXPECT_EQ(Form->GLCamera1->FocalLength(), 50);
    EXPECT_EQ(Form->GLCamera1->DepthOfView(), 100);
    EXPECT_EQ(Viewer()->Camera(), Form->GLCamera1);
    EXPECT_EQ(scene.Buffers(), std::vector<TKavoriBuffer*>{Viewer()->Buffer()});
    EXPECT_EQ(Form->Cube1->Owner(), Form.get());
}

// Without its camera the viewer shows the background only, and the scene lets its buffer go.
TEST_F(MainFormTest, DestroyingTheCameraClearsTheViewersCamera) {
    delete Form->GLCamera1;
    EXPECT_EQ(Form->GLCamera1, nullptr);
    EXPECT_EQ(Viewer()->Camera(), nullptr);
    EXPECT_TRUE(Form->Kavori1->Buffers().empty());
    Viewer()->Invalidate();
    Pump();
    const WindowPixels shown = Shown();
    EXPECT_EQ(shown.CountOther(ButtonFacePixel()), 0u)
        << "see " << SavePng(shown, "form1-no-camera");
}

// The lit cube, seen from (1, 1, 1), in the middle of the button face.
TEST_F(MainFormTest, ShowsTheLitCubeFromOneOneOneOnTheButtonFace) {
    const WindowPixels shown = Shown();
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {687, 0}, {0, 445}, {687, 445}})
        EXPECT_EQ(shown.At(x, y), ButtonFacePixel())
            << x << ", " << y << "; see " << SavePng(shown, "form1-cube");
    // The three faces towards the eye, each lit by the light on the same diagonal.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{344, 150}, {300, 250}, {388, 250}}) {
        const uint32_t pixel = shown.At(x, y);
        EXPECT_NE(pixel, ButtonFacePixel())
            << x << ", " << y << "; see " << SavePng(shown, "form1-cube");
        EXPECT_GT(pixel >> 8 & 0xFF, 40u)
            << x << ", " << y << ": not lit; see " << SavePng(shown, "form1-cube");
    }
    EXPECT_GT(shown.CountOther(ButtonFacePixel()), 20000u);
    ExpectShownFrom({1, 1, 1, 1}, "form1-cube");
}

TEST_F(MainFormTest, ViewerFollowsResizesAndAnyBurstOfChangesCostsOneFrame) {
    Form->SetBounds(Form->Left(), Form->Top(), 500, 300);
    Pump();
    EXPECT_EQ(Viewer()->Width(), 500 - kFormFrameLeft - kFormFrameRight);
    EXPECT_EQ(Viewer()->Height(), 300 - kFormFrameTop - kFormFrameBottom);
    EXPECT_EQ(Viewer()->Buffer()->Viewport().Width, 492);
    WindowPixels pixels = Shown();
    EXPECT_EQ(pixels.Width, 492);
    EXPECT_EQ(pixels.At(0, 0), ButtonFacePixel()) << "see " << SavePng(pixels, "form1-resized");
    EXPECT_EQ(DifferentPixels(pixels, RenderFromEye({1, 1, 1, 1}, 492, 266)), 0u)
        << "see " << SavePng(pixels, "form1-resized");

    const int frames = Viewer()->Buffer()->RenderedFrames();
    for (int i = 0; i < 100; ++i) Form->GLCamera1->OrbitAroundTarget(0, 0.1f);
    Pump();
    EXPECT_EQ(Viewer()->Buffer()->RenderedFrames(), frames + 1);
}

// A drag of 30 pixels to the right with any button, or with Shift, Ctrl or Alt held, turns the
// view by 30 degrees about the cube.
TEST_F(MainFormTest, DragOfThirtyPixelsWithAnyButtonOrModifierTurnsTheViewByThirtyDegrees) {
    const TVector expected = TurnedAboutY({1, 1, 1, 1}, -30);
    struct Drag {
        const char* Name;
        unsigned Button;  // 0: a key instead
        KeySym Key;
    };
    for (const Drag& drag : std::vector<Drag>{{"left", 1, 0},
                                              {"middle", 2, 0},
                                              {"right", 3, 0},
                                              {"shift", 0, XK_Shift_L},
                                              {"ctrl", 0, XK_Control_L},
                                              {"alt", 0, XK_Alt_L}}) {
        SCOPED_TRACE(drag.Name);
        Form->GLCamera1->Position()->SetPoint3(1, 1, 1);
        MoveTo(200, 200);
        if (drag.Button) {
            Button(drag.Button, true);
        } else {
            Form->KavoriViewer1MouseDown(Viewer(), mbLeft, {}, 200, 200);  // the stored start
            Key(drag.Key, true);
        }
        for (int x = 210; x <= 230; x += 10) MoveTo(x, 200);
        if (drag.Button)
            Button(drag.Button, false);
        else
            Key(drag.Key, false);
        const TVector p = CameraPosition();
        EXPECT_NEAR(p.x, expected.x, 1e-4);
        EXPECT_NEAR(p.y, expected.y, 1e-4);
        EXPECT_NEAR(p.z, expected.z, 1e-4);
        ExpectShownFrom(expected, std::string("form1-drag-") + drag.Name);
    }
    MoveTo(260, 240);  // no button, no key: nothing moves
    EXPECT_NEAR(CameraPosition().x, expected.x, 1e-4);
}

// Dragging far up or down stops the camera short of the pole: it never passes over the top
// of the cube, so the view stays upright and on the side it started from.
TEST_F(MainFormTest, ViewNeverFlipsOverThePoles) {
    const float distance = std::sqrt(3.0f);
    for (int direction : {-1, 1}) {
        SCOPED_TRACE(direction);
        Form->GLCamera1->Position()->SetPoint3(1, 1, 1);
        MoveTo(300, 220);
        Button(1, true);
        for (int step = 1; step <= 10; ++step)
            MoveTo(300, 220 + direction * 20 * step);  // 200 degrees
        Button(1, false);
        const TVector p = CameraPosition();
        EXPECT_GT(p.x, 0);  // still on the side of (1, 1, 1): not over the pole
        EXPECT_NEAR(p.x, p.z, 1e-4);
        EXPECT_NEAR(VecLength(TAffineVector{p.x, p.y, p.z}), distance, 1e-4);
        const double fromPole = std::acos(std::fabs(p.y) / distance);
        EXPECT_NEAR(fromPole, 0.025, 1e-3);
        EXPECT_GT(p.y * float(direction), 0) << "moving the mouse down lifts the camera";
        ExpectNear(Form->GLCamera1->Up()->AsVector(), {0, 1, 0, 0});
        const float side = distance * float(std::sin(0.025) / std::sqrt(2.0));
        ExpectShownFrom({side, float(direction) * distance * float(std::cos(0.025)), side, 1},
                        "form1-pole");
    }
}

// What the running form holds, written as a description and read into a new form, shows the
// same picture.
TEST_F(MainFormTest, DescriptionWrittenFromTheRunningSceneReadsBackToTheSameImage) {
    Form->KavoriViewer1MouseDown(Viewer(), mbLeft, {ssLeft}, 100, 100);
    Form->KavoriViewer1MouseMove(Viewer(), {ssLeft}, 60, 80);
    Pump();
    const WindowPixels before = Shown();
    // Written while shown: the form read back shows itself, once it is read.
    TMemoryStream stream;
    WriteComponentToStream(stream, Form.get());
    Form.reset();
    Pump();

    stream.SetPosition(0);
    Form = std::make_unique<TForm1>(nullptr);
    ReadComponentFromStream(stream, Form.get());
    EXPECT_TRUE(Form->Visible());
    Pump();
    ASSERT_NE(Form->GLCamera1, nullptr);
    EXPECT_EQ(Form->GLCamera1->TargetObject(), Form->Cube1);
    const WindowPixels after = Shown();
    EXPECT_EQ(DifferentPixels(before, after), 0u)
        << "see " << SavePng(before, "form1-before-writing") << " and "
        << SavePng(after, "form1-read-back");
}

}  // namespace
}  // namespace kavori::test
