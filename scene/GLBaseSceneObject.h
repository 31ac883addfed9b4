// The node of the scene tree: an ordered list of owned children, the parent and the scene the
// object belongs to, its placement relative to the parent (Position, Direction, Up, Scale and
// three angles) with the lazily built local, world and inverse world matrices, the change
// notices, the tree operations, copying, progress steps, bounds and picking, and the render
// traversal (culling, placement, display lists, sorted children, axes, selection names).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gl/GLContext.h"
#include "gl/OpenGL12.h"
#include "materials/GLMaterialOwner.h"
#include "materials/GLRenderContextInfo.h"
#include "math/GeometryBB.h"
#include "math/VectorTypes.h"
#include "platform/Export.h"
#include "scene/GLMisc.h"
#include "scene/GLSceneHost.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLBaseSceneObject;
class TGLBehaviours;
class TGLObjectEffect;
class TGLObjectEffects;
class TKavoriBuffer;
class TSingleList;

// What of an object is stale: the local matrix (to be rebuilt from the coordinates), the world
// matrix, its inverse, the compiled geometry.
enum TObjectChange : uint8_t { ocTransform, ocWorldMatrix, ocInverseWorldMatrix, ocStructure };
using TObjectChanges = TSet<TObjectChange>;

enum TObjectRenderStyleMember : uint8_t {
    rsDirectDraw,
    rsResetsStateCache,
    rsNoDepthTest,
    rsNoCulling
};
using TObjectRenderStyle = TSet<TObjectRenderStyleMember>;

// Whose axes the angle setters rotate about, and whether they move the position too.
KAVORI_ENUM(TTransformationMode, uint8_t, cTransformationModeNames, tmLocal, tmParentNoPos,
            tmParentWithPos)

// The three axes through the local origin, from -length to +length, dashed by pattern: the
// negative halves in half intensity of red, green and blue, the positive ones in full.
void DrawAxes(uint16_t pattern, float length);

// Called with the object after a scene object has been renamed; empty unless an application
// sets it.
extern TNotifyEvent OnSceneObjectRenamed;

