// What the two GLX back ends share: a GLX context bound to an X drawable, created sharing
// with the hidden share root of its connection, and the search of frame-buffer
// configurations for a context's request.
#pragma once

#include <vector>

#include "gl/GLContextBackend.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLLinuxContext;

class TGLXBackend : public TGLContextBackend {
public:
    TGLWindowSystem WindowSystem() const override { return wsGLX; }
    Display* XDisplay() const override { return FDisplay; }
    GLXDrawable Drawable() const override { return FDrawable; }
    int ConfigID() const override { return FConfigID; }

    bool MakeCurrent(int& errorCode) override;
    bool ReleaseCurrent() override;
    bool Destroy() override;

protected:
    // Takes over `context`, made on `display` for `drawable` with `config`.
    TGLXBackend(Display* display, GLXDrawable drawable, GLXContext context, GLXFBConfig config);

    // Frees what the back end made besides the context; runs under Destroy's error trap.
    virtual void DestroyDrawable() {}

    // The configurations of `screen` that meet the context's request on a drawable of the
    // type `drawableType` (GLX_WINDOW_BIT or GLX_PBUFFER_BIT), closest buffers first. For a
    // window that the whole search fails, the closest configurations the server offers.
    static std::vector<GLXFBConfig> ChooseConfigs(TGLLinuxContext& context, int drawableType,
                                                  Display* display, int screen);
    static int ConfigAttrib(Display* display, GLXFBConfig config, int attribute);
    // Raises EOSError "The X display NAME has no GLX extension" on a server without it, where
    // GLX would only find no configuration.
    static void RequireGLX(Display* display);
    // A new context sharing with the connection's root; null when GLX refuses.
    static GLXContext NewSharingContext(Display* display, GLXFBConfig config);

    Display* const FDisplay;
    const GLXDrawable FDrawable;
    const GLXContext FContext;
    const int FConfigID;

private:
    static std::vector<GLXFBConfig> ClosestWindowConfigs(const TGLLinuxContext& context,
                                                         Display* display, int screen);
    static void SortClosestFirst(Display* display, std::vector<GLXFBConfig>& configs);
};

// Frees the share root of one connection (before it closes), or of every connection.
void ReleaseGLXShareRoot(Display* display);
void ReleaseGLXShareRoots();

}  // namespace kavori
KAVORI_EXPORT_END
