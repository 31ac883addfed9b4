/*
 * Keeps a tree of placed objects and renders it with OpenGL. Each object builds a local matrix
 * from its position, direction, up and scale and chains it with its parent's into a world matrix.
 * Flags in FChanges tell which results are stale: a change marks the object and its subtree, and
 * the matrices are rebuilt when next read. Tree edits keep the parent links, scene pointers and
 * light slots in step. Changes reach the scene through SignalChange, which an open update bracket
 * holds back. Rendering descends from parent to child, with culling and sorting settings passed
 * along in the render context.
 */
#include "scene/GLBaseSceneObject.h"

#include <algorithm>
#include <cstddef>

#include "gl/OpenGL12.h"
#include "math/Geometry.h"
#include "persistence/VectorLists.h"
#include "platform/Lists.h"
#include "platform/Reader.h"
#include "platform/ScopeGuards.h"
#include "platform/Writer.h"
#include "scene/GLBehaviours.h"
#include "scene/GLCamera.h"
#include "scene/KavoriBuffer.h"
#include "scene/SceneObjectHeap.h"

namespace kavori {

// One event for the whole process: SetName raises it after the new name is in place, with the
// renamed object as its argument.
TNotifyEvent OnSceneObjectRenamed;

namespace {

constexpr TVector kZAxis{0, 0, 1, 0};
constexpr TVector kYAxis{0, 1, 0, 0};
constexpr TVector kXAxis{1, 0, 0, 0};
// Compared with the length of a cross product, which for unit vectors is the sine of the angle
// between them: 1e-5 is about 0.0006 degrees.
constexpr float kParallelLimit = 1e-5f;
// The frame data of an object, from the world matrix's translation on, with the first members
// of a primitive (a cube: its material key and sizes) lies within this many cache lines.
constexpr ptrdiff_t kCacheLine = 64;
constexpr ptrdiff_t kFrameDataLines = 5;

// a × up, falling back to the Z axis and then the X axis when a is (nearly) parallel to up.
TVector RightOf(const TVector& a, const TVector& up) {
    TVector right = VecCross(a, up);
    // With a and up both Y the first product is null, and Z × Y gives -X. With both on Z this one
    // is null too, and X × Z gives -Y.
    if (VecLength(right) < kParallelLimit) right = VecCross(kZAxis, up);
    if (VecLength(right) < kParallelLimit) right = VecCross(kXAxis, up);
    return right;
}

TAffineVector AffineOfVector(const TVector& v) { return {v.x, v.y, v.z}; }

// The next selection name; 0 is never handed out.
uint32_t gNextPickName = 0;

uint32_t NewPickName() {
    // After 0xFFFFFFFF the counter wraps to 0, so it is raised once more and the next name is 1.
    if (++gNextPickName == 0) ++gNextPickName;
    return gNextPickName;
}

}  // namespace

// ---- construction and destruction ----------------------------------------------------------

namespace {

// Decides between the pool and the global heap. operator new and operator delete must get the same
// answer for an object, or its memory would go back to the wrong allocator; so the choice depends
// on the alignment and not on the size.
bool PooledAlignment(std::align_val_t alignment) {
    return kSceneObjectsPooled && size_t(alignment) <= TSceneObjectHeap::kSlotAlignment;
}

}  // namespace

void* TGLBaseSceneObject::operator new(size_t size, std::align_val_t alignment) {
    if (PooledAlignment(alignment)) return TSceneObjectHeap::Objects().Allocate(size);
    return ::operator new(size, alignment);
}

void TGLBaseSceneObject::operator delete(void* memory, size_t size,
                                         std::align_val_t alignment) noexcept {
    if (PooledAlignment(alignment))
        TSceneObjectHeap::Objects().Release(memory, size);
    else
        ::operator delete(memory, alignment);
}

void* TGLBaseSceneObject::operator new(size_t size) {
    // Goes through the aligned form, so that plain and over-aligned classes share one choice of
    // allocator; the matching delete passes the same default alignment.
    return operator new(size, std::align_val_t(__STDCPP_DEFAULT_NEW_ALIGNMENT__));
}

void TGLBaseSceneObject::operator delete(void* memory, size_t size) noexcept {
    operator delete(memory, size, std::align_val_t(__STDCPP_DEFAULT_NEW_ALIGNMENT__));
}

// Starts with all flags set, so the first reads build the matrices and the first PrepareList
// builds the list. Direction Z, Up Y, unit scale and a position at the origin make the first local
// matrix the identity.
TGLBaseSceneObject::TGLBaseSceneObject(TComponent* owner)
    : TGLUpdateAbleComponent(owner),
      FListHandle(std::make_unique<TGLListHandle>()),
      FPosition(std::make_unique<TGLCoordinates>(this, OriginPoint, ckPoint, this)),
      FDirection(std::make_unique<TGLCoordinates>(this, kZAxis, ckVector, this)),
      FUp(std::make_unique<TGLCoordinates>(this, kYAxis, ckVector, this)),
      FScale(std::make_unique<TGLCoordinates>(this, TVector{1, 1, 1, 0}, ckVector, this)),
      FRotation(std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 1}, ckVector, this)),
      FPickName(NewPickName()),
      FChanges{ocTransform, ocWorldMatrix, ocInverseWorldMatrix, ocStructure} {}

// Marked as being destroyed first: the children it deletes are its own components, and their
// siblings, going too, are not told of each one.
TGLBaseSceneObject::~TGLBaseSceneObject() {
    Destroying();
    // Done while the coordinates and the list handle still exist, because the children of a
    // deleted camera are added to this object during the call.
    ReleaseCameras();
    FInverseWorldMatrix.reset();
    FEffects.reset();
    FBehaviours.reset();
    FListHandle.reset();
    FSortScratch.reset();
    FPosition.reset();
    FRotation.reset();
    FDirection.reset();
    FUp.reset();
    FScale.reset();
    // The parent must not keep a pointer to freed memory. For children deleted by FreeAllChildren,
    // FParent is already null and this step is skipped.
    if (FParent != nullptr) FParent->Remove(this, false);
    if (!FChildren.empty()) FreeAllChildren();
}

