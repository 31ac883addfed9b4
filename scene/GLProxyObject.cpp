/*
 * Shows another scene object, the master, at the proxy's own place, without copying it. Drawing,
 * extents and ray tests are forwarded to the master, with coordinates converted between the two
 * placements where needed. The proxy options decide whether the master's geometry, its local
 * transformation and its effects take part. The master is not owned: a free notification clears
 * the pointer when it goes away. Each forwarded operation sets its own flag while it runs, so a
 * chain of proxies that leads back to this one ends instead of recursing forever.
 */
#include "scene/GLProxyObject.h"

#include "gl/OpenGL12.h"
#include "math/Geometry.h"
#include "platform/ScopeGuards.h"
#include "scene/GLBehaviours.h"

namespace kavori {

namespace {

// W = 1 lets a matrix's translation act on the vector, while the W = 0 of AsDirection leaves only
// rotation and scale.
TVector AsPoint(TVector v) {
    v.w = 1;
    return v;
}

TVector AsDirection(TVector v) {
    v.w = 0;
    return v;
}

// The normal (w 0) times the transpose of m: how a normal goes back through m's inverse.
TVector NormalThroughTranspose(const TVector& normal, const TMatrix4x4& m) {
    const TVector n = AsDirection(normal);
    // Takes the dot product with each of the first three rows: an m that scales X by 2 turns (1,
    // 1, 0) into (2, 1, 0). The length is not restored here.
    return {VecDot(m[0], n), VecDot(m[1], n), VecDot(m[2], n), 0};
}

}  // namespace

TGLProxyObject::TGLProxyObject(TComponent* owner) : TGLBaseSceneObject(owner) {}

// Leaves the master silently: a proxy being destroyed has nothing left to repaint.
TGLProxyObject::~TGLProxyObject() {
    if (FMasterObject != nullptr) FMasterObject->RemoveFreeNotification(this);
}

void TGLProxyObject::Publish(TPublisher<TGLProxyObject>& p) {
    using T = TGLBaseSceneObject;
    auto notStored = [](const TObject*) { return false; };
    p.Component("MasterObject", &TGLProxyObject::MasterObject, &TGLProxyObject::SetMasterObject);
    p.Set("ProxyOptions", &TGLProxyObject::ProxyOptions, &TGLProxyObject::SetProxyOptions,
          cProxyObjectOptionNames, cDefaultProxyOptions.Bits());
    p.Enum("ObjectsSorting", &T::ObjectsSorting, &T::SetObjectsSorting, cObjectsSortingNames,
           osInherited);
    p.Object("Direction", &T::Direction, &T::SetDirection);
    p.Float("PitchAngle", &T::PitchAngle, &T::SetPitchAngle).Stored = notStored;
    p.Object("Position", &T::Position, &T::SetPosition);
    p.Float("RollAngle", &T::RollAngle, &T::SetRollAngle).Stored = notStored;
    p.Object("Scale", &T::Scale, &T::SetScale);
    p.Boolean("ShowAxes", &T::ShowAxes, &T::SetShowAxes, false);
    p.Enum("TransformationMode", &T::TransformationMode, &T::SetTransformationMode,
           cTransformationModeNames, tmLocal);
    p.Float("TurnAngle", &T::TurnAngle, &T::SetTurnAngle).Stored = notStored;
    p.Object("Up", &T::Up, &T::SetUp);
    p.Event("OnProgress", static_cast<TGLProgressEvent TGLProxyObject::*>(&T::OnProgress));
    p.Object("Behaviours", &T::Behaviours, &T::SetBehaviours).Stored = notStored;
}

// Keeps the free notification in step with the pointer: the old master is left before the new one
// is joined, and setting the same master again changes nothing.
void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* value) {
    if (value == FMasterObject) return;
    if (FMasterObject != nullptr) FMasterObject->RemoveFreeNotification(this);
    FMasterObject = value;
    if (FMasterObject != nullptr) FMasterObject->FreeNotification(this);
    InvalidateStructure();
}

void TGLProxyObject::SetProxyOptions(TGLProxyObjectOptions value) {
    if (value == FProxyOptions) return;
    FProxyOptions = value;
    InvalidateStructure();
}

void TGLProxyObject::Notification(TComponent* component, TOperation operation) {
    // Drops the pointer while the master is being removed, so that no later drawing or ray test
    // follows it.
    if (operation == opRemove && component == FMasterObject) SetMasterObject(nullptr);
    TGLBaseSceneObject::Notification(component, operation);
}

void TGLProxyObject::Assign(const TPersistent* source) {
    // Goes through the setter so that this proxy registers with the master itself. A source that
    // is not a proxy leaves the master as it was.
    if (const auto* other = dynamic_cast<const TGLProxyObject*>(source))
        SetMasterObject(other->FMasterObject);
    TGLBaseSceneObject::Assign(source);
}

