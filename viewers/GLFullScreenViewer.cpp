#include "viewers/GLFullScreenViewer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <vector>

#include "gl/GLCrossPlatform.h"
#include "gl/GLLinuxContext.h"
#include "platform/ScopeGuards.h"
#include "platform/XErrorTrap.h"

namespace kavori {

namespace {

// The window that an EWMH window manager's supporting-window check names, when it is there
// (a manager that ended leaves the root's property behind, naming a window that is gone).
Window SupportingWindowManagerWindow(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto windowProperty = [&](Window window) -> Window {
        TXErrorTrap trap(display);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        Window result = None;
        if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &remaining, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1)
            result = Window(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return trap.Caught() ? None : result;
    };
    const Window supporting = windowProperty(DefaultRootWindow(display));
    return supporting != None && windowProperty(supporting) == supporting ? supporting : None;
}

// Whether a window manager runs that offers the full-screen state of a window.
bool WindowManagerOffersFullScreen(Display* display) {
    if (SupportingWindowManagerWindow(display) == None) return false;
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool offered = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &remaining, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count && !offered; ++i)
            offered = Atom(atoms[i]) == fullScreen;
    }
    if (data) XFree(data);
    return offered;
}

// A cursor without visible pixels.
Cursor BlankCursor(Display* display, Window window) {
    static const char bits[1] = {0};
    const Pixmap pixmap = XCreateBitmapFromData(display, window, bits, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
    return cursor;
}

// The X cursor of a standard shape; None for the default and for shapes without one here.
Cursor CursorOfShape(Display* display, Window window, TCursor shape) {
    switch (shape) {
        case crNone:
            return BlankCursor(display, window);
        case crArrow:
            return XCreateFontCursor(display, XC_left_ptr);
        case crCross:
            return XCreateFontCursor(display, XC_crosshair);
        case crIBeam:
            return XCreateFontCursor(display, XC_xterm);
        case crHourGlass:
            return XCreateFontCursor(display, XC_watch);
        case crHandPoint:
            return XCreateFontCursor(display, XC_hand2);
        default:
            return None;
    }
}

}  // namespace

// ---- the window ---------------------------------------------------------------------------------

// A form without frame whose window is its whole area, at the top-left corner of the screen,
// made with the visual the viewer's buffer asks for. Its events go to the viewer that made it
// until the viewer lets it go.
class TGLFullScreenViewer::TFullScreenForm : public TForm {
public:
    explicit TFullScreenForm(TGLFullScreenViewer& viewer) : TForm(nullptr), FViewer(&viewer) {}
    ~TFullScreenForm() override { DestroyHandle(); }
    TFullScreenForm(const TFullScreenForm&) = delete;
    TFullScreenForm& operator=(const TFullScreenForm&) = delete;

    int32_t ClientWidth() const override { return Width(); }
    int32_t ClientHeight() const override { return Height(); }
    void Detach() { FViewer = nullptr; }

protected:
    void WindowBounds(int& x, int& y, int& width, int& height) const override {
        x = Left();
        y = Top();
        width = Width();
        height = Height();
    }

    // The frame is the window's only drawing: the server never erases it.
    void CreateParams(TCreateParams& params) override {
        TForm::CreateParams(params);
        params.EraseBackground = false;
        if (FViewer && InitOpenGLLibraries())
            UseBufferVisual(*FViewer->Buffer(), XDisplay(), params);
    }

    // Before the window is mapped: the full-screen state under a window manager that offers it,
    // else no management at all.
    void CreateWnd() override {
        TForm::CreateWnd();
        Display* display = XDisplay();
        const Window window = Handle();
        if (WindowManagerOffersFullScreen(display)) {
            std::vector<unsigned long> states{
                XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)};
            if (FViewer && FViewer->StayOnTop())
                states.push_back(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM,
                            32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(states.data()),
                            int(states.size()));
        } else {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
        }
    }

    void DestroyingWindow() override {
        if (FViewer) FViewer->Buffer()->DestroyRenderingContext();
        TForm::DestroyingWindow();
    }

    void Paint() override {
        if (FViewer) FViewer->Render();
    }

    // The window manager's close request goes to the viewer; the window's place stays the
    // screen's corner whatever frame a manager gives it.
    void HandleTopLevelEvent(const XEvent& event) override {
        if (event.type == ConfigureNotify)
            return SetBoundsFromServer(Left(), Top(), event.xconfigure.width,
                                       event.xconfigure.height);
        if (event.type == ClientMessage &&
            event.xclient.message_type == XWindowSystem().WMProtocols() &&
            Atom(event.xclient.data.l[0]) == XWindowSystem().WMDeleteWindow()) {
            if (FViewer) FViewer->CloseRequested();
            return;
        }
        TForm::HandleTopLevelEvent(event);
    }

    void XWindowDestroyed() override {
        TForm::XWindowDestroyed();
        if (FViewer) FViewer->WindowLost();
    }

private:
    TGLFullScreenViewer* FViewer;
};

