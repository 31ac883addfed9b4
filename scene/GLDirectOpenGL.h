// The direct-OpenGL object: a scene object whose geometry is whatever an application handler
// issues with the render context, every frame or once into the object's display list. Part of
// the scene unit Kavori.
#pragma once

#include "platform/Export.h"
#include "scene/GLImmaterialSceneObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Issues OpenGL commands for the object, in its local space, with the frame's record.
using TDirectRenderEvent = TEvent<TRenderContextInfo&>;

// Calls OnRender as its geometry: every frame, after which the state cache is reset since the
// handler changes OpenGL state behind it; or, with UseBuildList, once into the display list,
// replayed until the structure is invalidated. Exceptions of the handler reach the frame.
class TDirectOpenGL : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TDirectOpenGL, TGLImmaterialSceneObject)
public:
    explicit TDirectOpenGL(TComponent* owner);

    static void Publish(TPublisher<TDirectOpenGL>& p);

    bool UseBuildList() const { return FUseBuildList; }
    // Switches between drawing directly and through the display list; nothing else.
    void SetUseBuildList(bool value);
    TDirectRenderEvent OnRender;

    // OnRender, with texture coordinates routed to the main texture unit; nothing without it.
    void EmitGeometry(TRenderContextInfo& rci) override;
    // From another direct-OpenGL object: UseBuildList (not the handler); then the inherited
    // copy.
    void Assign(const TPersistent* source) override;

private:
    bool FUseBuildList = false;
};

}  // namespace kavori
KAVORI_EXPORT_END
