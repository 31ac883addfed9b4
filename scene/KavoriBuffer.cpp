/*
 * Turns the buffer's settings into an OpenGL context and draws the camera's scene into it, either
 * as a frame or as a selection pass that finds the object under a pixel. Both paths meet in
 * RenderView, which sets the matrices, then the lights and fog, then has the scene host draw. The
 * context must be created first; until then rendering and picking return at once. FRendering is
 * shared by context creation, frames and picks and keeps them from nesting. The link to a scene is
 * kept in step by the host calling back SceneAttached and SceneDetached.
 */
#include "scene/KavoriBuffer.h"

#include <cstdint>

#include "gl/GLCrossPlatform.h"
#include "gl/GLStrings.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "platform/ScopeGuards.h"
#include "scene/GLCamera.h"
#include "scene/GLFogEnvironment.h"
#include "scene/GLSceneHost.h"

namespace kavori {

namespace {

constexpr char kFailedToCreateRenderingContext[] = "Failed to create RenderingContext.";
constexpr int32_t kRenderDpi = 96;

// Ticks per second of the performance counter. It is 0 until InitializeKavoriBuffer succeeds, and
// CountFrame then gives a frame rate of 0.
int64_t gPerformanceFrequency = 0;

// A value outside the enumeration asks for 24 bits.
int ColorBitsOf(TGLColorDepth depth) { return IsMember(depth) ? cColorBitsOfDepth[depth] : 24; }
int DepthBitsOf(TGLDepthPrecision precision) {
    return IsMember(precision) ? cDepthBitsOfPrecision[precision] : 24;
}

// glEnable or glDisable, always reaching OpenGL, and the set kept in step.
void ForceCapability(TGLCapabilities& set, TGLCapability capability, bool on) {
    const GLenum name = cGLCapabilityToGLEnum[capability];
    if (on) {
        set.Include(capability);
        glEnable(name);
    } else {
        set.Exclude(capability);
        glDisable(name);
    }
}

}  // namespace

TKavoriBuffer::TKavoriBuffer(TComponent* owner)
    : TGLUpdateAbleObject(owner), FOwnerComponent(owner) {
    FFogEnvironment = std::make_unique<TGLFogEnvironment>(this);
    ResetFrameCounter();
}

TKavoriBuffer::~TKavoriBuffer() {
    // Detaching comes first, while the buffer is still whole for the host's call back.
    // DestroyRenderingContext returns early without a context, so it cannot be relied on to
    // detach. The camera is not owned and is only forgotten.
    DetachFromScene();
    FCamera = nullptr;
    DestroyRenderingContext();
    FFogEnvironment.reset();
}

void TKavoriBuffer::Publish(TPublisher<TKavoriBuffer>& p) {
    using B = TKavoriBuffer;
    // The fog settings are stored only when they differ from their defaults.
    p.Object("FogEnvironment", &B::FogEnvironment, &B::SetFogEnvironment).Stored =
        [](const TObject* o) { return !static_cast<const B*>(o)->FogEnvironment()->IsAtDefault(); };
    p.Integer("BackgroundColor", &B::BackgroundColor, &B::SetBackgroundColor, clBtnFace).IdentMap =
        &ColorIdents();
    p.Set("ContextOptions", &B::ContextOptions, &B::SetContextOptions, cContextOptionNames,
          TContextOptions{roDoubleBuffer, roRenderToWindow}.Bits());
    p.Boolean("DepthTest", &B::DepthTest, &B::SetDepthTest, true);
    p.Boolean("FaceCulling", &B::FaceCulling, &B::SetFaceCulling, true);
    p.Boolean("FogEnable", &B::FogEnable, &B::SetFogEnable, false);
    p.Boolean("Lighting", &B::Lighting, &B::SetLighting, true);
    p.Enum("AntiAliasing", &B::AntiAliasing, &B::SetAntiAliasing, cAntiAliasingNames, aaDefault);
    p.Enum("DepthPrecision", &B::DepthPrecision, &B::SetDepthPrecision, cDepthPrecisionNames,
           dpDefault);
    p.Enum("ColorDepth", &B::ColorDepth, &B::SetColorDepth, cColorDepthNames, cdDefault);
    p.Enum("ShadeModel", &B::ShadeModel, &B::SetShadeModel, cShadeModelNames, smDefault);
    p.Event("OnChange", &B::OnChange);
    p.Event("OnStructuralChange", &B::OnStructuralChange);
    // The three render events can be assigned but are not stored, unlike OnChange and
    // OnStructuralChange above.
    auto notStored = [](const TObject*) { return false; };
    p.Event("BeforeRender", &B::BeforeRender).Stored = notStored;
    p.Event("PostRender", &B::PostRender).Stored = notStored;
    p.Event("AfterRender", &B::AfterRender).Stored = notStored;
}

// ---- settings ---------------------------------------------------------------------------------

template <class V>
void TKavoriBuffer::Change(V& field, V value) {
    // Setting the same value again sends no notice, so repeated assignments do not cause repeated
    // redraws through OnChange.
    if (field == value) return;
    field = value;
    SignalChange(this);
}

template <class V>
void TKavoriBuffer::ChangeStructure(V& field, V value) {
    // For settings that FormatRequest or ConfigureContext reads. They are fixed when a context is
    // created, so the owner is told through OnStructuralChange instead of OnChange; the present
    // context is left as it is.
    if (field == value) return;
    field = value;
    OnStructuralChange(this);
}

void TKavoriBuffer::SetFogEnvironment(TGLFogEnvironment* value) {
    // The values are copied into the buffer's own fog object. The change is signalled without
    // comparing, unlike the simple settings.
    FFogEnvironment->Assign(value);
    SignalChange(this);
}

void TKavoriBuffer::SetBackgroundColor(TColor value) { Change(FBackgroundColor, value); }
void TKavoriBuffer::SetContextOptions(TContextOptions value) {
    ChangeStructure(FContextOptions, value);
}
void TKavoriBuffer::SetDepthTest(bool value) { Change(FDepthTest, value); }
void TKavoriBuffer::SetFaceCulling(bool value) { Change(FFaceCulling, value); }
void TKavoriBuffer::SetFogEnable(bool value) { Change(FFogEnable, value); }
void TKavoriBuffer::SetLighting(bool value) { Change(FLighting, value); }
void TKavoriBuffer::SetAntiAliasing(TGLAntiAliasing value) {
    ChangeStructure(FAntiAliasing, value);
}
void TKavoriBuffer::SetDepthPrecision(TGLDepthPrecision value) {
    ChangeStructure(FDepthPrecision, value);
}
void TKavoriBuffer::SetColorDepth(TGLColorDepth value) { ChangeStructure(FColorDepth, value); }
void TKavoriBuffer::SetShadeModel(TGLShadeModel value) { Change(FShadeModel, value); }

// The sender is ignored: listeners get the buffer as the source, also when the fog settings or
// another part caused the change.
void TKavoriBuffer::SignalChange(TObject*) { OnChange(this); }

// ---- context ------------------------------------------------------------------------------------

TBufferFormatRequest TKavoriBuffer::FormatRequest() const {
    TBufferFormatRequest request;
    if (FContextOptions.Contains(roDoubleBuffer)) request.Flags.Include(cfDoubleBuffered);
    if (FContextOptions.Contains(roStereo)) request.Flags.Include(cfStereo);
    // roNoColorBuffer wins over the colour depth: with both set the request is 0 bits. Stencil and
    // alpha are all or nothing, 8 bits or 0.
    request.ColorBits = FContextOptions.Contains(roNoColorBuffer) ? 0 : ColorBitsOf(FColorDepth);
    request.StencilBits = FContextOptions.Contains(roStencilBuffer) ? 8 : 0;
    request.AlphaBits = FContextOptions.Contains(roDestinationAlpha) ? 8 : 0;
    request.DepthBits = DepthBitsOf(FDepthPrecision);
    return request;
}

void TKavoriBuffer::ConfigureContext(TGLContext& context) const {
    const TBufferFormatRequest request = FormatRequest();
    context.SetFlags(request.Flags);
    context.SetColorBits(request.ColorBits);
    context.SetDepthBits(request.DepthBits);
    context.SetStencilBits(request.StencilBits);
    context.SetAlphaBits(request.AlphaBits);
    context.SetAccumBits(0);
    context.SetAuxBuffers(0);
    context.SetAntiAliasing(FAntiAliasing);
}

void TKavoriBuffer::CreateRenderingContext(const TGLDevice& device, bool offscreen) {
    // An earlier context goes first, which also detaches the buffer from its scene; the next
    // RenderFrame attaches it again.
    DestroyRenderingContext();
    // Blocks RenderFrame and GetPickedObject while the context is half built, for instance from an
    // OnPrepareContext handler. The exit action clears the flag on failure too.
    FRendering = true;
    TExitAction clearRendering([this]() noexcept { FRendering = false; });
    FRenderingContext = ContextManager() ? ContextManager()->NewContext() : nullptr;
    if (!FRenderingContext) throw Exception(kFailedToCreateRenderingContext);
    // If configuring, the handler or the creation throws, the unfinished context is freed and the
    // pointer cleared, so later calls see no context. Dismissed once creation has succeeded.
    TExitAction discard([this] { FreeAndClear(FRenderingContext); });
    ConfigureContext(*FRenderingContext);
    // Called after the buffer's own settings are on the context and before it is created, the
    // point where a handler can still alter them.
    OnPrepareContext(this);
    if (offscreen)
        FRenderingContext->CreateOffscreen(device, FViewport.Width, FViewport.Height);
    else
        FRenderingContext->CreateOnDevice(device);
    discard.Dismiss();
    FFogEnvironment->ContextCreated();
    InitializeContextState();
}

// The state of a new context: a driver below OpenGL 1.1 is refused (the context stays).
void TKavoriBuffer::InitializeContextState() {
    // The context must be current for the version test and for the OpenGL calls below.
    TActivation activation(*FRenderingContext);
    if (!GL_VERSION_1_1) throw EOpenGLError(glsWrongVersion);
    glViewport(0, 0, FViewport.Width, FViewport.Height);
    ApplyRenderState();
    ApplyBackgroundColor();
}

void TKavoriBuffer::DestroyRenderingContext() {
    if (!FRenderingContext) return;
    FreeAndClear(FRenderingContext);
    // Comes after the pointer is cleared, so anything the host calls back during the detach finds
    // a buffer without a context.
    DetachFromScene();
}

// ---- camera and scene ---------------------------------------------------------------------------

TGLSceneHost* TKavoriBuffer::CameraScene() const { return FCamera ? FCamera->Scene() : nullptr; }

void TKavoriBuffer::SetCamera(TGLCamera* camera) {
    // Setting the present camera again does nothing. Otherwise the old scene is left while FCamera
    // still names the old camera. A camera that is in no scene counts as none, so FCamera stays
    // null. The new scene is not joined here but in the next RenderFrame.
    if (camera == FCamera) return;
    if (FCamera) {
        DetachFromScene();
        FCamera = nullptr;
    }
    if (camera && camera->Scene()) {
        FCamera = camera;
        FCamera->InvalidateTransform();
    }
    SignalChange(this);
}

// Needs a camera with a scene; RenderFrame tests for one before calling.
void TKavoriBuffer::AttachToCameraScene() { CameraScene()->AttachBuffer(this); }

void TKavoriBuffer::DetachFromScene() {
    // FAttachedScene is not cleared here. The host is expected to answer with SceneDetached, which
    // does it.
    if (FAttachedScene) FAttachedScene->DetachBuffer(this);
}

// The scene is remembered, so that the buffer leaves it also after its camera has gone; a
// buffer shows one scene, so it leaves the one it was in before.
void TKavoriBuffer::SceneAttached(TGLSceneHost* scene) {
    if (scene == FAttachedScene) return;
    // The old scene must be left before the new one is stored: DetachFromScene works on
    // FAttachedScene and would otherwise detach the buffer from the scene it has just joined.
    DetachFromScene();
    FAttachedScene = scene;
}

void TKavoriBuffer::SceneDetached(TGLSceneHost* scene) {
    // A notice from a scene other than the remembered one is ignored, so a late detach cannot drop
    // the present link.
    if (scene == FAttachedScene) FAttachedScene = nullptr;
}

void TKavoriBuffer::ResizeViewport(int width, int height) {
    // Sizes below 1 become 1, so a collapsed window of 0 by 0 is kept as 1 by 1. Without a context
    // the size is only remembered, and InitializeContextState applies it later.
    FViewport.Width = width < 1 ? 1 : width;
    FViewport.Height = height < 1 ? 1 : height;
    if (!FRenderingContext) return;
    TActivation activation(*FRenderingContext);
    glViewport(0, 0, FViewport.Width, FViewport.Height);
}

void TKavoriBuffer::SetViewportRect(int x, int y, int width, int height) {
    FViewport = {x, y, width, height};
    SignalChange(this);
}

// ---- frame --------------------------------------------------------------------------------------

void TKavoriBuffer::ApplyRenderState() {
    // Runs for a new context, for each frame and for each selection pass. The states are sent
    // again each time, so changes left behind by other drawing code do not carry over.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, FContextOptions.Contains(roTwoSideLighting) ? 1 : 0);
    // Normals are rescaled to unit length by OpenGL, as scaled objects would otherwise be lit
    // wrongly.
    glEnable(GL_NORMALIZE);
    FCapabilities.Include(gcNormalize);
    ForceCapability(FCapabilities, gcDepthTest, FDepthTest);
    ForceCapability(FCapabilities, gcCullFace, FFaceCulling);
    ForceCapability(FCapabilities, gcLighting, FLighting);
    ForceCapability(FCapabilities, gcFog, FFogEnable);
    GLint blueBits = 0;
    glGetIntegerv(GL_BLUE_BITS, &blueBits);
    // Dithering is only for shallow colour buffers: 5 blue bits switch it on, 8 switch it off.
    ForceCapability(FCapabilities, gcDither, blueBits < 8);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Guards the table lookup on the next line against a value outside the enumeration.
    Assert(IsMember(FShadeModel), "Kavori");
    glShadeModel(cShadeModelToGL[FShadeModel]);
}

void TKavoriBuffer::ApplyBackgroundColor() {
    // The colour is first resolved to plain RGB, since a system colour such as the default
    // clBtnFace holds no channels itself. A byte of 255 becomes 1.0 and 51 becomes 0.2; alpha is
    // fixed at 1.
    const auto rgb = TColorRef(ColorToRGB(FBackgroundColor));
    glClearColor(float(RedByte(rgb)) / 255.0f, float(GreenByte(rgb)) / 255.0f,
                 float(BlueByte(rgb)) / 255.0f, 1.0f);
}

void TKavoriBuffer::SetupFog() {
    // Read again after BeforeRender has fired, so a handler that changes FogEnable affects the
    // view being drawn.
    if (!FFogEnable) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    FFogEnvironment->ApplyFog();
}

void TKavoriBuffer::ClearFrameBuffers() {
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    // The stencil buffer is cleared only if the context was asked for one.
    if (FContextOptions.Contains(roStencilBuffer)) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

// One frame: the fixed state, the clear, the camera's view of its scene, and the present.
void TKavoriBuffer::RenderFrame() {
    // A call from inside a frame, a pick or context creation, such as from a render event, is
    // dropped and not queued.
    if (FRendering || !FRenderingContext) return;
    if (CameraScene()) {
        FCamera->WorldMatrix();
        AttachToCameraScene();
    }
    {
        TActivation activation(*FRenderingContext);
        TRestoredValue rendering(FRendering, true);
        FRenderDpi = kRenderDpi;
        // Discards errors left from before, so that the checks below report only what this frame
        // causes.
        DrainGLErrors();
        ApplyRenderState();
        ApplyBackgroundColor();
        RaisePendingGLError();
        ClearFrameBuffers();
        RaisePendingGLError();
        RenderView(FViewport, kRenderDpi, rpRender);
        RaisePendingGLError();
        glFlush();
        FRenderingContext->SwapBuffers();
        int64_t counter = 0;
        ReadPerformanceCounter(counter);
        // Read after the swap, so the measured interval includes the time spent presenting.
        CountFrame(counter);
        RaisePendingGLError();
    }
    // Fired after the block has ended: FRendering is restored by then, so a handler may pick
    // objects, which would be refused during the frame.
    FireRenderEvent(AfterRender);
}

void TKavoriBuffer::RenderView(const TRectangle& viewport, int dpi, TGLRenderPass pass) {
    TGLSceneHost* scene = CameraScene();
    // Without a camera scene nothing is drawn, but RenderFrame has already cleared and still
    // presents the background.
    if (!scene) return;
    // Must precede the lights, because OpenGL transforms a light's position by the model-view
    // matrix current when it is set. BeforeRender and PostRender fire for a selection pass as well
    // as for a frame.
    SetupProjectionAndView(viewport, dpi);
    RouteTexCoordsToNone();
    RouteTexCoordsToMain();
    FireRenderEvent(BeforeRender);
    GLint maxLights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    scene->ApplyLights(maxLights);
    SetupFog();
    scene->RenderForBuffer(this, viewport.Width, viewport.Height, pass);
    FireRenderEvent(PostRender);
}

void TKavoriBuffer::SetupProjectionAndView(const TRectangle& viewport, int dpi) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Set only during a selection pass. The pick matrix has to be multiplied in before the
    // camera's projection to shrink the view to one pixel.
    if (FPickPixel) {
        GLint box[4] = {viewport.Left, viewport.Top, viewport.Width, viewport.Height};
        // Pixels count from the top but OpenGL from the bottom, and the halves aim at the pixel's
        // centre. In a viewport 100 high, pixel (0, 0) gives 0.5 and 99.5.
        gluPickMatrix(FPickPixel->first + 0.5, viewport.Height - FPickPixel->second - 0.5, 1, 1,
                      box);
    }
    FCamera->ApplyProjection(viewport, viewport.Width, viewport.Height, dpi);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    CameraScene()->SetRenderingCamera(FCamera);
    FCamera->ApplyViewTransform();
    // Taken before any object multiplies its own matrix in, so it holds the view transform alone.
    glGetFloatv(GL_MODELVIEW_MATRIX, &FModelViewMatrix[0][0]);
    FEyePosition = FCamera->WorldPosition();
}

// ---- picking ------------------------------------------------------------------------------------

TGLBaseSceneObject* TKavoriBuffer::GetPickedObject(int x, int y) {
    if (FRendering || !FRenderingContext || !CameraScene()) return nullptr;
    // Pixels outside the viewport hit nothing; the valid range is 0 to width - 1 and 0 to height -
    // 1.
    if (x < 0 || y < 0 || x >= FViewport.Width || y >= FViewport.Height) return nullptr;
    const std::vector<uint32_t> names = NearestHit(x, y);
    if (names.empty()) return nullptr;
    // Searches the object tree with an explicit stack instead of recursion, comparing each
    // PickName with the outermost name of the nearest hit. If no object carries it the result is
    // null.
    std::vector<TGLBaseSceneObject*> pending{CameraScene()->ObjectRoot()};
    while (!pending.empty()) {
        TGLBaseSceneObject* object = pending.back();
        pending.pop_back();
        if (object->PickName() == names.front()) return object;
        for (int i = 0; i < object->Count(); ++i) pending.push_back(object->Children(i));
    }
    return nullptr;
}

// A selection buffer too small for the hits makes the pass fail; it is redone with a larger one.
std::vector<uint32_t> TKavoriBuffer::NearestHit(int x, int y) {
    // The buffer grows fourfold from 1024 entries, so at most six retries reach this limit of
    // 4194304. If the hits still do not fit, the count stays -1, the loop below is skipped and the
    // pick finds nothing.
    constexpr size_t kLargestSelection = size_t(1) << 22;
    std::vector<uint32_t> records(1024);
    int hits = SelectionPass(x, y, records);
    while (hits < 0 && records.size() < kLargestSelection) {
        records.assign(records.size() * 4, 0);
        hits = SelectionPass(x, y, records);
    }
    // Each hit record: the number of names, the nearest and farthest depth, then the names.
    std::vector<uint32_t> nearest;
    uint32_t nearestDepth = UINT32_MAX;
    size_t at = 0;
    // Records vary in length, so each one's position follows from the one before; both bounds
    // tests keep reads inside the buffer. With 1, 500, 600, 7, 2, 300, 400, 9, 4 the first hit has
    // depth 500 and name 7, the second starts at index 4 with depth 300 and names 9 and 4. The
    // second is nearer, so the result is 9, 4.
    for (int hit = 0; hit < hits && at + 3 <= records.size(); ++hit) {
        const size_t count = records[at];
        const uint32_t depth = records[at + 1];
        const size_t first = at + 3;
        if (first + count > records.size()) break;
        // Name 0 is the placeholder pushed by SelectionPass and means no object. The empty test
        // lets a first hit at the largest depth count; at equal depths the earlier record stays.
        if (count > 0 && records[first] != 0 && (nearest.empty() || depth < nearestDepth)) {
            nearestDepth = depth;
            nearest.assign(records.begin() + ptrdiff_t(first),
                           records.begin() + ptrdiff_t(first + count));
        }
        at = first + count;
    }
    return nearest;
}

// The number of hits, or -1 when they did not fit.
int TKavoriBuffer::SelectionPass(int x, int y, std::vector<uint32_t>& records) {
    TActivation activation(*FRenderingContext);
    TRestoredValue rendering(FRendering, true);
    // Makes SetupProjectionAndView narrow the view to this pixel; the old value comes back on
    // leaving, so ordinary frames are not narrowed.
    TRestoredValue pickPixel(FPickPixel, std::optional<std::pair<int, int>>({x, y}));
    DrainGLErrors();
    ApplyRenderState();
    // OpenGL requires the selection buffer to be set before selection mode is entered.
    glSelectBuffer(GLsizei(records.size()), records.data());
    glRenderMode(GL_SELECT);
    // Covers an exception during the pass, which would otherwise leave the context in selection
    // mode.
    TExitAction backToRendering([]() noexcept { glRenderMode(GL_RENDER); });
    glInitNames();
    // Loading a name replaces the top of the name stack and is an error on an empty one, so one
    // entry is put there first.
    glPushName(0);
    RenderView(FViewport, kRenderDpi, rpPick);
    // The hit count is returned by the very call that leaves selection mode, so that call is made
    // once here and not again by the exit action.
    backToRendering.Dismiss();
    const int hits = glRenderMode(GL_RENDER);
    RaisePendingGLError();
    return hits;
}

void TKavoriBuffer::ResetFrameCounter() {
    // FLastCounter need not be reset: the first frame afterwards only stores its counter and adds
    // no interval.
    FFrameRate = 0;
    FRenderedFrames = 0;
    FAccumulatedTicks = 0;
}

void TKavoriBuffer::CountFrame(int64_t counter) {
    ++FRenderedFrames;
    const int64_t previous = FLastCounter;
    FLastCounter = counter;
    // Gives the average rate since the last reset. The first frame has no interval, so the second
    // counts its own twice to stand for both. At 1000 ticks per second and frames at 0, 10 and 20,
    // the sums are 20 and then 30, and 2 * 1000 / 20 and 3 * 1000 / 30 both give 100.
    if (FRenderedFrames > 1) {
        const uint64_t interval = uint64_t(counter) - uint64_t(previous);
        FAccumulatedTicks += FRenderedFrames == 2 ? 2 * interval : interval;
    }
    if (FAccumulatedTicks != 0)
        FFrameRate = float(double(FRenderedFrames) * double(gPerformanceFrequency) /
                           double(FAccumulatedTicks));
}

bool TKavoriBuffer::EventsAllowed() const {
    // A buffer without an owner component fires no render events, nor does one whose owner is
    // being designed.
    return FOwnerComponent && !FOwnerComponent->ComponentState().Contains(csDesigning);
}

void TKavoriBuffer::FireRenderEvent(const TNotifyEvent& event) {
    if (EventsAllowed()) event(this);
}

// ---- unit routines ------------------------------------------------------------------------------

void InitializeKavoriBuffer() {
    // A failed query may leave any value behind, so it is set back to 0.
    if (!ReadPerformanceFrequency(gPerformanceFrequency)) gPerformanceFrequency = 0;
}

int64_t PerformanceFrequency() { return gPerformanceFrequency; }

}  // namespace kavori
