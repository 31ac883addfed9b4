#include "gl/GLXBackend.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "gl/GLLinuxContext.h"
#include "gl/GLStrings.h"
#include "platform/SysUtils.h"
#include "platform/XErrorTrap.h"

namespace kavori {

namespace {

constexpr size_t kMaxFormats = 32;

// One hidden context per connection, created with the first context there; every other
// context of the connection is created sharing with it, so that all of them share objects.
std::map<Display*, GLXContext>& ShareRoots() {
    static std::map<Display*, GLXContext> roots;
    return roots;
}

GLXContext ShareRoot(Display* display, GLXFBConfig config) {
    GLXContext& root = ShareRoots()[display];
    if (!root) root = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    return root;
}

bool GLXMultisampleOffered(Display* display, int screen) {
    const char* extensions = glXQueryExtensionsString(display, screen);
    return extensions && ExtensionListed("GLX_ARB_multisample", extensions);
}

std::vector<void*> ChooseFBConfigs(Display* display, int screen, const std::vector<int>& attribs) {
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attribs.data(), &count);
    std::vector<void*> found;
    for (int i = 0; i < count && found.size() < kMaxFormats; ++i) found.push_back(configs[i]);
    if (configs) XFree(configs);
    return found;
}

}  // namespace

TGLXBackend::TGLXBackend(Display* display, GLXDrawable drawable, GLXContext context,
                         GLXFBConfig config)
    : FDisplay(display),
      FDrawable(drawable),
      FContext(context),
      FConfigID(ConfigAttrib(display, config, GLX_FBCONFIG_ID)) {}

bool TGLXBackend::MakeCurrent(int& errorCode) {
    TXErrorTrap trap(FDisplay);
    const bool done = glXMakeContextCurrent(FDisplay, FDrawable, FDrawable, FContext);
    errorCode = trap.ErrorCode();
    return done && errorCode == 0;
}

bool TGLXBackend::ReleaseCurrent() {
    TXErrorTrap trap(FDisplay);
    return glXMakeContextCurrent(FDisplay, 0, 0, nullptr) && !trap.Caught();
}

bool TGLXBackend::Destroy() {
    TXErrorTrap trap(FDisplay);
    glXDestroyContext(FDisplay, FContext);
    DestroyDrawable();
    return !trap.Caught();
}

void TGLXBackend::RequireGLX(Display* display) {
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (!XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError))
        throw EOSError(Format(glsNoGLX, DisplayString(display)), 0);
}

