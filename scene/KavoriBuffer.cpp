#include "scene/KavoriBuffer.h"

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
    DetachFromScene();
    FCamera = nullptr;
    DestroyRenderingContext();
    FFogEnvironment.reset();
}

void TKavoriBuffer::Publish(TPublisher<TKavoriBuffer>& p) {
    using B = TKavoriBuffer;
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
    auto notStored = [](const TObject*) { return false; };
    p.Event("BeforeRender", &B::BeforeRender).Stored = notStored;
    p.Event("PostRender", &B::PostRender).Stored = notStored;
    p.Event("AfterRender", &B::AfterRender).Stored = notStored;
}

// ---- settings ---------------------------------------------------------------------------------

template <class V>
void TKavoriBuffer::Change(V& field, V value) {
    if (field == value) return;
    field = value;
    SignalChange(this);
}

template <class V>
void TKavoriBuffer::ChangeStructure(V& field, V value) {
    if (field == value) return;
    field = value;
    OnStructuralChange(this);
}

void TKavoriBuffer::SetFogEnvironment(TGLFogEnvironment* value) {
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

void TKavoriBuffer::SignalChange(TObject*) { OnChange(this); }

// ---- context ------------------------------------------------------------------------------------

TBufferFormatRequest TKavoriBuffer::FormatRequest() const {
    TBufferFormatRequest request;
    if (FContextOptions.Contains(roDoubleBuffer)) request.Flags.Include(cfDoubleBuffered);
    if (FContextOptions.Contains(roStereo)) request.Flags.Include(cfStereo);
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
    DestroyRenderingContext();
    FRendering = true;
    TExitAction clearRendering([this]() noexcept { FRendering = false; });
    FRenderingContext = ContextManager() ? ContextManager()->NewContext() : nullptr;
    if (!FRenderingContext) throw Exception(kFailedToCreateRenderingContext);
    TExitAction discard([this] { FreeAndClear(FRenderingContext); });
    ConfigureContext(*FRenderingContext);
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
    TActivation activation(*FRenderingContext);
    if (!GL_VERSION_1_1) throw EOpenGLError(glsWrongVersion);
    glViewport(0, 0, FViewport.Width, FViewport.Height);
    ApplyRenderState();
    ApplyBackgroundColor();
}

void TKavoriBuffer::DestroyRenderingContext() {
    if (!FRenderingContext) return;
    FreeAndClear(FRenderingContext);
    DetachFromScene();
}

// ---- camera and scene ---------------------------------------------------------------------------

TGLSceneHost* TKavoriBuffer::CameraScene() const { return FCamera ? FCamera->Scene() : nullptr; }

void TKavoriBuffer::SetCamera(TGLCamera* camera) {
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

void TKavoriBuffer::AttachToCameraScene() { CameraScene()->AttachBuffer(this); }

void TKavoriBuffer::DetachFromScene() {
    if (FAttachedScene) FAttachedScene->DetachBuffer(this);
}

// The scene is remembered, so that the buffer leaves it also after its camera has gone; a
// buffer shows one scene, so it leaves the one it was in before.
void TKavoriBuffer::SceneAttached(TGLSceneHost* scene) {
    if (scene == FAttachedScene) return;
    DetachFromScene();
    FAttachedScene = scene;
}

void TKavoriBuffer::SceneDetached(TGLSceneHost* scene) {
    if (scene == FAttachedScene) FAttachedScene = nullptr;
}

void TKavoriBuffer::ResizeViewport(int width, int height) {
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
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, FContextOptions.Contains(roTwoSideLighting) ? 1 : 0);
    glEnable(GL_NORMALIZE);
    FCapabilities.Include(gcNormalize);
    ForceCapability(FCapabilities, gcDepthTest, FDepthTest);
    ForceCapability(FCapabilities, gcCullFace, FFaceCulling);
    ForceCapability(FCapabilities, gcLighting, FLighting);
    ForceCapability(FCapabilities, gcFog, FFogEnable);
    GLint blueBits = 0;
    glGetIntegerv(GL_BLUE_BITS, &blueBits);
    ForceCapability(FCapabilities, gcDither, blueBits < 8);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    Assert(IsMember(FShadeModel), "Kavori");
    glShadeModel(cShadeModelToGL[FShadeModel]);
}

void TKavoriBuffer::ApplyBackgroundColor() {
    const auto rgb = TColorRef(ColorToRGB(FBackgroundColor));
    glClearColor(float(RedByte(rgb)) / 255.0f, float(GreenByte(rgb)) / 255.0f,
                 float(BlueByte(rgb)) / 255.0f, 1.0f);
}

void TKavoriBuffer::SetupFog() {
    if (!FFogEnable) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    FFogEnvironment->ApplyFog();
}

void TKavoriBuffer::ClearFrameBuffers() {
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    if (FContextOptions.Contains(roStencilBuffer)) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

// One frame: the fixed state, the clear, the camera's view of its scene, and the present.
void TKavoriBuffer::RenderFrame() {
    if (FRendering || !FRenderingContext) return;
    if (CameraScene()) {
        FCamera->WorldMatrix();
        AttachToCameraScene();
    }
    {
        TActivation activation(*FRenderingContext);
        TRestoredValue rendering(FRendering, true);
        FRenderDpi = kRenderDpi;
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
        CountFrame(counter);
        RaisePendingGLError();
    }
    FireRenderEvent(AfterRender);
}

void TKavoriBuffer::RenderView(const TRectangle& viewport, int dpi, TGLRenderPass pass) {
    TGLSceneHost* scene = CameraScene();
    if (!scene) return;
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
    FCamera->ApplyProjection(viewport, viewport.Width, viewport.Height, dpi);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    CameraScene()->SetRenderingCamera(FCamera);
    FCamera->ApplyViewTransform();
    glGetFloatv(GL_MODELVIEW_MATRIX, &FModelViewMatrix[0][0]);
    FEyePosition = FCamera->WorldPosition();
}

void TKavoriBuffer::ResetFrameCounter() {
    FFrameRate = 0;
    FRenderedFrames = 0;
    FAccumulatedTicks = 0;
}

void TKavoriBuffer::CountFrame(int64_t counter) {
    ++FRenderedFrames;
    const int64_t previous = FLastCounter;
    FLastCounter = counter;
    if (FRenderedFrames > 1) {
        const uint64_t interval = uint64_t(counter) - uint64_t(previous);
        FAccumulatedTicks += FRenderedFrames == 2 ? 2 * interval : interval;
    }
    if (FAccumulatedTicks != 0)
        FFrameRate = float(double(FRenderedFrames) * double(gPerformanceFrequency) /
                           double(FAccumulatedTicks));
}

bool TKavoriBuffer::EventsAllowed() const {
    return FOwnerComponent && !FOwnerComponent->ComponentState().Contains(csDesigning);
}

void TKavoriBuffer::FireRenderEvent(const TNotifyEvent& event) {
    if (EventsAllowed()) event(this);
}

// ---- unit routines ------------------------------------------------------------------------------

void InitializeKavoriBuffer() {
    if (!ReadPerformanceFrequency(gPerformanceFrequency)) gPerformanceFrequency = 0;
}

int64_t PerformanceFrequency() { return gPerformanceFrequency; }

}  // namespace kavori
