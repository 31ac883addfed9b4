#include "viewers/KavoriViewer.h"

#include <X11/Xutil.h>

#include <cstdlib>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "viewers/BufferEvents.h"

namespace kavori {

namespace {

bool SwapControlAvailable() {
    return GLX_EXT_swap_control || GLX_MESA_swap_control || GLX_SGI_swap_control;
}

// The SGI extension can neither read the interval nor set it to 0.
void SetSwapInterval(int interval) {
    if (GLX_EXT_swap_control)
        glXSwapIntervalEXT(glXGetCurrentDisplay(), glXGetCurrentDrawable(), interval);
    else if (GLX_MESA_swap_control)
        glXSwapIntervalMESA(unsigned(interval));
    else if (GLX_SGI_swap_control && interval > 0)
        glXSwapIntervalSGI(interval);
}

}  // namespace

TKavoriViewer::TKavoriViewer(TComponent* owner)
    : TWinControl(owner), FOpenGLAvailable(InitOpenGLLibraries()) {
    TControlStyle style{csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks};
    if (ComponentState().Contains(csDesigning)) style.Include(csFramed);
    SetControlStyle(style);
    // The buffer exists before the first size change reaches Resize.
    FBuffer = new TKavoriBuffer(this);
    FBuffer->BeforeRender = TNotifyEvent(this, &TKavoriViewer::BufferBeforeRender);
    FBuffer->OnChange = TNotifyEvent(this, &TKavoriViewer::BufferChanged);
    FBuffer->OnStructuralChange = TNotifyEvent(this, &TKavoriViewer::BufferStructureChanged);
    SetBounds(Left(), Top(), 100, 100);
}

TKavoriViewer::~TKavoriViewer() {
    DestroyHandle();
    delete FBuffer;
}

void TKavoriViewer::Publish(TPublisher<TKavoriViewer>& p) {
    using V = TKavoriViewer;
    p.Component("Camera", &V::Camera, &V::SetCamera);
    p.Enum("VSync", &V::VSync, &V::SetVSync, cVSyncModeNames, vsmNoSync);
    PublishBufferEvent(p, "BeforeRender", &TKavoriBuffer::BeforeRender);
    PublishBufferEvent(p, "PostRender", &TKavoriBuffer::PostRender);
    PublishBufferEvent(p, "AfterRender", &TKavoriBuffer::AfterRender);
    p.Object("Buffer", &V::Buffer, &V::SetBuffer);
    PublishControlProperties(p);
}

void TKavoriViewer::SetCamera(TGLCamera* value) {
    if (TGLCamera* old = FBuffer->Camera()) old->RemoveFreeNotification(this);
    FBuffer->SetCamera(value);
    if (TGLCamera* taken = FBuffer->Camera()) taken->FreeNotification(this);
}

void TKavoriViewer::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == FBuffer->Camera()) FBuffer->SetCamera(nullptr);
}

// The window takes the visual of the configuration the buffer's request selects; the frame is
// its only drawing, so the server never erases it. Without OpenGL it is erased like any other.
void TKavoriViewer::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.EraseBackground = !FOpenGLAvailable;
    if (FOpenGLAvailable) UseBufferVisual(*FBuffer, XDisplay(), params);
}

// A window that another client destroyed at once (with its parent, say) gets no context and
// paints nothing: its destruction notice follows and its owner forgets it.
void TKavoriViewer::CreateWnd() {
    TWinControl::CreateWnd();
    if (!FOpenGLAvailable) return;
    FBuffer->ResizeViewport(Width(), Height());
    try {
        FBuffer->CreateRenderingContext(TGLDevice{XDisplay(), Handle()}, false);
    } catch (const Exception&) {
        if (XWindowSystem().WindowExists(Handle())) throw;
    }
}

void TKavoriViewer::DestroyingWindow() {
    FBuffer->DestroyRenderingContext();
    TWinControl::DestroyingWindow();
}

void TKavoriViewer::Paint() {
    if (FOpenGLAvailable) FBuffer->RenderFrame();
}

void TKavoriViewer::Resize() {
    TWinControl::Resize();
    FBuffer->ResizeViewport(ClientWidth(), ClientHeight());
}

// A designed viewer (read by a tool) makes its window only when asked.
void TKavoriViewer::Loaded() {
    TWinControl::Loaded();
    if (!ComponentState().Contains(csDesigning)) HandleNeeded();
}

void TKavoriViewer::BufferChanged(TObject*) {
    if (!FBuffer->Rendering()) Invalidate();
}

void TKavoriViewer::BufferBeforeRender(TObject*) { ApplySwapInterval(FVSync); }

void TKavoriViewer::BufferStructureChanged(TObject*) {
    if (HandleAllocated()) RecreateWnd();
}

// ---- unit routines ------------------------------------------------------------------------------

int CurrentSwapInterval() {
    if (GLX_EXT_swap_control) {
        unsigned int interval = 0;
        glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_SWAP_INTERVAL_EXT,
                         &interval);
        return int(interval);
    }
    if (GLX_MESA_swap_control) return glXGetSwapIntervalMESA();
    return -1;
}

void ApplySwapInterval(TVSyncMode mode) {
    if (!SwapControlAvailable()) return;
    Assert(mode == vsmSync || mode == vsmNoSync, "KavoriViewer");
    const int wanted = mode == vsmSync ? 1 : 0;
    if (CurrentSwapInterval() != wanted) SetSwapInterval(wanted);
}

void UseBufferVisual(const TKavoriBuffer& buffer, Display* display, TCreateParams& params) {
    TGLLinuxContext probe;
    buffer.ConfigureContext(probe);
    if (auto* visual = reinterpret_cast<XVisualInfo*>(
            probe.ChooseWindowVisual(display, DefaultScreen(display)))) {
        params.WindowVisual = reinterpret_cast<TXVisual*>(visual->visual);
        params.Depth = visual->depth;
        XFree(visual);
    }
}

bool InitOpenGLLibraries() {
    const char* noOpenGL = std::getenv("KAVORI_NO_OPENGL");
    if (noOpenGL && *noOpenGL) return false;
    return LoadOpenGL();
}

void InitializeKavoriViewer() { RegisterClass(TKavoriViewer::StaticClass()); }

}  // namespace kavori
