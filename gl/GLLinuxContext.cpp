#include "gl/GLLinuxContext.h"

#include <algorithm>
#include <map>

#include "gl/GLStrings.h"
#include "gl/OpenGL12.h"
#include "platform/XWindowSystem.h"
#include "platform/XErrorTrap.h"

namespace kavori {

namespace {

// The configuration identifier of the context activated last, with the kind of back end in
// its top bits, and the vendor text of the last full capability read.
int gLastPixelFormat = 0;
std::string gLastVendor;

// The keys of one window-system binding's configuration attributes; 0 marks a key that the
// binding lacks.
struct TFormatKeys {
    int Caveat, CaveatNone, ColorSize, AlphaSize, DepthSize, StencilSize;
    int AccumRed, AccumGreen, AccumBlue, AccumAlpha, AuxBuffers, SampleBuffers, Samples;
};

constexpr TFormatKeys kGLXKeys{GLX_CONFIG_CAVEAT, GLX_NONE, GLX_BUFFER_SIZE, GLX_ALPHA_SIZE, GLX_DEPTH_SIZE,
                               GLX_STENCIL_SIZE, GLX_ACCUM_RED_SIZE, GLX_ACCUM_GREEN_SIZE, GLX_ACCUM_BLUE_SIZE,
                               GLX_ACCUM_ALPHA_SIZE, GLX_AUX_BUFFERS, GLX_SAMPLE_BUFFERS, GLX_SAMPLES};
constexpr TFormatKeys kEGLKeys{EGL_CONFIG_CAVEAT, EGL_NONE, EGL_BUFFER_SIZE, EGL_ALPHA_SIZE, EGL_DEPTH_SIZE,
                               EGL_STENCIL_SIZE, 0, 0, 0, 0, 0, EGL_SAMPLE_BUFFERS, EGL_SAMPLES};

// The colour request counts the colour bits of a pixel: the default 32 is 24 colour bits and
// a byte the display does not show, so it asks for at least 24 bits.
int ColorBitsRequested(int colorBits) { return std::min(colorBits, 24); }

// --- the share roots ---------------------------------------------------------------------------

// One hidden context per display, created with the first context of that display; every other
// context of the display is created sharing with it, so that all of them share their objects.
struct TShareRoot {
    GLXContext Context = nullptr;
};

std::map<Display*, TShareRoot>& GLXShareRoots() {
    static std::map<Display*, TShareRoot> roots;
    return roots;
}

GLXContext GLXShareRoot(Display* display, GLXFBConfig config) {
    TShareRoot& root = GLXShareRoots()[display];
    if (!root.Context) root.Context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    return root.Context;
}

// The surfaceless EGL display, initialised on first use, and its share root.
struct TEGLState {
    EGLDisplay Display = nullptr;
    EGLContextHandle ShareRoot = nullptr;
};

TEGLState& EGL() {
    static TEGLState state;
    return state;
}

EGLDisplay SurfacelessDisplay() {
    TEGLState& egl = EGL();
    if (egl.Display) return egl.Display;
    if (!LoadEGL()) throw Exception(glsNoEGLLibrary);
    if (!eglGetPlatformDisplayEXT) throw Exception(glsNoSurfacelessPlatform);
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
    EGLint major = 0, minor = 0;
    if (!display || !eglInitialize(display, &major, &minor)) throw Exception(glsNoSurfacelessPlatform);
    egl.Display = display;
    return display;
}

// A connection of the process's own for off-screen contexts created without a device: the
// default display when there is one.
Display* ProcessDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// --- the tracking table ------------------------------------------------------------------------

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

// --- the renderer --------------------------------------------------------------------------

// Mesa's software rasterisers name themselves in GL_RENDERER.
bool RendererIsSoftware() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return false;
    const std::string text(renderer);
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (text.find(name) != std::string::npos) return true;
    return false;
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
    UntrackWindow(FBackend == bkGLXWindow ? FDrawable : 0);
}

bool TGLLinuxContext::IsCreated() const { return FGLXContext != nullptr || FEGLContext != nullptr; }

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

std::vector<void*> TGLLinuxContext::ChooseExtendedFormat(const TFormatSearch& search) {
    const TFormatKeys& keys = search.EGL ? kEGLKeys : kGLXKeys;
    AddIntAttrib(keys.Caveat, keys.CaveatNone);
    AddIntAttrib(keys.ColorSize, ColorBitsRequested(ColorBits()));
    if (AlphaBits() > 0) AddIntAttrib(keys.AlphaSize, AlphaBits());
    AddIntAttrib(keys.DepthSize, DepthBits());
    if (StencilBits() > 0) AddIntAttrib(keys.StencilSize, StencilBits());
    if (AccumBits() > 0 && keys.AccumRed) {
        const int perChannel = (AccumBits() + 3) / 4;
        AddIntAttrib(keys.AccumRed, perChannel);
        AddIntAttrib(keys.AccumGreen, perChannel);
        AddIntAttrib(keys.AccumBlue, perChannel);
        AddIntAttrib(keys.AccumAlpha, perChannel);
    }
    if (AuxBuffers() > 0 && keys.AuxBuffers) AddIntAttrib(keys.AuxBuffers, AuxBuffers());
    if (AntiAliasing() != aaDefault && search.Multisample) {
        if (AntiAliasing() == aaNone) {
            AddIntAttrib(keys.SampleBuffers, 0);
        } else {
            AddIntAttrib(keys.SampleBuffers, 1);
            AddIntAttrib(keys.Samples, SamplesOfAntiAliasing(AntiAliasing()));
        }
    }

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
        SetIntAttrib(keys.ColorSize, ColorBitsRequested(ColorBits()));
        SetIntAttrib(keys.DepthSize, DepthBits());
        RemoveIntAttrib(keys.Caveat);
        formats = attempt();
    }
    return formats;
}

