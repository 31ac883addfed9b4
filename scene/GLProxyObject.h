// The proxy: a scene object that draws another object of the scene, its master, at its own
// place, so that one subtree can appear several times. Part of the scene unit Kavori.
#pragma once

#include <cstdint>

#include "platform/Export.h"
#include "scene/GLBaseSceneObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// What of the master a proxy draws: its post- and after-effects, its own drawing with its
// children, and its local matrix on top of the proxy's.
KAVORI_ENUM(TGLProxyObjectOption, uint8_t, cProxyObjectOptionNames, pooEffects, pooObjects,
            pooTransformation)
using TGLProxyObjectOptions = TSet<TGLProxyObjectOption>;

inline constexpr TGLProxyObjectOptions cDefaultProxyOptions{pooEffects, pooObjects,
                                                            pooTransformation};

// Draws its master (not owned; cleared when the master goes) with the master's material and
// children, then its own children. A proxy reached again through its master while it renders
// draws nothing the second time, so masters that lead back to the proxy terminate.
class TGLProxyObject : public TGLBaseSceneObject {
    KAVORI_CLASS(TGLProxyObject, TGLBaseSceneObject)
public:
    explicit TGLProxyObject(TComponent* owner);
    ~TGLProxyObject() override;

    static void Publish(TPublisher<TGLProxyObject>& p);

    TGLBaseSceneObject* MasterObject() const { return FMasterObject; }
    // A different master moves the removal notice to it and invalidates the structure.
    void SetMasterObject(TGLBaseSceneObject* value);
    TGLProxyObjectOptions ProxyOptions() const { return FProxyOptions; }
    void SetProxyOptions(TGLProxyObjectOptions value);

    // From another proxy: its master (not its options); then the inherited copy.
    void Assign(const TPersistent* source) override;
    // The master (with its local matrix under pooTransformation) and its children under
    // pooObjects, the proxy's own children, then the master's post-effects under pooEffects.
    void RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                               bool renderChildren) override;
    // The master's half extents times the proxy's Scale; the inherited rule without a master.
    TVector HalfExtents() override;
    // The ray meets the master where the proxy shows it; the hit point and normal come back in
    // the world (the normal through the inverse transposes, not normalised).
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                      TVector* hitPoint = nullptr, TVector* hitNormal = nullptr) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void RenderMaster(TRenderContextInfo& rci, bool renderSelf, bool renderChildren);
    // Between the proxy's local space and the master's object space: the master's local matrix
    // when the proxy applies it, the identity otherwise.
    TMatrix4x4 MasterPlacement();

    TGLBaseSceneObject* FMasterObject = nullptr;
    TGLProxyObjectOptions FProxyOptions = cDefaultProxyOptions;
    bool FRendering = false;
    // Kept apart from the rendering guard: bounds and ray tests are asked during a render too.
    bool FMeasuring = false;
    bool FRayTesting = false;
};

}  // namespace kavori
KAVORI_EXPORT_END
