/*
 * Checks how windowed controls behave on an X display: alignment and resizing, painting, mouse
 * events, and the creation and loss of windows and OpenGL contexts. Tests change a control through
 * the program or from outside and then turn the message loop with RunUntil, Settle or
 * ProcessMessages where a result depends on paints or X events, which are handled there. Results
 * are compared with the counters and records of the test controls, and in places with what the
 * server reports over the test's own connection, Other(). The panel classes defined here add a
 * paint that fails and a paint through OpenGL.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <array>
#include <utility>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "tests/platform/WindowTestSupport.h"
#include "tests/support/XTestInput.h"

namespace kavori::test {
namespace {

using ControlsTest = WindowTest;

constexpr uint32_t kButtonFaceRGB = 0xD4D0C8;  // clBtnFace of the theme table

TEST_F(ControlsTest, ClientAlignedChildFollowsEveryResizeOfItsParent) {
    TTestForm1* form = ShowTestForm(FApplication);
    TTestPanel* panel = form->Panel1;
    // A resize from outside (a user dragging the frame) and one by the program.
    XResizeWindow(Other(), form->Handle(), 500, 300);
    ASSERT_TRUE(
        RunUntil([form] { return form->ClientWidth() == 500 && form->ClientHeight() == 300; }));
    EXPECT_EQ(form->Width(), 500 + kFormFrameLeft + kFormFrameRight);
    EXPECT_EQ(panel->Width(), 500);
    EXPECT_EQ(panel->Height(), 300);
    // Form bounds include the frame: 408 by 334 outside leaves 400 by 300 for the panel, 8 and 34
    // less.
    form->SetBounds(form->Left(), form->Top(), 408, 334);
    Settle();
    EXPECT_EQ(panel->Width(), 400);
    EXPECT_EQ(panel->Height(), 300);
    XWindowAttributes attributes{};
    // Asks the server, because the control's own Width and Height could be right while its window
    // was never resized.
    XGetWindowAttributes(Other(), panel->Handle(), &attributes);
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 300);
    EXPECT_GE(panel->Resizes, 2);
    // Moving the child by the program does not take it out of its place.
    panel->SetBounds(10, 10, 50, 50);
    EXPECT_EQ(panel->Left(), 0);
    EXPECT_EQ(panel->Width(), 400);
}

TEST_F(ControlsTest, SideAlignedChildrenShareTheClientArea) {
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    TWinControl top(nullptr), left(nullptr), client(nullptr);
    top.SetHeight(10);
    left.SetWidth(30);
    // The client control gets its parent first, yet must end up with what the others leave. Top
    // takes the full width and 10 rows, left takes 30 columns of the 90 rows below, and client
    // keeps 200 - 30 = 170 by 100 - 10 = 90.
    for (auto [control, align] : {std::pair{&client, alClient}, {&top, alTop}, {&left, alLeft}}) {
        control->SetAlign(align);
        control->SetParent(&form);
    }
    EXPECT_EQ((std::array{top.Left(), top.Top(), top.Width(), top.Height()}),
              (std::array{0, 0, 200, 10}));
    EXPECT_EQ((std::array{left.Left(), left.Top(), left.Width(), left.Height()}),
              (std::array{0, 10, 30, 90}));
    EXPECT_EQ((std::array{client.Left(), client.Top(), client.Width(), client.Height()}),
              (std::array{30, 10, 170, 90}));
}

TEST_F(ControlsTest, PaintClearsToTheFormColour) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    // The panel fills the client area and would hide the colour under test.
    form->Panel1->Hide();
    form->Show();
    ASSERT_TRUE(RunUntil([form] { return form->Paints > 0; }));
    EXPECT_EQ(PixelAt(form->Handle(), 0, 0), kButtonFaceRGB);
    EXPECT_EQ(PixelAt(form->Handle(), 687, 445), kButtonFaceRGB);
    // Drawn over, then repainted in a new colour.
    GC gc = XCreateGC(Other(), form->Handle(), 0, nullptr);
    XFillRectangle(Other(), form->Handle(), gc, 0, 0, 688, 446);
    XFreeGC(Other(), gc);
    form->SetColor(clRed);
    // The count is read after SetColor, so the wait passes only when the paint comes later from
    // the loop; no Invalidate call is needed for it.
    const int paints = form->Paints;
    ASSERT_TRUE(RunUntil([&] { return form->Paints > paints; }));
    EXPECT_EQ(PixelAt(form->Handle(), 300, 200), 0xFF0000u);
}

TEST_F(ControlsTest, ManyInvalidationsBetweenTwoTurnsPaintOnce) {
    TTestForm1* form = ShowTestForm(FApplication);
    TTestPanel* panel = form->Panel1;
    Settle();
    const int before = panel->Paints;
    // Invalidating only marks the panel. A thousand marks leave one paint for the next turn, and
    // none for the turn after.
    for (int i = 0; i < 1000; ++i) panel->Invalidate();
    FApplication.ProcessMessages();
    EXPECT_EQ(panel->Paints, before + 1);
    FApplication.ProcessMessages();
    EXPECT_EQ(panel->Paints, before + 1);
    // A hidden control is not painted.
    panel->Hide();
    panel->Invalidate();
    Settle();
    EXPECT_EQ(panel->Paints, before + 1);
}

TEST_F(ControlsTest, PendingEventsAreHandledBeforeAnyPaint) {
    TTestForm1* form = ShowTestForm(FApplication);
    TTestPanel* panel = form->Panel1;
    XTestInput input(Other());
    input.MoveTo(panel->Handle(), 1, 1);
    Settle();
    form->Mouse.clear();
    const int paints = panel->Paints;
    panel->Invalidate();
    for (int x : {10, 20, 30}) input.MoveTo(panel->Handle(), x, 5);
    XSync(XWindowSystem().XDisplay(), False);  // the three moves are queued
    // Each turn handles one event, so three turns use up the three moves and the paint has to wait
    // for the fourth.
    for (int turn = 0; turn < 3; ++turn) FApplication.HandleMessage();
    EXPECT_EQ(form->Mouse.size(), 3u);
    EXPECT_EQ(panel->Paints, paints);
    FApplication.HandleMessage();
    EXPECT_EQ(panel->Paints, paints + 1);
}

// A panel whose next paint fails.
class TFailingPanel : public TTestPanel {
    KAVORI_CLASS(TFailingPanel, TTestPanel)
public:
    using TTestPanel::TTestPanel;
    bool Fail = false;

protected:
    void Paint() override {
        TTestPanel::Paint();
        // The flag is cleared before the throw, so one failure is given for each time it is set
        // and the next paint succeeds.
        if (std::exchange(Fail, false)) throw Exception("paint failed");
    }
};

class TErrorLog : public TObject {
public:
    std::vector<std::string> Messages;
    void Report(TObject*, const Exception& error) { Messages.push_back(error.Message()); }
};

TEST_F(ControlsTest, FailedPaintIsReportedAndNoPaintIsLost) {
    TForm form(nullptr);
    TFailingPanel failing(nullptr), other(nullptr);
    failing.SetAlign(alLeft);
    failing.SetWidth(100);
    other.SetAlign(alClient);
    failing.SetParent(&form);
    other.SetParent(&form);
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return failing.Paints > 0 && other.Paints > 0; }));
    TErrorLog log;
    FApplication.OnException = TEvent<TObject*, const Exception&>(&log, &TErrorLog::Report);
    failing.Fail = true;
    failing.Invalidate();
    other.Invalidate();
    const int paints = other.Paints;
    // The exception may cut this turn short before the other panel is painted. The second call
    // gives it its turn, and the exact count shows that its paint was neither lost nor repeated.
    FApplication.ProcessMessages();
    EXPECT_EQ(log.Messages, std::vector<std::string>{"paint failed"});
    FApplication.ProcessMessages();
    EXPECT_EQ(other.Paints, paints + 1);
    failing.Invalidate();
    FApplication.ProcessMessages();
    EXPECT_EQ(log.Messages.size(), 1u);
}

struct MouseCase {
    unsigned Button;  // 0: no button
    KeySym Modifier;  // 0: none
    // Not read in the cases without a button; mbLeft merely fills the place there.
    TMouseButton Expected;
    TShiftState Held;  // the shift state while the button and the modifier are down
};

TEST_F(ControlsTest, MouseEventsCarryButtonShiftStateAndClientCoordinates) {
    TTestForm1* form = ShowTestForm(FApplication);
    TTestPanel* panel = form->Panel1;
    // A client-aligned panel would not keep the bounds set next. Away from the form's corner,
    // panel coordinates differ from form coordinates, so a mix-up would show.
    panel->SetAlign(alNone);
    panel->SetBounds(40, 30, 300, 200);
    Settle();
    XTestInput input(Other());
    const MouseCase cases[] = {
        {Button1, 0, mbLeft, {ssLeft}},
        {Button2, 0, mbMiddle, {ssMiddle}},
        {Button3, 0, mbRight, {ssRight}},
        {Button1, XK_Shift_L, mbLeft, {ssLeft, ssShift}},
        {Button3, XK_Control_L, mbRight, {ssRight, ssCtrl}},
        {Button2, XK_Alt_L, mbMiddle, {ssMiddle, ssAlt}},
        {0, XK_Shift_L, mbLeft, {ssShift}},
        {0, XK_Control_L, mbLeft, {ssCtrl}},
        {0, XK_Alt_L, mbLeft, {ssAlt}},
        {0, 0, mbLeft, {}},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.Button << " key " << c.Modifier);
        input.MoveTo(panel->Handle(), 10, 20);
        Settle();
        form->Mouse.clear();
        if (c.Modifier) input.KeyDown(c.Modifier);
        if (c.Button) input.Press(c.Button);
        input.MoveTo(panel->Handle(), 25, 12);
        if (c.Button) input.Release(c.Button);
        if (c.Modifier) input.KeyUp(c.Modifier);
        // With a button the records are down, move and up; without one there is the move alone.
        ASSERT_TRUE(RunUntil([&] { return form->Mouse.size() >= (c.Button ? 3u : 1u); }));
        const TMouseRecord* move = &form->Mouse[0];
        if (c.Button) {
            const TMouseRecord& down = form->Mouse[0];
            EXPECT_EQ(down.Kind, "down");
            EXPECT_EQ(down.Button, c.Expected);
            EXPECT_EQ(down.Shift, c.Held);
            EXPECT_EQ(down.X, 10);
            EXPECT_EQ(down.Y, 20);
            const TMouseRecord& up = form->Mouse[2];
            EXPECT_EQ(up.Kind, "up");
            EXPECT_EQ(up.Button, c.Expected);
            // The up event shows the state after the release: {ssLeft, ssShift} while held becomes
            // {ssShift}.
            EXPECT_EQ(up.Shift, c.Held - TShiftState({ssLeft, ssMiddle, ssRight}));
            move = &form->Mouse[1];
        }
        EXPECT_EQ(move->Kind, "move");
        EXPECT_EQ(move->Shift, c.Held);
        EXPECT_EQ(move->X, 25);
        EXPECT_EQ(move->Y, 12);
    }
}

TEST_F(ControlsTest, SecondQuickPressIsADoubleClick) {
    TTestForm1* form = ShowTestForm(FApplication);
    XTestInput input(Other());
    input.MoveTo(form->Panel1->Handle(), 5, 5);
    for (int i = 0; i < 3; ++i) {
        input.Press(Button1);
        input.Release(Button1);
    }
    // Six records are enough even if the first move is one of them: move, down, up, down, up, down
    // still has all three presses.
    ASSERT_TRUE(RunUntil([form] { return form->Mouse.size() >= 6; }));
    std::vector<bool> doubles;
    for (const TMouseRecord& record : form->Mouse)
        if (record.Kind == "down") doubles.push_back(record.Shift.Contains(ssDouble));
    EXPECT_EQ(doubles, (std::vector<bool>{false, true, false}));
}

TEST_F(ControlsTest, WindowsAreMadeOnDemandAndRemade) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    TTestPanel* panel = form->Panel1;
    EXPECT_FALSE(form->HandleAllocated());
    // CreateForm alone makes no window. Asking for the child's handle also makes the parent's,
    // since an X window can only be created inside an existing parent.
    panel->HandleNeeded();
    EXPECT_TRUE(form->HandleAllocated());
    const Window old = panel->Handle();
    // Destroying the form's window takes the panel's with it, so the panel is told once and gets a
    // new window too.
    form->RecreateWnd();
    EXPECT_EQ(panel->DestroyNotices, 1);
    ASSERT_TRUE(panel->HandleAllocated());
    EXPECT_NE(panel->Handle(), old);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(Other(), panel->Handle(), &root, &parent, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parent, form->Handle());
    // A control without parent has no window until it gets one.
    TTestPanel loose(nullptr);
    loose.Show();
    EXPECT_FALSE(loose.HandleAllocated());
    loose.SetParent(form);
    EXPECT_TRUE(loose.HandleAllocated());
    loose.SetParent(nullptr);
    EXPECT_FALSE(loose.HandleAllocated());
    EXPECT_EQ(loose.DestroyNotices, 1);
}

// A context on a window that is not a control's own (a control's own context is its owner's
// to release, in DestroyingWindow) is released while the window still exists.
TEST_F(ControlsTest, RenderingContextsInsideAWindowGoBeforeIt) {
    TTestForm1* form = nullptr;
    FApplication.CreateForm(form);
    Display* display = XWindowSystem().XDisplay();
    const Window inner =
        XCreateSimpleWindow(display, form->Panel1->Handle(), 0, 0, 10, 10, 0, 0, 0);
    bool existedAtNotice = false;
    // The callback has to run before the server destroys the window: XGetWindowAttributes returns
    // nonzero just while it exists. It also ends the tracking, so the count at the end is zero.
    TrackWindow(display, inner, [&] {
        XWindowAttributes attributes;
        existedAtNotice = XGetWindowAttributes(display, inner, &attributes) != 0;
        UntrackWindow(display, inner);
    });
    delete form;
    EXPECT_TRUE(existedAtNotice);
    EXPECT_EQ(TrackedWindowCount(), 0);
}

TEST_F(ControlsTest, ClosingTheConnectionReleasesContextsAndForgetsWindows) {
    TTestForm1* form = ShowTestForm(FApplication);
    Display* display = XWindowSystem().XDisplay();
    const Window inner =
        XCreateSimpleWindow(display, form->Panel1->Handle(), 0, 0, 10, 10, 0, 0, 0);
    int notices = 0;
    TrackWindow(display, inner, [&] {
        ++notices;
        UntrackWindow(display, inner);
    });
    XWindowSystem().Close();
    EXPECT_EQ(notices, 1);
    // The controls outlive the connection, but their handles belong to it and are given up, so
    // that HandleNeeded can make new ones.
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_EQ(form->Panel1->DestroyNotices, 1);
    // A new connection gets new windows.
    form->Panel1->HandleNeeded();
    EXPECT_TRUE(RunUntil([form] { return form->Panel1->Paints > 1; }));
}

// A control with a rendering context, made the way a viewer makes one: the window takes the
// context's visual, the context follows the window, the paint clears in OpenGL.
class TGLPanel : public TWinControl {
    KAVORI_CLASS(TGLPanel, TWinControl)
public:
    explicit TGLPanel(TComponent* owner) : TWinControl(owner) {
        SetControlStyle({csOpaque});
        FContext.SetFlags({cfDoubleBuffered});
    }
    // The window has to go here and not in the base destructor: by then FContext would be
    // destroyed and a call of DestroyingWindow would no longer reach this class.
    ~TGLPanel() override { DestroyHandle(); }
    TGLLinuxContext& Context() { return FContext; }
    VisualID ChosenVisual = 0;
    int Paints = 0;

protected:
    // An X window's visual is fixed at creation, so the context has to choose it here, before the
    // window is made. A visual also needs the matching depth, hence both are set.
    void CreateParams(TCreateParams& params) override {
        TWinControl::CreateParams(params);
        auto* info = reinterpret_cast<XVisualInfo*>(
            FContext.ChooseWindowVisual(XDisplay(), DefaultScreen(XDisplay())));
        ASSERT_NE(info, nullptr);
        params.WindowVisual = reinterpret_cast<TXVisual*>(info->visual);
        params.Depth = info->depth;
        ChosenVisual = info->visualid;
        // Frees just the description; the Visual it points to belongs to the display and stays
        // valid.
        XFree(info);
    }
    void CreateWnd() override {
        TWinControl::CreateWnd();
        // Runs after the base class, because the context needs the finished window's handle.
        FContext.CreateOnDevice({XDisplay(), Handle()});
    }
    void DestroyingWindow() override {
        // Called while the window still exists. The check covers a window that goes without a
        // context having been made.
        if (FContext.IsCreated()) FContext.DestroyGLContext();
    }
    void Paint() override {
        ++Paints;
        FContext.Activate();
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        FContext.SwapBuffers();
        // Waits until the drawing is done, so that a pixel read over the other connection finds
        // the finished picture.
        glFinish();
        FContext.Deactivate();
    }

private:
    TGLLinuxContext FContext;
};

TEST_F(ControlsTest, WindowTakesTheVisualItsControlChooses) {
    ASSERT_TRUE(LoadOpenGL());
    // The window system closes its connection at the end, and Mesa then unloads its driver
    // with some of the driver's allocations still held, which the leak checker could no
    // longer attribute to the driver; the test's own connection keeps the driver loaded.
    glXQueryExtensionsString(Other(), DefaultScreen(Other()));
    TForm form(nullptr);
    auto* panel = new TGLPanel(&form);
    panel->SetAlign(alClient);
    panel->SetParent(&form);
    form.Show();
    ASSERT_TRUE(RunUntil([panel] { return panel->Paints > 0; }));
    XWindowAttributes attributes{};
    XGetWindowAttributes(Other(), panel->Handle(), &attributes);
    // Visuals are compared by ID, since the two connections have their own Visual structures.
    EXPECT_EQ(XVisualIDFromVisual(attributes.visual), panel->ChosenVisual);
    EXPECT_TRUE(panel->Context().IsCreated());
    EXPECT_EQ(PixelAt(panel->Handle(), 10, 10), 0x0000FFu);
    // Re-creation makes a new window and a new context on it.
    const Window old = panel->Handle();
    // Runs through DestroyingWindow, CreateParams and CreateWnd again, so visual, window and
    // context are chosen anew.
    panel->RecreateWnd();
    EXPECT_NE(panel->Handle(), old);
    EXPECT_TRUE(panel->Context().IsCreated());
    const int paints = panel->Paints;
    ASSERT_TRUE(RunUntil([&] { return panel->Paints > paints; }));
    EXPECT_EQ(PixelAt(panel->Handle(), 10, 10), 0x0000FFu);
    // Destroying the form's window also ends the panel's, whose context must be gone although the
    // panel itself still exists.
    form.DestroyHandle();
    EXPECT_FALSE(panel->Context().IsCreated());
}

}  // namespace
}  // namespace kavori::test