// --- GLX ---------------------------------------------------------------------------------------

namespace {

constexpr size_t kMaxFormats = 32;

int ConfigAttrib(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

bool GLXMultisampleOffered(Display* display, int screen) {
    const char* extensions = glXQueryExtensionsString(display, screen);
    return extensions && ExtensionListed("GLX_ARB_multisample", extensions);
}

}  // namespace

std::vector<GLXFBConfig> TGLLinuxContext::ChooseGLXConfigs(Display* display, int screen) {
    TFormatSearch search;
    search.Multisample = GLXMultisampleOffered(display, screen);
    search.Try = [display, screen](const std::vector<int>& attribs) {
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, screen, attribs.data(), &count);
        std::vector<void*> found;
        for (int i = 0; i < count && found.size() < kMaxFormats; ++i) found.push_back(configs[i]);
        if (configs) XFree(configs);
        return found;
    };
    std::vector<GLXFBConfig> configs;
    for (void* config : ChooseExtendedFormat(search)) configs.push_back(static_cast<GLXFBConfig>(config));
    // GLX lists deeper buffers first; a request is better met by the closest buffers that
    // satisfy it, so configurations with the least depth and stencil beyond the request lead,
    // in the driver's order otherwise.
    auto excess = [display](GLXFBConfig config) {
        return std::pair(ConfigAttrib(display, config, GLX_DEPTH_SIZE), ConfigAttrib(display, config, GLX_STENCIL_SIZE));
    };
    std::stable_sort(configs.begin(), configs.end(),
                     [&](GLXFBConfig a, GLXFBConfig b) { return excess(a) < excess(b); });
    return configs;
}

// Without a multisampling request the first configuration without sample buffers is taken
// (the last candidate when all have them); otherwise the best one.
GLXFBConfig TGLLinuxContext::PickConfig(Display* display, const std::vector<GLXFBConfig>& candidates) const {
    if (candidates.empty()) return nullptr;
    if (AntiAliasing() != aaDefault && AntiAliasing() != aaNone) return candidates.front();
    for (GLXFBConfig config : candidates)
        if (ConfigAttrib(display, config, GLX_SAMPLE_BUFFERS) == 0) return config;
    return candidates.back();
}

XVisualInfo* TGLLinuxContext::ChooseWindowVisual(Display* display, int screen) {
    if (!LoadOpenGL()) return nullptr;
    ClearIntAttribs();
    AddIntAttrib(GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT);
    AddIntAttrib(GLX_STEREO, Flags().Contains(cfStereo) ? 1 : 0);
    AddIntAttrib(GLX_DOUBLEBUFFER, Flags().Contains(cfDoubleBuffered) ? 1 : 0);
    GLXFBConfig config = PickConfig(display, ChooseGLXConfigs(display, screen));
    return config ? glXGetVisualFromFBConfig(display, config) : nullptr;
}

