// A scene host for tests of scene objects without the scene component: it does nothing of its
// own (no update bracket, no light slots, no frames) and hands the roots and the
// rendering buffer a test sets. Tests derive from it to watch the calls they are about.
#pragma once

#include "scene/GLSceneHost.h"

namespace kavori::test {

class TTestSceneHost : public TGLSceneHost {
    KAVORI_CLASS(TTestSceneHost, TGLSceneHost)
public:
    using TGLSceneHost::TGLSceneHost;

    void BeginUpdate() override {}
    void EndUpdate() override {}
    void RegisterLight(TGLLightSource*) override {}
    void UnregisterLight(TGLLightSource*) override {}
    TGLBaseSceneObject* ObjectRoot() const override { return Objects; }
    TGLBaseSceneObject* CameraRoot() const override { return Cameras; }
    TKavoriBuffer* RenderingBuffer() const override { return Buffer; }
    void AttachBuffer(TKavoriBuffer*) override {}
    void DetachBuffer(TKavoriBuffer*) override {}
    void SetRenderingCamera(TGLCamera*) override {}
    void ApplyLights(int) override {}
    void RenderForBuffer(TKavoriBuffer*, int, int, TGLRenderPass) override {}

    TGLBaseSceneObject* Objects = nullptr;
    TGLBaseSceneObject* Cameras = nullptr;
    TKavoriBuffer* Buffer = nullptr;
};

}  // namespace kavori::test
