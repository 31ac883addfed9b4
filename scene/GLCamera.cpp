/*
 * Turns the camera's lens settings and placement into OpenGL projection and view matrices.
 * ApplyProjection picks a projection by camera style and ApplyViewTransform aims the view at the
 * target or along the camera's direction; both leave figures behind (near plane, viewport radius,
 * view direction) that stay until a later call replaces them. The setters drop unchanged values
 * and report the others, while the orbit and distance methods move the camera relative to a target
 * it does not own.
 */
#include "scene/GLCamera.h"

#include <algorithm>
#include <cmath>

#include "gl/OpenGL12.h"
#include "math/Geometry.h"
#include "platform/SysUtils.h"

namespace kavori {

namespace {

constexpr float kInchInMillimetres = 25.4f;

bool Loading(const TComponent& component) { return component.ComponentState().Contains(csLoading); }

}  // namespace

TGLCamera::TGLCamera(TComponent* owner) : TGLBaseSceneObject(owner) {
    // OpenGL's eye space looks down the negative z axis, so a new camera starts with that
    // direction; w is 0 because it is a vector, not a point.
    Direction()->InitializeValue(TVector{0, 0, -1, 0});
}

void TGLCamera::Publish(TPublisher<TGLCamera>& p) {
    using C = TGLCamera;
    p.Float("DepthOfView", &C::DepthOfView, &C::SetDepthOfView);
    p.Float("FocalLength", &C::FocalLength, &C::SetFocalLength);
    p.Float("SceneScale", &C::SceneScale, &C::SetSceneScale, 1.0);
    p.Component("TargetObject", &C::TargetObject, &C::SetTargetObject);
    p.Enum("CameraStyle", &C::CameraStyle, &C::SetCameraStyle, cCameraStyleNames, csPerspective);
    p.Event("OnCustomPerspective", &C::OnCustomPerspective);
    p.Object("Position", &C::Position, &C::SetPosition);
    p.Object("Direction", &C::Direction, &C::SetDirection);
    p.Object("Up", &C::Up, &C::SetUp);
    // OnProgress is inherited, so its address has the declaring class's member type; the cast
    // makes it a member pointer of TGLCamera.
    p.Event("OnProgress", static_cast<TGLProgressEvent C::*>(&C::OnProgress));
}

void TGLCamera::SetDepthOfView(float value) {
    if (value == FDepthOfView) return;
    FDepthOfView = value;
    if (!Loading(*this)) InvalidateTransform();
}

void TGLCamera::SetFocalLength(float value) {
    // Corrected before the comparison, so 0 given to a camera already at 1 changes nothing. The
    // near plane is proportional to this value and glFrustum requires it to be positive.
    if (value <= 0) value = 1;
    if (value == FFocalLength) return;
    FFocalLength = value;
    if (!Loading(*this)) InvalidateTransform();
}

void TGLCamera::SetSceneScale(float value) {
    // The lens projection divides by the scale, so 0 cannot be kept.
    if (value == 0) value = 1;
    if (value == FSceneScale) return;
    FSceneScale = value;
    SignalChange(this);
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* value) {
    if (value == FTargetObject) return;
    // The notification moves with the pointer: the old target is released before the field is
    // overwritten, and the new one will report its removal to Notification.
    if (FTargetObject != nullptr) FTargetObject->RemoveFreeNotification(this);
    FTargetObject = value;
    if (FTargetObject != nullptr) FTargetObject->FreeNotification(this);
    if (!Loading(*this)) InvalidateTransform();
}

void TGLCamera::SetCameraStyle(TGLCameraStyle value) {
    if (value == FCameraStyle) return;
    FCameraStyle = value;
    SignalChange(this);
}

void TGLCamera::Notification(TComponent* component, TOperation operation) {
    TGLBaseSceneObject::Notification(component, operation);
    // Cleared directly, since the target is already going away. From then on the view follows the
    // camera's own direction.
    if (operation == opRemove && component == FTargetObject) FTargetObject = nullptr;
}

// ---- projection and view -----------------------------------------------------------------------

void TGLCamera::ApplyProjection(const TRectangle& viewport, int width, int height, int dpi) {
    if (width < 1 || height < 1) return;
    // The product is formed in double, so large sizes do not overflow int. For 800 x 600 the
    // result is 500.
    const auto halfDiagonal = float(std::sqrt(double(width) * width + double(height) * height) / 2);
    switch (FCameraStyle) {
        case csOrtho2D:
            gluOrtho2D(0, width, 0, height);
            // gluOrtho2D fixes its depth range at -1 .. 1, and the recorded near plane matches it.
            // One unit is one pixel here.
            FNearPlane = -1;
            FViewPortRadius = halfDiagonal;
            return;
        case csCustom:
            FViewPortRadius = halfDiagonal;
            // The radius is passed by reference, preset to half the diagonal, so a handler that
            // leaves it alone keeps that value. FNearPlane is not touched in this style.
            OnCustomPerspective(viewport, width, height, dpi, FViewPortRadius);
            return;
        default:
            ApplyLensProjection(viewport, width, height, dpi);
    }
}

// The larger side of a viewport covering the whole buffer spans -0.5 .. 0.5 at the near plane
// in perspective (-1 .. 1 in orthogonal mode at a focal length of 50); the near plane follows
// the focal length, the resolution and the larger side.
void TGLCamera::ApplyLensProjection(const TRectangle& viewport, int width, int height, int dpi) {
    const double w = width, h = height, m = std::max(w, h);
    // At a focal length of 50 the orthogonal factor is 2, at 100 it is 1: a longer lens shows less
    // of the scene.
    const double lens = FCameraStyle == csOrthogonal ? 100.0 / FFocalLength : 1.0;
    const double fx = lens / (w * FSceneScale), fy = lens / (h * FSceneScale);
    // The width in fx cancels out, leaving lens / FSceneScale. An 800 x 600 buffer fully covered
    // at scale 1 in perspective gives right 0.5 and top 0.375; a viewport over its left half gives
    // left -0.5 and right 0, an off-centre part of the same picture.
    const double right = w * fx * (2.0 * viewport.Left + 2.0 * viewport.Width - w) / (2 * m);
    const double left = -w * fx * (w - 2.0 * viewport.Left) / (2 * m);
    const double top = h * fy * (2.0 * viewport.Top + 2.0 * viewport.Height - h) / (2 * m);
    const double bottom = -h * fy * (h - 2.0 * viewport.Top) / (2 * m);
    // Focal length over 25.4 is inches, times dpi pixels. With 50 mm, 96 dpi and a larger side of
    // 800 the near plane is about 0.472; the depth of view is counted from there, not from the
    // eye.
    FNearPlane = float(FFocalLength * 2.0 * dpi / (kInchInMillimetres * m));
    const double farPlane = double(FNearPlane) + FDepthOfView;
    if (FCameraStyle == csPerspective)
        glFrustum(left, right, bottom, top, FNearPlane, farPlane);
    else if (FCameraStyle == csOrthogonal)
        glOrtho(left, right, bottom, top, FNearPlane, farPlane);
    else
        Assert(false, "Kavori");
    // In perspective this is the tangent of the angle from the view axis to the top right corner:
    // 0.625 / 0.472, about 1.32, in the example above.
    FViewPortRadius = std::sqrt(float(right * right + top * top)) / FNearPlane;
}

void TGLCamera::ApplyViewTransform() {
    const TVector eye = WorldPosition();
    TVector centre, up;
    if (FTargetObject != nullptr) {
        centre = FTargetObject->WorldPosition();
        FViewDirection = VecNormalize(VecSub(centre, eye));
        FViewDirection.w = 0;
        up = Up()->AsVector();
    } else {
        // A camera outside any tree has no parent: its own coordinates are then world ones.
        const TMatrix4x4& parentMatrix = Parent() ? Parent()->WorldMatrix() : IdentityMatrix4x4;
        // Direction and Up are relative to the parent, while gluLookAt here works in world
        // coordinates.
        FViewDirection = MatTransform(Direction()->AsVector(), parentMatrix);
        up = MatTransform(Up()->AsVector(), parentMatrix);
        centre = VecAdd(eye, FViewDirection);
    }
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
}

void TGLCamera::OrbitAroundTarget(float pitchDelta, float turnDelta) {
    if (FTargetObject != nullptr) OrbitAround(FTargetObject, pitchDelta, turnDelta);
}

void TGLCamera::AdjustDistanceToTarget(float distanceRatio) {
    // Written as a negated comparison so that a NaN ratio is refused too.
    if (FTargetObject == nullptr || !(distanceRatio > 0)) return;
    const TVector target = FTargetObject->WorldPosition();
    const TVector offset = VecSub(WorldPosition(), target);
    TVector newPosition = VecAdd(target, VecScale(offset, distanceRatio));
    // The scaling is done in world space, but Position is relative to the parent. With the target
    // at the origin, a camera at (0, 0, 10) and a ratio of 0.5 goes to world (0, 0, 5) first.
    if (Parent() != nullptr) newPosition = Parent()->WorldToLocal(newPosition);
    Position()->SetFromVector(newPosition);
}

void TGLCamera::RenderSelfAndChildren(TRenderContextInfo& rci, bool, bool renderChildren) {
    if (renderChildren) RenderChildren(rci);
}

// A ray never hits a camera, and the hit point and normal are left unwritten.
bool TGLCamera::IntersectRay(const TVector&, const TVector&, TVector*, TVector*) { return false; }

}  // namespace kavori