// A window's configuration must use the visual the window was made with: the best candidate
// when it does, or else the first candidate that does.
GLXFBConfig TGLLinuxContext::PickWindowConfig(Display* display, Window window) {
    XWindowAttributes attributes;
    {
        TXErrorTrap trap(display);
        if (!XGetWindowAttributes(display, window, &attributes) || trap.Caught())
            throw EOSError(glsNotAWindow, 0);
    }
    const int screen = XScreenNumberOfScreen(attributes.screen);
    const VisualID visual = XVisualIDFromVisual(attributes.visual);
    ClearIntAttribs();
    AddIntAttrib(GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT);
    AddIntAttrib(GLX_STEREO, Flags().Contains(cfStereo) ? 1 : 0);
    AddIntAttrib(GLX_DOUBLEBUFFER, Flags().Contains(cfDoubleBuffered) ? 1 : 0);
    const std::vector<GLXFBConfig> candidates = ChooseGLXConfigs(display, screen);
    if (candidates.empty()) throw EOSError(glsNoPixelFormat, 0);
    GLXFBConfig best = PickConfig(display, candidates);
    if (ConfigAttrib(display, best, GLX_VISUAL_ID) == int(visual)) return best;
    for (GLXFBConfig config : candidates)
        if (ConfigAttrib(display, config, GLX_VISUAL_ID) == int(visual)) return config;
    throw EOSError(glsWindowVisualMismatch, 0);
}

GLXContext TGLLinuxContext::NewSharingGLXContext(Display* display, GLXFBConfig config) {
    TXErrorTrap trap(display);
    GLXContext root = GLXShareRoot(display, config);
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, root, True);
    if (trap.Caught() && context) {
        glXDestroyContext(display, context);
        context = nullptr;
    }
    return context;
}

void TGLLinuxContext::CreateGLXWindowContext(const TGLDevice& device) {
    Display* display = device.Display;
    const Window window = device.Drawable;
    GLXFBConfig config = PickWindowConfig(display, window);
    GLXContext context = NewSharingGLXContext(display, config);
    if (!context) throw EOSError(glsCannotCreateContext, 0);
    FBackend = bkGLXWindow;
    FDisplay = display;
    FDrawable = window;
    FGLXContext = context;
    FConfigID = ConfigAttrib(display, config, GLX_FBCONFIG_ID);
}

void TGLLinuxContext::CreateGLXPbuffer(Display* display, int width, int height) {
    int major = 0, minor = 0;
    if (!glXQueryVersion(display, &major, &minor) || major * 100 + minor < 103)
        throw Exception(glsPbufferSupportRequired);
    ClearIntAttribs();
    AddIntAttrib(GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT);
    const std::vector<GLXFBConfig> candidates = ChooseGLXConfigs(display, DefaultScreen(display));
    if (candidates.empty()) throw Exception(glsFormatNotSupportedForPbuffer);
    GLXFBConfig config = candidates.front();
    const int attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, GLX_PRESERVED_CONTENTS, True, 0};
    GLXPbuffer pbuffer = 0;
    {
        TXErrorTrap trap(display);
        pbuffer = glXCreatePbuffer(display, config, attributes);
        if (trap.Caught()) pbuffer = 0;
    }
    if (!pbuffer) throw Exception(glsUnableToCreatePbuffer);
    GLXContext context = NewSharingGLXContext(display, config);
    if (!context) {
        glXDestroyPbuffer(display, pbuffer);
        throw Exception(glsUnableToCreatePbufferRC);
    }
    FBackend = bkGLXPbuffer;
    FDisplay = display;
    FDrawable = pbuffer;
    FGLXContext = context;
    FConfigID = ConfigAttrib(display, config, GLX_FBCONFIG_ID);
}

// --- EGL ---------------------------------------------------------------------------------------

