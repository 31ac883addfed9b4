// An EGL context on a pbuffer surface of Mesa's surfaceless platform: off-screen rendering on
// a machine without any X display. Every such context shares with one hidden root context.
#pragma once

#include <memory>

#include "gl/GLContextBackend.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLLinuxContext;

class TEGLPbufferBackend : public TGLContextBackend {
public:
    // Raises Exception when EGL or its surfaceless platform is missing, no configuration fits
    // the request (none has accumulation or auxiliary buffers), or the surface or its context
    // cannot be made (nothing is left behind then).
    static std::unique_ptr<TGLContextBackend> Create(TGLLinuxContext& context, int width,
                                                     int height);

    TEGLPbufferBackend(EGLDisplay display, EGLSurface surface, EGLContextHandle context,
                       EGLConfig config);

    TGLBackendKind Kind() const override { return bkEGLPbuffer; }
    TGLWindowSystem WindowSystem() const override { return wsEGL; }
    Display* XDisplay() const override { return nullptr; }
    GLXDrawable Drawable() const override { return 0; }
    int ConfigID() const override { return FConfigID; }

    bool MakeCurrent(int& errorCode) override;
    bool ReleaseCurrent() override;
    void SwapBuffers() override {}
    bool Destroy() override;

private:
    const EGLDisplay FDisplay;
    const EGLSurface FSurface;
    const EGLContextHandle FContext;
    const int FConfigID;
};

// Frees the root context and forgets the surfaceless display (left initialised); at unit
// finalisation.
void ReleaseEGLDisplay();

}  // namespace kavori
KAVORI_EXPORT_END
