/*
 * Renders on request into an off-screen context, which Render makes at the viewer's current size
 * whenever the buffer has none, so the first frame needs no set-up call.
 */
#include "viewers/GLMemoryViewer.h"

#include "gl/GLContext.h"
#include "platform/Classes.h"

namespace kavori {

TGLMemoryViewer::TGLMemoryViewer(TComponent* owner) : TGLNonVisualViewer(owner) {
    SetWidth(256);
    SetHeight(256);
}

void TGLMemoryViewer::Render() {
    if (!Buffer()->RenderingContext()) {
        Buffer()->SetViewportRect(0, 0, Width(), Height());
        Buffer()->CreateRenderingContext(TGLDevice{}, true);
    }
    Buffer()->RenderFrame();
}

void InitializeGLMemoryViewer() { RegisterClass(TGLMemoryViewer::StaticClass()); }

}  // namespace kavori