void TGLLinuxContext::CreateEGLPbuffer(int width, int height) {
    EGLDisplay display = SurfacelessDisplay();
    ClearIntAttribs();
    AddIntAttrib(EGL_SURFACE_TYPE, EGL_PBUFFER_BIT);
    AddIntAttrib(EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT);
    TFormatSearch search;
    search.EGL = true;
    search.Multisample = true;
    search.Try = [display](const std::vector<int>& attribs) {
        std::vector<EGLint> list(attribs.begin(), attribs.end());
        list.back() = EGL_NONE;
        EGLConfig configs[kMaxFormats];
        EGLint count = 0;
        std::vector<void*> found;
        if (eglChooseConfig(display, list.data(), configs, EGLint(kMaxFormats), &count))
            found.assign(configs, configs + count);
        return found;
    };
    const std::vector<void*> candidates = ChooseExtendedFormat(search);
    if (candidates.empty()) throw Exception(glsFormatNotSupportedForPbuffer);
    EGLConfig config = candidates.front();
    if (!eglBindAPI(EGL_OPENGL_API)) throw Exception(glsUnableToCreatePbufferRC);
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, attributes);
    if (!surface) throw Exception(glsUnableToCreatePbuffer);
    TEGLState& egl = EGL();
    if (!egl.ShareRoot) egl.ShareRoot = eglCreateContext(display, config, nullptr, nullptr);
    EGLContextHandle context = eglCreateContext(display, config, egl.ShareRoot, nullptr);
    if (!context) {
        eglDestroySurface(display, surface);
        throw Exception(glsUnableToCreatePbufferRC);
    }
    FBackend = bkEGLPbuffer;
    FEGLDisplay = display;
    FEGLSurface = surface;
    FEGLContext = context;
    eglGetConfigAttrib(display, config, EGL_CONFIG_ID, &FConfigID);
}

// --- creation, activation, destruction -----------------------------------------------------------

// Reads what only a current context can tell, making this one current for the while and
// putting back the context that was current on the thread.
void TGLLinuxContext::FinishCreation() {
    auto* previous = dynamic_cast<TGLLinuxContext*>(CurrentContext());
    if (previous) previous->ReleaseCurrent();
    const bool current = MakeCurrent();
    const bool software = current && RendererIsSoftware();
    if (current) {
        DrainGLErrors(cContextErrorReads);
        ReleaseCurrent();
    }
    if (previous) previous->MakeCurrent();
    SetAcceleration(software ? acSoftware : acHardware);
    gLastPixelFormat = 0;
}

void TGLLinuxContext::PlatformCreate(const TGLDevice& device) {
    if (device.Display && device.Drawable)
        TrackWindow(device.Display, device.Drawable, [this] { DestroyGLContext(); });
    try {
        if (!LoadOpenGL()) throw EOSError(glsCannotLoadOpenGL, 0);
        if (!device.Display || !device.Drawable) throw EOSError(glsNotAWindow, 0);
        CreateGLXWindowContext(device);
        FinishCreation();
    } catch (...) {
        UntrackWindow(device.Drawable);
        throw;
    }
}

void TGLLinuxContext::PlatformCreateOffscreen(const TGLDevice& device, int width, int height) {
    if (!LoadOpenGL()) throw EOSError(glsCannotLoadOpenGL, 0);
    Display* display = device.Display ? device.Display : ProcessDisplay();
    if (display)
        CreateGLXPbuffer(display, width, height);
    else
        CreateEGLPbuffer(width, height);
    FinishCreation();
}

void TGLLinuxContext::PlatformShareLists(TGLContext* other) {
    auto* peer = dynamic_cast<TGLLinuxContext*>(other);
    const bool otherEGL = peer && peer->FBackend == bkEGLPbuffer;
    const bool selfEGL = FBackend == bkEGLPbuffer;
    if (!peer || otherEGL != selfEGL || peer->FDisplay != FDisplay) throw Exception(glsIncompatibleContexts);
    // Every context of a display was created sharing with the display's root: nothing to do.
}

bool TGLLinuxContext::MakeCurrent() {
    if (FBackend == bkEGLPbuffer) return eglMakeCurrent(FEGLDisplay, FEGLSurface, FEGLSurface, FEGLContext);
    TXErrorTrap trap(FDisplay);
    const bool done = glXMakeContextCurrent(FDisplay, FDrawable, FDrawable, FGLXContext);
    return done && !trap.Caught();
}

void TGLLinuxContext::ReleaseCurrent() {
    if (FBackend == bkEGLPbuffer)
        eglMakeCurrent(FEGLDisplay, nullptr, nullptr, nullptr);
    else
        glXMakeContextCurrent(FDisplay, 0, 0, nullptr);
}

