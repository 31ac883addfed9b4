/*
 * Builds an off-screen OpenGL context by opening the surfaceless EGL display, choosing a
 * configuration, making a pbuffer surface and then a context that shares with one hidden root. The
 * display and root live in a single process-wide state, filled on demand and reset by
 * ReleaseEGLDisplay, while each backend object holds its own surface and context. Create runs the
 * whole sequence and raises an exception at the first step that fails. Afterwards MakeCurrent and
 * ReleaseCurrent switch the calling thread, and Destroy frees the object's two handles.
 */
#include "gl/EGLPbufferBackend.h"

#include "gl/GLLinuxContext.h"
#include "gl/GLStrings.h"
#include "platform/SysUtils.h"

namespace kavori {

namespace {

constexpr EGLint kMaxFormats = 32;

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
    if (!display || !eglInitialize(display, &major, &minor))
        throw Exception(glsNoSurfacelessPlatform);
    // Stored only after eglInitialize succeeds, so a failed attempt leaves the state empty and the
    // next call starts again.
    egl.Display = display;
    return display;
}

std::vector<void*> ChooseConfigs(EGLDisplay display, const std::vector<int>& attribs) {
    std::vector<EGLint> list(attribs.begin(), attribs.end());
    // The last element is overwritten, not appended to, so attribs must be non-empty and end in a
    // terminator slot.
    list.back() = EGL_NONE;
    EGLConfig configs[kMaxFormats];
    EGLint count = 0;
    std::vector<void*> found;
    // EGL writes at most kMaxFormats entries and sets count to the number written: with 40 matches
    // count is 32, so the copy stays inside the array. A failed call yields an empty list.
    if (eglChooseConfig(display, list.data(), configs, kMaxFormats, &count))
        found.assign(configs, configs + count);
    return found;
}

// EGL configurations have neither accumulation nor auxiliary buffers: a request for them is
// refused as one that no configuration meets, before any search.
EGLConfig ChooseConfig(TGLLinuxContext& context, EGLDisplay display) {
    if (context.AccumBits() > 0 || context.AuxBuffers() > 0)
        throw Exception(glsFormatNotSupportedForPbuffer);
    TFormatSearch search;
    search.EGL = true;
    search.DrawableAttribs = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_BIT};
    search.Multisample = true;
    search.Try = [display](const std::vector<int>& attribs) {
        return ChooseConfigs(display, attribs);
    };
    const std::vector<void*> candidates = context.ChooseExtendedFormat(search);
    if (candidates.empty()) throw Exception(glsFormatNotSupportedForPbuffer);
    return candidates.front();
}

int IdentifierOf(EGLDisplay display, EGLConfig config) {
    EGLint id = 0;
    eglGetConfigAttrib(display, config, EGL_CONFIG_ID, &id);
    return id;
}

EGLContextHandle NewSharingContext(EGLDisplay display, EGLConfig config) {
    TEGLState& egl = EGL();
    // The root takes the configuration of the first context requested. If its creation fails,
    // ShareRoot stays null, the new context shares with nothing, and the next call tries again.
    if (!egl.ShareRoot) egl.ShareRoot = eglCreateContext(display, config, nullptr, nullptr);
    return eglCreateContext(display, config, egl.ShareRoot, nullptr);
}

}  // namespace

std::unique_ptr<TGLContextBackend> TEGLPbufferBackend::Create(TGLLinuxContext& context, int width,
                                                              int height) {
    EGLDisplay display = SurfacelessDisplay();
    EGLConfig config = ChooseConfig(context, display);
    // eglCreateContext makes a context for the API bound on the calling thread, which is OpenGL ES
    // by default, so this must come before NewSharingContext.
    if (!eglBindAPI(EGL_OPENGL_API)) throw Exception(glsUnableToCreatePbufferRC);
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, attributes);
    if (!surface) throw Exception(glsUnableToCreatePbuffer);
    EGLContextHandle egl = NewSharingContext(display, config);
    if (!egl) {
        // No backend object owns the surface yet, so it is freed here before the exception leaves.
        eglDestroySurface(display, surface);
        throw Exception(glsUnableToCreatePbufferRC);
    }
    return std::make_unique<TEGLPbufferBackend>(display, surface, egl, config);
}

TEGLPbufferBackend::TEGLPbufferBackend(EGLDisplay display, EGLSurface surface,
                                       EGLContextHandle context, EGLConfig config)
    : FDisplay(display),
      FSurface(surface),
      FContext(context),
      FConfigID(IdentifierOf(display, config)) {}

bool TEGLPbufferBackend::MakeCurrent(int& errorCode) {
    if (eglMakeCurrent(FDisplay, FSurface, FSurface, FContext)) return true;
    // Read straight after the failure, because the next EGL call replaces the thread's error code;
    // errorCode is untouched on success.
    errorCode = eglGetError();
    return false;
}

bool TEGLPbufferBackend::ReleaseCurrent() {
    return eglMakeCurrent(FDisplay, nullptr, nullptr, nullptr);
}

bool TEGLPbufferBackend::Destroy() {
    // The result reports the context alone; the surface is destroyed whether or not that
    // succeeded.
    const bool deleted = eglDestroyContext(FDisplay, FContext);
    eglDestroySurface(FDisplay, FSurface);
    return deleted;
}

// The display is not terminated: that would unload the driver, whose threads and exit handlers
// must not outlive its code (the OpenGL libraries stay mapped for the same reason). A later
// start-up initialises the same display again, which EGL allows.
void ReleaseEGLDisplay() {
    TEGLState& egl = EGL();
    if (egl.ShareRoot) eglDestroyContext(egl.Display, egl.ShareRoot);
    egl = {};
}

}  // namespace kavori
