// The viewer that renders into an off-screen pbuffer of its own size: a GLX pbuffer when an X
// display is there, an EGL pbuffer when none is. The frame stays there until it is captured.
#pragma once

#include "platform/Export.h"
#include "viewers/GLNonVisualViewer.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLMemoryViewer : public TGLNonVisualViewer {
    KAVORI_CLASS(TGLMemoryViewer, TGLNonVisualViewer)
public:
    explicit TGLMemoryViewer(TComponent* owner);

    // Creates the off-screen context at the first frame and after it was dropped, then renders
    // one frame. When the context cannot be made the error propagates and the next call tries
    // again.
    void Render() override;
};

// Unit start-up: registers the memory viewer for form descriptions.
void InitializeGLMemoryViewer();

}  // namespace kavori
KAVORI_EXPORT_END
