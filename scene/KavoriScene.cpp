/*
 * Ties one scene's object tree to the buffers that show it. A change ends in SignalChange, which
 * passes it to the attached buffers unless an update, loading or destruction is under way. For a
 * frame, a buffer attaches itself, has ApplyLights send the lights while the camera's view is the
 * current matrix, then calls RenderForBuffer, which fills a context record and walks the object
 * tree. IntersectRay searches that same tree for the nearest hit. Slot positions in the light
 * array and the order of the buffer list carry meaning, so neither may be rearranged freely.
 */
#include "scene/KavoriScene.h"

#include <algorithm>

#include "gl/OpenGL12.h"
#include "math/Geometry.h"
#include "platform/Reader.h"
#include "platform/ScopeGuards.h"
#include "platform/SysUtils.h"
#include "scene/GLBehaviours.h"
#include "scene/GLCamera.h"
#include "scene/GLDirectOpenGL.h"
#include "scene/GLLightSource.h"
#include "scene/GLProxyObject.h"

namespace kavori {

namespace {

// Compared with squared distances, so a hit counts only when it is nearer than 1e10 units.
constexpr float kNoHitDistance = 1e20f;

// The scene becomes the root's component owner, and SetScene links the root to it as well.
TKavoriRootObject* NewRoot(TKavori* scene, const char* name) {
    auto* root = new TKavoriRootObject(scene);
    root->SetName(name);
    root->SetScene(scene);
    return root;
}

}  // namespace

TKavori::TKavori(TComponent* owner) : TGLSceneHost(owner) {
    FObjectRoot = NewRoot(this, "ObjectRoot");
    FCameraRoot = NewRoot(this, "CameraRoot");
}

// Marked as destroying first, so that tearing the trees down sends no change notices; buffers
// still attached are let go at the end.
TKavori::~TKavori() {
    Destroying();
    // OpenGL objects are released while the tree and the buffer list are still intact; the roots
    // are deleted only afterwards.
    FObjectRoot->FreeGLObjects();
    FreeAndClear(FCameraRoot);
    FreeAndClear(FObjectRoot);
    while (!FBuffers.empty()) DetachBuffer(FBuffers.back());
}

void TKavori::Publish(TPublisher<TKavori>& p) {
    using S = TKavori;
    // The last argument repeats the field's initial value; change the two together.
    p.Enum("ObjectsSorting", &S::ObjectsSorting, &S::SetObjectsSorting, cObjectsSortingNames,
           osRenderBlendedLast);
    p.Enum("VisibilityCulling", &S::VisibilityCulling, &S::SetVisibilityCulling,
           cVisibilityCullingNames, vcNone);
    p.Event("OnProgress", &S::OnProgress);
}

// The comparison comes before osInherited is replaced, so assigning osInherited signals even when
// osRenderBlendedLast is already stored.
void TKavori::SetObjectsSorting(TGLObjectsSorting value) {
    if (value == FObjectsSorting) return;
    FObjectsSorting = value == osInherited ? osRenderBlendedLast : value;
    SignalChange(this);
}

void TKavori::SetVisibilityCulling(TGLVisibilityCulling value) {
    if (value == FVisibilityCulling) return;
    // vcInherited is never stored, so FillRenderContext hands the traversal a concrete mode.
    FVisibilityCulling = value == vcInherited ? vcNone : value;
    SignalChange(this);
}

// ---- notices -----------------------------------------------------------------------------------

void TKavori::BeginUpdate() { ++FUpdateCount; }

// Calls nest: with the count at 2, the first EndUpdate leaves 1 and stays silent, the second
// reaches 0 and signals, whether or not something changed. SignalChange still drops that notice
// during loading or destruction.
void TKavori::EndUpdate() {
    Assert(FUpdateCount > 0, "Kavori");
    if (--FUpdateCount == 0) SignalChange(this);
}

bool TKavori::IsUpdating() const {
    return FUpdateCount > 0 || ComponentState().Contains(csLoading) ||
           ComponentState().Contains(csDestroying);
}

// The sender is ignored; buffers receive the scene instead. Nothing called from here may attach or
// detach a buffer, since that would invalidate the loop over FBuffers.
void TKavori::SignalChange(TObject*) {
    if (IsUpdating()) return;
    for (TKavoriBuffer* buffer : FBuffers) buffer->SignalChange(this);
}

// ---- lights and buffers ------------------------------------------------------------------------

void TKavori::RegisterLight(TGLLightSource* light) {
    if (std::find(FLights.begin(), FLights.end(), light) != FLights.end()) return;  // has its slot
    auto free = std::find(FLights.begin(), FLights.end(), nullptr);
    if (free == FLights.end()) return;
    *free = light;
    // The slot index fixes the OpenGL light: slot 2 gives GL_LIGHT2. A light that found no slot is
    // not sent by ApplyLights.
    light->FLightID = GLenum(GL_LIGHT0 + (free - FLights.begin()));
}

// The slot is emptied in place; closing the gap would move other lights away from the slots their
// IDs name.
void TKavori::UnregisterLight(TGLLightSource* light) {
    std::replace(FLights.begin(), FLights.end(), light, static_cast<TGLLightSource*>(nullptr));
}

void TKavori::AttachBuffer(TKavoriBuffer* buffer) {
    if (std::find(FBuffers.begin(), FBuffers.end(), buffer) != FBuffers.end()) return;
    FBuffers.push_back(buffer);
    buffer->SceneAttached(this);
    // The first buffer supplies the sharing context, and a later one is joined to it. A repeated
    // call has already returned, so a buffer attaching at each frame is not joined again.
    if (FListShareContext == nullptr)
        FListShareContext = FBuffers.front()->RenderingContext();
    else if (FBuffers.size() > 1)
        FListShareContext->ShareListsWith(buffer->RenderingContext());
}

void TKavori::DetachBuffer(TKavoriBuffer* buffer) {
    auto it = std::find(FBuffers.begin(), FBuffers.end(), buffer);
    if (it == FBuffers.end()) return;
    FBuffers.erase(it);
    // The departing buffer may have supplied the sharing context, so the first one left takes
    // over.
    FListShareContext = FBuffers.empty() ? nullptr : FBuffers.front()->RenderingContext();
    // Comes after the erase, so a DetachBuffer call made from inside it finds no entry and
    // returns.
    buffer->SceneDetached(this);
}

// ---- frame -------------------------------------------------------------------------------------

void TKavori::ApplyLights(int maximum) {
    // Keeps a copy of the view for ApplyLight to return to; the final pop leaves the matrix as it
    // was on entry.
    glPushMatrix();
    // A maximum of 16 still visits only eight slots; a maximum of 4 leaves the OpenGL lights of
    // slots 4 to 7 untouched.
    const int slots = std::min(maximum, cLightSlots);
    for (int i = 0; i < slots; ++i) {
        TGLLightSource* light = FLights[size_t(i)];
        if (light == nullptr)
            glDisable(GLenum(GL_LIGHT0 + i));
        else if (!light->Shining())
            glDisable(light->LightID());
        else
            ApplyLight(*light);
    }
    glPopMatrix();
}

// Position and spot direction are relative to the camera's view saved by ApplyLights: in the
// parent's frame for positional lights, in the light's own frame for a parallel one.
void TKavori::ApplyLight(TGLLightSource& light) {
    const GLenum n = light.LightID();
    glEnable(n);
    // Drops the previous light's transform and saves the view again; without this pair, transforms
    // would accumulate from light to light.
    glPopMatrix();
    glPushMatrix();
    // The matrix must be complete before the glLightfv calls: OpenGL transforms positions and spot
    // directions by the modelview matrix current at the call.
    light.UpdateLocalMatrix();
    if (light.LightStyle() == lsParallel) {
        glMultMatrixf(&light.WorldMatrix()[0][0]);
        glLightfv(n, GL_POSITION, &light.SpotDirection()->AsVector().x);
    } else {
        glMultMatrixf(&light.Parent()->WorldMatrix()[0][0]);
        glLightfv(n, GL_POSITION, &light.Position()->AsVector().x);
    }
    glLightfv(n, GL_AMBIENT, &light.Ambient()->AsVector().x);
    glLightfv(n, GL_DIFFUSE, &light.Diffuse()->AsVector().x);
    glLightfv(n, GL_SPECULAR, &light.Specular()->AsVector().x);
    const float cutOff = light.SpotCutOff(), exponent = light.SpotExponent();
    switch (light.LightStyle()) {
        case lsSpot:
            // A cutoff of 180 means no cone, so direction and exponent would have no effect.
            if (cutOff != 180) {
                glLightfv(n, GL_SPOT_DIRECTION, &light.SpotDirection()->AsVector().x);
                glLightfv(n, GL_SPOT_EXPONENT, &exponent);
            }
            glLightfv(n, GL_SPOT_CUTOFF, &cutOff);
            break;
        case lsOmni:
            // Clears a cone that a spot light may have left in this OpenGL light.
            glLightf(n, GL_SPOT_CUTOFF, 180);
            break;
        case lsParallel:
            break;
    }
    const float constant = light.ConstAttenuation(), linear = light.LinearAttenuation(),
                quadratic = light.QuadraticAttenuation();
    glLightfv(n, GL_CONSTANT_ATTENUATION, &constant);
    glLightfv(n, GL_LINEAR_ATTENUATION, &linear);
    glLightfv(n, GL_QUADRATIC_ATTENUATION, &quadratic);
}

void TKavori::RenderForBuffer(TKavoriBuffer* buffer, int width, int height, TGLRenderPass pass) {
    ReleaseVertexArrays();
    // Releases the arrays on leaving too, even when drawing throws.
    TExitAction releaseArrays([] { ReleaseVertexArrays(); });
    ForgetPolygonMode();
    ResetMaterialColors();
    ForgetTextureBindings();
    RestoreFrontFace();
    // Drops the pointers queued by the previous traversal; this one fills the list anew.
    buffer->AfterEffects().clear();
    FRenderingBuffer = buffer;
    TRenderContextInfo rci;
    FillRenderContext(rci, *buffer, width, height, pass);
    // With roNoColorBuffer colour writes are masked off, while depth writes are not affected by
    // this mask.
    const GLboolean colour = rci.skipMaterials ? GL_FALSE : GL_TRUE;
    glColorMask(colour, colour, colour, colour);
    FObjectRoot->RenderObject(rci);
    // Effects run once the whole tree is drawn. RenderEffect must not queue more of them, as
    // growing the vector would invalidate this loop.
    for (TGLObjectEffect* effect : buffer->AfterEffects()) effect->RenderEffect(buffer, rci);
    DisableCapability(rci.capabilities, gcBlend);
    DisableCapability(rci.capabilities, gcTexture2D);
}

// The record a frame's traversal starts with: the camera's figures from its last projection
// and view, the modes of this scene and the state of the buffer.
void TKavori::FillRenderContext(TRenderContextInfo& rci, TKavoriBuffer& buffer, int width,
                                int height, TGLRenderPass pass) const {
    // Needs a buffer with a camera.
    const TGLCamera& camera = *buffer.Camera();
    rci.eyePosition = buffer.EyePosition();
    rci.eyeDirection = VecNormalize(camera.ViewDirection());
    rci.eyeDirection.w = 0;
    // Points into the buffer, so what the traversal writes shows in the buffer's ModelViewMatrix.
    rci.modelViewRef = &buffer.ModelViewMatrixRef();
    rci.viewWidth = width;
    rci.viewHeight = height;
    rci.dpi = buffer.RenderDpi();
    rci.renderPass = pass;
    rci.sorting = FObjectsSorting;
    rci.culling = FVisibilityCulling;
    rci.capabilities = buffer.Capabilities();
    rci.cullingInfo.origin = rci.eyePosition;
    rci.cullingInfo.axis = rci.eyeDirection;
    rci.cullingInfo.viewRadius = camera.ViewPortRadius();
    // Measured from the eye: a near plane at 1 and a depth of view of 100 give 101.
    rci.cullingInfo.farDistance = camera.NearPlane() + camera.DepthOfView();
    rci.cullBackFaces = buffer.FaceCulling();
    rci.skipMaterials = buffer.ContextOptions().Contains(roNoColorBuffer);
}

// ---- picking -----------------------------------------------------------------------------------

TGLBaseSceneObject* TKavori::IntersectRay(const TVector& rayStart, const TVector& rayVector,
                                          TVector* hitPoint, TVector* hitNormal) {
    float bestDistance = kNoHitDistance;
    TGLBaseSceneObject* best = nullptr;
    // Only descendants of the root are tested, not the root itself. Without a hit, hitPoint and
    // hitNormal stay untouched.
    IntersectChildren(*FObjectRoot, rayStart, rayVector, hitPoint, hitNormal, bestDistance, best);
    return best;
}

// Depth-first in child order; invisible subtrees are skipped and the children of a hit object
// are not examined.
void TKavori::IntersectChildren(TGLBaseSceneObject& parent, const TVector& rayStart,
                                const TVector& rayVector, TVector* hitPoint, TVector* hitNormal,
                                float& bestDistance, TGLBaseSceneObject*& best) {
    for (int i = 0; i < parent.Count(); ++i) {
        TGLBaseSceneObject* object = parent.Children(i);
        if (!object->Visible()) continue;
        // Local results keep a farther hit from overwriting the caller's nearest one.
        TVector point{}, normal{};
        if (!object->IntersectRay(rayStart, rayVector, &point, hitNormal ? &normal : nullptr)) {
            IntersectChildren(*object, rayStart, rayVector, hitPoint, hitNormal, bestDistance,
                              best);
            continue;
        }
        // Squares are enough for ordering: hits 3 and 5 units away give 9 and 25, so the second is
        // skipped. On a tie the earlier object stays.
        const float distance = VecDistanceSquared(TAffineVector{rayStart.x, rayStart.y, rayStart.z},
                                                  TAffineVector{point.x, point.y, point.z});
        if (distance >= bestDistance) continue;
        best = object;
        bestDistance = distance;
        if (hitPoint) *hitPoint = point;
        if (hitNormal) *hitNormal = normal;
    }
}

// ---- form descriptions -------------------------------------------------------------------------

void TKavori::GetChildren(const TGetChildProc& proc, TComponent*) {
    // The two roots themselves are not reported; the constructor creates them.
    for (int i = 0; i < FObjectRoot->Count(); ++i) proc(FObjectRoot->Children(i));
    for (int i = 0; i < FCameraRoot->Count(); ++i) proc(FCameraRoot->Children(i));
}

void TKavori::SetChildOrder(TComponent* child, int order) {
    As<TGLBaseSceneObject>(child)->MoveToIndex(order);
}

void TKavori::ReadState(TReader& reader) {
    TComponent* savedRoot = reader.Root();
    if (Owner() != nullptr) reader.SetRoot(Owner());
    // Puts the earlier root back even when reading throws.
    TExitAction restoreRoot([&]() noexcept { reader.SetRoot(savedRoot); });
    TGLSceneHost::ReadState(reader);
}

// ---- unit --------------------------------------------------------------------------------------

void InitializeKavori() {
    // Must run before a form description naming these classes is read.
    RegisterClass(TGLLightSource::StaticClass());
    RegisterClass(TGLCamera::StaticClass());
    RegisterClass(TGLProxyObject::StaticClass());
    RegisterClass(TDirectOpenGL::StaticClass());
    RegisterClass(TKavori::StaticClass());
}

}  // namespace kavori
