// A GLX context on an X window that the window layer made with the visual of the chosen
// configuration (ChooseVisual gives it that visual before the window exists).
#pragma once

#include <memory>

#include "gl/GLXBackend.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLXWindowBackend : public TGLXBackend {
public:
    // Raises EOSError when the window is not one, the server offers no configuration for
    // windows or none of the candidates has the window's visual, or GLX makes no context. A
    // request no configuration meets takes the closest ones (TGLXBackend::ChooseConfigs).
    static std::unique_ptr<TGLContextBackend> Create(TGLLinuxContext& context, Display* display,
                                                     Window window);
    // The visual of the configuration `context` would take on `screen`; null when the server
    // offers no configuration for windows.
    static TXVisualInfo* ChooseVisual(TGLLinuxContext& context, Display* display, int screen);

    TGLXWindowBackend(Display* display, Window window, GLXContext context, GLXFBConfig config);

    TGLBackendKind Kind() const override { return bkGLXWindow; }
    void SwapBuffers() override;

private:
    static GLXFBConfig PickConfig(const TGLLinuxContext& context, Display* display,
                                  const std::vector<GLXFBConfig>& candidates);
    static GLXFBConfig PickWindowConfig(TGLLinuxContext& context, Display* display, Window window);
};

}  // namespace kavori
KAVORI_EXPORT_END
