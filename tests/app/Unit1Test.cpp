#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "TestDisplay.h"
#include "Unit1.h"
#include "WindowCapture.h"
#include "XWindowSystem.h"

// The driver leaks a little state on its first use and is unloaded before the leak check, so
// its frames are unnamed then; the full unwinder reaches the engine's frames that the leak
// suppressions name (tests/support/lsan.supp). Read by the address sanitizer at start.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace kavori::test {
namespace {

// ---- the handlers ---------------------------------------------------------------------------------

// One mouse event for the handlers, and what the form holds after it.
struct MouseStep {
    bool Down;  // a press; otherwise a move
    TShiftState Shift;
    int X, Y;
    int StoredX, StoredY;
    int Orbits;  // moves that asked for an orbit so far
    float Pitch, Turn;  // the last orbit asked for
};

TEST(Unit1Handlers, MovesOrbitByTheTravelSinceTheStoredPositionWhenAnyButtonOrModifierIsHeld) {
    const std::vector<MouseStep> steps = {
        {false, {}, 30, 40, 0, 0, 0, 0, 0},                // no button, no modifier: nothing
        {false, {ssAlt}, 50, 20, 50, 20, 1, -20, -50},     // from the initial (0, 0)
        {true, {ssLeft}, 100, 100, 100, 100, 1, -20, -50}, // a press records, orbits nothing
        {false, {ssLeft}, 100, 90, 100, 90, 2, 10, 0},     // up: positive pitch
        {false, {}, 130, 140, 100, 90, 2, 10, 0},          // stored position unchanged
        {false, {ssCtrl}, 120, 95, 120, 95, 3, -5, -20},   // the whole difference from (100, 90)
        {true, {ssRight}, 100, 100, 100, 100, 3, -5, -20}, // any button records
        {false, {ssRight}, 110, 100, 110, 100, 4, 0, -10}, // right: negative turn
        {false, {ssMiddle}, 100, 100, 100, 100, 5, 0, 10}, // left: positive turn
        {false, {ssShift}, 100, 130, 100, 130, 6, -30, 0}, // Shift alone orbits like a drag
    };
    TForm1 form(nullptr);
    for (size_t i = 0; i < steps.size(); ++i) {
        const MouseStep& step = steps[i];
        SCOPED_TRACE(i);
        if (step.Down)
            form.KavoriViewer1MouseDown(&form, mbLeft, step.Shift, step.X, step.Y);
        else
            form.KavoriViewer1MouseMove(&form, step.Shift, step.X, step.Y);
        EXPECT_EQ(form.LastMouseX, step.StoredX);
        EXPECT_EQ(form.LastMouseY, step.StoredY);
        EXPECT_EQ(form.OrbitCount, step.Orbits);
        EXPECT_EQ(form.LastPitchDelta, step.Pitch);
        EXPECT_EQ(form.LastTurnDelta, step.Turn);
    }
}

// ---- the main form, shown --------------------------------------------------------------------------

uint32_t ButtonFacePixel() {
    const uint32_t bgr = uint32_t(ColorToRGB(clBtnFace));
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

class MainFormTest : public ::testing::Test {
protected:
    // The pointer, the keyboard and the windows read back are this process's alone.
    static void SetUpTestSuite() { UsePrivateTestDisplay(); }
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

    // Moves the pointer to (x, y) of the viewer's client area.
    void MoveTo(int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(XDisplay(), Viewer()->Handle(), DefaultRootWindow(XDisplay()), x, y, &rootX, &rootY,
                              &child);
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
    void ExpectOrbit(int count, float pitch, float turn, int x, int y) {
        EXPECT_EQ(Form->OrbitCount, count);
        EXPECT_EQ(Form->LastPitchDelta, pitch);
        EXPECT_EQ(Form->LastTurnDelta, turn);
        EXPECT_EQ(Form->LastMouseX, x);
        EXPECT_EQ(Form->LastMouseY, y);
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

    WindowPixels pixels = CaptureWindow(XDisplay(), Viewer()->Handle());
    EXPECT_EQ(pixels.CountOther(ButtonFacePixel()), 0u) << "see " << SavePng(pixels, "form1-first-paint");
}

TEST_F(MainFormTest, ViewerFollowsResizesAndEveryPaintClearsToTheButtonFace) {
    Form->SetBounds(Form->Left(), Form->Top(), 500, 300);
    Pump();
    EXPECT_EQ(Viewer()->Width(), 500 - kFormFrameLeft - kFormFrameRight);
    EXPECT_EQ(Viewer()->Height(), 300 - kFormFrameTop - kFormFrameBottom);
    EXPECT_EQ(Viewer()->Buffer()->Viewport().Width, 492);
    WindowPixels pixels = CaptureWindow(XDisplay(), Viewer()->Handle());
    EXPECT_EQ(pixels.Width, 492);
    EXPECT_EQ(pixels.CountOther(ButtonFacePixel()), 0u) << "see " << SavePng(pixels, "form1-resized");

    const int frames = Viewer()->Buffer()->RenderedFrames();
    for (int i = 0; i < 100; ++i) Viewer()->Invalidate();
    Pump();
    EXPECT_EQ(Viewer()->Buffer()->RenderedFrames(), frames + 1);
}

// Real pointer and keyboard events through the server reach the handlers.
TEST_F(MainFormTest, SyntheticMouseEventsReachTheHandlers) {
    MoveTo(30, 40);  // no button, no modifier: nothing
    ExpectOrbit(0, 0, 0, 0, 0);
    Key(XK_Alt_L, true);
    MoveTo(50, 20);
    Key(XK_Alt_L, false);
    ExpectOrbit(1, -20, -50, 50, 20);

    MoveTo(100, 100);
    Button(1, true);
    ExpectOrbit(1, -20, -50, 100, 100);
    MoveTo(100, 90);
    Button(1, false);
    ExpectOrbit(2, 10, 0, 100, 90);

    MoveTo(130, 140);
    ExpectOrbit(2, 10, 0, 100, 90);
    Key(XK_Control_L, true);
    MoveTo(120, 95);
    Key(XK_Control_L, false);
    ExpectOrbit(3, -5, -20, 120, 95);

    for (unsigned button : {3u, 2u}) {
        SCOPED_TRACE(button);
        MoveTo(100, 100);
        Button(button, true);
        MoveTo(110, 100);
        Button(button, false);
        EXPECT_EQ(Form->LastPitchDelta, 0);
        EXPECT_EQ(Form->LastTurnDelta, -10);
    }
    Key(XK_Shift_L, true);
    MoveTo(110, 130);
    Key(XK_Shift_L, false);
    ExpectOrbit(6, -30, 0, 110, 130);
}

}  // namespace
}  // namespace kavori::test
