#include "platform/XWindowSystem.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/Colors.h"
#include "platform/ScopeGuards.h"
#include "platform/XErrorTrap.h"

namespace kavori {

namespace {

TXWindowHook* gWindowHook = nullptr;

// The GLX extension's errors about drawables and windows (its error codes from its first one).
constexpr int kGLXBadDrawable = 2, kGLXBadCurrentWindow = 5, kGLXBadCurrentDrawable = 11,
              kGLXBadWindow = 12;

XErrorHandler gPreviousErrorHandler = nullptr;

int DropErrorsOfGoneWindows(Display* display, XErrorEvent* error) {
    if (XWindowSystem().ExpectsError(display, error->error_code, error->resourceid, error->serial))
        return 0;
    return gPreviousErrorHandler ? gPreviousErrorHandler(display, error) : 0;
}

// Xlib calls this when a connection breaks and ends the process if it returns. Its own report
// takes several lines; ours is one. _exit, because the exit handlers (the driver's among them)
// could use the broken connection again.
[[noreturn]] int ConnectionLost(Display* display) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: The connection to the X display %s was lost\n",
                 program_invocation_short_name, DisplayString(display));
    _exit(1);
}

// A write to a connection the server has closed raises SIGPIPE, whose default action ends the
// process at once, silently, before Xlib sees the failed write. Ignored, the write fails and
// Xlib reports the lost connection through the handler above. A program that handles SIGPIPE
// itself keeps its handler.
void IgnoreBrokenPipes() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void SetXWindowHook(TXWindowHook* hook) { gWindowHook = hook; }

Display* TXWindowSystem::TryXDisplay() {
    if (FDisplay == nullptr) {
        FDisplay = XOpenDisplay(nullptr);
        if (FDisplay != nullptr) InstallErrorHandlers();
    }
    return FDisplay;
}

// The handlers are the process's (Xlib has one of each); errors that are not ours to drop go
// to the handler installed before (Xlib's own reports them and ends the process).
void TXWindowSystem::InstallErrorHandlers() {
    int opcode = 0, firstEvent = 0, firstError = 0;
    const bool glx = XQueryExtension(FDisplay, "GLX", &opcode, &firstEvent, &firstError);
    FGLXErrorBase = glx ? firstError : -1;
    const XErrorHandler previous = XSetErrorHandler(&DropErrorsOfGoneWindows);
    if (previous != &DropErrorsOfGoneWindows) gPreviousErrorHandler = previous;
    XSetIOErrorHandler(&ConnectionLost);
    IgnoreBrokenPipes();
}

// Requests sent before a destruction notice was handled (the driver's too, for a window it drew
// on, and our own destruction of the window) can name a window another client destroyed: the
// server answers with BadWindow, BadDrawable or a GLX drawable error.
bool TXWindowSystem::ExpectsError(Display* display, int code, Window resource,
                                  unsigned long serial) const {
    if (display == nullptr || display != FDisplay) return false;
    const int glxCode = code - FGLXErrorBase;
    const bool aboutWindow =
        code == BadWindow || code == BadDrawable ||
        (FGLXErrorBase >= 0 && (glxCode == kGLXBadDrawable || glxCode == kGLXBadCurrentWindow ||
                                glxCode == kGLXBadCurrentDrawable || glxCode == kGLXBadWindow));
    if (!aboutWindow) return false;
    if (FClients.contains(resource)) return true;
    return std::any_of(FGone.begin(), FGone.end(), [&](const TGoneWindow& gone) {
        return gone.Id == resource && serial <= gone.LastRequest;
    });
}

// Entries of requests the server has handled (and so answered with any error) are dropped.
void TXWindowSystem::RememberGone(Window window) {
    const unsigned long handled = LastKnownRequestProcessed(FDisplay);
    std::erase_if(FGone,
                  [handled](const TGoneWindow& gone) { return gone.LastRequest <= handled; });
    FGone.push_back({window, NextRequest(FDisplay) - 1});
}

Display* TXWindowSystem::XDisplay() {
    if (TryXDisplay() == nullptr) {
        const char* name = std::getenv("DISPLAY");
        throw EOSError(Format("Cannot open the X display %s", name ? name : "(DISPLAY is not set)"),
                       0);
    }
    return FDisplay;
}

int TXWindowSystem::ScreenNumber() { return DefaultScreen(XDisplay()); }

Window TXWindowSystem::RootXWindow() { return RootWindow(XDisplay(), ScreenNumber()); }

Atom TXWindowSystem::Intern(Atom& atom, const char* name) {
    if (atom == 0) atom = XInternAtom(XDisplay(), name, False);
    return atom;
}

int TXWindowSystem::PixelsPerInch() {
    Display* display = TryXDisplay();
    const char* resources = display ? XResourceManagerString(display) : nullptr;
    if (resources == nullptr) return 96;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    int dpi = 96;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        const double parsed = std::atof(value.addr);
        if (parsed >= 24 && parsed <= 960) dpi = int(std::lround(parsed));
    }
    XrmDestroyDatabase(database);
    return dpi;
}

void TXWindowSystem::Register(Window window, TXWindowClient* client) { FClients[window] = client; }

void TXWindowSystem::Unregister(Window window) {
    FClients.erase(window);
    std::erase(FDirty, window);
    if (FModalWindow == window) FModalWindow = 0;
}

TXWindowClient* TXWindowSystem::ClientOf(Window window) const {
    auto found = FClients.find(window);
    return found == FClients.end() ? nullptr : found->second;
}

