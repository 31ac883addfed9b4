// The host of a scene-object tree, as the tree and the render buffers see it: the scene
// component is the host of its two trees. The tree takes the update bracket, the light slots,
// the roots and the buffer being rendered from it; a buffer attaches to the host of its camera
// and has it send the lights and render the object tree. Every object of a tree holds its host
// typed, so nothing has to find out what the scene it belongs to is.
#pragma once

#include "materials/GLRenderContextInfo.h"
#include "persistence/GLUpdateAble.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLBaseSceneObject;
class TGLCamera;
class TGLLightSource;
class TKavoriBuffer;

class TGLSceneHost : public TGLUpdateAbleComponent {
    KAVORI_CLASS(TGLSceneHost, TGLUpdateAbleComponent)
public:
    using TGLUpdateAbleComponent::TGLUpdateAbleComponent;

    // ---- called by the tree ----
    // Brackets a tree operation that makes several changes: one notice at the end.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // A light joining or leaving a parent in the host's tree takes or frees its light slot.
    virtual void RegisterLight(TGLLightSource* light) = 0;
    virtual void UnregisterLight(TGLLightSource* light) = 0;
    // The roots a child read from a form under the host joins: cameras the camera root, the
    // other objects the object root.
    virtual TGLBaseSceneObject* ObjectRoot() const = 0;
    virtual TGLBaseSceneObject* CameraRoot() const = 0;
    // The buffer the host is rendering a frame for (effects, culled objects, axes), or null.
    virtual TKavoriBuffer* RenderingBuffer() const = 0;

    // ---- called by a render buffer ----
    virtual void AttachBuffer(TKavoriBuffer* buffer) = 0;
    virtual void DetachBuffer(TKavoriBuffer* buffer) = 0;
    virtual void SetRenderingCamera(TGLCamera* camera) = 0;
    // Frame steps (context current, the camera's view on the model-view matrix).
    virtual void ApplyLights(int maximum) = 0;
    virtual void RenderForBuffer(TKavoriBuffer* buffer, int width, int height,
                                 TGLRenderPass pass) = 0;
};

}  // namespace kavori
KAVORI_EXPORT_END