int TGLXBackend::ConfigAttrib(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

std::vector<GLXFBConfig> TGLXBackend::ChooseConfigs(TGLLinuxContext& context, int drawableType,
                                                    Display* display, int screen) {
    TFormatSearch search;
    search.DrawableAttribs = {GLX_DRAWABLE_TYPE, drawableType};
    search.Window = drawableType == GLX_WINDOW_BIT;
    search.Multisample = GLXMultisampleOffered(display, screen);
    search.Try = [display, screen](const std::vector<int>& attribs) {
        return ChooseFBConfigs(display, screen, attribs);
    };
    std::vector<GLXFBConfig> configs;
    for (void* config : context.ChooseExtendedFormat(search))
        configs.push_back(static_cast<GLXFBConfig>(config));
    if (configs.empty() && search.Window) return ClosestWindowConfigs(context, display, screen);
    SortClosestFirst(display, configs);
    return configs;
}

namespace {

// How far a configuration is from a request; smaller is closer, compared member by member.
struct TConfigDistance {
    int PresentationMismatch = 0;  // double buffering other than asked for
    int UnmetRequests = 0;         // requested properties the configuration lacks or falls short of
    int Shortfall = 0;             // bits, buffers and samples missing from those
    int Slow = 0;                  // a configuration with a caveat
    int Excess = 0;                // bits, buffers and samples beyond the request

    bool operator<(const TConfigDistance& other) const {
        return std::tie(PresentationMismatch, UnmetRequests, Shortfall, Slow, Excess) <
               std::tie(other.PresentationMismatch, other.UnmetRequests, other.Shortfall,
                        other.Slow, other.Excess);
    }
};

void AddToDistance(TConfigDistance& distance, int requested, int granted) {
    if (granted < requested) {
        ++distance.UnmetRequests;
        distance.Shortfall += requested - granted;
    } else {
        distance.Excess += granted - requested;
    }
}

// `attrib` reads one attribute of the configuration.
template <class TAttrib>
TConfigDistance DistanceOf(const TGLLinuxContext& context, TAttrib attrib) {
    TConfigDistance distance;
    const bool doubleBuffered = context.Flags().Contains(cfDoubleBuffered);
    distance.PresentationMismatch = (attrib(GLX_DOUBLEBUFFER) != 0) != doubleBuffered;
    AddToDistance(distance, context.Flags().Contains(cfStereo) ? 1 : 0, attrib(GLX_STEREO));
    AddToDistance(distance, context.RequestedColorBits(), attrib(GLX_BUFFER_SIZE));
    AddToDistance(distance, context.AlphaBits(), attrib(GLX_ALPHA_SIZE));
    AddToDistance(distance, context.DepthBits(), attrib(GLX_DEPTH_SIZE));
    AddToDistance(distance, context.StencilBits(), attrib(GLX_STENCIL_SIZE));
    AddToDistance(distance, context.AccumBits(),
                  attrib(GLX_ACCUM_RED_SIZE) + attrib(GLX_ACCUM_GREEN_SIZE) +
                      attrib(GLX_ACCUM_BLUE_SIZE) + attrib(GLX_ACCUM_ALPHA_SIZE));
    AddToDistance(distance, context.AuxBuffers(), attrib(GLX_AUX_BUFFERS));
    const int samples = SamplesOfAntiAliasing(context.AntiAliasing());
    AddToDistance(distance, samples, samples > 0 ? attrib(GLX_SAMPLES) : 0);
    distance.Slow = attrib(GLX_CONFIG_CAVEAT) != GLX_NONE;
    return distance;
}

}  // namespace

// The classic last resort of a window request: every configuration for windows with a visual,
// accelerated or not, the closest to the request first (TConfigDistance; the server's order
// among equals). Empty only when the server offers none.
std::vector<GLXFBConfig> TGLXBackend::ClosestWindowConfigs(const TGLLinuxContext& context,
                                                           Display* display, int screen) {
    int count = 0;
    GLXFBConfig* all = glXGetFBConfigs(display, screen, &count);
    std::vector<std::pair<TConfigDistance, GLXFBConfig>> ranked;
    for (int i = 0; i < count; ++i) {
        GLXFBConfig config = all[i];
        const bool forWindows =
            (ConfigAttrib(display, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) &&
            (ConfigAttrib(display, config, GLX_RENDER_TYPE) & GLX_RGBA_BIT) &&
            ConfigAttrib(display, config, GLX_VISUAL_ID) != 0;
        if (forWindows)
            ranked.emplace_back(
                DistanceOf(context, [&](int key) { return ConfigAttrib(display, config, key); }),
                config);
    }
    if (all) XFree(all);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GLXFBConfig> configs;
    for (size_t i = 0; i < ranked.size() && configs.size() < kMaxFormats; ++i)
        configs.push_back(ranked[i].second);
    return configs;
}

// GLX lists deeper buffers first; a request is better met by the closest buffers that satisfy
// it, so configurations with the least depth and stencil beyond the request lead, in the
// driver's order otherwise.
void TGLXBackend::SortClosestFirst(Display* display, std::vector<GLXFBConfig>& configs) {
    auto excess = [display](GLXFBConfig config) {
        return std::pair(ConfigAttrib(display, config, GLX_DEPTH_SIZE),
                         ConfigAttrib(display, config, GLX_STENCIL_SIZE));
    };
    std::stable_sort(configs.begin(), configs.end(),
                     [&](GLXFBConfig a, GLXFBConfig b) { return excess(a) < excess(b); });
}

GLXContext TGLXBackend::NewSharingContext(Display* display, GLXFBConfig config) {
    TXErrorTrap trap(display);
    GLXContext root = ShareRoot(display, config);
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, root, True);
    if (trap.Caught() && context) {
        glXDestroyContext(display, context);
        context = nullptr;
    }
    return context;
}

void ReleaseGLXShareRoot(Display* display) {
    auto& roots = ShareRoots();
    auto found = roots.find(display);
    if (found == roots.end()) return;
    if (found->second) glXDestroyContext(display, found->second);
    roots.erase(found);
}

void ReleaseGLXShareRoots() {
    while (!ShareRoots().empty()) ReleaseGLXShareRoot(ShareRoots().begin()->first);
}

}  // namespace kavori
