// The rendering context of this platform. On an X display it is a GLX context on a window or
// on a pbuffer, its frame-buffer configuration chosen from the context's request with the
// engine's fallback order; without any display, off-screen contexts are EGL pbuffers on Mesa's
// surfaceless platform. All contexts of one display share their display lists and textures
// through a hidden share-root context of that display; off-screen contexts made without a
// device use the window layer's connection, so that they share with the windows' contexts.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gl/GLContext.h"
#include "gl/GLContextBackend.h"
#include "gl/GLTypes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// One search of configurations: which binding's attribute keys it uses, the (key, value)
// pairs naming the kind of drawable, whether that drawable is a window (which has stereo and
// double buffering to ask for), whether the binding offers multisampling, and the call that
// runs one try with an attribute list.
struct TFormatSearch {
    bool EGL = false;
    std::vector<int> DrawableAttribs;
    bool Window = false;
    bool Multisample = false;
    std::function<std::vector<void*>(const std::vector<int>&)> Try;
};

class TGLLinuxContext : public TGLContext {
public:
    using TBackend = TGLBackendKind;
    using enum TGLBackendKind;

    TGLLinuxContext();
    ~TGLLinuxContext() override;

    bool IsCreated() const override;
    void SwapBuffers() override;

    TBackend Backend() const;
    Display* XDisplay() const;
    // The drawable the context renders to: the window or the pbuffer (0 for EGL).
    GLXDrawable Drawable() const;
    // The identifier of the chosen configuration (GLX_FBCONFIG_ID or EGL_CONFIG_ID).
    int ConfigID() const;

    // The colour bits a configuration must have to meet the request.
    int RequestedColorBits() const;

    // The attribute list of the format search: (key, value) pairs ending with one 0.
    const std::vector<int>& IntAttribs() const { return FIntAttribs; }
    void ClearIntAttribs();
    void AddIntAttrib(int key, int value);
    void SetIntAttrib(int key, int value);
    void RemoveIntAttrib(int key);

    // Builds the attribute list of the search from the request and searches configurations
    // with the fallback order: without multisampling, then 24 and 16 depth bits, then 16
    // colour bits, then with any caveat (software or slow ones too). Returns the matching
    // configurations, best first; empty when even the last try fails.
    std::vector<void*> ChooseExtendedFormat(const TFormatSearch& search);

    // Observes every try of the format search with the attribute list it used.
    std::function<void(const std::vector<int>&)> OnFormatTry;

    // The visual a window must be created with to take this context's request: the viewer
    // creates its window with it (the closest configuration when none meets the request). Null
    // when the server offers no configuration for windows or OpenGL cannot be loaded.
    // The caller frees the result with XFree.
    TXVisualInfo* ChooseWindowVisual(Display* display, int screen);

protected:
    void PlatformCreate(const TGLDevice& device) override;
    void PlatformCreateOffscreen(const TGLDevice& device, int width, int height) override;
    void PlatformShareLists(TGLContext* other) override;
    void PlatformDestroy() override;
    void PlatformActivate() override;
    void PlatformDeactivate() override;

private:
    void BuildFormatAttribs(const TFormatSearch& search);
    void AddMultisampleAttribs(int sampleBuffersKey, int samplesKey);
    std::vector<void*> TryWithFallbacks(const TFormatSearch& search);
    void Adopt(std::unique_ptr<TGLContextBackend> backend);
    int PixelFormatKey() const;
    void RefreshCapabilities();

    friend void ReleaseDisplayContexts(Display* display);
    void ReleaseForClosingDisplay();

    std::unique_ptr<TGLContextBackend> FBackend;
    Display* FTrackedDisplay = nullptr;
    Window FTrackedWindow = 0;
    std::vector<int> FIntAttribs{0};
};

// Window tracking: a context on a window is destroyed before that window or one of its
// ancestors goes. The window layer calls NotifyWindowDestroying, through the hook the unit
// registers at its start-up, before it destroys a window. TrackWindow ignores a handle that is
// not a window of the display; UntrackWindow removes the entries of that window of that display.
using TWindowDestroyCallback = std::function<void()>;
void TrackWindow(Display* display, Window window, TWindowDestroyCallback callback);
void UntrackWindow(Display* display, Window window);
void NotifyWindowDestroying(Display* display, Window window);
int TrackedWindowCount();

// Destroys the contexts still created on a display (off-screen ones included) and releases its
// share root; the window layer calls it (through the same hook) before it closes its connection.
void ReleaseDisplayContexts(Display* display);

void InitializeGLLinuxContext();
void FinalizeGLLinuxContext();

}  // namespace kavori
KAVORI_EXPORT_END