void TGLBaseSceneObject::Publish(TPublisher<TGLBaseSceneObject>& p) {
    p.Float("TagFloat", &TGLBaseSceneObject::TagFloat, &TGLBaseSceneObject::SetTagFloat);
}

// ---- tree ----------------------------------------------------------------------------------

TGLBaseSceneObject* TGLBaseSceneObject::Children(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FChildren[size_t(index)];
}

// Returns -1 without a parent. The search is linear, so the cost grows with the number of
// siblings.
int TGLBaseSceneObject::IndexInParent() const {
    if (FParent == nullptr) return -1;
    auto& siblings = FParent->FChildren;
    return int(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// A child must not be this object or one of its ancestors: the tree would become a cycle.
void TGLBaseSceneObject::CheckNewChild(const TGLBaseSceneObject* child) const {
    for (const TGLBaseSceneObject* o = this; o != nullptr; o = o->FParent)
        Assert(o != child, "Kavori", "Scene object added below itself");
}

// Lights take their scene's light slots while they are in its tree: the lights of a whole
// subtree join or leave with it, not only a light that is itself the child.
void TGLBaseSceneObject::RegisterLightsIn(TGLBaseSceneObject* subtree, bool join) const {
    // The scene is this object's and not the subtree's: AddChild calls this before the child has
    // received its scene.
    if (FScene == nullptr) return;
    if (join)
        subtree->TakeLightSlot(*FScene);
    else
        subtree->FreeLightSlot(*FScene);
    for (TGLBaseSceneObject* child : subtree->FChildren) RegisterLightsIn(child, join);
}

// Appends the child and does not detach it from a former parent: the caller must have done that,
// as Reparent and SetParentComponent do, or the child would stand in two lists.
void TGLBaseSceneObject::AddChild(TGLBaseSceneObject* child) {
    CheckNewChild(child);
    RegisterLightsIn(child, true);
    FChildren.push_back(child);
    child->FParent = this;
    child->InvalidateWorldMatrices();
    child->SetScene(FScene);
    InvalidateTransform();
}

void TGLBaseSceneObject::Insert(int index, TGLBaseSceneObject* child) {
    CheckNewChild(child);
    // A child that is already here is taken out before it is put back, so the last valid index is
    // one lower: with three children, moving one of them allows 0 to 2, while a new child may also
    // go to 3.
    const int limit = child->FParent == this ? Count() - 1 : Count();
    if (index < 0 || index > limit) RaiseListIndexError(index);
    // Comes after the checks, so a bad index leaves the child where it was.
    if (child->FParent != nullptr) child->FParent->Remove(child, false);
    FChildren.insert(FChildren.begin() + index, child);
    child->FParent = this;
    child->InvalidateWorldMatrices();
    if (child->FScene != FScene) child->FreeGLObjects();
    child->SetScene(FScene);
    RegisterLightsIn(child, true);
    InvalidateTransform();
}

// Takes a child out of the list without deleting it; an object that is not in the list is ignored.
// The child keeps its scene pointer, which lets MoveToIndex put it back without freeing its
// display lists. With keepChildren the child's own children move up into this object.
void TGLBaseSceneObject::Remove(TGLBaseSceneObject* child, bool keepChildren) {
    auto it = std::find(FChildren.begin(), FChildren.end(), child);
    if (it == FChildren.end()) return;
    RegisterLightsIn(child, false);
    FChildren.erase(it);
    child->FParent = nullptr;
    child->InvalidateWorldMatrices();
    if (!keepChildren) {
        SignalChange(this);
        return;
    }
    MoveChildrenUp(child);
}

// The children of a removed child join this object, in order, with one notice in the end: the
// removed child stays silent while it gives them up.
void TGLBaseSceneObject::MoveChildrenUp(TGLBaseSceneObject* child) {
    TUpdateBracket update(*this);
    // The counter is changed directly because EndUpdate would send a notice when it reaches zero,
    // and the removed child is to stay silent.
    ++child->FUpdateCount;
    TExitAction unsilence([child]() noexcept { --child->FUpdateCount; });
    while (child->Count() > 0) child->Children(0)->Reparent(this);
}

// Moves the object to the end of the new parent's list, or out of the scene when newParent is
// null. The cycle check comes first, so a refused move leaves the tree unchanged.
void TGLBaseSceneObject::Reparent(TGLBaseSceneObject* newParent) {
    if (newParent != nullptr) newParent->CheckNewChild(this);
    if (FParent != nullptr) FParent->Remove(this, false);
    if (newParent != nullptr)
        newParent->AddChild(this);
    else
        SetScene(nullptr);
}

void TGLBaseSceneObject::MoveToIndex(int newIndex) {
    if (FParent == nullptr) return;
    // An index out of range is pulled in: with children A, B, C, moving A to 5 becomes 2. Removing
    // A leaves B, C, and inserting at 2 gives B, C, A.
    newIndex = std::clamp(newIndex, 0, FParent->Count() - 1);
    if (newIndex == IndexInParent()) return;
    // Kept in a local variable because Remove clears FParent before Insert needs it.
    TGLBaseSceneObject* parent = FParent;
    BeginSceneUpdate();
    TExitAction endSceneUpdate([this] { EndSceneUpdate(); });
    parent->Remove(this, false);
    parent->Insert(newIndex, this);
}

TGLBaseSceneObject* TGLBaseSceneObject::CreateChild(TClass cls) {
    // Checked before the cast below, which does no check of its own at run time. The new object
    // gets this one as its owner as well as its parent.
    if (!cls->InheritsFrom(StaticClass())) RaiseInvalidCast();
    auto* child = static_cast<TGLBaseSceneObject*>(cls->Create(this));
    AddChild(child);
    return child;
}

TGLBaseSceneObject* TGLBaseSceneObject::CreateFirstChild(TClass cls) {
    if (!cls->InheritsFrom(StaticClass())) RaiseInvalidCast();
    auto* child = static_cast<TGLBaseSceneObject*>(cls->Create(this));
    Insert(0, child);
    return child;
}

// Cameras of the subtree are destroyed first; their children move up into their place's
// parent, so the next child to look at is at the same index.
void TGLBaseSceneObject::ReleaseCameras() {
    // The size is read again on each pass, since the list changes: children of a removed camera
    // are appended at the end. From camera, A, with B below the camera, the list becomes A, B.
    for (size_t i = 0; i < FChildren.size();) {
        TGLBaseSceneObject* child = FChildren[i];
        child->ReleaseCameras();
        if (!child->IsCamera()) {
            ++i;
            continue;
        }
        Remove(child, true);
        delete child;
    }
}

void TGLBaseSceneObject::FreeAllChildren() {
    ReleaseCameras();
    while (!FChildren.empty()) {
        TGLBaseSceneObject* child = FChildren.back();
        // Unlinked before the delete, since the child's destructor would otherwise call Remove on
        // this object and search the list again.
        child->FParent = nullptr;
        FChildren.pop_back();
        delete child;
    }
}

void TGLBaseSceneObject::SetScene(TGLSceneHost* scene) {
    // Stops the descent here when the scene is the same, which relies on a subtree sharing the
    // scene of its top object. Otherwise the display lists are freed before the pointer changes.
    if (scene == FScene) return;
    FreeGLObjects();
    FScene = scene;
    for (TGLBaseSceneObject* child : FChildren) child->SetScene(scene);
}

void TGLBaseSceneObject::FreeDisplayList() { FListHandle->Release(); }

void TGLBaseSceneObject::FreeGLObjects() {
    for (TGLBaseSceneObject* child : FChildren) child->FreeGLObjects();
    FreeDisplayList();
}

// Does nothing without a scene. EndSceneUpdate acts on the scene the object has at that time, so
// the object must not change scenes between the two calls.
void TGLBaseSceneObject::BeginSceneUpdate() {
    if (FScene != nullptr) FScene->BeginUpdate();
}

void TGLBaseSceneObject::EndSceneUpdate() {
    if (FScene != nullptr) FScene->EndUpdate();
}

// ---- update bracket and notices --------------------------------------------------------------

void TGLBaseSceneObject::BeginUpdate() { ++FUpdateCount; }

// Brackets nest, and the outermost end sends the notice: after two BeginUpdate calls the first end
// goes from 2 to 1 silently, the second reaches 0 and signals. An end without a begin fails the
// assertion.
void TGLBaseSceneObject::EndUpdate() {
    Assert(FUpdateCount >= 1, "Kavori", "Unbalanced Begin/EndUpdate");
    if (--FUpdateCount == 0) SignalChange(this);
}

bool TGLBaseSceneObject::IsUpdating() const {
    return FUpdateCount != 0 || ComponentState().Contains(csReading);
}

// The argument is ignored: the scene is told about this object, whoever sent the change. A notice
// held back here is not queued; EndUpdate sends one for the whole bracket.
void TGLBaseSceneObject::SignalChange(TObject*) {
    if (FScene != nullptr && !IsUpdating()) FScene->SignalChange(this);
}

void TGLBaseSceneObject::InvalidateTransform() {
    // Already stale means that the matrix has not been rebuilt since the last change, and the
    // subtree was marked then. Further moves before the next read cost nothing and send no new
    // notice.
    if (FChanges.Contains(ocTransform)) return;
    FChanges.Include(ocTransform);
    InvalidateWorldMatrices();
    if (!ComponentState().Contains(csLoading)) SignalChange(this);
}

void TGLBaseSceneObject::InvalidateWorldMatrices() {
    // Stopping here is possible because a child that uses this object's matrices cannot be up to
    // date while both of them are stale: building the child's would have rebuilt one of these.
    if (FChanges.Contains(ocWorldMatrix) && FChanges.Contains(ocInverseWorldMatrix)) return;
    FChanges.Include(ocWorldMatrix);
    FChanges.Include(ocInverseWorldMatrix);
    for (TGLBaseSceneObject* child : FChildren) child->InvalidateWorldMatrices();
}

void TGLBaseSceneObject::InvalidateStructure() {
    if (!FChanges.Contains(ocStructure)) {
        FChanges.Include(ocStructure);
        SignalChange(this);
    } else if (FRenderStyle.Contains(rsDirectDraw)) {
        // In this class PrepareList clears ocStructure. An object that draws without a list may
        // keep the flag set, and would fall silent after its first change without this branch.
        SignalChange(this);
    }
}

void TGLBaseSceneObject::CoordinatesChanged(TObject* sender) {
    // Ignores notices that come in while one is being handled, so that a repair cannot set off the
    // opposite repair and lose the vector the caller has just set.
    if (FCoordinateGuard) return;
    TRestoredValue guard(FCoordinateGuard, true);
    if (sender == FDirection.get())
        RepairAfterDirectionChange();
    else if (sender == FUp.get())
        RepairAfterUpChange();
    InvalidateTransform();
}

// A null Direction becomes the Z axis; Up is made perpendicular to it.
void TGLBaseSceneObject::RepairAfterDirectionChange() {
    TVector& direction = FDirection->AsVector();
    TVector& up = FUp->AsVector();
    // The null case must come before the normalising. Setting Direction to Y while Up is Y makes
    // RightOf return -X, and Up becomes -X × Y, which is -Z.
    if (FDirection->Length() == 0) direction = kZAxis;
    VecNormalizeInPlace(direction);
    up = VecNormalize(VecCross(RightOf(direction, up), direction));
}

// A null Up becomes the Y axis; Direction is made perpendicular to it.
void TGLBaseSceneObject::RepairAfterUpChange() {
    TVector& direction = FDirection->AsVector();
    TVector& up = FUp->AsVector();
    // The mirror case of the repair above, with the factors swapped so that Direction keeps its
    // sign. Setting Up to Z while Direction is Z makes RightOf return -Y, and Direction becomes Z
    // × -Y, which is X.
    if (FUp->Length() == 0) up = kYAxis;
    VecNormalizeInPlace(up);
    direction = VecNormalize(VecCross(up, RightOf(direction, up)));
}

// ---- placement --------------------------------------------------------------------------------

void TGLBaseSceneObject::SetPosition(TGLCoordinates* value) {
    FPosition->SetPoint3(value->X(), value->Y(), value->Z());
}

// A null vector is ignored here, so the current orientation stays; the fallback to an axis applies
// to changes made on the coordinates themselves.
void TGLBaseSceneObject::SetDirection(TGLCoordinates* value) {
    if (!VecIsNull(value->AsVector())) FDirection->SetVector3(value->X(), value->Y(), value->Z());
}

void TGLBaseSceneObject::SetUp(TGLCoordinates* value) {
    if (!VecIsNull(value->AsVector())) FUp->SetVector3(value->X(), value->Y(), value->Z());
}

void TGLBaseSceneObject::SetScale(TGLCoordinates* value) {
    FScale->Assign(value);
    InvalidateTransform();
}

void TGLBaseSceneObject::SetPitchAngle(float value) { SetAngle(0, value); }
void TGLBaseSceneObject::SetTurnAngle(float value) { SetAngle(1, value); }
void TGLBaseSceneObject::SetRollAngle(float value) { SetAngle(2, value); }

// Angle 0 is pitch (about Direction × Up), 1 turn (about Up), 2 roll (about Direction).
void TGLBaseSceneObject::SetAngle(int index, float value) {
    float& stored = FRotation->AsVector()[index];
    if (value == stored) return;
    // While the object loads, the angle is just recorded and the vectors stay as they are.
    if (!ComponentState().Contains(csLoading)) {
        TAffineVector up, direction;
        OrientationVectors(up, direction);
        const TAffineVector axes[3] = {VecCross(direction, up), up, direction};
        // The orientation lives in Up and Direction, and the stored angle is a record of it, so
        // the vectors are turned by the difference: from 30 to 50 degrees the matrix gets -20.
        const TMatrix4x4 m = MatRotationAxis(axes[index], DegToRad(stored - value));
        FUp->AsVector() = VecNormalize(MatTransform(FUp->AsVector(), m));
        FDirection->AsVector() = VecNormalize(MatTransform(FDirection->AsVector(), m));
        // In this mode the position turns with the vectors, so the object swings around its
        // parent's origin instead of turning in place.
        if (FTransformationMode == tmParentWithPos)
            FPosition->AsVector() = MatTransform(FPosition->AsVector(), m);
        InvalidateTransform();
    }
    stored = NormalizeDegrees(value);
}

// Gives the axes that SetAngle turns about: the object's own in tmLocal or without a parent,
// otherwise the parent's Up and Direction.
void TGLBaseSceneObject::OrientationVectors(TAffineVector& up, TAffineVector& direction) const {
    const TGLBaseSceneObject* source =
        FTransformationMode != tmLocal && FParent != nullptr ? FParent : this;
    up = AffineOfVector(source->FUp->AsVector());
    direction = AffineOfVector(source->FDirection->AsVector());
}

// Rows 0 to 2 hold the right, up and direction axes, each times its scale, and row 3 the position.
// Up Y and Direction Z give X as row 0, or (2, 0, 0) with an x scale of 2. Children are not marked
// here: InvalidateTransform did that when the change was made.
void TGLBaseSceneObject::RebuildLocalMatrix() {
    const TVector& up = FUp->AsVector();
    const TVector& direction = FDirection->AsVector();
    const TVector& scale = FScale->AsVector();
    FLocalMatrix[0] = VecScale(VecCross(up, direction), scale.x);
    FLocalMatrix[1] = VecScale(up, scale.y);
    FLocalMatrix[2] = VecScale(direction, scale.z);
    FLocalMatrix[3] = FPosition->AsVector();
    FChanges.Exclude(ocTransform);
    FChanges.Include(ocWorldMatrix);
    FChanges.Include(ocInverseWorldMatrix);
}

const TMatrix4x4& TGLBaseSceneObject::LocalMatrix() {
    UpdateLocalMatrix();
    return FLocalMatrix;
}

// Splits the matrix into direction, up, scale and position, from which the next rebuild composes
// it again. Row 0 is kept as a length alone and its direction comes from Up × Direction, so the
// rows should be perpendicular and right-handed for the matrix to come back as given.
void TGLBaseSceneObject::SetLocalMatrix(const TMatrix4x4& m) {
    FLocalMatrix = m;
    FDirection->AsVector() = VecNormalize(m[2]);
    FUp->AsVector() = VecNormalize(m[1]);
    FScale->SetVector4(VecLength(m[0]), VecLength(m[1]), VecLength(m[2]), 0);
    FPosition->AsVector() = m[3];
    InvalidateTransform();
}

TMatrix4x4& TGLBaseSceneObject::InverseWorld() {
    // Allocated on first use, so objects whose inverse is not asked for do not carry a second
    // matrix.
    if (!FInverseWorldMatrix) FInverseWorldMatrix = std::make_unique<TMatrix4x4>();
    return *FInverseWorldMatrix;
}

// The roots of a scene place nothing: their children's world is their local placement.
bool TGLBaseSceneObject::HasRootParent() const {
    return FParent != nullptr && FParent->FIsSceneRoot;
}

// Local comes first in the product because points are row vectors here, with the translation in
// row 3. Asking the parent for its WorldMatrix brings the chain above up to date as well.
void TGLBaseSceneObject::RebuildWorldMatrix() {
    UpdateLocalMatrix();
    if (FParent == nullptr || HasRootParent())
        FWorldMatrix = FLocalMatrix;
    else
        FWorldMatrix = MatMultiply(FLocalMatrix, FParent->WorldMatrix());
    FChanges.Exclude(ocWorldMatrix);
    FChanges.Include(ocInverseWorldMatrix);
}

// With unit scale the inverse is the cheap angle-preserving one, chained with the parent's;
// otherwise the general inverse of the world matrix.
const TMatrix4x4& TGLBaseSceneObject::InverseWorldMatrix() {
    TMatrix4x4& inverse = InverseWorld();
    if (!FChanges.Contains(ocInverseWorldMatrix)) return inverse;
    // Just this object's own scale is tested; a scaled ancestor takes the other branch in its own
    // call. As the world matrix is local × parent, its inverse is the parent's inverse × the local
    // inverse, in that order.
    if (FScale->Equals({1, 1, 1, 0})) {
        UpdateLocalMatrix();
        const TMatrix4x4 inverseLocal = MatInvertAnglePreserving(FLocalMatrix);
        if (FParent == nullptr || HasRootParent())
            inverse = inverseLocal;
        else
            inverse = MatMultiply(FParent->InverseWorldMatrix(), inverseLocal);
    } else {
        inverse = WorldMatrix();
        MatInvertInPlace(inverse);
    }
    // Cleared last, because a rebuild of the world matrix above marks the inverse stale again.
    FChanges.Exclude(ocInverseWorldMatrix);
    return inverse;
}

TVector TGLBaseSceneObject::WorldPosition() { return WorldMatrix()[3]; }
// Normalised because the rows of the world matrix carry the scales of the object and its
// ancestors.
TVector TGLBaseSceneObject::WorldUp() { return VecNormalize(WorldMatrix()[1]); }
TVector TGLBaseSceneObject::WorldDirection() { return VecNormalize(WorldMatrix()[2]); }

TVector TGLBaseSceneObject::WorldToLocal(const TVector& v) {
    return MatTransform(v, InverseWorldMatrix());
}

TVector TGLBaseSceneObject::LocalToWorld(const TVector& v) {
    return MatTransform(v, WorldMatrix());
}

// Multiplies by the transpose of the inverse, which keeps normals perpendicular to a surface under
// uneven scale. With an x scale of 2, row 0 of the inverse is (0.5, 0, 0), so the normal (1, 1, 0)
// becomes (0.5, 1, 0). The result is not normalised.
TVector TGLBaseSceneObject::LocalNormalToWorld(const TVector& normal) {
    const TMatrix4x4& inverse = InverseWorldMatrix();
    const TVector n{normal.x, normal.y, normal.z, 0};
    return {VecDot(inverse[0], n), VecDot(inverse[1], n), VecDot(inverse[2], n), 0};
}

// Moves the object on a sphere around the target, with angles in degrees and the distance
// unchanged. Its Up and Direction are not touched, so a caller that wants it to face the target
// must turn it. A null target is ignored.
void TGLBaseSceneObject::OrbitAround(TGLBaseSceneObject* target, float pitchDelta,
                                     float turnDelta) {
    constexpr float kPoleMargin = 0.025f;
    constexpr float kFarPole = 3.1165926f;  // pi - kPoleMargin
    if (target == nullptr) return;
    const TVector position = WorldPosition();
    const TVector offset = VecSub(position, target->WorldPosition());
    const float distance = VecLength(offset);
    if (distance == 0) return;  // no direction to orbit along
    const TVector n = VecNormalize(offset);
    const TVector up = WorldUp();
    // The axis for the pitch is perpendicular to up and to the line from the target. When those
    // two are nearly parallel the product has no usable direction, and the X axis stands in.
    TAffineVector axis = AffineOfVector(VecCross(up, n));
    if (VecLength(axis) < 0.001f)
        axis = XAxisVector;
    else
        VecNormalizeInPlace(axis);
    // The dot product is clamped so that rounding above 1 cannot make the angle NaN.
    const float a =
        ClampToRange(ArcCosine(ClampToRange(VecDot(up, n), -1, 1)) + DegToRad(pitchDelta),
                     kPoleMargin, kFarPole);
    // Starts at up and tilts away from it by the polar angle a, then turns about up. For a target
    // at the origin, an object at (0, 0, 10) with Up Y has an angle of 90 degrees; a pitch of 30
    // makes it 120 and the new height 10 × cos 120°, which is -5.
    TVector v = up;
    VecRotateAroundAxis(v, axis, -a);
    VecRotateAroundAxis(v, AffineOfVector(up), -DegToRad(turnDelta));
    // Amounts to the target's position plus v times the distance. It is a world position, while
    // FPosition is relative to the parent, hence the conversion that follows.
    TVector newPosition = VecAdd(position, VecSub(VecScale(v, distance), offset));
    if (FParent != nullptr) newPosition = FParent->WorldToLocal(newPosition);
    FPosition->SetFromVector(newPosition);
}

// ---- bounds and picking ----------------------------------------------------------------------

TVector TGLBaseSceneObject::HalfExtents() { return VecScale(FScale->AsVector(), 0.5f); }

// The largest half extent: scale (2, 4, 1) gives half extents (1, 2, 0.5) and a radius of 2.
float TGLBaseSceneObject::BoundingRadius() { return VecMaxComponent(HalfExtents()); }

TVector TGLBaseSceneObject::WorldBarycenter() { return WorldPosition(); }

// Joins the boxes of the whole subtree, hidden children included. Each child's box is moved into
// this object's space by the child's local matrix before the union, and this object's own
// placement is left to the caller.
TAxisBox TGLBaseSceneObject::HierarchyBoundingBox() {
    TAxisBox box = BoxFromHalfExtents(HalfExtents());
    for (TGLBaseSceneObject* child : FChildren) {
        TAxisBox childBox = child->HierarchyBoundingBox();
        BoxTransform(childBox, child->LocalMatrix());
        BoxUnion(box, childBox);
    }
    return box;
}

bool TGLBaseSceneObject::ContainsPoint(const TVector& point) {
    const TVector q = MatTransform(point, InverseWorldMatrix());
    const TVector h = HalfExtents();
    return std::fabs(q.x) <= h.x && std::fabs(q.y) <= h.y && std::fabs(q.z) <= h.z;
}

// Tests the bounding sphere, not the geometry. Either output pointer may be null, and both targets
// stay unwritten on a miss. The normal points from the centre to the first hit.
bool TGLBaseSceneObject::IntersectRay(const TVector& rayStart, const TVector& rayVector,
                                      TVector* hitPoint, TVector* hitNormal) {
    const TVector centre = WorldPosition();
    TVector first, second;
    if (RayHitSphere(rayStart, rayVector, centre, BoundingRadius(), first, second) == 0)
        return false;
    if (hitPoint != nullptr) *hitPoint = first;
    if (hitNormal != nullptr) *hitNormal = VecNormalize(VecSub(first, centre));
    return true;
}

// ---- published state ----------------------------------------------------------------------------

void TGLBaseSceneObject::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    SignalChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool value) {
    if (value == FShowAxes) return;
    FShowAxes = value;
    SignalChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting value) {
    if (value == FObjectsSorting) return;
    FObjectsSorting = value;
    SignalChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling value) {
    if (value == FVisibilityCulling) return;
    FVisibilityCulling = value;
    SignalChange(this);
}

// ---- rendering
// ------------------------------------------------------------------------------------

void TGLBaseSceneObject::RenderObject(TRenderContextInfo& rci) {
    // Returns before the children are reached, so hiding an object hides its whole subtree.
    if (!FVisible) return;
    bool renderSelf = true, renderChildren = true;
    if (rci.culling != vcInherited && rci.culling != vcNone)
        DecideRendering(rci, renderSelf, renderChildren);
    glPushMatrix();
    TExitAction popPlacement([]() noexcept { glPopMatrix(); });
    UpdateLocalMatrix();
    // The rows lie one after another with the translation in the last four floats, which is the
    // layout OpenGL reads as a column-major matrix; no transposing is needed.
    glMultMatrixf(&FLocalMatrix[0].x);
    const bool picking = rci.renderPass == rpPick;
    // Outside a proxy the name replaces the top of the name stack, which must not be empty. Inside
    // one it is pushed, so that the proxy's name stays below it in the hit record.
    if (picking && !rci.insideProxy) glLoadName(FPickName);
    const bool pushName = picking && rci.insideProxy;
    if (pushName) glPushName(FPickName);
    TExitAction popName([pushName]() noexcept {
        if (pushName) glPopName();
    });
    if (renderSelf)
        RenderVisible(rci, renderChildren);
    else
        RenderCulled(rci, renderChildren);
}

// For the modes that cull. Hierarchical culling tests the subtree's box placed in the world,
// where the view cone is.
void TGLBaseSceneObject::DecideRendering(const TRenderContextInfo& rci, bool& renderSelf,
                                         bool& renderChildren) {
    switch (rci.culling) {
        // Decides about this object alone: the children stay enabled and are tested on their own
        // when they render.
        case vcObjectBased:
            if (!FRenderStyle.Contains(rsNoCulling)) {
                const TVector centre = WorldPosition();
                renderSelf = !IsSphereClipped({centre.x, centre.y, centre.z}, BoundingRadius(),
                                              rci.cullingInfo);
            }
            break;
        // One test decides for the object and everything below it, at the cost of walking the
        // subtree for its box.
        case vcHierarchical:
            if (!FRenderStyle.Contains(rsNoCulling)) {
                TAxisBox box = HierarchyBoundingBox();
                BoxTransform(box, WorldMatrix());
                renderSelf = renderChildren = !IsBoxClipped(box.min, box.max, rci.cullingInfo);
            }
            break;
        default:
            Assert(false, "Kavori", "Unknown visibility culling option");
    }
}

// The axes, the pre-effects, the object with its children, the post-effects.
void TGLBaseSceneObject::RenderWithAxesAndEffects(TRenderContextInfo& rci, bool renderChildren) {
    if (FShowAxes) DrawAxisLines(0xCCCC);
    // Reads the field, since Effects() would create an empty collection for each object drawn.
    const bool withEffects = FEffects && FEffects->Count() > 0;
    if (!withEffects) {
        RenderWithDepthTest(rci, true, renderChildren);
        return;
    }
    TKavoriBuffer* buffer = RenderingBuffer();
    {
        // The pre-effects get a matrix level of their own, so a transformation they leave behind
        // does not move the object drawn after them.
        glPushMatrix();
        TExitAction popPre([]() noexcept { glPopMatrix(); });
        FEffects->DrawPreEffects(buffer, rci);
    }
    glPushMatrix();
    TExitAction popPost([]() noexcept { glPopMatrix(); });
    RenderWithDepthTest(rci, true, renderChildren);
    FEffects->DrawPostEffects(buffer, rci);
}

// RenderSelfAndChildren without depth test for rsNoDepthTest objects, and around it the
// state-cache reset of rsResetsStateCache objects, which change OpenGL state behind its back.
void TGLBaseSceneObject::RenderWithStyle(TRenderContextInfo& rci, bool renderSelf,
                                         bool renderChildren) {
    if (FRenderStyle.Contains(rsResetsStateCache)) ReleaseVertexArrays();
    // The children render between the two switches too, so the style covers their drawing as well
    // as this object's.
    if (FRenderStyle.Contains(rsNoDepthTest)) {
        DisableCapability(rci.capabilities, gcDepthTest);
        RenderSelfAndChildren(rci, renderSelf, renderChildren);
        EnableCapability(rci.capabilities, gcDepthTest);
    } else {
        RenderSelfAndChildren(rci, renderSelf, renderChildren);
    }
    if (FRenderStyle.Contains(rsResetsStateCache)) ForgetStateShadows();
}

void TGLBaseSceneObject::ForgetStateShadows() {
    ReleaseVertexArrays();
    ForgetPolygonMode();
    ResetMaterialColors();
    ForgetTextureBindings();
    RestoreFrontFace();
}

void TGLBaseSceneObject::RenderCulled(TRenderContextInfo& rci, bool renderChildren) {
    TKavoriBuffer* buffer = FRenderStyle.Contains(rsNoDepthTest) ? RenderingBuffer() : nullptr;
    // Depth testing is switched off and on just where the buffer uses it. Without this test, the
    // final EnableCapability would turn it on for a buffer that works without it.
    if (buffer == nullptr || !buffer->DepthTest()) {
        RenderSelfAndChildren(rci, false, renderChildren);
        return;
    }
    DisableCapability(rci.capabilities, gcDepthTest);
    RenderSelfAndChildren(rci, false, renderChildren);
    EnableCapability(rci.capabilities, gcDepthTest);
}

TKavoriBuffer* TGLBaseSceneObject::RenderingBuffer() const {
    return FScene != nullptr ? FScene->RenderingBuffer() : nullptr;
}

void TGLBaseSceneObject::RenderSelfAndChildren(TRenderContextInfo& rci, bool renderSelf,
                                               bool renderChildren) {
    if (renderSelf) RenderGeometry(rci);
    if (renderChildren) RenderChildren(rci);
}

void TGLBaseSceneObject::RenderChildRange(int first, int last, TRenderContextInfo& rci) {
    // The context is shared along the whole descent, so the old value is put back on return; the
    // setting reaches this object's subtree and not its siblings.
    TRestoredValue culling(rci.culling);
    if (FVisibilityCulling != vcInherited) rci.culling = FVisibilityCulling;
    if (first == last) {
        Children(first)->RenderObject(rci);
        return;
    }
    // An object without children gives the range 0 to -1 and ends here.
    if (first > last) return;
    TRestoredValue sorting(rci.sorting);
    if (FObjectsSorting != osInherited) rci.sorting = FObjectsSorting;
    switch (rci.sorting) {
        case osNone:
            for (int i = first; i <= last; ++i) {
                PrefetchChild(i + 1);
                Children(i)->RenderObject(rci);
            }
            break;
        case osRenderBlendedLast:
            RenderSortedRange(first, last, rci, true);
            break;
        case osRenderFarthestFirst:
            RenderSortedRange(first, last, rci, false);
            break;
        default:
            Assert(false, "Kavori");
    }
}

// Collects the visible children (with blendedLast only the blended ones; the others render at
// once) with their squared distance to the eye, and renders them from the farthest.
void TGLBaseSceneObject::RenderSortedRange(int first, int last, TRenderContextInfo& rci,
                                           bool blendedLast) {
    // Kept by the object between frames, so that sorting does not allocate a new list each time.
    if (!FSortScratch)
        FSortScratch = std::make_unique<TSingleList>();
    else
        FSortScratch->Clear();
    TList collected;
    const TAffineVector eye{rci.eyePosition.x, rci.eyePosition.y, rci.eyePosition.z};
    for (int i = first; i <= last; ++i) {
        PrefetchChild(i + 1);
        TGLBaseSceneObject* child = Children(i);
        if (blendedLast && !child->IsBlended()) {
            child->RenderObject(rci);
            continue;
        }
        // Left out of the sort because it would draw nothing. The children rendered at once above
        // need no such test, as RenderObject makes it itself.
        if (!child->FVisible) continue;
        const TVector centre = child->WorldBarycenter();
        // Squared distances sort in the same order as distances and save the square root. Both
        // lists grow together, so index i means the same child in each.
        FSortScratch->Add(VecDistanceSquared(TAffineVector{centre.x, centre.y, centre.z}, eye));
        collected.Add(child);
    }
    // The distances are sorted upwards and the children move along with them; the loop then runs
    // backwards. Squares of 4, 25 and 9 become 4, 9, 25, and the child at 25 is drawn first.
    if (collected.Count() > 1) FSortScratch->SortWithCompanion(collected, 0, collected.Count() - 1);
    for (int i = collected.Count() - 1; i >= 0; --i)
        static_cast<TGLBaseSceneObject*>(collected[i])->RenderObject(rci);
}

// The children of an object need not lie in order in memory, and between two of them the
// driver's work pushes their lines out: while a child renders, the next one's frame data is
// fetched.
void TGLBaseSceneObject::PrefetchChild(int index) const {
    // Callers pass the index after the current child, which is past the end for the last one.
    if (index >= Count()) return;
    const TGLBaseSceneObject* child = FChildren[size_t(index)];
    __builtin_prefetch(child);  // the virtual table pointer
    const char* frameData = reinterpret_cast<const char*>(&child->FWorldMatrix[3]);
    // Five steps of 64 bytes, at offsets 0 to 256. A prefetch is a hint and does not fault, so
    // reaching past the end of a small object does no harm.
    for (ptrdiff_t offset = 0; offset < kFrameDataLines * kCacheLine; offset += kCacheLine)
        __builtin_prefetch(frameData + offset);
}

// The list is closed also when the geometry raises; the structure then stays stale.
uint32_t TGLBaseSceneObject::PrepareList(TRenderContextInfo& rci) {
    TGLListHandle& handle = *FListHandle;
    // An existing list is reused until the structure changes. A changed structure is compiled
    // again into the same handle, so the handle number stays valid for whoever holds it.
    if (handle.Handle() != 0 && !FChanges.Contains(ocStructure)) return handle.Handle();
    if (handle.Handle() == 0) handle.Allocate();
    Assert(handle.Handle() != 0, "Kavori", "Handle=0 for " + std::string(ClassName()));
    ReleaseVertexArrays();
    glNewList(handle.Handle(), GL_COMPILE);
    {
        TExitAction endList([] { glEndList(); });
        EmitGeometry(rci);
    }
    FChanges.Exclude(ocStructure);
    return handle.Handle();
}

void TGLBaseSceneObject::EmitGeometry(TRenderContextInfo&) {}

bool TGLBaseSceneObject::IsBlended() { return false; }

void TGLBaseSceneObject::DrawAxisLines(uint16_t pattern) {
    TKavoriBuffer* buffer = RenderingBuffer();
    // The camera supplies the length of the axes through its depth of view, so without a buffer or
    // camera nothing is drawn.
    if (buffer == nullptr || buffer->Camera() == nullptr) return;
    DrawAxes(pattern, buffer->Camera()->DepthOfView());
}

void DrawAxes(uint16_t pattern, float length) {
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1);
    glLineStipple(1, pattern);
    glBegin(GL_LINES);
    // Draws two lines from the origin for each axis, the negative half at half brightness: for
    // axis 0 that is dark red to (-length, 0, 0) and full red to (length, 0, 0). Axis 1 is green
    // and axis 2 blue.
    for (int axis = 0; axis < 3; ++axis) {
        float end[3] = {0, 0, 0};
        float colour[3] = {0, 0, 0};
        end[axis] = -length;
        colour[axis] = 0.5f;
        glColor3f(colour[0], colour[1], colour[2]);
        glVertex3f(0, 0, 0);
        glVertex3f(end[0], end[1], end[2]);
        end[axis] = length;
        colour[axis] = 1;
        glColor3f(colour[0], colour[1], colour[2]);
        glVertex3f(0, 0, 0);
        glVertex3f(end[0], end[1], end[2]);
    }
    glEnd();
    glPopAttrib();
}

