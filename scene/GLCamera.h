// The camera: a scene object that decides how the scene is seen. Its lens model (focal length in
// millimetres, viewport size in pixels, output resolution in dots per inch) gives the near plane
// and so the field of view; it looks at its target object or along its own direction, and the
// main form drags it around its target. It draws nothing itself. Part of the scene unit Kavori.
#pragma once

#include <cstdint>

#include "platform/Export.h"
#include "scene/GLBaseSceneObject.h"
#include "scene/KavoriBuffer.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TGLCameraStyle, uint8_t, cCameraStyleNames, csPerspective, csOrthogonal, csOrtho2D,
            csCustom)

// Sets up the projection of a csCustom camera itself; may change the viewport radius.
using TOnCustomPerspective = TEvent<const TRectangle&, int, int, int, float&>;

class TGLCamera : public TGLBaseSceneObject {
    KAVORI_CLASS(TGLCamera, TGLBaseSceneObject)
public:
    explicit TGLCamera(TComponent* owner);

    static void Publish(TPublisher<TGLCamera>& p);

    float DepthOfView() const { return FDepthOfView; }
    void SetDepthOfView(float value);
    float FocalLength() const { return FFocalLength; }
    // A value not above 0 becomes 1.
    void SetFocalLength(float value);
    float SceneScale() const { return FSceneScale; }
    // Exactly 0 becomes 1; negative values are kept.
    void SetSceneScale(float value);
    TGLBaseSceneObject* TargetObject() const { return FTargetObject; }
    void SetTargetObject(TGLBaseSceneObject* value);
    TGLCameraStyle CameraStyle() const { return FCameraStyle; }
    void SetCameraStyle(TGLCameraStyle value);
    TOnCustomPerspective OnCustomPerspective;

    // Figures of the last projection and view, read by the scene for the frame's record.
    float NearPlane() const { return FNearPlane; }
    float ViewPortRadius() const { return FViewPortRadius; }
    const TVector& ViewDirection() const { return FViewDirection; }

    // Multiplies the projection of the viewport onto the current matrix (the caller selected
    // GL_PROJECTION and loaded the identity). Nothing for a width or height below 1.
    void ApplyProjection(const TRectangle& viewport, int width, int height, int dpi);
    // Multiplies the view onto the current matrix (GL_MODELVIEW, identity loaded).
    void ApplyViewTransform();
    // Moves the camera on the sphere around its target (degrees); nothing without a target.
    void OrbitAroundTarget(float pitchDelta, float turnDelta);
    // Moves the camera along the line from its target so that their distance is multiplied by
    // the ratio (below 1: closer); nothing without a target or for a ratio that is not positive.
    void AdjustDistanceToTarget(float distanceRatio);

    bool IsCamera() const override { return true; }
    // Draws nothing of its own; renders its children.
    void RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                               bool renderChildren) override;
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                      TVector* hitPoint = nullptr, TVector* hitNormal = nullptr) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void ApplyLensProjection(const TRectangle& viewport, int width, int height, int dpi);

    float FFocalLength = 50;
    float FDepthOfView = 100;
    float FNearPlane = 0;
    float FViewPortRadius = 0;
    TGLBaseSceneObject* FTargetObject = nullptr;
    TVector FViewDirection{};
    TGLCameraStyle FCameraStyle = csPerspective;
    float FSceneScale = 1;
};

}  // namespace kavori
KAVORI_EXPORT_END
