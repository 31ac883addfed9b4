// The render buffer of every viewer: one rendering context, the drawing settings that decide
// its pixel format and the fixed OpenGL state, the viewport, and the rendering of one complete
// frame on request.
// Part of the scene unit Kavori.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gl/GLConstants.h"
#include "gl/GLContext.h"
#include "materials/GLRenderContextInfo.h"
#include "math/GeometryBB.h"
#include "math/VectorTypes.h"
#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/Enums.h"
#include "platform/Export.h"
#include "scene/GLBaseSceneObject.h"
#include "scene/GLMisc.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLFogEnvironment;

// An integer rectangle in pixels: a viewport.
struct TRectangle {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TRectangle&) const = default;
};

// The names and the order of these enumerations are part of the stored form format.
KAVORI_ENUM(TContextOption, uint8_t, cContextOptionNames, roDoubleBuffer, roStencilBuffer,
            roRenderToWindow, roTwoSideLighting, roStereo, roDestinationAlpha, roNoColorBuffer)
using TContextOptions = TSet<TContextOption>;
// The depth and colour bits the pixel format asks for, and the OpenGL shade model.
KAVORI_ENUM_MAPPED(TGLDepthPrecision, uint8_t, cDepthPrecisionNames, int, cDepthBitsOfPrecision,
                   (dpDefault, 24), (dp16bits, 16), (dp24bits, 24), (dp32bits, 32))
KAVORI_ENUM_MAPPED(TGLColorDepth, uint8_t, cColorDepthNames, int, cColorBitsOfDepth,
                   (cdDefault, 24), (cd8bits, 8), (cd16bits, 16), (cd24bits, 24))
KAVORI_ENUM_MAPPED(TGLShadeModel, uint8_t, cShadeModelNames, GLenum, cShadeModelToGL,
                   (smDefault, GL_SMOOTH), (smSmooth, GL_SMOOTH), (smFlat, GL_FLAT))

class TGLCamera;
class TGLObjectEffect;
class TGLSceneHost;

// The pixel format a buffer's settings ask for.
struct TBufferFormatRequest {
    TContextFlags Flags;
    int ColorBits = 0, DepthBits = 0, StencilBits = 0, AlphaBits = 0;
    bool operator==(const TBufferFormatRequest&) const = default;
};

class TKavoriBuffer : public TGLUpdateAbleObject {
    KAVORI_CLASS(TKavoriBuffer, TGLUpdateAbleObject)
public:
    // The owner is the component that shows the buffer (the viewer): while it is being
    // designed, the render events stay silent.
    explicit TKavoriBuffer(TComponent* owner);
    ~TKavoriBuffer() override;

    static void Publish(TPublisher<TKavoriBuffer>& p);