// ---- the viewer ---------------------------------------------------------------------------------

namespace {

// An event of the viewer published through its getter and setter, so that reading it from a
// form description binds the window's events as assigning it does.
template <class E>
void PublishWindowEvent(TPublisher<TGLFullScreenViewer>& p, std::string_view name,
                        const E& (TGLFullScreenViewer::*get)() const,
                        void (TGLFullScreenViewer::*set)(const E&)) {
    TPropInfo& info = p.Event(name, static_cast<E TGLFullScreenViewer::*>(nullptr));
    info.GetMethod = [get](const TObject* o) {
        return (static_cast<const TGLFullScreenViewer*>(o)->*get)().AsMethod();
    };
    info.SetMethod = [set](TObject* o, const TMethod& m) {
        (static_cast<TGLFullScreenViewer*>(o)->*set)(E::FromMethod(m));
    };
}

// The keys go to the full-screen window: an override-redirect window gets no focus from a
// window manager. A window a manager has not mapped yet cannot take it; the manager gives it.
void TakeKeyboardFocus(Window window) {
    Display* display = XWindowSystem().XDisplay();
    TXErrorTrap trap(display);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    trap.Caught();
}

}  // namespace

TGLFullScreenViewer::TGLFullScreenViewer(TComponent* owner) : TGLNonVisualViewer(owner) {
    SetWidth(800);
    SetHeight(600);
    Buffer()->BeforeRender = TNotifyEvent(this, &TGLFullScreenViewer::BufferBeforeRender);
}

// A failed teardown ends the program, whose terminate handler still restores the desktop's mode.
// NOLINTNEXTLINE(bugprone-exception-escape)
TGLFullScreenViewer::~TGLFullScreenViewer() { SetFullScreen(false); }

void TGLFullScreenViewer::Publish(TPublisher<TGLFullScreenViewer>& p) {
    using V = TGLFullScreenViewer;
    p.Enum("ScreenDepth", &V::ScreenDepth, &V::SetScreenDepth, cScreenDepthNames, sd32bits);
    p.Boolean("StayOnTop", &V::StayOnTop, &V::SetStayOnTop, false);
    p.Enum("VSync", &V::VSync, &V::SetVSync, cVSyncModeNames, vsmSync);
    p.Integer("Cursor", &V::Cursor, &V::SetCursor, crDefault).IdentMap = &CursorIdents();
    p.Component("PopupMenu", &V::PopupMenu, &V::SetPopupMenu);
    p.Event("OnClose", &V::FOnClose);
    PublishWindowEvent(p, "OnKeyUp", &V::OnKeyUp, &V::SetOnKeyUp);
    PublishWindowEvent(p, "OnKeyDown", &V::OnKeyDown, &V::SetOnKeyDown);
    PublishWindowEvent(p, "OnKeyPress", &V::OnKeyPress, &V::SetOnKeyPress);
    p.Event("OnCloseQuery", &V::FOnCloseQuery);
    PublishWindowEvent(p, "OnClick", &V::OnClick, &V::SetOnClick);
    PublishWindowEvent(p, "OnDblClick", &V::OnDblClick, &V::SetOnDblClick);
    PublishWindowEvent(p, "OnMouseDown", &V::OnMouseDown, &V::SetOnMouseDown);
    PublishWindowEvent(p, "OnMouseUp", &V::OnMouseUp, &V::SetOnMouseUp);
    PublishWindowEvent(p, "OnMouseMove", &V::OnMouseMove, &V::SetOnMouseMove);
    PublishWindowEvent(p, "OnMouseWheel", &V::OnMouseWheel, &V::SetOnMouseWheel);
}

TForm* TGLFullScreenViewer::Form() const { return FForm; }

void TGLFullScreenViewer::SetFullScreen(bool on) {
    if (on == FInFullScreen) return;
    if (FInFullScreen)
        EndFullScreen();
    else
        BeginFullScreen();
}

// A failure after the window was made takes the window and the switch back.
void TGLFullScreenViewer::BeginFullScreen() {
    Assert(FForm == nullptr, "GLFullScreenViewer", "The full-screen window exists already");
    const int bits = cBitsOfScreenDepth[FScreenDepth];
    const int mode = FindBestVideoMode(Width(), Height(), bits);
    if (mode == 0) throw Exception("Unsupported video mode");
    FReleasedForm.reset();
    FForm = new TFullScreenForm(*this);
    TExitAction undo([this] {
        Buffer()->DestroyRenderingContext();
        FForm->Detach();
        delete FForm;
        FForm = nullptr;
        if (FModeSwitched) LeaveVideoMode();
    });
    BindFormEvents();
    int screenWidth = 0, screenHeight = 0;
    CurrentScreenSize(screenWidth, screenHeight);
    FModeSwitched =
        screenWidth != Width() || screenHeight != Height() || ColorDepthOfScreen() != bits;
    if (FModeSwitched) EnterVideoMode(mode);  // a refused switch shows the unchanged screen
    CurrentScreenSize(screenWidth, screenHeight);
    FForm->SetBounds(0, 0, screenWidth, screenHeight);
    FForm->Show();
    ApplyCursor();
    if (FStayOnTop) XRaiseWindow(XWindowSystem().XDisplay(), FForm->Handle());
    TakeKeyboardFocus(FForm->Handle());
    Buffer()->ResizeViewport(Width(), Height());
    Buffer()->CreateRenderingContext(TGLDevice{XWindowSystem().XDisplay(), FForm->Handle()}, false);
    undo.Dismiss();
    FInFullScreen = true;
}

