/*
 * Builds a rendering context that draws into an off-screen GLX pbuffer. Create checks the server,
 * chooses a configuration, then makes the pbuffer and the context from that same configuration;
 * each failing step throws its own message. The finished object owns both, and the base class's
 * Destroy frees them.
 */
#include "gl/GLXPbufferBackend.h"

#include <X11/Xlib.h>

#include "gl/GLStrings.h"
#include "platform/SysUtils.h"
#include "platform/XErrorTrap.h"

namespace kavori {

namespace {

void RequirePbuffers(Display* display) {
    int major = 0, minor = 0;
    // Version 1.3 becomes 103 and passes, 1.2 becomes 102 and fails, 2.0 becomes 200 and passes.
    if (!glXQueryVersion(display, &major, &minor) || major * 100 + minor < 103)
        throw Exception(glsPbufferSupportRequired);
}

GLXPbuffer NewPbuffer(Display* display, GLXFBConfig config, int width, int height) {
    // Name and value pairs, ended by 0.
    const int attributes[] = {
        GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, GLX_PRESERVED_CONTENTS, True, 0};
    // The trap has to exist before the request, since Xlib's default handler ends the process on
    // an X error.
    TXErrorTrap trap(display);
    const GLXPbuffer pbuffer = glXCreatePbuffer(display, config, attributes);
    if (!pbuffer || trap.Caught()) throw Exception(glsUnableToCreatePbuffer);
    return pbuffer;
}

}  // namespace

std::unique_ptr<TGLContextBackend> TGLXPbufferBackend::Create(TGLLinuxContext& context,
                                                              Display* display, int width,
                                                              int height) {
    RequireGLX(display);
    RequirePbuffers(display);
    const std::vector<GLXFBConfig> candidates =
        ChooseConfigs(context, GLX_PBUFFER_BIT, display, DefaultScreen(display));
    if (candidates.empty()) throw Exception(glsFormatNotSupportedForPbuffer);
    // ChooseConfigs sorts the closest depth and stencil sizes to the front.
    GLXFBConfig config = candidates.front();
    const GLXPbuffer pbuffer = NewPbuffer(display, config, width, height);
    GLXContext glx = NewSharingContext(display, config);
    if (!glx) {
        // No back end owns the pbuffer yet, so it is freed here before the throw.
        glXDestroyPbuffer(display, pbuffer);
        throw Exception(glsUnableToCreatePbufferRC);
    }
    return std::make_unique<TGLXPbufferBackend>(display, pbuffer, glx, config);
}

TGLXPbufferBackend::TGLXPbufferBackend(Display* display, GLXPbuffer pbuffer, GLXContext context,
                                       GLXFBConfig config)
    : TGLXBackend(display, pbuffer, context, config) {}

// Destroy calls this after destroying the context, with its error trap still active.
void TGLXPbufferBackend::DestroyDrawable() { glXDestroyPbuffer(FDisplay, FDrawable); }

}  // namespace kavori
