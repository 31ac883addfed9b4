// A GLX context on a pbuffer of its own: an off-screen drawable of a given size on an X
// connection (GLX 1.3), which presents nothing.
#pragma once

#include <memory>

#include "gl/GLXBackend.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLXPbufferBackend : public TGLXBackend {
public:
    // Raises Exception when the connection lacks GLX 1.3, no configuration fits the request,
    // or the pbuffer or its context cannot be made (nothing is left behind then).
    static std::unique_ptr<TGLContextBackend> Create(TGLLinuxContext& context, Display* display,
                                                     int width, int height);

    TGLXPbufferBackend(Display* display, GLXPbuffer pbuffer, GLXContext context,
                       GLXFBConfig config);

    TGLBackendKind Kind() const override { return bkGLXPbuffer; }
    void SwapBuffers() override {}

protected:
    void DestroyDrawable() override;
};

}  // namespace kavori
KAVORI_EXPORT_END
