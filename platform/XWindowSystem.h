// The process's connection to the X server and the dispatch of its events: the windows of
// controls and dialogs register here, invalidation marks a window dirty, and dirty windows are
// painted only when no other event is pending, so any burst of invalidations costs one paint.
// An idle program blocks in the connection and uses no processor time.
//
// Windows another client destroys are forgotten when their destruction notice arrives; the X
// errors about them that requests sent before (our own destruction of them included) cause are
// expected and dropped, other errors reach the handler installed before. A broken connection
// (the server ended, or dropped the client) ends the process with one line naming the display,
// status 1.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Export.h"
#include "platform/SysUtils.h"
#include "platform/XTypes.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// What owns a registered window: it receives the window's events and paints it when dirty.
class TXWindowClient {
public:
    virtual ~TXWindowClient() = default;
    virtual void HandleXEvent(const XEvent& event) = 0;
    virtual void PaintXWindow() = 0;
    // The connection is closing and the server destroys the window with it.
    virtual void XWindowLost() {}
    // The server destroyed the window without us (another client destroyed it or one of its
    // ancestors); the window system has forgotten it.
    virtual void XWindowDestroyed() {}
};

// Rendering resources that live on the windows of a connection (the context layer's): told
// before a window or one of its ancestors is destroyed, and before the connection closes. The
// context layer registers its hook at its start-up and removes it at its shut-down.
class TXWindowHook {
public:
    virtual void WindowDestroying(Display* display, Window window) = 0;
    virtual void DisplayClosing(Display* display) = 0;

protected:
    ~TXWindowHook() = default;
};

// Sets the one hook of the window layer; null removes it.
void SetXWindowHook(TXWindowHook* hook);

class TXWindowSystem {
public:
    TXWindowSystem() = default;
    TXWindowSystem(const TXWindowSystem&) = delete;
    TXWindowSystem& operator=(const TXWindowSystem&) = delete;

    // The connection, opened on first use to the display DISPLAY names. Raises EOSError
    // "Cannot open the X display NAME" when there is none.
    Display* XDisplay();
    // The same, null when there is no display to connect to.
    Display* TryXDisplay();
    bool Connected() const { return FDisplay != nullptr; }
    int ScreenNumber();
    Window RootXWindow();
    Atom WMProtocols() { return Intern(FWMProtocols, "WM_PROTOCOLS"); }
    Atom WMDeleteWindow() { return Intern(FWMDeleteWindow, "WM_DELETE_WINDOW"); }
    // The screen's logical resolution: the Xft.dpi resource when the server holds one, else 96
    // (the physical size servers report is often made up); 96 without a display, so that forms
    // can be read where there is none.
    int PixelsPerInch();

    void Register(Window window, TXWindowClient* client);
    void Unregister(Window window);
    TXWindowClient* ClientOf(Window window) const;
    // Destroys a window after the rendering contexts on it or on its descendants.
    void DestroyWindow(Window window);
    // Forgets a registered window the server destroyed without us and tells its owner; the
    // destruction notice of the window does this, and an owner for the windows inside its own.
    void WindowDestroyed(Window window);
    // Whether the server still has the window (false for one another client destroyed, also
    // before its destruction notice arrives).
    bool WindowExists(Window window);
    // Whether an X error of the connection (its code, the resource it names and the serial of
    // the failed request) is one that a window's destruction by another client causes: an
    // error about a window (BadWindow, BadDrawable, GLX's drawable errors) that is registered,
    // or that went at or after that request. The process's X error handler drops those.
    bool ExpectsError(Display* display, int code, Window resource, unsigned long serial) const;

    // Marks the window for painting at the next idle moment.
    void Invalidate(Window window);
    bool IsDirty(Window window) const;

    // Handles one pending event; false when none was pending.
    bool ProcessEvent();
    // Paints every dirty window, each once.
    void PaintDirtyWindows();
    // Blocks until the server sends something.
    void WaitForEvent();
    // One turn of the event loop: a pending event, else the dirty windows, else waiting.
    void HandleMessage();
    // Handles every pending event, then paints the dirty windows.
    void ProcessMessages();

    // While a modal window is set, keyboard and mouse input for other windows is dropped.
    void SetModalWindow(Window window) { FModalWindow = window; }
    Window ModalWindow() const { return FModalWindow; }

    // Destroys the rendering contexts on the display's windows, tells the windows' owners that
    // they are lost, releases the display's rendering resources and closes the connection; the
    // next use opens a new one.
    void Close();

private:
    void InstallErrorHandlers();
    void RememberGone(Window window);
    void PaintUnlessGone(Window window, TXWindowClient& client);
    Atom Intern(Atom& atom, const char* name);
    bool AcceptsInput(const XEvent& event) const;
    void Dispatch(const XEvent& event);

    Display* FDisplay = nullptr;
    Atom FWMProtocols = 0;
    Atom FWMDeleteWindow = 0;
    std::unordered_map<Window, TXWindowClient*> FClients;
    // Windows the server no longer has, with the last request made when they went: errors
    // about them up to that request are expected.
    struct TGoneWindow {
        Window Id;
        unsigned long LastRequest;
    };
    std::vector<TGoneWindow> FGone;
    int FGLXErrorBase = -1;      // the GLX extension's first error code; -1 without GLX
    std::vector<Window> FDirty;  // in the order of invalidation
    Window FModalWindow = 0;
};

// The process's window system. Its connection stays open until Close (the Forms unit's
// shut-down calls it).
TXWindowSystem& XWindowSystem();

// The pixel value of a colour (0x00BBGGRR, or a system colour) in a visual; colours of
// visuals that are not true-colour are allocated in the colormap.
unsigned long ColorToPixel(Display* display, TXVisual* visual, Colormap colormap, int32_t color);

}  // namespace kavori
KAVORI_EXPORT_END
