// The full-screen viewer: a viewer without a control of its own that, while in full screen,
// shows its frames on a borderless top-level window covering the screen. Entering full screen
// switches the display to the requested size when the screen's size or depth differ from it,
// and leaving restores the desktop's mode. The window's close request (the window manager's
// close, WM_DELETE_WINDOW) asks OnCloseQuery and ends full screen; the window's mouse events
// reach the viewer's handlers, with the window as their sender.
//
// On X the window is override-redirect when no window manager runs, so that it covers the screen
// above every other window. Under a window manager that supports it, the window asks for the
// EWMH full-screen state instead (and the above state when it stays on top), which the manager
// honours with the same result while still managing the window.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Export.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "viewers/GLNonVisualViewer.h"
#include "viewers/GLScreen.h"
#include "viewers/KavoriViewer.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// What closing a window does once its owner agreed to it.
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
// (Sender, var Action) when a window closes; (Sender, var CanClose) before: false keeps it open.
using TCloseEvent = TEvent<TObject*, TCloseAction&>;
using TCloseQueryEvent = TEvent<TObject*, bool&>;

class TGLFullScreenViewer : public TGLNonVisualViewer {
    KAVORI_CLASS(TGLFullScreenViewer, TGLNonVisualViewer)
public:
    // 800 x 600 at 32 bits per pixel, with the swap interval synchronised to the display.
    explicit TGLFullScreenViewer(TComponent* owner);
    // Leaves full screen first.
    ~TGLFullScreenViewer() override;  // NOLINT(bugprone-exception-escape): see the definition

    static void Publish(TPublisher<TGLFullScreenViewer>& p);

    // Enters or leaves full screen; nothing when already so.
    void SetFullScreen(bool on);
    // Makes the window (with the buffer's context on it) and switches the display when the
    // screen's size or depth differ from Width x Height at ScreenDepth. Raises "Unsupported video
    // mode", with nothing made or switched, when no display mode is large enough.
    void BeginFullScreen();
    // Destroys the context and the window, and restores the desktop's mode when it was switched.
    void EndFullScreen();
    bool InFullScreen() const { return FInFullScreen; }
    // Whether entering full screen switched the display mode.
    bool ModeSwitched() const { return FModeSwitched; }
    // The full-screen window; null when not in full screen.
    TForm* Form() const;

    // One frame into the window; without full screen the buffer's context creation fails.
    void Render() override;
    // Invalidates the window unless a frame is being rendered.
    void BufferChanged(TObject* sender) override;
    // Full screen restarts with the new settings.
    void BufferStructureChanged(TObject* sender) override;

    TGLScreenDepth ScreenDepth() const { return FScreenDepth; }
    void SetScreenDepth(TGLScreenDepth value);
    bool StayOnTop() const { return FStayOnTop; }
    void SetStayOnTop(bool value);
    TVSyncMode VSync() const { return FVSync; }
    void SetVSync(TVSyncMode value) { FVSync = value; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor value);

    const TCloseEvent& OnClose() const { return FOnClose; }
    void SetOnClose(const TCloseEvent& value) { FOnClose = value; }
    const TCloseQueryEvent& OnCloseQuery() const { return FOnCloseQuery; }
    void SetOnCloseQuery(const TCloseQueryEvent& value) { FOnCloseQuery = value; }
    const TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
    void SetOnMouseDown(const TMouseEvent& value);
    const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
    void SetOnMouseUp(const TMouseEvent& value);
    const TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
    void SetOnMouseMove(const TMouseMoveEvent& value);
    const TMouseWheelEvent& OnMouseWheel() const { return FOnMouseWheel; }
    void SetOnMouseWheel(const TMouseWheelEvent& value) { SetWindowEvent(FOnMouseWheel, value); }
    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& value) { SetWindowEvent(FOnClick, value); }
    const TNotifyEvent& OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(const TNotifyEvent& value) { SetWindowEvent(FOnDblClick, value); }
    const TKeyEvent& OnKeyDown() const { return FOnKeyDown; }
    void SetOnKeyDown(const TKeyEvent& value) { SetWindowEvent(FOnKeyDown, value); }
    const TKeyEvent& OnKeyUp() const { return FOnKeyUp; }
    void SetOnKeyUp(const TKeyEvent& value) { SetWindowEvent(FOnKeyUp, value); }
    const TKeyPressEvent& OnKeyPress() const { return FOnKeyPress; }
    void SetOnKeyPress(const TKeyPressEvent& value) { SetWindowEvent(FOnKeyPress, value); }
    // The window's popup menu; the viewer hears of the menu's destruction and lets it go.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* value);

    // The window's close request: OnCloseQuery decides; then full screen ends and OnClose is
    // told, with the window as the sender of both.
    void CloseRequested();
    // Another client destroyed the window: full screen ends.
    void WindowLost();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    class TFullScreenForm;

    // The swap interval before every frame (the buffer's BeforeRender, unless replaced).
    void BufferBeforeRender(TObject* sender);
    void BindFormEvents();
    // Stores a handler of the window and binds it at once when in full screen.
    template <class E>
    void SetWindowEvent(E& field, const E& value) {
        field = value;
        BindFormEvents();
    }
    void ApplyCursor();
    // The window after full screen ended, kept until the next start or the viewer's end: it may
    // be ending full screen from within one of its own event handlers.
    void ReleaseForm();

    TFullScreenForm* FForm = nullptr;
    std::unique_ptr<TFullScreenForm> FReleasedForm;
    bool FInFullScreen = false;
    bool FModeSwitched = false;
    TGLScreenDepth FScreenDepth = sd32bits;
    bool FStayOnTop = false;
    TVSyncMode FVSync = vsmSync;
    TCursor FCursor = crDefault;
    TCloseEvent FOnClose;
    TCloseQueryEvent FOnCloseQuery;
    TMouseEvent FOnMouseDown;
    TMouseEvent FOnMouseUp;
    TMouseMoveEvent FOnMouseMove;
    TMouseWheelEvent FOnMouseWheel;
    TNotifyEvent FOnClick, FOnDblClick;
    TKeyEvent FOnKeyDown, FOnKeyUp;
    TKeyPressEvent FOnKeyPress;
    TPopupMenu* FPopupMenu = nullptr;
};

// Unit start-up: registers the full-screen viewer for form descriptions.
void InitializeGLFullScreenViewer();

}  // namespace kavori
KAVORI_EXPORT_END
