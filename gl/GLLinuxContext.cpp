#include "gl/GLLinuxContext.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gl/EGLPbufferBackend.h"
#include "gl/GLStrings.h"
#include "gl/GLXBackend.h"
#include "gl/GLXPbufferBackend.h"
#include "gl/GLXWindowBackend.h"
#include "gl/OpenGL12.h"
#include "platform/ScopeGuards.h"
#include "platform/XErrorTrap.h"
#include "platform/XWindowSystem.h"

namespace kavori {

namespace {

// The configuration identifier of the context activated last, with the kind of back end in
// its top bits, and the vendor text of the last full capability read.
int gLastPixelFormat = 0;
std::string gLastVendor;

// Every context with a back end, for the destruction of those of a connection that closes.
std::vector<TGLLinuxContext*>& CreatedContexts() {
    static std::vector<TGLLinuxContext*> contexts;
    return contexts;
}

// The keys of one window-system binding's configuration attributes; 0 marks a key that the
// binding lacks.
struct TFormatKeys {
    int Caveat, CaveatNone, ColorSize, AlphaSize, DepthSize, StencilSize;
    int AccumRed, AccumGreen, AccumBlue, AccumAlpha, AuxBuffers, SampleBuffers, Samples;
};

constexpr TFormatKeys kGLXKeys{GLX_CONFIG_CAVEAT,   GLX_NONE,
                               GLX_BUFFER_SIZE,     GLX_ALPHA_SIZE,
                               GLX_DEPTH_SIZE,      GLX_STENCIL_SIZE,
                               GLX_ACCUM_RED_SIZE,  GLX_ACCUM_GREEN_SIZE,
                               GLX_ACCUM_BLUE_SIZE, GLX_ACCUM_ALPHA_SIZE,
                               GLX_AUX_BUFFERS,     GLX_SAMPLE_BUFFERS,
                               GLX_SAMPLES};
constexpr TFormatKeys kEGLKeys{EGL_CONFIG_CAVEAT,
                               EGL_NONE,
                               EGL_BUFFER_SIZE,
                               EGL_ALPHA_SIZE,
                               EGL_DEPTH_SIZE,
                               EGL_STENCIL_SIZE,
                               0,
                               0,
                               0,
                               0,
                               0,
                               EGL_SAMPLE_BUFFERS,
                               EGL_SAMPLES};

const TFormatKeys& KeysOf(const TFormatSearch& search) { return search.EGL ? kEGLKeys : kGLXKeys; }

// The drivers the OpenGL libraries load for a display stay mapped like the libraries
// themselves, also after the last connection or EGL display that used them closes: their
// threads and exit handlers must not outlive their code, and what they allocate stays
// attributable to them. Once a context was made current, every object then mapped is marked
// never to be unloaded (objects already mapped are only looked up, never loaded).
// The names are collected first and pinned after the walk: the loader must not be entered
// again from inside its own iteration.
int CollectMappedObject(dl_phdr_info* info, size_t, void* names) {
    if (info->dlpi_name && info->dlpi_name[0] != '\0')
        static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
    return 0;
}

void KeepDriversMapped() {
    static const bool pinned = [] {
        std::vector<std::string> names;
        dl_iterate_phdr(&CollectMappedObject, &names);
        for (const std::string& name : names)
            dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return true;
    }();
    (void)pinned;
}

// Mesa's software rasterisers name themselves in GL_RENDERER.
bool RendererIsSoftware() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return false;
    const std::string text(renderer);
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (text.find(name) != std::string::npos) return true;
    return false;
}

void RequireOpenGL() {
    if (!LoadOpenGL()) throw EOSError(glsCannotLoadOpenGL, 0);
}

}  // namespace

// --- TGLLinuxContext ---------------------------------------------------------------------------

TGLLinuxContext::TGLLinuxContext() = default;

TGLLinuxContext::~TGLLinuxContext() {
    try {
        if (IsCreated()) DestroyGLContext();
    } catch (const Exception&) {
        // A context that cannot be deleted cleanly is abandoned; destruction goes on.
    }
    UntrackWindow(FTrackedDisplay, FTrackedWindow);
    std::erase(CreatedContexts(), this);
}

bool TGLLinuxContext::IsCreated() const { return FBackend != nullptr; }

TGLLinuxContext::TBackend TGLLinuxContext::Backend() const {
    return FBackend ? FBackend->Kind() : bkNone;
}

Display* TGLLinuxContext::XDisplay() const { return FBackend ? FBackend->XDisplay() : nullptr; }