void TXWindowSystem::DestroyWindow(Window window) {
    if (FDisplay == nullptr || window == 0) return;
    if (gWindowHook != nullptr) gWindowHook->WindowDestroying(FDisplay, window);
    Unregister(window);
    XDestroyWindow(FDisplay, window);
    RememberGone(window);  // another client may have destroyed it already
}

void TXWindowSystem::WindowDestroyed(Window window) {
    TXWindowClient* client = ClientOf(window);
    if (client == nullptr) return;  // destroyed by us (already unregistered), or not ours
    Unregister(window);
    client->XWindowDestroyed();
    RememberGone(window);
}

void TXWindowSystem::Invalidate(Window window) {
    if (window != 0 && !IsDirty(window)) FDirty.push_back(window);
}

bool TXWindowSystem::IsDirty(Window window) const {
    return std::find(FDirty.begin(), FDirty.end(), window) != FDirty.end();
}

bool TXWindowSystem::AcceptsInput(const XEvent& event) const {
    switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
        case KeyPress:
        case KeyRelease:
            return FModalWindow == 0 || event.xany.window == FModalWindow;
        default:
            return true;
    }
}

void TXWindowSystem::Dispatch(const XEvent& event) {
    if (event.type == Expose) return Invalidate(event.xexpose.window);
    if (event.type == DestroyNotify) return WindowDestroyed(event.xdestroywindow.window);
    if (!AcceptsInput(event)) return;
    if (TXWindowClient* client = ClientOf(event.xany.window)) client->HandleXEvent(event);
}

bool TXWindowSystem::ProcessEvent() {
    if (FDisplay == nullptr || XPending(FDisplay) == 0) return false;
    XEvent event;
    XNextEvent(FDisplay, &event);
    Dispatch(event);
    return true;
}

bool TXWindowSystem::WindowExists(Window window) {
    if (FDisplay == nullptr) return false;
    TXErrorTrap trap(FDisplay);
    XWindowAttributes attributes;
    return XGetWindowAttributes(FDisplay, window, &attributes) && !trap.Caught();
}

// A window another client destroyed can fail to paint before its destruction notice arrives:
// that is no error.
void TXWindowSystem::PaintUnlessGone(Window window, TXWindowClient& client) {
    try {
        client.PaintXWindow();
    } catch (...) {
        if (WindowExists(window)) throw;
    }
}

// A paint that fails leaves the windows after it dirty, for the next turn.
void TXWindowSystem::PaintDirtyWindows() {
    std::vector<Window> dirty;
    dirty.swap(FDirty);
    for (size_t i = 0; i < dirty.size(); ++i) {
        TXWindowClient* client = ClientOf(dirty[i]);
        if (client == nullptr) continue;
        TExitAction keepRestDirty([&] {
            for (size_t rest = i + 1; rest < dirty.size(); ++rest) Invalidate(dirty[rest]);
        });
        PaintUnlessGone(dirty[i], *client);
        keepRestDirty.Dismiss();
    }
    if (FDisplay != nullptr) XFlush(FDisplay);
}

void TXWindowSystem::WaitForEvent() {
    Display* display = XDisplay();
    if (XPending(display) > 0) return;  // flushes the requests made so far
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (poll(&connection, 1, -1) < 0 && errno == EINTR) {
    }
}

void TXWindowSystem::HandleMessage() {
    if (ProcessEvent()) return;
    if (!FDirty.empty()) return PaintDirtyWindows();
    WaitForEvent();
}

void TXWindowSystem::ProcessMessages() {
    while (ProcessEvent()) {
    }
    PaintDirtyWindows();
}

void TXWindowSystem::Close() {
    if (FDisplay == nullptr) return;
    if (gWindowHook != nullptr)
        gWindowHook->WindowDestroying(FDisplay, DefaultRootWindow(FDisplay));
    const auto clients = FClients;
    FClients.clear();
    for (const auto& [window, client] : clients) client->XWindowLost();
    if (gWindowHook != nullptr) gWindowHook->DisplayClosing(FDisplay);
    XCloseDisplay(FDisplay);
    FDisplay = nullptr;
    FWMProtocols = FWMDeleteWindow = 0;
    FGone.clear();
    FGLXErrorBase = -1;
    FDirty.clear();
    FModalWindow = 0;
}

TXWindowSystem& XWindowSystem() {
    static auto* system = new TXWindowSystem;  // never destroyed: no work after main
    return *system;
}

namespace {

// The channel value (0-255) placed under the visual's mask for it.
unsigned long Channel(unsigned long mask, unsigned value) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
}

}  // namespace

unsigned long ColorToPixel(Display* display, TXVisual* engineVisual, Colormap colormap,
                           int32_t color) {
    const auto* visual = reinterpret_cast<const Visual*>(engineVisual);
    const auto rgb = uint32_t(ColorToRGB(color));
    const unsigned red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    if (visual->c_class == TrueColor || visual->c_class == DirectColor)
        return Channel(visual->red_mask, red) | Channel(visual->green_mask, green) |
               Channel(visual->blue_mask, blue);
    XColor allocated{};
    allocated.red = uint16_t(red * 257);
    allocated.green = uint16_t(green * 257);
    allocated.blue = uint16_t(blue * 257);
    allocated.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, colormap, &allocated)) return allocated.pixel;
    return BlackPixel(display, DefaultScreen(display));
}

}  // namespace kavori