int TGLLinuxContext::PixelFormatKey() const { return (int(FBackend) << 24) | (FConfigID & 0xFFFFFF); }

void TGLLinuxContext::PlatformActivate() {
    if (FBackend == bkEGLPbuffer) {
        if (!eglMakeCurrent(FEGLDisplay, FEGLSurface, FEGLSurface, FEGLContext))
            throw EGLContext(Format(glsContextActivationFailed, eglGetError()));
    } else {
        TXErrorTrap trap(FDisplay);
        const bool done = glXMakeContextCurrent(FDisplay, FDrawable, FDrawable, FGLXContext);
        const int code = trap.ErrorCode();
        if (!done || code) throw EGLContext(Format(glsContextActivationFailed, code));
    }
    RefreshCapabilities();
    if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GL_ARB_multisample && GL_NV_multisample_filter_hint)
        glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

// The capability flags describe the context activated last with a new configuration: a new
// vendor rereads everything, the same vendor only the window system's part.
void TGLLinuxContext::RefreshCapabilities() {
    SetWindowSystem(FBackend == bkEGLPbuffer ? wsEGL : wsGLX);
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
    bool done;
    if (FBackend == bkEGLPbuffer) {
        done = eglMakeCurrent(FEGLDisplay, nullptr, nullptr, nullptr);
    } else {
        TXErrorTrap trap(FDisplay);
        done = glXMakeContextCurrent(FDisplay, 0, 0, nullptr) && !trap.Caught();
    }
    if (!done) throw Exception(glsContextDeactivationFailed);
}

void TGLLinuxContext::PlatformDestroy() {
    if (FBackend == bkGLXWindow) UntrackWindow(FDrawable);
    bool deleted = true;
    if (FBackend == bkEGLPbuffer) {
        deleted = eglDestroyContext(FEGLDisplay, FEGLContext);
        eglDestroySurface(FEGLDisplay, FEGLSurface);
    } else if (FGLXContext) {
        TXErrorTrap trap(FDisplay);
        glXDestroyContext(FDisplay, FGLXContext);
        if (FBackend == bkGLXPbuffer) glXDestroyPbuffer(FDisplay, FDrawable);
        deleted = !trap.Caught();
    }
    FBackend = bkNone;
    FDisplay = nullptr;
    FDrawable = 0;
    FGLXContext = nullptr;
    FEGLDisplay = nullptr;
    FEGLSurface = nullptr;
    FEGLContext = nullptr;
    FConfigID = 0;
    if (!deleted) throw EGLContext(glsDeleteContextFailed);
}

void TGLLinuxContext::SwapBuffers() {
    if (FBackend == bkGLXWindow && Flags().Contains(cfDoubleBuffered)) glXSwapBuffers(FDisplay, FDrawable);
}

// --- window tracking -----------------------------------------------------------------------------

void TrackWindow(Display* display, Window window, TWindowDestroyCallback callback) {
    if (!display || !window) return;
    TrackedWindows().push_back({display, window, std::move(callback)});
}

void UntrackWindow(Window window) {
    auto& windows = TrackedWindows();
    std::erase_if(windows, [window](const TTrackedWindow& entry) { return entry.XWindow == window; });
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

void ReleaseDisplayContexts(Display* display) {
    auto& roots = GLXShareRoots();
    auto found = roots.find(display);
    if (found == roots.end()) return;
    if (found->second.Context) glXDestroyContext(display, found->second.Context);
    roots.erase(found);
}

namespace {

TGLContext* NewLinuxContext() { return new TGLLinuxContext; }

// The contexts' part in the window layer: contexts on a window go before the window, and a
// connection's share root before the connection.
class TContextWindowHook final : public TXWindowHook {
public:
    void WindowDestroying(Display* display, Window window) override { NotifyWindowDestroying(display, window); }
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
    while (!GLXShareRoots().empty()) ReleaseDisplayContexts(GLXShareRoots().begin()->first);
    TEGLState& egl = EGL();
    if (egl.ShareRoot) eglDestroyContext(egl.Display, egl.ShareRoot);
    if (egl.Display) eglTerminate(egl.Display);
    egl = {};
}

}  // namespace kavori