// ---- progress, copying, component overrides
// -------------------------------------------------------

void TGLBaseSceneObject::Progress(const TProgressTimes& times) {
    // Runs backwards, so a child that leaves the list during its own Progress does not make the
    // loop skip another. Children advance before this object's behaviours, effects and event.
    for (size_t i = FChildren.size(); i-- > 0;) FChildren[i]->Progress(times);
    if (FBehaviours) FBehaviours->Progress(times);
    if (FEffects) FEffects->Progress(times);
    OnProgress(this, times.deltaTime, times.newTime);
}

void TGLBaseSceneObject::Assign(const TPersistent* source) {
    // The const is cast away because LocalMatrix may have to rebuild the source's matrix before
    // returning it.
    auto* other = const_cast<TGLBaseSceneObject*>(dynamic_cast<const TGLBaseSceneObject*>(source));
    if (other == nullptr) {
        TGLUpdateAbleComponent::Assign(source);
        return;
    }
    // Without this return, FreeAllChildren below would delete the very children that are to be
    // copied.
    if (other == this) return;
    FreeGLObjects();
    FVisible = other->FVisible;
    SetLocalMatrix(other->LocalMatrix());
    FShowAxes = other->FShowAxes;
    FObjectsSorting = other->FObjectsSorting;
    FVisibilityCulling = other->FVisibilityCulling;
    // The angles are copied as numbers. The orientation has already come with the local matrix,
    // and going through SetAngle would turn the object a second time.
    FRotation->Assign(other->FRotation.get());
    FTransformationMode = other->FTransformationMode;
    FreeAllChildren();
    SetScene(other->FScene);
    AssignChildren(*other);
    OnProgress = other->OnProgress;
    AssignCollections(*other);
    SetTag(other->Tag());
    FTagFloat = other->FTagFloat;
}

