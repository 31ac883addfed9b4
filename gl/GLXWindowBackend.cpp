/*
 * Ties a GLX context to an X window that exists already, and can name the visual for a window
 * still to be made. Both paths get their candidates from ChooseConfigs and rank them with
 * PickConfig, so they agree on what is best for the same request. Create must also match the
 * visual the window really has, and raises an error rather than return a context whose
 * configuration has a different one.
 */
#include "gl/GLXWindowBackend.h"

#include <X11/Xlib.h>

#include "gl/GLLinuxContext.h"
#include "gl/GLStrings.h"
#include "platform/SysUtils.h"
#include "platform/XErrorTrap.h"

namespace kavori {

std::unique_ptr<TGLContextBackend> TGLXWindowBackend::Create(TGLLinuxContext& context,
                                                             Display* display, Window window) {
    RequireGLX(display);
    GLXFBConfig config = PickWindowConfig(context, display, window);
    GLXContext glx = NewSharingContext(display, config);
    if (!glx) throw EOSError(glsCannotCreateContext, 0);
    return std::make_unique<TGLXWindowBackend>(display, window, glx, config);
}

TXVisualInfo* TGLXWindowBackend::ChooseVisual(TGLLinuxContext& context, Display* display,
                                              int screen) {
    GLXFBConfig config =
        PickConfig(context, display, ChooseConfigs(context, GLX_WINDOW_BIT, display, screen));
    // Xlib allocates the returned structure, so the caller releases it with XFree.
    return config ? glXGetVisualFromFBConfig(display, config) : nullptr;
}

TGLXWindowBackend::TGLXWindowBackend(Display* display, Window window, GLXContext context,
                                     GLXFBConfig config)
    : TGLXBackend(display, window, context, config) {}

void TGLXWindowBackend::SwapBuffers() { glXSwapBuffers(FDisplay, FDrawable); }

// Without a multisampling request the first configuration without sample buffers is taken
// (the last candidate when all have them); otherwise the best one.
GLXFBConfig TGLXWindowBackend::PickConfig(const TGLLinuxContext& context, Display* display,
                                          const std::vector<GLXFBConfig>& candidates) {
    if (candidates.empty()) return nullptr;
    if (context.AntiAliasing() != aaDefault && context.AntiAliasing() != aaNone)
        return candidates.front();
    // With sample buffer counts of 1, 0 and 0, the second candidate is returned: the list's order
    // still decides among those without multisampling.
    for (GLXFBConfig config : candidates)
        if (ConfigAttrib(display, config, GLX_SAMPLE_BUFFERS) == 0) return config;
    return candidates.back();
}

// A window's configuration must use the visual the window was made with: the best candidate
// when it does, or else the first candidate that does.
GLXFBConfig TGLXWindowBackend::PickWindowConfig(TGLLinuxContext& context, Display* display,
                                                Window window) {
    XWindowAttributes attributes;
    {
        // A bad window id makes the server send an X error, and Xlib's default handler would end
        // the process. The trap covers just this request and turns the error into an exception.
        TXErrorTrap trap(display);
        if (!XGetWindowAttributes(display, window, &attributes) || trap.Caught())
            throw EOSError(glsNotAWindow, 0);
    }
    const int visual = int(XVisualIDFromVisual(attributes.visual));
    // The candidates must come from the window's own screen, which need not be the display's
    // default one, because visual ids are compared below.
    const int screen = XScreenNumberOfScreen(attributes.screen);
    const std::vector<GLXFBConfig> candidates =
        ChooseConfigs(context, GLX_WINDOW_BIT, display, screen);
    if (candidates.empty()) throw EOSError(glsNoPixelFormat, 0);
    GLXFBConfig best = PickConfig(context, display, candidates);
    // For a window of visual 33 and candidates with visuals 35, 33 and 33, a best candidate of 35
    // is passed over and the loop returns the second.
    if (ConfigAttrib(display, best, GLX_VISUAL_ID) == visual) return best;
    for (GLXFBConfig config : candidates)
        if (ConfigAttrib(display, config, GLX_VISUAL_ID) == visual) return config;
    throw EOSError(glsWindowVisualMismatch, 0);
}

}  // namespace kavori
