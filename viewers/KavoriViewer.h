// The windowed viewer: a control that shows a scene on a form. It owns one render buffer, gives
// it a rendering context on its own window (created with the visual of the buffer's pixel
// format), renders one frame at every paint and turns every change notice of the buffer into an
// invalidation of the window, so that any burst of changes costs one frame.
#pragma once

#include <cstdint>

#include "platform/Controls.h"
#include "platform/Export.h"
#include "scene/GLCamera.h"
#include "scene/KavoriBuffer.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TVSyncMode, uint8_t, cVSyncModeNames, vsmSync, vsmNoSync)

class TKavoriViewer : public TWinControl {
    KAVORI_CLASS(TKavoriViewer, TWinControl)
public:
    explicit TKavoriViewer(TComponent* owner);
    ~TKavoriViewer() override;

    static void Publish(TPublisher<TKavoriViewer>& p);

    // Whether the OpenGL libraries could be loaded when the viewer was made. Without them it
    // never creates a context or renders, and its window is erased like any other.
    bool OpenGLAvailable() const { return FOpenGLAvailable; }

    TKavoriBuffer* Buffer() const { return FBuffer; }
    // The buffer's camera; the viewer hears of its destruction and lets it go.
    TGLCamera* Camera() const { return FBuffer->Camera(); }
    void SetCamera(TGLCamera* value);
    // Copies into the owned buffer; a buffer has no copy from another one, so this raises the
    // assignment error and changes nothing.
    void SetBuffer(TKavoriBuffer* value) { FBuffer->Assign(value); }
    TVSyncMode VSync() const { return FVSync; }
    void SetVSync(TVSyncMode value) { FVSync = value; }

    void Loaded() override;

    // The buffer's change notice: invalidates the window unless a frame is being rendered.
    virtual void BufferChanged(TObject* sender);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyingWindow() override;
    void Paint() override;
    void Resize() override;

    // The swap interval before every frame (the buffer's BeforeRender, unless replaced).
    void BufferBeforeRender(TObject* sender);
    // A setting that needs a new pixel format: the window and its context are made again.
    void BufferStructureChanged(TObject* sender);

private:
    bool FOpenGLAvailable;
    TKavoriBuffer* FBuffer = nullptr;
    TVSyncMode FVSync = vsmNoSync;
};

// Sets the swap interval of the current context's drawable to 1 (vsmSync) or 0 (vsmNoSync)
// when it differs, through the swap-control extension the window system offers; without one
// nothing happens. Any other mode fails an assertion.
void ApplySwapInterval(TVSyncMode mode);
// Gives the window to be created the visual (and depth) of the configuration the buffer's
// request selects on display, so that the buffer's context can be made on it; unchanged when
// the server offers none.
void UseBufferVisual(const TKavoriBuffer& buffer, Display* display, TCreateParams& params);
// The swap interval of the current drawable as the extensions report it; -1 when none can.
int CurrentSwapInterval();

// Whether the OpenGL libraries can be used: loads them unless KAVORI_NO_OPENGL is set to a
// non-empty value (a switch for tests, standing in for a machine without OpenGL).
bool InitOpenGLLibraries();

// Unit start-up: registers the viewer class for form descriptions.
void InitializeKavoriViewer();

}  // namespace kavori
KAVORI_EXPORT_END
