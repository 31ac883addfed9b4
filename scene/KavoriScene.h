// The scene component: owns the object tree and the camera tree, the eight OpenGL light slots
// and the list of the buffers that show the scene. Every change inside the scene ends here and
// goes on to every attached buffer; during a frame it sends the lights and starts the render
// traversal. In a form description it holds the nested scene objects. Part of the scene unit
// Kavori.
#pragma once

#include <array>
#include <vector>

#include "platform/Export.h"
#include "scene/GLBaseSceneObject.h"
#include "scene/GLSceneHost.h"
#include "scene/KavoriBuffer.h"
#include "scene/KavoriRootObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLCamera;
class TGLLightSource;

class TKavori : public TGLSceneHost {
    KAVORI_CLASS(TKavori, TGLSceneHost)
public:
    static constexpr int cLightSlots = 8;

    explicit TKavori(TComponent* owner);
    // Releases the OpenGL objects of the object tree first, then both trees.
    ~TKavori() override;

    static void Publish(TPublisher<TKavori>& p);

    TKavoriRootObject* ObjectRoot() const override { return FObjectRoot; }
    TKavoriRootObject* CameraRoot() const override { return FCameraRoot; }
    TGLLightSource* Lights(int slot) const { return FLights.at(size_t(slot)); }
    TGLContext* ListShareContext() const { return FListShareContext; }
    const std::vector<TKavoriBuffer*>& Buffers() const { return FBuffers; }
    TGLCamera* RenderingCamera() const { return FRenderingCamera; }
    void SetRenderingCamera(TGLCamera* camera) override { FRenderingCamera = camera; }
    TKavoriBuffer* RenderingBuffer() const override { return FRenderingBuffer; }

    TGLObjectsSorting ObjectsSorting() const { return FObjectsSorting; }
    // osInherited is stored as osRenderBlendedLast; a change is signalled.
    void SetObjectsSorting(TGLObjectsSorting value);
    TGLVisibilityCulling VisibilityCulling() const { return FVisibilityCulling; }
    // vcInherited is stored as vcNone; a change is signalled.
    void SetVisibilityCulling(TGLVisibilityCulling value);
    TGLProgressEvent OnProgress;

    void BeginUpdate() override;
    // Fails an assertion without a matching BeginUpdate; the last one signals a change.
    void EndUpdate() override;
    bool IsUpdating() const;
    // Unless updating: every attached buffer's SignalChange, in attachment order.
    void SignalChange(TObject* sender) override;

    // Gives the light the first free slot; with all eight taken nothing happens.
    void RegisterLight(TGLLightSource* light) override;
    void UnregisterLight(TGLLightSource* light) override;
    // Called by a buffer at each frame; the contexts of all attached buffers share lists.
    void AttachBuffer(TKavoriBuffer* buffer) override;
    void DetachBuffer(TKavoriBuffer* buffer) override;

    void ApplyLights(int maximum) override;
    void RenderForBuffer(TKavoriBuffer* buffer, int width, int height, TGLRenderPass pass) override;

    // The object of the object tree with the nearest hit of the ray, or null.
    virtual TGLBaseSceneObject* IntersectRay(const TVector& rayStart, const TVector& rayVector,
                                             TVector* hitPoint = nullptr,
                                             TVector* hitNormal = nullptr);

    // Objects first, then cameras.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    // Raises the invalid-cast error for a child that is not a scene object.
    void SetChildOrder(TComponent* child, int order) override;
    // Reads with the owner as the reader's root, so nested objects belong to the owner's form.
    void ReadState(TReader& reader) override;

private:
    void ApplyLight(TGLLightSource& light);
    void FillRenderContext(TRenderContextInfo& rci, TKavoriBuffer& buffer, int width, int height,
                           TGLRenderPass pass) const;
    void IntersectChildren(TGLBaseSceneObject& parent, const TVector& rayStart,
                           const TVector& rayVector, TVector* hitPoint, TVector* hitNormal,
                           float& bestDistance, TGLBaseSceneObject*& best);

    int32_t FUpdateCount = 0;
    TKavoriRootObject* FObjectRoot = nullptr;
    TKavoriRootObject* FCameraRoot = nullptr;
    TGLContext* FListShareContext = nullptr;
    std::array<TGLLightSource*, cLightSlots> FLights{};
    std::vector<TKavoriBuffer*> FBuffers;
    TGLCamera* FRenderingCamera = nullptr;
    TKavoriBuffer* FRenderingBuffer = nullptr;
    TGLObjectsSorting FObjectsSorting = osRenderBlendedLast;
    TGLVisibilityCulling FVisibilityCulling = vcNone;
};

// Scene unit start-up: registers the scene's classes for form descriptions.
void InitializeKavori();

}  // namespace kavori
KAVORI_EXPORT_END
