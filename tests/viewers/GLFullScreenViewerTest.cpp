/*
 * Drives a full-screen viewer against an X server that can switch modes, and judges the outcome
 * mostly from what that server reports. The fixture sets up a scene and a viewer; a typical test
 * enters full screen, lets pending events run through Pump, then compares window geometry,
 * captured pixels, the screen size and the calls logged by a recorder. Simulated input comes in
 * over a second connection, so it passes through the server before it reaches a handler. The
 * viewer and the display mode are shared state, so the viewer has to go before the screen module
 * is finalized. The tests outside the fixture cover a process that dies in full screen and the
 * storing of properties as text.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/Forms.h"
#include "platform/TextForm.h"
#include "scene/KavoriScene.h"
#include "tests/support/TestDummyXorg.h"
#include "tests/support/WindowCapture.h"
#include "tests/support/XTestInput.h"
#include "viewers/GLFullScreenViewer.h"

namespace kavori::test {
namespace {

// Written as 0xRRGGBB, the layout of the captured pixels: teal is red 0, green 0x80, blue 0x80.
constexpr uint32_t kTealPixel = 0x008080, kRedPixel = 0xFF0000;

// The size of the screen as a new client sees it.
std::pair<int, int> ScreenSize(const std::string& display) {
    // A fresh connection is opened on each call because Xlib takes the screen size from the
    // connection's setup data; one opened before a mode switch could still report the old size.
    Display* connection = XOpenDisplay(display.c_str());
    // No expected size is 0 x 0, so a failed connection shows up as a failed comparison in the
    // caller.
    if (!connection) return {0, 0};
    const int number = DefaultScreen(connection);
    const std::pair<int, int> size{DisplayWidth(connection, number),
                                   DisplayHeight(connection, number)};
    // The macros read the Display structure, which this call frees, so the size is copied out
    // first.
    XCloseDisplay(connection);
    return size;
}

struct TGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool OverrideRedirect = false;
    // Lets one EXPECT_EQ check place, size and the override-redirect flag together.
    bool operator==(const TGeometry&) const = default;
};

// The window's place on the screen and its size, as the server has them.
TGeometry GeometryOf(Window window) {
    Display* display = XWindowSystem().XDisplay();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child = None;
    // The attributes give x and y relative to the parent window, so the window's own origin (0, 0)
    // is translated to root coordinates instead.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height, attributes.override_redirect != 0};
}

// Lets the server and the application handle everything pending: events, then paints.
void Pump() {
    // Handling one event may send requests that cause further events, so a single round might stop
    // halfway; four rounds let such chains settle.
    for (int i = 0; i < 4; ++i) {
        // False keeps the events that arrive in the queue; True would discard them before
        // ProcessMessages sees them.
        XSync(XWindowSystem().XDisplay(), False);
        Application->ProcessMessages();
    }
}

// Records what reaches the viewer's handlers.
class TRecorder : public TComponent {
    // Each handler appends one entry to Calls and one to Senders, so the two lists stay parallel:
    // Senders[i] is the object that made Calls[i].
    KAVORI_CLASS(TRecorder, TComponent)
public:
    using TComponent::TComponent;
    void CloseQuery(TObject* sender, bool& canClose) {
        Calls.emplace_back("close query");
        Senders.push_back(sender);
        // The answer travels back through the reference, so a test chooses between refusing and
        // agreeing by setting AllowClose before the request is handled.
        canClose = AllowClose;
    }
    void Close(TObject* sender, TCloseAction&) {
        Calls.emplace_back("close");
        Senders.push_back(sender);
    }
    void MouseDown(TObject* sender, TMouseButton button, TShiftState, int x, int y) {
        // The button goes in as its enum number, so a left press at (100, 50) reads "down N 100
        // 50" with N = int(mbLeft); the expectations build their text the same way.
        Calls.push_back(Format("down %d %d %d", int(button), x, y));
        Senders.push_back(sender);
    }
    void MouseMove(TObject* sender, TShiftState, int x, int y) {
        Calls.push_back(Format("move %d %d", x, y));
        Senders.push_back(sender);
    }
    void MouseUp(TObject* sender, TMouseButton button, TShiftState, int x, int y) {
        Calls.push_back(Format("up %d %d %d", int(button), x, y));
        Senders.push_back(sender);
    }
    void Wheel(TObject* sender, TShiftState, int delta, TPoint at, bool& handled) {
        Calls.push_back(Format("wheel %d %d %d", delta, at.X, at.Y));
        Senders.push_back(sender);
        handled = true;
    }
    void Clicked(TObject* sender) {
        Calls.emplace_back("click");
        Senders.push_back(sender);
    }
    // The key comes by reference and is only read here, so the recorder does not alter what
    // happens to it afterwards.
    void KeyDown(TObject* sender, uint16_t& key, TShiftState) {
        Calls.push_back(Format("key down %d", int(key)));
        Senders.push_back(sender);
    }
    void KeyUp(TObject* sender, uint16_t& key, TShiftState) {
        Calls.push_back(Format("key up %d", int(key)));
        Senders.push_back(sender);
    }
    void KeyPressed(TObject* sender, char& character) {
        // Logged as a number so that control characters stay readable: Escape gives 27, the letter
        // a gives 97.
        Calls.push_back(Format("key press %d", int(character)));
        Senders.push_back(sender);
    }

    bool AllowClose = true;
    std::vector<std::string> Calls;
    std::vector<TObject*> Senders;
};

// A glowing red unit cube seen from (0, 0, 20) on a teal ground, by a full-screen viewer on a
// server of 1024 x 768 whose output also offers 800 x 600 and 640 x 480.
class FullScreenViewer : public ::testing::Test {
protected:
    void SetUp() override {
        // FScene and FViewer are built by their member initializers, before this line picks the
        // server; anything in their constructors that opened a connection would do so too early.
        FServer = UseDummyXorgDisplay();
        FCamera =
            static_cast<TGLCamera*>(FScene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
        // From 20 units away the unit cube fills only the middle of the picture, which leaves the
        // corners to show the background.
        FCamera->Position()->SetPoint3(0, 0, 20);
        auto* cube = static_cast<TCube*>(FScene.ObjectRoot()->CreateChild(TCube::StaticClass()));
        // With emission alone and black ambient and diffuse, the cube's colour does not depend on
        // any light, so its pixels can be compared with exact red.
        cube->Material()->FrontProperties()->Emission()->SetColor({1, 0, 0, 1});
        cube->Material()->FrontProperties()->Ambient()->SetColor({0, 0, 0, 1});
        cube->Material()->FrontProperties()->Diffuse()->SetColor({0, 0, 0, 1});
        FViewer->SetCamera(FCamera);
        FViewer->Buffer()->SetBackgroundColor(clTeal);
    }
    void TearDown() override {
        // The viewer's destructor leaves full screen, so it runs while the screen module is still
        // up. For a test that has already destroyed the viewer the reset does nothing.
        FViewer.reset();
        FinalizeGLScreen();
    }

    // Valid only in full screen: Form() is null at other times. The window also changes at every
    // restart, so callers ask again instead of keeping an old id.
    Window FullScreenWindow() const { return FViewer->Form()->Handle(); }

    std::string FServer;
    TKavori FScene{nullptr};
    TGLCamera* FCamera = nullptr;
    // Held by pointer so that a test can destroy the viewer early and look at the screen
    // afterwards.
    std::unique_ptr<TGLFullScreenViewer> FViewer = std::make_unique<TGLFullScreenViewer>(nullptr);
    // Declared last, so destroyed before the other members; TearDown has already deleted the
    // viewer that may hold handlers bound to it.
    TRecorder FRecorder{nullptr};
};

TEST_F(FullScreenViewer, SwitchesTheModeCoversTheScreenRendersAndRestoresTheDesktop) {
    // No size is set, so the viewer's own 800 x 600 applies; it differs from the 1024 x 768
    // desktop and forces a switch.
    FViewer->SetFullScreen(true);
    ASSERT_TRUE(FViewer->InFullScreen());
    EXPECT_TRUE(FViewer->ModeSwitched());
    EXPECT_EQ(ScreenSize(FServer), (std::pair{800, 600}));
    ASSERT_NE(FViewer->Form(), nullptr);
    // Kept because the form is gone after leaving, while the id is still needed to ask the server
    // whether the window exists.
    const Window window = FullScreenWindow();
    // No window manager runs: the window is unmanaged and covers the screen.
    EXPECT_EQ(GeometryOf(window), (TGeometry{0, 0, 800, 600, true}));
    Pump();  // the first frame comes with the window's exposure
    const WindowPixels painted = CaptureWindow(XWindowSystem().XDisplay(), window);
    ASSERT_EQ(painted.Width, 800);
    // (400, 300) is the centre, inside the cube; the two points below lie near opposite corners,
    // so a frame smaller than the window would miss one of them.
    EXPECT_EQ(painted.At(400, 300), kRedPixel);
    EXPECT_EQ(painted.At(20, 20), kTealPixel);
    EXPECT_EQ(painted.At(780, 580), kTealPixel);
    // A change of the scene shows at the next paint.
    FViewer->Buffer()->SetBackgroundColor(clNavy);
    // Render is not called here: the new background has to reach the window through the pending
    // paint alone.
    Pump();
    EXPECT_EQ(CaptureWindow(XWindowSystem().XDisplay(), window).At(20, 20), 0x000080u);

    FViewer->SetFullScreen(false);
    EXPECT_FALSE(FViewer->InFullScreen());
    EXPECT_EQ(FViewer->Form(), nullptr);
    EXPECT_EQ(FViewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_FALSE(XWindowSystem().WindowExists(window));
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
    // Full screen can start again.
    FViewer->SetFullScreen(true);
    EXPECT_EQ(ScreenSize(FServer), (std::pair{800, 600}));
    FViewer.reset();  // the destructor leaves full screen
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
}

TEST_F(FullScreenViewer, ARequestEqualToTheDesktopLeavesTheModeAlone) {
    // The desktop's own size, so there is nothing to switch to.
    FViewer->SetWidth(1024);
    FViewer->SetHeight(768);
    FViewer->BeginFullScreen();
    EXPECT_FALSE(FViewer->ModeSwitched());
    // Entry 0 stands for the desktop. The mode table also lists 1024 x 768 as a numbered entry, so
    // 0 shows that this entry was not entered either.
    EXPECT_EQ(CurrentVideoMode(), 0);
    EXPECT_EQ(GeometryOf(FullScreenWindow()), (TGeometry{0, 0, 1024, 768, true}));
    Pump();
    EXPECT_EQ(CaptureWindow(XWindowSystem().XDisplay(), FullScreenWindow()).At(512, 384),
              kRedPixel);
    FViewer->EndFullScreen();
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
}

TEST_F(FullScreenViewer, AnUnsupportedSizeRaisesAndMakesNothing) {
    FViewer->SetWidth(2048);
    FViewer->SetHeight(2048);
    // A plain try block instead of EXPECT_THROW, because the message is checked too; the
    // ADD_FAILURE keeps the test from passing when nothing is thrown.
    try {
        FViewer->BeginFullScreen();
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Unsupported video mode");
    }
    // The failed start must leave no trace: no form, no context, and the desktop still the current
    // mode.
    EXPECT_FALSE(FViewer->InFullScreen());
    EXPECT_EQ(FViewer->Form(), nullptr);
    EXPECT_EQ(FViewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(CurrentVideoMode(), 0);
    // Without full screen there is no window to render into.
    EXPECT_THROW(FViewer->Render(), Exception);
}

TEST_F(FullScreenViewer, BeginningTwiceFailsAnAssertion) {
    FViewer->BeginFullScreen();
    const Window window = FullScreenWindow();
    EXPECT_THROW(FViewer->BeginFullScreen(), EAssertionFailed);
    // The second call must fail before it changes anything, so the first window is still the one
    // in use.
    EXPECT_EQ(FullScreenWindow(), window);
    EXPECT_TRUE(FViewer->InFullScreen());
}

TEST_F(FullScreenViewer, TheWindowsCloseRequestAsksAndEndsFullScreen) {
    FViewer->SetOnCloseQuery(TCloseQueryEvent(&FRecorder, &TRecorder::CloseQuery));
    FViewer->SetOnClose(TCloseEvent(&FRecorder, &TRecorder::Close));
    FViewer->SetFullScreen(true);
    // Saved for the sender comparison at the end; by then the form is gone, so the pointer is
    // compared but not followed.
    TForm* form = FViewer->Form();
    // Refused: full screen goes on.
    FRecorder.AllowClose = false;
    SendCloseRequest(XWindowSystem().XDisplay(), FullScreenWindow());
    Pump();
    EXPECT_EQ(FRecorder.Calls, (std::vector<std::string>{"close query"}));
    ASSERT_TRUE(FViewer->InFullScreen());
    EXPECT_EQ(ScreenSize(FServer), (std::pair{800, 600}));
    // Agreed: the window goes and the desktop comes back.
    FRecorder.AllowClose = true;
    // Read before the request, since Form() is null once the close has been agreed to.
    const Window window = FullScreenWindow();
    SendCloseRequest(XWindowSystem().XDisplay(), window);
    Pump();
    // The list still holds the query refused earlier: one query for the refusal, then a query and
    // a close for the agreement. A refused query is not followed by "close".
    EXPECT_EQ(FRecorder.Calls, (std::vector<std::string>{"close query", "close query", "close"}));
    EXPECT_EQ(FRecorder.Senders, (std::vector<TObject*>{form, form, form}));
    EXPECT_FALSE(FViewer->InFullScreen());
    EXPECT_EQ(FViewer->Form(), nullptr);
    EXPECT_FALSE(XWindowSystem().WindowExists(window));
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
}

TEST_F(FullScreenViewer, AnotherClientDestroyingTheWindowEndsFullScreen) {
    FViewer->SetFullScreen(true);
    Display* other = XOpenDisplay(FServer.c_str());
    ASSERT_NE(other, nullptr);
    // The request comes from another connection, so the application did not ask for it and learns
    // of the loss only through its own events.
    XDestroyWindow(other, FullScreenWindow());
    // Closing the connection also syncs it, so the server has carried out the destruction before
    // Pump looks for the event.
    XCloseDisplay(other);
    Pump();
    EXPECT_FALSE(FViewer->InFullScreen());
    EXPECT_EQ(FViewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
}

TEST_F(FullScreenViewer, AStructuralChangeRestartsFullScreenWithTheNewSettings) {
    // One step of the test: the setting to change, and the screen size expected once the viewer
    // has restarted.
    struct TChange {
        const char* Name;
        std::function<void(TGLFullScreenViewer&)> Apply;
        std::pair<int, int> Screen;
    };
    // The steps run on one viewer and add up: the size step still has 16 bits and stay-on-top in
    // force. It stands last because the steps before it expect 800 x 600; one added after it would
    // start from 640 x 480.
    const TChange changes[] = {
        {"context options",
         [](TGLFullScreenViewer& v) {
             v.Buffer()->SetContextOptions({roDoubleBuffer, roRenderToWindow, roStencilBuffer});
         },
         {800, 600}},
        {"screen depth", [](TGLFullScreenViewer& v) { v.SetScreenDepth(sd16bits); }, {800, 600}},
        {"stay on top", [](TGLFullScreenViewer& v) { v.SetStayOnTop(true); }, {800, 600}},
        {"size",
         [](TGLFullScreenViewer& v) {
             // Each setter acts at once, so between the two the request is 640 x 600, which a
             // larger mode such as 800 x 600 can satisfy; 640 x 480 is asked for only after the
             // second.
             v.SetWidth(640);
             v.SetHeight(480);
         },
         {640, 480}},
    };
    FViewer->SetFullScreen(true);
    for (const TChange& change : changes) {
        const Window before = FullScreenWindow();
        change.Apply(*FViewer);
        // No Pump comes between the change and this check, so the restart must be complete when
        // the setter returns. The assertion also guards FullScreenWindow, which needs a form.
        ASSERT_TRUE(FViewer->InFullScreen()) << change.Name;
        EXPECT_NE(FullScreenWindow(), before) << change.Name;
        EXPECT_FALSE(XWindowSystem().WindowExists(before)) << change.Name;
        EXPECT_NE(FViewer->Buffer()->RenderingContext(), nullptr) << change.Name;
        EXPECT_EQ(ScreenSize(FServer), change.Screen) << change.Name;
        EXPECT_EQ(GeometryOf(FullScreenWindow()),
                  (TGeometry{0, 0, change.Screen.first, change.Screen.second, true}))
            << change.Name;
        Pump();
        // A corner pixel in teal shows that the new window was painted and that the background
        // colour outlived the restart.
        EXPECT_EQ(CaptureWindow(XWindowSystem().XDisplay(), FullScreenWindow()).At(5, 5),
                  kTealPixel)
            << change.Name;
    }
    FViewer->SetFullScreen(false);
    EXPECT_EQ(ScreenSize(FServer), (std::pair{1024, 768}));
    // Out of full screen a change starts nothing.
    FViewer->SetScreenDepth(sd32bits);
    EXPECT_FALSE(FViewer->InFullScreen());
    EXPECT_EQ(FViewer->Form(), nullptr);
}

// What a window manager that offers the full-screen state announces on the root window, set by
// another client; the manager's window closes with that client, leaving the root's record behind.
class TAnnouncedWindowManager {
public:
    explicit TAnnouncedWindowManager(const std::string& server)
        : FDisplay(XOpenDisplay(server.c_str())) {
        const Window root = DefaultRootWindow(FDisplay);
        // A 1 x 1 window that is not mapped; it exists only to be named by the property below.
        FWindow = XCreateSimpleWindow(FDisplay, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom check = XInternAtom(FDisplay, "_NET_SUPPORTING_WM_CHECK", False);
        // By the window manager convention the root and the window itself both carry the window's
        // id. A client follows the root's entry and checks that the window names itself, which
        // fails once the window is gone.
        for (Window window : {root, FWindow})
            XChangeProperty(FDisplay, window, check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&FWindow), 1);
        // Xlib takes data of format 32 as an array of long, even where long has 64 bits, hence
        // unsigned long. The count of 2 passed below is in elements, not bytes.
        const unsigned long supported[] = {
            XInternAtom(FDisplay, "_NET_WM_STATE", False),
            XInternAtom(FDisplay, "_NET_WM_STATE_FULLSCREEN", False)};
        XChangeProperty(FDisplay, root, XInternAtom(FDisplay, "_NET_SUPPORTED", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 2);
        // The viewer reads these properties over a different connection, so they must be on the
        // server before the constructor returns.
        XSync(FDisplay, False);
    }
    ~TAnnouncedWindowManager() { End(); }
    // A copy would close the same connection a second time.
    TAnnouncedWindowManager(const TAnnouncedWindowManager&) = delete;
    TAnnouncedWindowManager& operator=(const TAnnouncedWindowManager&) = delete;
    // May be called more than once: a test ends the manager early, and the destructor's later call
    // finds null and does nothing.
    void End() {
        if (FDisplay) XCloseDisplay(FDisplay);
        FDisplay = nullptr;
    }

private:
    Display* FDisplay;
    Window FWindow = None;
};

// The names of the window's _NET_WM_STATE atoms.
std::vector<std::string> NetWMState(Window window) {
    Display* display = XWindowSystem().XDisplay();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // The length of 16 counts 32-bit units, so up to 16 atoms are read. For a window without the
    // property the call succeeds with type None, which the type check turns into an empty list.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 16,
                           False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        type == XA_ATOM)
        for (unsigned long i = 0; i < count; ++i) {
            // Format 32 data comes back as an array of long, so the items are read at that width
            // and not as 4-byte values.
            char* name = XGetAtomName(display, Atom(reinterpret_cast<unsigned long*>(data)[i]));
            names.emplace_back(name);
            XFree(name);
        }
    // Outside the branch above, so the buffer is also freed when the property has another type.
    if (data) XFree(data);
    return names;
}

TEST_F(FullScreenViewer, UnderAWindowManagerTheWindowAsksForTheFullScreenState) {
    // Announced before full screen begins, because the kind of window is settled when it is made.
    TAnnouncedWindowManager manager(FServer);
    FViewer->SetStayOnTop(true);
    FViewer->SetFullScreen(true);
    // An override-redirect window bypasses the window manager, so one that asks a manager for the
    // full-screen state must not be of that kind.
    EXPECT_FALSE(GeometryOf(FullScreenWindow()).OverrideRedirect);
    EXPECT_EQ(NetWMState(FullScreenWindow()),
              (std::vector<std::string>{"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"}));
    // This restarts full screen with a new window, so the state is read from a freshly fetched
    // handle.
    FViewer->SetStayOnTop(false);
    EXPECT_EQ(NetWMState(FullScreenWindow()),
              (std::vector<std::string>{"_NET_WM_STATE_FULLSCREEN"}));
    // A manager that ended leaves its record on the root, naming a window that is gone.
    manager.End();
    // Leaving and entering again makes the viewer look for a manager anew. The root still
    // advertises the full-screen state; the missing window is what sends the viewer back to the
    // unmanaged kind.
    FViewer->SetFullScreen(false);
    FViewer->SetFullScreen(true);
    EXPECT_TRUE(GeometryOf(FullScreenWindow()).OverrideRedirect);
    EXPECT_TRUE(NetWMState(FullScreenWindow()).empty());
}

TEST_F(FullScreenViewer, TheWindowsMouseEventsReachTheHandlers) {
    FViewer->SetOnMouseDown(TMouseEvent(&FRecorder, &TRecorder::MouseDown));
    FViewer->SetFullScreen(true);
    // Handlers set while in full screen are bound at once.
    FViewer->SetOnMouseMove(TMouseMoveEvent(&FRecorder, &TRecorder::MouseMove));
    FViewer->SetOnMouseUp(TMouseEvent(&FRecorder, &TRecorder::MouseUp));
    Pump();
    Display* other = XOpenDisplay(FServer.c_str());
    ASSERT_NE(other, nullptr);
    {
        // The inner block ends the helper's life before its connection is closed below.
        XTestInput input(other);
        input.MoveTo(FullScreenWindow(), 100, 50);
        input.Press(Button1);
        input.Release(Button1);
        // Makes sure the server has processed the simulated input before Pump collects the
        // resulting events.
        XSync(other, False);
    }
    Pump();
    XCloseDisplay(other);
    EXPECT_EQ(FRecorder.Calls,
              (std::vector<std::string>{"move 100 50", Format("down %d 100 50", int(mbLeft)),
                                        Format("up %d 100 50", int(mbLeft))}));
    for (TObject* sender : FRecorder.Senders) EXPECT_EQ(sender, FViewer->Form());
}

// Without a window manager the window takes the keyboard itself; clicks, wheel steps and keys
// reach the viewer's handlers with the window as their sender.
TEST_F(FullScreenViewer, ClicksWheelStepsAndKeysReachTheHandlers) {
    FViewer->SetOnClick(TNotifyEvent(&FRecorder, &TRecorder::Clicked));
    FViewer->SetOnMouseWheel(TMouseWheelEvent(&FRecorder, &TRecorder::Wheel));
    FViewer->SetOnKeyDown(TKeyEvent(&FRecorder, &TRecorder::KeyDown));
    FViewer->SetOnKeyUp(TKeyEvent(&FRecorder, &TRecorder::KeyUp));
    FViewer->SetOnKeyPress(TKeyPressEvent(&FRecorder, &TRecorder::KeyPressed));
    FViewer->SetFullScreen(true);
    Pump();
    Display* other = XOpenDisplay(FServer.c_str());
    ASSERT_NE(other, nullptr);
    {
        XTestInput input(other);
        input.MoveTo(FullScreenWindow(), 30, 40);
        input.Press(Button1);
        input.Release(Button1);
        // X reports the wheel as buttons: button 4 is one step up, expected below as a single call
        // with delta 120 for the press and release together.
        input.Press(Button4);
        input.Release(Button4);
        input.Tap(XK_a);
        input.Tap(XK_Escape);
        XSync(other, False);
    }
    Pump();
    XCloseDisplay(other);
    // Key down and key up carry a key code, key press a character: the A key gives 65, 97, 65. For
    // Escape both are 27.
    EXPECT_EQ(FRecorder.Calls,
              (std::vector<std::string>{"click", "wheel 120 30 40", "key down 65", "key press 97",
                                        "key up 65", "key down 27", "key press 27", "key up 27"}));
    for (TObject* sender : FRecorder.Senders) EXPECT_EQ(sender, FViewer->Form());
}

// The child process of the death test enters full screen and ends by an exception no one
// catches, which aborts it; its own connection is its first (the parent makes none before).
TEST(FullScreenViewerEnd, AProgramEndedByAnExceptionRestoresTheDesktop) {
    const std::string& server = UseDummyXorgDisplay();
    // The fast style forks and runs the statement directly in the child instead of starting the
    // test program again.
    GTEST_FLAG_SET(death_test_style, "fast");
    // An exception that leaves a thread's function calls std::terminate, which aborts. Thrown on
    // the test's own thread, it would be caught by the test framework instead. Whether the
    // viewer's destructor runs first is up to the implementation, so the restoration cannot count
    // on it.
    EXPECT_EXIT(std::thread([] {
                    TGLFullScreenViewer viewer(nullptr);
                    viewer.SetFullScreen(true);
                    // An exit code of 3 is not death by SIGABRT, so a child that did not switch
                    // the mode fails the test instead of passing with nothing to restore.
                    if (!viewer.ModeSwitched() || CurrentVideoMode() == 0) std::_Exit(3);
                    throw std::runtime_error("lost");
                }).join(),
                ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(ScreenSize(server), (std::pair{1024, 768}));
}

TEST(FullScreenViewerClass, IsRegisteredAndStoresWhatDiffersFromTheDefaults) {
    EXPECT_EQ(FindClass("TGLFullScreenViewer"), TGLFullScreenViewer::StaticClass());
    TGLFullScreenViewer viewer(nullptr);
    viewer.SetName("GLFullScreenViewer1");
    EXPECT_EQ(viewer.Width(), 800);
    EXPECT_EQ(viewer.Height(), 600);
    // 800 x 600 differs from the declared default of 256 and is written.
    const std::string fresh = ComponentToText(&viewer);
    EXPECT_NE(fresh.find("  Width = 800\n"), std::string::npos) << fresh;
    EXPECT_EQ(fresh.find("ScreenDepth"), std::string::npos) << fresh;
    EXPECT_EQ(fresh.find("VSync"), std::string::npos) << fresh;

    // 256 is the declared default: not written, and so read back as the constructor's size.
    viewer.SetWidth(256);
    viewer.SetHeight(256);
    const std::string square = ComponentToText(&viewer);
    EXPECT_EQ(square.find("Width"), std::string::npos) << square;
    TGLFullScreenViewer squareBack(nullptr);
    // The text holds no width or height, so reading leaves the values the constructor gave: 256
    // goes out and 800 x 600 comes back.
    ReadComponentFromText(square, &squareBack);
    EXPECT_EQ(squareBack.Width(), 800);
    EXPECT_EQ(squareBack.Height(), 600);

    // The size, depth and stay-on-top setting are moved away from a new viewer's values, so one
    // lost on the way through the text would show as a mismatch.
    viewer.SetWidth(640);
    viewer.SetHeight(480);
    viewer.SetScreenDepth(sd16bits);
    viewer.SetStayOnTop(true);
    viewer.SetVSync(vsmNoSync);
    viewer.SetCursor(crNone);
    const std::string text = ComponentToText(&viewer);
    TGLFullScreenViewer back(nullptr);
    ReadComponentFromText(text, &back);
    EXPECT_EQ(back.Width(), 640) << text;
    EXPECT_EQ(back.Height(), 480);
    EXPECT_EQ(back.ScreenDepth(), sd16bits);
    EXPECT_TRUE(back.StayOnTop());
    EXPECT_EQ(back.VSync(), vsmNoSync);
    EXPECT_EQ(back.Cursor(), crNone);
    // Reading the settings back must not itself start full screen.
    EXPECT_FALSE(back.InFullScreen());
}

}  // namespace
}  // namespace kavori::test
