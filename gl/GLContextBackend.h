// What a rendering context of this platform is made of once created: a context of one
// window-system binding bound to its drawable. Each kind (a GLX context on a window or on a
// pbuffer, an EGL context on a pbuffer) creates, binds, presents and frees its own resources;
// TGLLinuxContext holds one of them and keeps everything else.
#pragma once

#include <cstdint>

#include "gl/GLTypes.h"
#include "gl/OpenGL12.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

enum TGLBackendKind : uint8_t { bkNone, bkGLXWindow, bkGLXPbuffer, bkEGLPbuffer };

class TGLContextBackend {
public:
    virtual ~TGLContextBackend() = default;

    virtual TGLBackendKind Kind() const = 0;
    virtual TGLWindowSystem WindowSystem() const = 0;
    // The X connection, null for EGL.
    virtual Display* XDisplay() const = 0;
    // The window or the pbuffer rendered to; 0 for EGL.
    virtual GLXDrawable Drawable() const = 0;
    // The identifier of the configuration (GLX_FBCONFIG_ID or EGL_CONFIG_ID).
    virtual int ConfigID() const = 0;

    // Makes the context current on the calling thread. On failure returns false with the
    // window system's error code (0 when it gave none).
    virtual bool MakeCurrent(int& errorCode) = 0;
    // Leaves the calling thread without a current context.
    virtual bool ReleaseCurrent() = 0;
    // Shows the back buffer; nothing for drawables that nobody sees.
    virtual void SwapBuffers() = 0;
    // Frees the context and its drawable; false when the window system reported an error.
    virtual bool Destroy() = 0;
};

}  // namespace kavori
KAVORI_EXPORT_END