GLXDrawable TGLLinuxContext::Drawable() const { return FBackend ? FBackend->Drawable() : 0; }

int TGLLinuxContext::ConfigID() const { return FBackend ? FBackend->ConfigID() : 0; }

// --- the format search ---------------------------------------------------------------------------

// The colour request counts the colour bits of a pixel: the default 32 is 24 colour bits and
// a byte the display does not show, so it asks for at least 24 bits.
int TGLLinuxContext::RequestedColorBits() const { return std::min(ColorBits(), 24); }

void TGLLinuxContext::ClearIntAttribs() { FIntAttribs.assign(1, 0); }

void TGLLinuxContext::AddIntAttrib(int key, int value) {
    FIntAttribs.back() = key;
    FIntAttribs.push_back(value);
    FIntAttribs.push_back(0);
}

void TGLLinuxContext::SetIntAttrib(int key, int value) {
    for (size_t i = 0; i + 1 < FIntAttribs.size(); i += 2) {
        if (FIntAttribs[i] == key) {
            FIntAttribs[i + 1] = value;
            return;
        }
    }
    AddIntAttrib(key, value);
}

void TGLLinuxContext::RemoveIntAttrib(int key) {
    for (size_t i = 0; i + 1 < FIntAttribs.size(); i += 2) {
        if (FIntAttribs[i] == key) {
            FIntAttribs.erase(FIntAttribs.begin() + long(i), FIntAttribs.begin() + long(i) + 2);
            return;
        }
    }
}

// The one place where the request becomes attributes: the drawable's pairs, a window's
// presentation, then the buffers asked for in the binding's keys. Accumulation bits are split
// evenly over four channels.
void TGLLinuxContext::BuildFormatAttribs(const TFormatSearch& search) {
    const TFormatKeys& keys = KeysOf(search);
    ClearIntAttribs();
    for (size_t i = 0; i + 1 < search.DrawableAttribs.size(); i += 2)
        AddIntAttrib(search.DrawableAttribs[i], search.DrawableAttribs[i + 1]);
    if (search.Window) {  // windows are GLX drawables
        AddIntAttrib(GLX_STEREO, Flags().Contains(cfStereo) ? 1 : 0);
        AddIntAttrib(GLX_DOUBLEBUFFER, Flags().Contains(cfDoubleBuffered) ? 1 : 0);
    }
    AddIntAttrib(keys.Caveat, keys.CaveatNone);
    AddIntAttrib(keys.ColorSize, RequestedColorBits());
    if (AlphaBits() > 0) AddIntAttrib(keys.AlphaSize, AlphaBits());
    AddIntAttrib(keys.DepthSize, DepthBits());
    if (StencilBits() > 0) AddIntAttrib(keys.StencilSize, StencilBits());
    if (AccumBits() > 0 && keys.AccumRed) {
        for (int key : {keys.AccumRed, keys.AccumGreen, keys.AccumBlue, keys.AccumAlpha})
            AddIntAttrib(key, (AccumBits() + 3) / 4);
    }
    if (AuxBuffers() > 0 && keys.AuxBuffers) AddIntAttrib(keys.AuxBuffers, AuxBuffers());
    if (search.Multisample) AddMultisampleAttribs(keys.SampleBuffers, keys.Samples);
}

void TGLLinuxContext::AddMultisampleAttribs(int sampleBuffersKey, int samplesKey) {
    if (AntiAliasing() == aaDefault) return;
    if (AntiAliasing() == aaNone) {
        AddIntAttrib(sampleBuffersKey, 0);
        return;
    }
    AddIntAttrib(sampleBuffersKey, 1);
    AddIntAttrib(samplesKey, SamplesOfAntiAliasing(AntiAliasing()));
}

std::vector<void*> TGLLinuxContext::ChooseExtendedFormat(const TFormatSearch& search) {
    BuildFormatAttribs(search);
    return TryWithFallbacks(search);
}