    TGLFogEnvironment* FogEnvironment() const { return FFogEnvironment.get(); }
    // Copies the settings into the owned fog environment, then signals a change.
    void SetFogEnvironment(TGLFogEnvironment* value);
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor value);
    TContextOptions ContextOptions() const { return FContextOptions; }
    void SetContextOptions(TContextOptions value);
    bool DepthTest() const { return FDepthTest; }
    void SetDepthTest(bool value);
    bool FaceCulling() const { return FFaceCulling; }
    void SetFaceCulling(bool value);
    bool FogEnable() const { return FFogEnable; }
    void SetFogEnable(bool value);
    bool Lighting() const { return FLighting; }
    void SetLighting(bool value);
    TGLAntiAliasing AntiAliasing() const { return FAntiAliasing; }
    void SetAntiAliasing(TGLAntiAliasing value);
    TGLDepthPrecision DepthPrecision() const { return FDepthPrecision; }
    void SetDepthPrecision(TGLDepthPrecision value);
    TGLColorDepth ColorDepth() const { return FColorDepth; }
    void SetColorDepth(TGLColorDepth value);
    TGLShadeModel ShadeModel() const { return FShadeModel; }
    void SetShadeModel(TGLShadeModel value);

    TNotifyEvent OnChange;
    TNotifyEvent OnStructuralChange;
    TNotifyEvent OnPrepareContext;
    TNotifyEvent BeforeRender;
    TNotifyEvent PostRender;
    TNotifyEvent AfterRender;

    bool Rendering() const { return FRendering; }
    TGLContext* RenderingContext() const { return FRenderingContext; }
    TGLCapabilities Capabilities() const { return FCapabilities; }
    const TRectangle& Viewport() const { return FViewport; }
    const TMatrix4x4& ModelViewMatrix() const { return FModelViewMatrix; }
    // The matrix the traversal reaches through the record's modelViewRef.
    TMatrix4x4& ModelViewMatrixRef() { return FModelViewMatrix; }
    const TVector& EyePosition() const { return FEyePosition; }
    int32_t RenderDpi() const { return FRenderDpi; }
    int32_t RenderedFrames() const { return FRenderedFrames; }
    float FrameRate() const { return FFrameRate; }

    // The pixel format the current settings ask for.
    TBufferFormatRequest FormatRequest() const;
    // Configures a context with the request, the anti-aliasing and no accumulation or
    // auxiliary buffers, in the order the platform contexts expect.
    void ConfigureContext(TGLContext& context) const;

    void CreateRenderingContext(const TGLDevice& device, bool offscreen);
    void DestroyRenderingContext();
    void RenderFrame();
    void ResizeViewport(int width, int height);
    void SetViewportRect(int x, int y, int width, int height);
    void ResetFrameCounter();

    TGLCamera* Camera() const { return FCamera; }
    // A camera outside any scene is not taken (the buffer is left without camera); every real
    // change detaches from the old camera's scene and signals.
    void SetCamera(TGLCamera* camera);
    // The scene whose buffer list holds the buffer, if any: the buffer leaves it when its
    // context or the buffer itself goes, whether it attached at a frame or was attached.
    TGLSceneHost* AttachedScene() const { return FAttachedScene; }
    // Told by the scene when it takes the buffer in; the buffer leaves another scene it was in.
    void SceneAttached(TGLSceneHost* scene);
    // Told by the scene when it lets the buffer go.
    void SceneDetached(TGLSceneHost* scene);
    // The after-effects queued during the current traversal (not owned).
    std::vector<TGLObjectEffect*>& AfterEffects() { return FAfterEffects; }
    // Frame-rate bookkeeping with the performance-counter reading taken at the end of a frame:
    // FrameRate becomes the average rate over every frame since the last reset.
    void CountFrame(int64_t counter);

    // Fires OnChange; the buffer does not forward changes to its owner.
    void SignalChange(TObject* sender) override;

    // The steps of a frame; they need the context current.
    void ApplyRenderState();
    void ClearFrameBuffers();
    // The camera's view and the scene: projection and view, texture routing, BeforeRender, the
    // lights, fog, the object tree, PostRender. Nothing without a camera in a scene.
    void RenderView(const TRectangle& viewport, int dpi, TGLRenderPass pass);
    void SetupProjectionAndView(const TRectangle& viewport, int dpi);

    // The object drawn nearest to the viewer at the pixel (x, y) of the viewport, counted from
    // its top left corner: the scene is drawn in a pick pass in OpenGL's selection mode, through
    // a one-pixel pick region. Null where nothing is drawn, without a context or a camera in a
    // scene, and while a frame is being rendered. Objects drawn through a proxy give the proxy.
    TGLBaseSceneObject* GetPickedObject(int x, int y);
    // The fog step of the view: with FogEnable glEnable(GL_FOG) and the fog environment's
    // ApplyFog, otherwise glDisable(GL_FOG).
    void SetupFog();

private:
    void ApplyBackgroundColor();
    // The pick names of the nearest hit of a selection pass, the outermost first; empty when
    // nothing was hit.
    std::vector<uint32_t> NearestHit(int x, int y);
    int SelectionPass(int x, int y, std::vector<uint32_t>& records);
    TGLSceneHost* CameraScene() const;
    void AttachToCameraScene();
    void DetachFromScene();
    void StructuralChange();
    void InitializeContextState();
    bool EventsAllowed() const;
    void FireRenderEvent(const TNotifyEvent& event);
    template <class V>
    void Change(V& field, V value);
    template <class V>
    void ChangeStructure(V& field, V value);

    std::unique_ptr<TGLFogEnvironment> FFogEnvironment;
    TColor FBackgroundColor = clBtnFace;
    TContextOptions FContextOptions{roDoubleBuffer, roRenderToWindow};
    bool FDepthTest = true, FFaceCulling = true, FFogEnable = false, FLighting = true;
    TGLAntiAliasing FAntiAliasing = aaDefault;
    TGLDepthPrecision FDepthPrecision = dpDefault;
    TGLColorDepth FColorDepth = cdDefault;
    TGLShadeModel FShadeModel = smDefault;

    TGLCapabilities FCapabilities;
    bool FRendering = false;
    TGLContext* FRenderingContext = nullptr;
    TMatrix4x4 FModelViewMatrix{};
    TVector FEyePosition{};
    TRectangle FViewport;
    int32_t FRenderDpi = 96;
    // The pixel the projection is narrowed to during a selection pass.
    std::optional<std::pair<int, int>> FPickPixel;
    TComponent* FOwnerComponent;
    TGLCamera* FCamera = nullptr;
    TGLSceneHost* FAttachedScene = nullptr;
    std::vector<TGLObjectEffect*> FAfterEffects;

    int32_t FRenderedFrames = 0;
    uint64_t FAccumulatedTicks = 0;
    float FFrameRate = 0;
    int64_t FLastCounter = 0;
};

// Scene unit start-up: reads the performance-counter frequency once.
void InitializeKavoriBuffer();
// The frequency read at start-up (counts per second).
int64_t PerformanceFrequency();

}  // namespace kavori
KAVORI_EXPORT_END