class TGLBaseSceneObject : public TGLUpdateAbleComponent,
                           public TGLCoordinatesOwner,
                           public TGLMaterialOwner {
    KAVORI_CLASS(TGLBaseSceneObject, TGLUpdateAbleComponent)
public:
    explicit TGLBaseSceneObject(TComponent* owner);
    ~TGLBaseSceneObject() override;
    // Scene objects are made in the scene object heap (scene/SceneObjectHeap.h), close to each
    // other; a class aligned beyond the heap's slots comes from the global allocator.
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size) noexcept;
    static void* operator new(size_t size, std::align_val_t alignment);
    static void operator delete(void* memory, size_t size, std::align_val_t alignment) noexcept;

    static void Publish(TPublisher<TGLBaseSceneObject>& p);

    // ---- tree ----
    int Count() const { return int(FChildren.size()); }
    TGLBaseSceneObject* Children(int index) const;
    TGLBaseSceneObject* Parent() const { return FParent; }
    TGLSceneHost* Scene() const { return FScene; }
    int IndexInParent() const;
    // Appends the child, without detaching it from a previous parent.
    virtual void AddChild(TGLBaseSceneObject* child);
    // Inserts the child at index, detaching it from its parent first.
    virtual void Insert(int index, TGLBaseSceneObject* child);
    // Detaches the child (its scene is kept); with keepChildren its children move here.
    virtual void Remove(TGLBaseSceneObject* child, bool keepChildren);
    // Moves this object under newParent (appended); null detaches it from any scene.
    virtual void Reparent(TGLBaseSceneObject* newParent);
    void MoveToIndex(int newIndex);
    // A new child of the class (a scene-object class), owned by this object, appended or first.
    virtual TGLBaseSceneObject* CreateChild(TClass cls);
    virtual TGLBaseSceneObject* CreateFirstChild(TClass cls);
    // Destroys every child: the cameras of the subtree first (their children move up).
    virtual void FreeAllChildren();
    // Cameras go before the other objects of a subtree and join the camera root of a scene.
    virtual bool IsCamera() const { return false; }
    void SetScene(TGLSceneHost* scene);
    // The GL objects of this object (the display list), and of the whole subtree.
    virtual void FreeDisplayList();
    void FreeGLObjects();

    // ---- update bracket and notices ----
    virtual void BeginUpdate();
    // Fails "Unbalanced Begin/EndUpdate" without a matching BeginUpdate.
    virtual void EndUpdate();
    bool IsUpdating() const;
    // Forwards to the scene only; changes do not travel up the parent chain.
    void SignalChange(TObject* sender) override;
    // What the object owns for its geometry (material, colours): a change repaints, a stale
    // mapping rebuilds the structure.
    void MaterialChanged(TObject* sender) override { SignalChange(sender); }
    void MaterialStructureChanged() override { InvalidateStructure(); }
    void InvalidateTransform();
    void InvalidateWorldMatrices();
    virtual void InvalidateStructure();
    // A property setter's work: stores a different value and invalidates the structure; an
    // equal value does nothing.
    template <class V>
    void ChangeStructure(V& field, const V& value) {
        if (value == field) return;
        field = value;
        InvalidateStructure();
    }
    // Called by the owned coordinate objects: repairs Direction and Up, then InvalidateTransform.
    void CoordinatesChanged(TObject* sender) override;
    TObjectChanges Changes() const { return FChanges; }
    TObjectRenderStyle RenderStyle() const { return FRenderStyle; }

    // ---- placement ----
    TGLCoordinates* Position() const { return FPosition.get(); }
    TGLCoordinates* Direction() const { return FDirection.get(); }
    TGLCoordinates* Up() const { return FUp.get(); }
    TGLCoordinates* Scale() const { return FScale.get(); }
    void SetPosition(TGLCoordinates* value);
    // Ignored when X, Y and Z of the value are all 0.
    void SetDirection(TGLCoordinates* value);
    void SetUp(TGLCoordinates* value);
    void SetScale(TGLCoordinates* value);
    float PitchAngle() const { return FRotation->X(); }
    float TurnAngle() const { return FRotation->Y(); }
    float RollAngle() const { return FRotation->Z(); }
    // Rotate Direction and Up (and Position in tmParentWithPos) by the difference to the stored
    // angle, then store the new one in -180..180.
    void SetPitchAngle(float value);
    void SetTurnAngle(float value);
    void SetRollAngle(float value);
    TTransformationMode TransformationMode() const { return FTransformationMode; }
    void SetTransformationMode(TTransformationMode value) { FTransformationMode = value; }

    void UpdateLocalMatrix() {
        if (FChanges.Contains(ocTransform)) RebuildLocalMatrix();
    }
    const TMatrix4x4& LocalMatrix();
    // Takes the placement from m (rows: X axis, Y axis, Z axis, translation); skew and mirroring
    // are not kept.
    void SetLocalMatrix(const TMatrix4x4& m);
    const TMatrix4x4& WorldMatrix() {
        if (FChanges.Contains(ocWorldMatrix)) RebuildWorldMatrix();
        return FWorldMatrix;
    }
    const TMatrix4x4& InverseWorldMatrix();
    TVector WorldPosition();
    TVector WorldUp();
    TVector WorldDirection();
    TVector WorldToLocal(const TVector& v);
    TVector LocalToWorld(const TVector& v);
    // A normal of the object's surface (w 0) taken to world space through the transpose of the
    // inverse world matrix, so that it stays perpendicular to the surface under any scale; not
    // normalised.
    TVector LocalNormalToWorld(const TVector& normal);
    // The parent's Up and Direction in the parent modes, the object's own otherwise.
    void OrientationVectors(TAffineVector& up, TAffineVector& direction) const;
    // Moves the object on the sphere around target's world position (degrees); the distance and
    // the orientation are kept, and the angle to the up pole stays within 0.025 rad of the poles.
    void OrbitAround(TGLBaseSceneObject* target, float pitchDelta, float turnDelta);

    // ---- bounds and picking ----
    virtual TVector HalfExtents();
    float BoundingRadius();
    virtual TVector WorldBarycenter();
    TAxisBox HierarchyBoundingBox();
    virtual bool ContainsPoint(const TVector& point);
    virtual bool IntersectRay(const TVector& rayStart, const TVector& rayVector,
                              TVector* hitPoint = nullptr, TVector* hitNormal = nullptr);

    // ---- published state ----
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool ShowAxes() const { return FShowAxes; }
    void SetShowAxes(bool value);
    TGLObjectsSorting ObjectsSorting() const { return FObjectsSorting; }
    void SetObjectsSorting(TGLObjectsSorting value);
    TGLVisibilityCulling VisibilityCulling() const { return FVisibilityCulling; }
    void SetVisibilityCulling(TGLVisibilityCulling value);
    float TagFloat() const { return FTagFloat; }
    void SetTagFloat(float value) { FTagFloat = value; }
    TGLProgressEvent OnProgress;

    // ---- behaviours and effects ----
    // Created on first access.
    TGLBehaviours* Behaviours() const;
    TGLObjectEffects* Effects() const;
    // The collections when they exist, null otherwise.
    TGLBehaviours* ExistingBehaviours() const { return FBehaviours.get(); }
    TGLObjectEffects* ExistingEffects() const { return FEffects.get(); }
    void SetBehaviours(TGLBehaviours* value);
    void SetEffects(TGLObjectEffects* value);

    // ---- rendering ----
    // Renders this object and, unless culled, its subtree: nothing at all when it is not
    // visible. Matrix and name pushes are undone also when rendering raises.
    void RenderObject(TRenderContextInfo& rci);
    // Draws the object itself (directly or through its display list) and its children.
    virtual void RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                                       bool renderChildren);
    // Renders children first..last with this object's culling and sorting modes in effect.
    virtual void RenderChildRange(int first, int last, TRenderContextInfo& rci);
    // The name of the display list, compiled when it is missing or the structure changed.
    virtual uint32_t PrepareList(TRenderContextInfo& rci);
    // The OpenGL commands of the object's own geometry; none here.
    virtual void EmitGeometry(TRenderContextInfo& rci);
    virtual bool IsBlended();
    // The local axes, as long as the rendering camera's depth of view, dashed by pattern;
    // nothing without a rendering buffer with a camera.
    void DrawAxisLines(uint16_t pattern);
    // Identifies the object in a selection (pick) pass; unique among the objects of the
    // process until 2^32 objects have been made. A caller maps a hit back by comparing the
    // names of the tree's objects.
    uint32_t PickName() const { return FPickName; }

    // ---- progress, copying, component overrides ----
    // Children last to first, then behaviours, effects and OnProgress.
    void Progress(const TProgressTimes& times) override;
    void Assign(const TPersistent* source) override;
    // "BehavioursData" and "EffectsData": each collection in its stored form, written when it
    // exists and is not empty.
    void DefineProperties(TFiler& filer) override;
    // Renaming to the current name does nothing; otherwise OnSceneObjectRenamed follows.
    void SetName(const std::string& name) override;
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override { return FParent; }
    bool HasParent() const override { return FParent != nullptr; }
    void Loaded() override;