std::vector<void*> TGLLinuxContext::TryWithFallbacks(const TFormatSearch& search) {
    const TFormatKeys& keys = KeysOf(search);
    auto attempt = [&] {
        if (OnFormatTry) OnFormatTry(FIntAttribs);
        return search.Try(FIntAttribs);
    };
    std::vector<void*> formats = attempt();
    if (formats.empty() && AntiAliasing() != aaDefault) {
        RemoveIntAttrib(keys.SampleBuffers);
        RemoveIntAttrib(keys.Samples);
    }
    if (formats.empty() && DepthBits() >= 32) {
        SetIntAttrib(keys.DepthSize, 24);
        formats = attempt();
    }
    if (formats.empty() && DepthBits() >= 24) {
        SetIntAttrib(keys.DepthSize, 16);
        formats = attempt();
    }
    if (formats.empty() && ColorBits() >= 24) {
        SetIntAttrib(keys.ColorSize, 16);
        formats = attempt();
    }
    if (formats.empty()) {
        SetIntAttrib(keys.ColorSize, RequestedColorBits());
        SetIntAttrib(keys.DepthSize, DepthBits());
        RemoveIntAttrib(keys.Caveat);
        formats = attempt();
    }
    return formats;
}

TXVisualInfo* TGLLinuxContext::ChooseWindowVisual(Display* display, int screen) {
    if (!LoadOpenGL()) return nullptr;
    return TGLXWindowBackend::ChooseVisual(*this, display, screen);
}

// --- creation, activation, destruction -----------------------------------------------------------

// Takes the created back end and reads what only a current context can tell, making it
// current for the while and putting back the context that was current on the thread. A back
// end that cannot be made current is freed and the failure raised.
void TGLLinuxContext::Adopt(std::unique_ptr<TGLContextBackend> backend) {
    auto* previous = dynamic_cast<TGLLinuxContext*>(CurrentContext());
    if (previous) previous->FBackend->ReleaseCurrent();
    TExitAction resume([previous] {
        int errorCode = 0;
        if (previous) previous->FBackend->MakeCurrent(errorCode);
    });
    int errorCode = 0;
    if (!backend->MakeCurrent(errorCode)) {
        backend->ReleaseCurrent();  // GLX can make it current although the server refused
        backend->Destroy();
        throw EGLContext(Format(glsContextActivationFailed, errorCode));
    }
    KeepDriversMapped();
    const bool software = RendererIsSoftware();
    DrainGLErrors(cContextErrorReads);
    backend->ReleaseCurrent();
    FBackend = std::move(backend);
    CreatedContexts().push_back(this);
    SetAcceleration(software ? acSoftware : acHardware);
    gLastPixelFormat = 0;
}

void TGLLinuxContext::PlatformCreate(const TGLDevice& device) {
    TrackWindow(device.Display, device.Drawable, [this] { DestroyGLContext(); });
    TExitAction untrack([&] { UntrackWindow(device.Display, device.Drawable); });
    RequireOpenGL();
    if (!device.Display || !device.Drawable) throw EOSError(glsNotAWindow, 0);
    Adopt(TGLXWindowBackend::Create(*this, device.Display, device.Drawable));
    untrack.Dismiss();
    FTrackedDisplay = device.Display;
    FTrackedWindow = device.Drawable;
}

void TGLLinuxContext::PlatformCreateOffscreen(const TGLDevice& device, int width, int height) {
    RequireOpenGL();
    // Without a device: the window layer's connection, so that the context shares with the
    // windows' contexts; EGL only when there is no display at all.
    Display* display = device.Display ? device.Display : XWindowSystem().TryXDisplay();
    Adopt(display ? TGLXPbufferBackend::Create(*this, display, width, height)
                  : TEGLPbufferBackend::Create(*this, width, height));
}

// Every context of a display was created sharing with the display's root: sharing needs
// nothing more than a context of the same binding and connection.
void TGLLinuxContext::PlatformShareLists(TGLContext* other) {
    auto* peer = dynamic_cast<TGLLinuxContext*>(other);
    const bool compatible = peer && peer->FBackend &&
                            peer->FBackend->WindowSystem() == FBackend->WindowSystem() &&
                            peer->XDisplay() == XDisplay();
    if (!compatible) throw Exception(glsIncompatibleContexts);
}

void TGLLinuxContext::PlatformActivate() {
    int errorCode = 0;
    if (!FBackend->MakeCurrent(errorCode))
        throw EGLContext(Format(glsContextActivationFailed, errorCode));
    RefreshCapabilities();
    if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GL_ARB_multisample &&
        GL_NV_multisample_filter_hint)
        glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

int TGLLinuxContext::PixelFormatKey() const {
    return (int(Backend()) << 24) | (ConfigID() & 0xFFFFFF);
}