void TGLFullScreenViewer::EndFullScreen() {
    TExitAction leave([this] {
        if (FModeSwitched) LeaveVideoMode();
        FInFullScreen = false;
    });
    Buffer()->DestroyRenderingContext();
    ReleaseForm();
}

void TGLFullScreenViewer::ReleaseForm() {
    if (FForm == nullptr) return;
    FForm->Detach();
    FReleasedForm.reset(FForm);
    FForm = nullptr;
    FReleasedForm->DestroyHandle();
}

void TGLFullScreenViewer::CloseRequested() {
    TForm* sender = FForm;
    bool canClose = true;
    FOnCloseQuery(sender, canClose);
    if (!canClose || FForm != sender) return;
    EndFullScreen();
    TCloseAction action = caHide;
    FOnClose(sender, action);  // the window object is kept until full screen starts again
}

void TGLFullScreenViewer::WindowLost() { EndFullScreen(); }

void TGLFullScreenViewer::Render() {
    InitOpenGLLibraries();
    if (!Buffer()->RenderingContext()) Buffer()->CreateRenderingContext(TGLDevice{}, false);
    Buffer()->RenderFrame();
}

void TGLFullScreenViewer::BufferChanged(TObject*) {
    if (FForm && !Buffer()->Rendering()) FForm->Invalidate();
}

void TGLFullScreenViewer::BufferStructureChanged(TObject*) {
    if (!FInFullScreen) return;
    EndFullScreen();
    BeginFullScreen();
}

void TGLFullScreenViewer::BufferBeforeRender(TObject*) { ApplySwapInterval(FVSync); }

void TGLFullScreenViewer::SetScreenDepth(TGLScreenDepth value) {
    if (value == FScreenDepth) return;
    FScreenDepth = value;
    BufferStructureChanged(this);
}

void TGLFullScreenViewer::SetStayOnTop(bool value) {
    if (value == FStayOnTop) return;
    FStayOnTop = value;
    BufferStructureChanged(this);
}

void TGLFullScreenViewer::SetCursor(TCursor value) {
    if (value == FCursor) return;
    FCursor = value;
    ApplyCursor();
}

void TGLFullScreenViewer::ApplyCursor() {
    if (!FForm || !FForm->HandleAllocated()) return;
    Display* display = XWindowSystem().XDisplay();
    const Window window = FForm->Handle();
    const ::Cursor cursor = CursorOfShape(display, window, FCursor);
    XDefineCursor(display, window, cursor);            // None: the default cursor
    if (cursor != None) XFreeCursor(display, cursor);  // the window keeps it while it shows it
}

void TGLFullScreenViewer::SetOnMouseDown(const TMouseEvent& value) {
    FOnMouseDown = value;
    BindFormEvents();
}

void TGLFullScreenViewer::SetOnMouseUp(const TMouseEvent& value) {
    FOnMouseUp = value;
    BindFormEvents();
}

void TGLFullScreenViewer::SetOnMouseMove(const TMouseMoveEvent& value) {
    FOnMouseMove = value;
    BindFormEvents();
}

void TGLFullScreenViewer::Notification(TComponent* component, TOperation operation) {
    TGLNonVisualViewer::Notification(component, operation);
    if (operation == opRemove && component == FPopupMenu) SetPopupMenu(nullptr);
}

void TGLFullScreenViewer::SetPopupMenu(TPopupMenu* value) {
    if (value == FPopupMenu) return;
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = value;
    if (FPopupMenu) FPopupMenu->FreeNotification(this);
    if (FForm) FForm->SetPopupMenu(FPopupMenu);
}

void TGLFullScreenViewer::BindFormEvents() {
    if (!FForm) return;
    FForm->SetOnMouseDown(FOnMouseDown);
    FForm->SetOnMouseUp(FOnMouseUp);
    FForm->SetOnMouseMove(FOnMouseMove);
    FForm->SetOnMouseWheel(FOnMouseWheel);
    FForm->SetOnClick(FOnClick);
    FForm->SetOnDblClick(FOnDblClick);
    FForm->SetOnKeyDown(FOnKeyDown);
    FForm->SetOnKeyUp(FOnKeyUp);
    FForm->SetOnKeyPress(FOnKeyPress);
    FForm->SetPopupMenu(FPopupMenu);
}

void InitializeGLFullScreenViewer() { RegisterClass(TGLFullScreenViewer::StaticClass()); }

}  // namespace kavori