protected:
    TGLListHandle& ListHandle() const { return *FListHandle; }
    // Called for each object of a subtree that joins or leaves a parent in the scene's tree:
    // a light takes or frees its slot there; other objects have none.
    virtual void TakeLightSlot(TGLSceneHost&) {}
    virtual void FreeLightSlot(TGLSceneHost&) {}
    // The object's geometry once: EmitGeometry when drawn directly, else its display list.
    void RenderGeometry(TRenderContextInfo& rci) {
        if (FRenderStyle.Contains(rsDirectDraw))
            EmitGeometry(rci);
        else
            glCallList(PrepareList(rci));
    }
    // RenderChildRange over all children, when there are any.
    void RenderChildren(TRenderContextInfo& rci) {
        if (!FChildren.empty()) RenderChildRange(0, Count() - 1, rci);
    }
    // Marks the OpenGL state shadows unknown after an object of rsResetsStateCache has drawn.
    static void ForgetStateShadows();

private:
    void RebuildLocalMatrix();
    void RebuildWorldMatrix();
    TMatrix4x4& InverseWorld();
    void CheckNewChild(const TGLBaseSceneObject* child) const;
    void MoveChildrenUp(TGLBaseSceneObject* child);
    void AssignChildren(const TGLBaseSceneObject& source);
    void AssignCollections(const TGLBaseSceneObject& source);
    bool HasRootParent() const;
    void SetAngle(int index, float value);
    void ReleaseCameras();
    void RepairAfterDirectionChange();
    void RepairAfterUpChange();
    void BeginSceneUpdate();
    void EndSceneUpdate();
    void RegisterLightsIn(TGLBaseSceneObject* subtree, bool join) const;
    void DecideRendering(const TRenderContextInfo& rci, bool& renderSelf, bool& renderChildren);
    // The object and its children, with the axes and effects when it has them.
    void RenderVisible(TRenderContextInfo& rci, bool renderChildren) {
        if (FShowAxes || FEffects)
            RenderWithAxesAndEffects(rci, renderChildren);
        else
            RenderWithDepthTest(rci, true, renderChildren);
    }
    void RenderWithAxesAndEffects(TRenderContextInfo& rci, bool renderChildren);
    // RenderSelfAndChildren, for the objects of rsNoDepthTest or rsResetsStateCache through
    // RenderWithStyle.
    void RenderWithDepthTest(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
        if ((FRenderStyle * TObjectRenderStyle{rsNoDepthTest, rsResetsStateCache}).Empty())
            RenderSelfAndChildren(rci, renderSelf, renderChildren);
        else
            RenderWithStyle(rci, renderSelf, renderChildren);
    }
    void RenderWithStyle(TRenderContextInfo& rci, bool renderSelf, bool renderChildren);
    void RenderCulled(TRenderContextInfo& rci, bool renderChildren);
    void RenderSortedRange(int first, int last, TRenderContextInfo& rci, bool blendedLast);
    // Asks the processor for the frame data of child index, when there is one.
    void PrefetchChild(int index) const;
    TKavoriBuffer* RenderingBuffer() const;

    // What a frame does not read.
    std::unique_ptr<TMatrix4x4> FInverseWorldMatrix;  // made at the first use
    mutable std::unique_ptr<TGLBehaviours> FBehaviours;
    std::unique_ptr<TGLListHandle> FListHandle;
    std::unique_ptr<TSingleList> FSortScratch;  // sort keys, made at the first sorted render
    std::unique_ptr<TGLCoordinates> FPosition, FDirection, FUp, FScale, FRotation;
    TGLBaseSceneObject* FParent = nullptr;
    TGLSceneHost* FScene = nullptr;
    bool FCoordinateGuard = false;
    int32_t FUpdateCount = 0;
    TTransformationMode FTransformationMode = tmLocal;
    float FTagFloat = 0;
    uint32_t FPickName;
    // What a frame reads of every object, last and together, so that it shares cache lines
    // with the first members of the derived classes (a primitive's material key and sizes).
    TMatrix4x4 FWorldMatrix = IdentityMatrix4x4;  // its last row ends next to the flags below
    mutable std::unique_ptr<TGLObjectEffects> FEffects;
    std::vector<TGLBaseSceneObject*> FChildren;
    bool FVisible = true;
    bool FShowAxes = false;
    TGLObjectsSorting FObjectsSorting = osInherited;
    TGLVisibilityCulling FVisibilityCulling = vcInherited;

protected:
    bool FIsSceneRoot = false;  // set by the roots of a scene
    TObjectRenderStyle FRenderStyle;
    TObjectChanges FChanges;

private:
    TMatrix4x4 FLocalMatrix = IdentityMatrix4x4;
};

}  // namespace kavori
KAVORI_EXPORT_END