// The capability flags describe the context activated last with a new configuration: a new
// vendor rereads everything, the same vendor only the window system's part.
void TGLLinuxContext::RefreshCapabilities() {
    SetWindowSystem(FBackend->WindowSystem());
    const int format = PixelFormatKey();
    if (format == gLastPixelFormat) return;
    const char* vendorText = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const std::string vendor = vendorText ? vendorText : "";
    if (vendor != gLastVendor) {
        BindExtensionEntryPoints();
        DetectCapabilities();
        gLastVendor = vendor;
    } else {
        BindWindowSystemExtensionEntryPoints();
        DetectWindowSystemCapabilities();
    }
    gLastPixelFormat = format;
}

void TGLLinuxContext::PlatformDeactivate() {
    if (!FBackend->ReleaseCurrent()) throw Exception(glsContextDeactivationFailed);
}

void TGLLinuxContext::PlatformDestroy() {
    UntrackWindow(std::exchange(FTrackedDisplay, nullptr), std::exchange(FTrackedWindow, 0));
    std::erase(CreatedContexts(), this);
    const bool deleted = FBackend->Destroy();
    FBackend.reset();
    if (!deleted) throw EGLContext(glsDeleteContextFailed);
}

// Only a double-buffered context has a back buffer to show.
void TGLLinuxContext::SwapBuffers() {
    if (FBackend && Flags().Contains(cfDoubleBuffered)) FBackend->SwapBuffers();
}

// --- window tracking -----------------------------------------------------------------------------

namespace {

struct TTrackedWindow {
    Display* XDisplay;
    Window XWindow;
    TWindowDestroyCallback Callback;
};

std::vector<TTrackedWindow>& TrackedWindows() {
    static std::vector<TTrackedWindow> windows;
    return windows;
}

bool IsDescendant(Display* display, Window ancestor, Window window) {
    while (window) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        TXErrorTrap trap(display);
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == ancestor) return true;
        if (parent == root) return false;
        window = parent;
    }
    return false;
}

bool IsWindow(Display* display, Window window) {
    TXErrorTrap trap(display);
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && !trap.Caught();
}

}  // namespace

void TrackWindow(Display* display, Window window, TWindowDestroyCallback callback) {
    if (!display || !window || !IsWindow(display, window)) return;
    TrackedWindows().push_back({display, window, std::move(callback)});
}

void UntrackWindow(Display* display, Window window) {
    std::erase_if(TrackedWindows(), [display, window](const TTrackedWindow& entry) {
        return entry.XDisplay == display && entry.XWindow == window;
    });
}

void NotifyWindowDestroying(Display* display, Window window) {
    auto& windows = TrackedWindows();
    // Callbacks untrack their entries: after each, continue below the index just visited.
    for (size_t index = windows.size(); index-- > 0;) {
        if (index >= windows.size()) continue;
        const TTrackedWindow& entry = windows[index];
        if (entry.XDisplay == display && IsDescendant(display, window, entry.XWindow)) {
            TWindowDestroyCallback callback = entry.Callback;
            callback();
        }
    }
}

int TrackedWindowCount() { return int(TrackedWindows().size()); }

// --- displays and unit ---------------------------------------------------------------------------

// The connection goes with everything made on it: contexts still created there (off-screen
// ones, which no window destruction reaches) are destroyed first, and one that fails to go is
// abandoned, as the server frees its resources with the connection.
void ReleaseDisplayContexts(Display* display) {
    const std::vector<TGLLinuxContext*> created = CreatedContexts();
    for (TGLLinuxContext* context : created)
        if (context->XDisplay() == display) context->ReleaseForClosingDisplay();
    ReleaseGLXShareRoot(display);
}

void TGLLinuxContext::ReleaseForClosingDisplay() {
    try {
        DestroyGLContext();
    } catch (const Exception&) {
        std::erase(CreatedContexts(), this);
        FBackend.reset();
    }
}

namespace {

TGLContext* NewLinuxContext() { return new TGLLinuxContext; }

// The contexts' part in the window layer: contexts on a window go before the window, and a
// connection's share root before the connection.
class TContextWindowHook final : public TXWindowHook {
public:
    void WindowDestroying(Display* display, Window window) override {
        NotifyWindowDestroying(display, window);
    }
    void DisplayClosing(Display* display) override { ReleaseDisplayContexts(display); }
};

TContextWindowHook gContextWindowHook;

}  // namespace

void InitializeGLLinuxContext() {
    RegisterContextClass(&NewLinuxContext);
    SetXWindowHook(&gContextWindowHook);
}

void FinalizeGLLinuxContext() {
    SetXWindowHook(nullptr);
    gLastVendor.clear();
    gLastPixelFormat = 0;
    TrackedWindows().clear();
    ReleaseGLXShareRoots();
    ReleaseEGLDisplay();
}

}  // namespace kavori