// Copies of the source's children, in order, inside the scene's update bracket.
void TGLBaseSceneObject::AssignChildren(const TGLBaseSceneObject& source) {
    BeginSceneUpdate();
    TExitAction endSceneUpdate([this] { EndSceneUpdate(); });
    // The copy gets the class of its source, and its Assign copies the next level down in the same
    // way.
    for (TGLBaseSceneObject* child : source.FChildren)
        CreateChild(child->ClassType())->Assign(child);
}

// The source's behaviours and effects, or none when the source has none.
void TGLBaseSceneObject::AssignCollections(const TGLBaseSceneObject& source) {
    // Tests the source's field instead of calling its Behaviours(), which would create an empty
    // collection in the source.
    if (source.FBehaviours)
        Behaviours()->Assign(source.FBehaviours.get());
    else
        FBehaviours.reset();
    if (source.FEffects)
        Effects()->Assign(source.FEffects.get());
    else
        FEffects.reset();
}

// Creates the collection on first use, even through a const object. Code that just wants to know
// whether there is one must test the field, as Progress and Loaded do.
TGLBehaviours* TGLBaseSceneObject::Behaviours() const {
    if (!FBehaviours)
        FBehaviours = std::make_unique<TGLBehaviours>(const_cast<TGLBaseSceneObject*>(this));
    return FBehaviours.get();
}

