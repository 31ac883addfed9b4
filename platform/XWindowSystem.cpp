#include "platform/XWindowSystem.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/Colors.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

TXWindowHook* gWindowHook = nullptr;

}  // namespace

void SetXWindowHook(TXWindowHook* hook) { gWindowHook = hook; }

Display* TXWindowSystem::TryXDisplay() {
    if (FDisplay == nullptr) FDisplay = XOpenDisplay(nullptr);
    return FDisplay;
}

Display* TXWindowSystem::XDisplay() {
    if (TryXDisplay() == nullptr) {
        const char* name = std::getenv("DISPLAY");
        throw EOSError(Format("Cannot open the X display %s", name ? name : "(DISPLAY is not set)"), 0);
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
        client->PaintXWindow();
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
    if (gWindowHook != nullptr) gWindowHook->WindowDestroying(FDisplay, DefaultRootWindow(FDisplay));
    const auto clients = FClients;
    FClients.clear();
    for (const auto& [window, client] : clients) client->XWindowLost();
    if (gWindowHook != nullptr) gWindowHook->DisplayClosing(FDisplay);
    XCloseDisplay(FDisplay);
    FDisplay = nullptr;
    FWMProtocols = FWMDeleteWindow = 0;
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