// ---- rendering ------------------------------------------------------------------------------

void TGLProxyObject::RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                                           bool renderChildren) {
    // If proxies A and B are each other's master, A draws B, B calls A again, and that second call
    // returns here.
    if (FRendering) return;
    TRestoredValue guard(FRendering, true);
    TGLObjectEffects* effects =
        FMasterObject != nullptr ? FMasterObject->ExistingEffects() : nullptr;
    const bool doEffects =
        FProxyOptions.Contains(pooEffects) && effects != nullptr && effects->Count() > 0;
    if (FMasterObject != nullptr && FProxyOptions.Contains(pooObjects))
        RenderMaster(rci, renderSelf, renderChildren);
    // Children and effects come after the master because they use the matrix RenderMaster leaves
    // multiplied in.
    if (renderChildren) RenderChildren(rci);
    if (doEffects) effects->DrawPostEffects(Scene() ? Scene()->RenderingBuffer() : nullptr, rci);
    FChanges.Exclude(ocStructure);
}

// The master's names go on the name stack above the proxy's. Its local matrix stays multiplied
// in for the proxy's children and the effects. A master that changes OpenGL state behind the
// state cache has the cache reset after it, as the traversal does for it at its own place.
void TGLProxyObject::RenderMaster(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
    // Holds only while the master renders; the earlier value is back before the proxy's own
    // children are drawn.
    TRestoredValue insideProxy(rci.insideProxy, true);
    if (FProxyOptions.Contains(pooTransformation))
        glMultMatrixf(&FMasterObject->LocalMatrix()[0].x);
    FMasterObject->RenderSelfAndChildren(rci, renderSelf, renderChildren);
    if (FMasterObject->RenderStyle().Contains(rsResetsStateCache)) ForgetStateShadows();
}

// ---- bounds and picking ----------------------------------------------------------------------

TVector TGLProxyObject::HalfExtents() {
    // Without a master, or when the master's measuring leads back here, the inherited extents end
    // the chain.
    if (FMasterObject == nullptr || FMeasuring) return TGLBaseSceneObject::HalfExtents();
    TRestoredValue guard(FMeasuring, true);
    TVector extents = FMasterObject->HalfExtents();
    VecMultiplyInPlace(extents, Scale()->AsVector());
    return extents;
}

// With pooTransformation set this reads the master, so callers check for null first.
TMatrix4x4 TGLProxyObject::MasterPlacement() {
    if (!FProxyOptions.Contains(pooTransformation)) return IdentityMatrix4x4;
    return FMasterObject->LocalMatrix();
}

// The master tests rays in world space at its own place, so the ray is moved there and the hit
// moved back. With plain translations, a proxy at X = 10 and a master at X = 3, a start at X = 13
// becomes 3 in the proxy's space, 0 once the placement is undone, and 3 in the world at the
// master. Without pooTransformation a start at X = 10 lands there instead.
bool TGLProxyObject::IntersectRay(const TVector& rayStart, const TVector& rayVector,
                                  TVector* hitPoint, TVector* hitNormal) {
    if (FMasterObject == nullptr || FRayTesting) return false;
    TRestoredValue guard(FRayTesting, true);
    const TMatrix4x4 placement = MasterPlacement();
    TMatrix4x4 unplacement = placement;
    MatInvertInPlace(unplacement);
    auto toMaster = [&](const TVector& v) {
        return FMasterObject->LocalToWorld(MatTransform(WorldToLocal(v), unplacement));
    };
    const TVector start = toMaster(AsPoint(rayStart));
    // Scales in either placement change the vector's length, so it is made a unit vector again.
    const TVector vector = VecNormalize(toMaster(AsDirection(rayVector)));
    if (!FMasterObject->IntersectRay(start, vector, hitPoint, hitNormal)) return false;
    auto fromMaster = [&](const TVector& v) {
        // Runs the steps of toMaster backwards, with the placement in place of its inverse.
        return LocalToWorld(MatTransform(FMasterObject->WorldToLocal(v), placement));
    };
    if (hitPoint != nullptr) *hitPoint = fromMaster(*hitPoint);
    if (hitNormal != nullptr) {
        // Normals need inverse transposes to stay perpendicular under uneven scale: first from the
        // world to the master's space, then through the placement to the proxy's space, and last
        // to the world.
        const TVector inMaster = NormalThroughTranspose(*hitNormal, FMasterObject->WorldMatrix());
        *hitNormal = LocalNormalToWorld(NormalThroughTranspose(inMaster, unplacement));
    }
    return true;
}

}  // namespace kavori