TGLObjectEffects* TGLBaseSceneObject::Effects() const {
    if (!FEffects)
        FEffects = std::make_unique<TGLObjectEffects>(const_cast<TGLBaseSceneObject*>(this));
    return FEffects.get();
}

void TGLBaseSceneObject::SetBehaviours(TGLBehaviours* value) { Behaviours()->Assign(value); }

void TGLBaseSceneObject::SetEffects(TGLObjectEffects* value) { Effects()->Assign(value); }

namespace {

void WriteXCollection(TStream& stream, const TXCollection& collection) {
    TWriter writer(stream);
    collection.WriteCollection(writer);
}

void ReadXCollection(TStream& stream, TXCollection& collection) {
    TReader reader(stream);
    collection.ReadCollection(reader);
}

// Accepts null, since an object without behaviours or effects has no collection. DefineProperties
// passes the result along with writers that dereference the field.
bool HasItems(const TXCollection* collection) {
    return collection != nullptr && collection->Count() > 0;
}

}  // namespace

void TGLBaseSceneObject::DefineProperties(TFiler& filer) {
    TGLUpdateAbleComponent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "BehavioursData", [this](TStream& s) { ReadXCollection(s, *Behaviours()); },
        [this](TStream& s) { WriteXCollection(s, *FBehaviours); }, HasItems(FBehaviours.get()));
    filer.DefineBinaryProperty(
        "EffectsData", [this](TStream& s) { ReadXCollection(s, *Effects()); },
        [this](TStream& s) { WriteXCollection(s, *FEffects); }, HasItems(FEffects.get()));
}

void TGLBaseSceneObject::SetName(const std::string& name) {
    // An unchanged name raises no event.
    if (name == Name()) return;
    TGLUpdateAbleComponent::SetName(name);
    OnSceneObjectRenamed(this);
}

void TGLBaseSceneObject::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (TGLBaseSceneObject* child : FChildren) proc(child);
}

void TGLBaseSceneObject::SetParentComponent(TComponent* parent) {
    TGLUpdateAbleComponent::SetParentComponent(parent);
    // The object must leave its old parent before AddChild, which does not detach it.
    if (FParent != nullptr) FParent->Remove(this, false);
    if (parent == nullptr) return;
    if (auto* object = dynamic_cast<TGLBaseSceneObject*>(parent)) {
        object->AddChild(this);
        return;
    }
    auto* scene = dynamic_cast<TGLSceneHost*>(parent);
    // A scene host is not itself a tree object, so the child goes below one of its two roots:
    // cameras below CameraRoot, other objects below ObjectRoot. A parent of another kind yields no
    // root, and the object ends up without a scene.
    TGLBaseSceneObject* root = scene == nullptr ? nullptr
                               : IsCamera()     ? scene->CameraRoot()
                                                : scene->ObjectRoot();
    if (root != nullptr)
        root->AddChild(this);
    else
        SetScene(nullptr);
}

void TGLBaseSceneObject::Loaded() {
    TGLUpdateAbleComponent::Loaded();
    // The position is a point, and its w goes into the last row of the local matrix, where it must
    // be 1 for the translation to work.
    FPosition->SetW(1);
    if (FBehaviours) FBehaviours->CompleteLoading();
    if (FEffects) FEffects->CompleteLoading();
}

}  // namespace kavori
