#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "materials/GLMaterial.h"
#include "materials/GLTextureObject.h"
#include "objects/GLObjects.h"
#include "platform/Forms.h"
#include "platform/ScopeGuards.h"
#include "platform/TextForm.h"
#include "platform/XWindowSystem.h"
#include "scene/Kavori.h"
#include "tests/support/SharedObjects.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/WindowCapture.h"
#include "viewers/GLMemoryViewer.h"
#include "viewers/KavoriViewer.h"

namespace kavori::test {
namespace {

// clBtnFace as the window's pixels hold it (0x00RRGGBB).
uint32_t ButtonFacePixel() {
    const auto bgr = uint32_t(ColorToRGB(clBtnFace));
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// Lets the server and the application handle everything pending: events, then paints.
void Pump() {
    for (int i = 0; i < 4; ++i) {
        XSync(XWindowSystem().XDisplay(), False);
        Application->ProcessMessages();
    }
}

// Counts the buffer's notices for tests that replace the viewer's handlers.
class TProbe : public TComponent {
    KAVORI_CLASS(TProbe, TComponent)
public:
    using TComponent::TComponent;
    int Calls = 0;
    void Handler(TObject*) { ++Calls; }
};

// A form of 300 x 200 client pixels with a viewer filling it.
class KavoriViewerTest : public ::testing::Test {
protected:
    // Windows of other test processes would cover the ones read back here.
    static void SetUpTestSuite() { UsePrivateTestDisplay(); }
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(10, 10, 300 + kFormFrameLeft + kFormFrameRight,
                        200 + kFormFrameTop + kFormFrameBottom);
        Viewer = new TKavoriViewer(Form.get());
        Viewer->SetParent(Form.get());
        Viewer->SetAlign(alClient);
    }
    void ShowForm() {
        Form->Show();
        Pump();
    }
    void ExpectButtonFace(const std::string& name) {
        WindowPixels pixels = CaptureWindow(XWindowSystem().XDisplay(), Viewer->Handle());
        const size_t other = pixels.CountOther(ButtonFacePixel());
        EXPECT_EQ(other, 0u) << "see " << SavePng(pixels, name);
    }

    std::unique_ptr<TForm> Form;
    TKavoriViewer* Viewer = nullptr;
};

TEST_F(KavoriViewerTest, ConstructionGivesABufferButNoWindow) {
    TKavoriViewer loose(nullptr);
    EXPECT_TRUE(loose.OpenGLAvailable());
    EXPECT_EQ(loose.Width(), 100);
    EXPECT_EQ(loose.Height(), 100);
    EXPECT_EQ(loose.VSync(), vsmNoSync);
    EXPECT_EQ(loose.ControlStyle(),
              (TControlStyle{csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks}));
    EXPECT_FALSE(loose.HandleAllocated());
    ASSERT_NE(loose.Buffer(), nullptr);
    EXPECT_EQ(loose.Buffer()->Owner(), &loose);
    EXPECT_EQ(loose.Buffer()->RenderingContext(), nullptr);
    // The buffer's BeforeRender is the viewer's own handler until an application replaces it.
    EXPECT_EQ(GetMethodProp(&loose, "BeforeRender").Data, &loose);
    TProbe probe(nullptr);
    SetMethodProp(&loose, "BeforeRender", TNotifyEvent(&probe, &TProbe::Handler).AsMethod());
    EXPECT_EQ(loose.Buffer()->BeforeRender, TNotifyEvent(&probe, &TProbe::Handler));
    // A buffer cannot be copied from another one: nothing changes.
    TKavoriBuffer other(nullptr);
    other.SetLighting(false);
    EXPECT_THROW(SetObjectProp(&loose, "Buffer", &other), EConvertError);
    EXPECT_TRUE(loose.Buffer()->Lighting());
    EXPECT_EQ(FindClass("TKavoriViewer"), TKavoriViewer::StaticClass());
}

TEST_F(KavoriViewerTest, ShowingMakesTheWindowWithTheVisualOfTheBuffersFormatAndItsContext) {
    ShowForm();
    ASSERT_TRUE(Viewer->HandleAllocated());
    TGLContext* context = Viewer->Buffer()->RenderingContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->IsCreated());
    auto* glx = dynamic_cast<TGLLinuxContext*>(context);
    ASSERT_NE(glx, nullptr);
    EXPECT_EQ(glx->Drawable(), Viewer->Handle());
    EXPECT_TRUE(context->Flags().Contains(cfDoubleBuffered));

    TGLLinuxContext probe;
    Viewer->Buffer()->ConfigureContext(probe);
    Display* display = XWindowSystem().XDisplay();
    auto* expected =
        reinterpret_cast<XVisualInfo*>(probe.ChooseWindowVisual(display, DefaultScreen(display)));
    ASSERT_NE(expected, nullptr);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, Viewer->Handle(), &attributes);
    EXPECT_EQ(XVisualIDFromVisual(attributes.visual), expected->visualid);
    XFree(expected);

    EXPECT_EQ(Viewer->Width(), 300);
    EXPECT_EQ(Viewer->Height(), 200);
    EXPECT_EQ(Viewer->Buffer()->Viewport(), (TRectangle{0, 0, 300, 200}));
    EXPECT_GE(Viewer->Buffer()->RenderedFrames(), 1);
    ExpectButtonFace("viewer-first-paint");
}

// Any number of invalidations between two paints cost one frame.
TEST_F(KavoriViewerTest, ChangesAreCoalescedIntoOneFramePerPaint) {
    ShowForm();
    const int before = Viewer->Buffer()->RenderedFrames();
    for (int i = 0; i < 50; ++i) {
        Viewer->Buffer()->SetBackgroundColor(i % 2 ? clBtnFace : clRed);
        Viewer->Invalidate();
    }
    Pump();
    EXPECT_EQ(Viewer->Buffer()->RenderedFrames(), before + 1);
    ExpectButtonFace("viewer-coalesced");
    Pump();
    EXPECT_EQ(Viewer->Buffer()->RenderedFrames(), before + 1);  // nothing changed: no frame
}

TEST_F(KavoriViewerTest, FrameFollowsTheBackgroundColour) {
    ShowForm();
    Viewer->Buffer()->SetBackgroundColor(clNavy);
    Pump();
    WindowPixels pixels = CaptureWindow(XWindowSystem().XDisplay(), Viewer->Handle());
    EXPECT_EQ(pixels.CountOther(0x000080), 0u) << "see " << SavePng(pixels, "viewer-navy");
}

TEST_F(KavoriViewerTest, ResizesReachTheViewportAndTheWindowIsRedrawn) {
    ShowForm();
    Form->SetBounds(10, 10, 400 + kFormFrameLeft + kFormFrameRight,
                    250 + kFormFrameTop + kFormFrameBottom);
    Pump();
    EXPECT_EQ(Viewer->Width(), 400);
    EXPECT_EQ(Viewer->Height(), 250);
    EXPECT_EQ(Viewer->Buffer()->Viewport(), (TRectangle{0, 0, 400, 250}));
    ExpectButtonFace("viewer-resized");
    // A client area of no height leaves a 1-pixel viewport.
    Form->SetBounds(10, 10, 400 + kFormFrameLeft + kFormFrameRight,
                    kFormFrameTop + kFormFrameBottom);
    Pump();
    EXPECT_EQ(Viewer->Buffer()->Viewport().Height, 1);
}

// A setting that needs another pixel format makes a new window with a new context.
TEST_F(KavoriViewerTest, StructuralChangeRecreatesTheWindowAndItsContext) {
    ShowForm();
    const Window oldWindow = Viewer->Handle();
    Viewer->Buffer()->SetDepthPrecision(dp16bits);
    Pump();
    ASSERT_TRUE(Viewer->HandleAllocated());
    EXPECT_NE(Viewer->Handle(), oldWindow);
    TGLContext* context = Viewer->Buffer()->RenderingContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->DepthBits(), 16);
    EXPECT_EQ(dynamic_cast<TGLLinuxContext*>(context)->Drawable(), Viewer->Handle());
    ExpectButtonFace("viewer-recreated");
    // Without a window a structural change makes none.
    TKavoriViewer loose(nullptr);
    loose.Buffer()->SetColorDepth(cd16bits);
    EXPECT_FALSE(loose.HandleAllocated());
}

// A change notice while the buffer renders (here: while it makes its context) invalidates
// nothing; the same change outside does.
TEST_F(KavoriViewerTest, ChangeWhileRenderingDoesNotInvalidate) {
    ShowForm();
    bool dirtyInside = true, renderingInside = false;
    struct THook : TComponent {
        using TComponent::TComponent;
        std::function<void()> Run;
        void Call(TObject*) { Run(); }
    } hook(nullptr);
    hook.Run = [&] {
        renderingInside = Viewer->Buffer()->Rendering();
        Viewer->Buffer()->SetLighting(!Viewer->Buffer()->Lighting());
        dirtyInside = XWindowSystem().IsDirty(Viewer->Handle());
    };
    Viewer->Buffer()->OnPrepareContext = TNotifyEvent(&hook, &THook::Call);
    Pump();
    Viewer->Buffer()->SetAntiAliasing(aaNone);  // structural: new window, new context
    EXPECT_TRUE(renderingInside);
    EXPECT_FALSE(dirtyInside);
    Pump();
    Viewer->Buffer()->SetLighting(!Viewer->Buffer()->Lighting());
    EXPECT_TRUE(XWindowSystem().IsDirty(Viewer->Handle()));
}

// The viewer's frame renders a memory viewer of the same scene (render to texture): the memory
// viewer's context nests over the window's, which is current again at its own depth after it.
class TNestedFrame : public TObject {
public:
    TGLMemoryViewer* Memory = nullptr;
    TGLContext* Window = nullptr;
    int Frames = 0, WindowCountAfter = 0;
    bool WindowCurrentAfter = false;
    void Render(TObject*) {
        Memory->Render();
        ++Frames;
        WindowCurrentAfter = CurrentContext() == Window;
        WindowCountAfter = Window->ActivationCount();
    }
};

// The contexts of one scene share, window and off-screen alike: a display list and a texture
// made in the window's context draw in the memory viewer's pbuffer.
TEST_F(KavoriViewerTest, MemoryViewerOfTheShownSceneNestsInTheFrameAndSharesWithTheWindow) {
    TKavori scene(nullptr);
    auto* camera =
        static_cast<TGLCamera*>(scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    TGLMemoryViewer memory(nullptr);
    memory.SetWidth(16);
    memory.SetHeight(16);
    memory.Buffer()->SetBackgroundColor(clBlue);
    memory.SetCamera(camera);
    Viewer->SetCamera(camera);
    Viewer->Buffer()->SetBackgroundColor(clNavy);
    ShowForm();
    TGLContext* window = Viewer->Buffer()->RenderingContext();
    ASSERT_NE(window, nullptr);

    TNestedFrame nested;
    nested.Memory = &memory;
    nested.Window = window;
    Viewer->Buffer()->PostRender = TNotifyEvent(&nested, &TNestedFrame::Render);
    Viewer->Invalidate();
    Pump();
    Viewer->Buffer()->PostRender = {};
    EXPECT_GE(nested.Frames, 1);
    EXPECT_TRUE(nested.WindowCurrentAfter);
    EXPECT_EQ(nested.WindowCountAfter, 1);
    EXPECT_EQ(CurrentContext(), nullptr);
    WindowPixels pixels = CaptureWindow(XWindowSystem().XDisplay(), Viewer->Handle());
    EXPECT_EQ(pixels.CountOther(0x000080), 0u) << "see " << SavePng(pixels, "viewer-nested");
    TGLContext* offscreen = memory.Buffer()->RenderingContext();
    ASSERT_NE(offscreen, nullptr);
    std::array<uint8_t, 4> offscreenPixel{};
    {
        TActivation activation(*offscreen);
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, offscreenPixel.data());
    }
    EXPECT_EQ(offscreenPixel, (std::array<uint8_t, 4>{0, 0, 255, 255}));

    TGLTextureHandle texture;
    TGLListHandle list;
    {
        TActivation activation(*window);
        MakeGreenQuad(texture, list);
    }
    TActivation activation(*offscreen);
    EXPECT_EQ(DrawListOnRed(list, 16, 16), kGreenPixel);
}

// Render to texture as applications do it: the viewer's BeforeRender renders a memory viewer of
// the same scene, from a camera of its own, and captures the frame into the texture of a plane
// that the viewer then shows.
class TRenderToTexture : public TObject {
public:
    TGLMemoryViewer* Memory = nullptr;
    TGLBaseSceneObject* Screen = nullptr;  // hidden from the texture's own frame
    TGLTexture* Texture = nullptr;
    std::vector<bool> Created;
    void Render(TObject*) {
        Screen->SetVisible(false);
        TExitAction show([this]() noexcept { Screen->SetVisible(true); });
        Memory->Render();
        Memory->CaptureToTexture(*Texture);
        Created.push_back(Memory->CreateTexture());
    }
};

TEST_F(KavoriViewerTest, ABeforeRenderHandlerRendersAMemoryViewerIntoATextureTheWindowShows) {
    TKavori scene(nullptr);
    // A glowing cube far to the side, seen only by the texture's camera.
    auto* cube = static_cast<TCube*>(scene.ObjectRoot()->CreateChild(TCube::StaticClass()));
    cube->Position()->SetPoint3(100, 0, 0);
    TGLFaceProperties* face = cube->Material()->FrontProperties();
    face->Emission()->SetColor({1, 0, 0, 1});
    face->Ambient()->SetColor({0, 0, 0, 1});
    face->Diffuse()->SetColor({0, 0, 0, 1});
    // A unit plane facing the viewer's camera, showing its texture as it is.
    auto* plane = static_cast<TPlane*>(scene.ObjectRoot()->CreateChild(TPlane::StaticClass()));
    TGLTexture* texture = plane->Material()->Texture();
    texture->SetDisabled(false);
    texture->SetTextureMode(tmReplace);
    texture->SetMinFilter(miLinear);
    auto* onScreen =
        static_cast<TGLCamera*>(scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    onScreen->Position()->SetPoint3(0, 0, 2.5f);
    auto* onTexture =
        static_cast<TGLCamera*>(scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    onTexture->Position()->SetPoint3(100, 0, 20);
    TGLMemoryViewer memory(nullptr);
    memory.SetWidth(64);
    memory.SetHeight(64);
    memory.Buffer()->SetBackgroundColor(clTeal);
    memory.SetCamera(onTexture);
    Viewer->SetCamera(onScreen);
    Viewer->Buffer()->SetBackgroundColor(clNavy);
    TRenderToTexture handler;
    handler.Memory = &memory;
    handler.Screen = plane;
    handler.Texture = texture;
    Viewer->Buffer()->BeforeRender = TNotifyEvent(&handler, &TRenderToTexture::Render);
    ShowForm();
    TExitAction detach([&]() noexcept {
        Viewer->Buffer()->BeforeRender = {};
        Viewer->SetCamera(nullptr);
    });
    // The plane covers about x 75..225 and y 25..175 of the 300 x 200 viewer; the cube the
    // middle third of the texture.
    WindowPixels shown = CaptureWindow(XWindowSystem().XDisplay(), Viewer->Handle());
    EXPECT_EQ(shown.At(150, 100), 0xFF0000u) << "see " << SavePng(shown, "render-to-texture");
    EXPECT_EQ(shown.At(85, 100), 0x008080u) << "see " << SavePng(shown, "render-to-texture");
    EXPECT_EQ(shown.At(10, 10), 0x000080u) << "see " << SavePng(shown, "render-to-texture");
    ASSERT_FALSE(handler.Created.empty());
    EXPECT_TRUE(handler.Created.front());  // the first frame made the image

    face->Emission()->SetColor({0, 1, 0, 1});  // the next frame updates the texture in place
    Viewer->Invalidate();
    Pump();
    shown = CaptureWindow(XWindowSystem().XDisplay(), Viewer->Handle());
    EXPECT_FALSE(handler.Created.back());
    EXPECT_EQ(shown.At(150, 100), 0x00FF00u) << "see " << SavePng(shown, "render-to-texture-2");
}

TEST_F(KavoriViewerTest, DestroyingTheWindowReleasesTheContext) {
    ShowForm();
    ASSERT_NE(Viewer->Buffer()->RenderingContext(), nullptr);
    Viewer->DestroyHandle();
    EXPECT_EQ(Viewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(TrackedWindowCount(), 0);
    Viewer->HandleNeeded();
    EXPECT_NE(Viewer->Buffer()->RenderingContext(), nullptr);
}

// A tool that reads a description marks what it reads designing: the viewer is read, but
// makes neither window nor context.
TEST_F(KavoriViewerTest, ADesignedViewerMakesNoWindowWhenLoaded) {
    Form->SetDesigning(true);
    ReadComponentFromText("object KavoriViewer1: TKavoriViewer\n  VSync = vsmSync\nend\n", Viewer);
    EXPECT_EQ(Viewer->VSync(), vsmSync);
    EXPECT_FALSE(Viewer->HandleAllocated());
    EXPECT_EQ(Viewer->Buffer()->RenderingContext(), nullptr);
}

// Another client destroys the form's window: a paint before the destruction notice arrives is
// no error, and the notice lets the context go with the windows.
TEST_F(KavoriViewerTest, WindowAnotherClientDestroysLetsItsContextGo) {
    ShowForm();
    ASSERT_NE(Viewer->Buffer()->RenderingContext(), nullptr);
    XDestroyWindow(TestXDisplay(), Form->Handle());
    XSync(TestXDisplay(), False);
    Viewer->Invalidate();
    EXPECT_NO_THROW(XWindowSystem().PaintDirtyWindows());
    Pump();
    EXPECT_FALSE(Form->HandleAllocated());
    EXPECT_FALSE(Viewer->HandleAllocated());
    EXPECT_EQ(Viewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(TrackedWindowCount(), 0);
}

// A viewer whose window is made inside one another client has just destroyed (the notice has
// not arrived) gets no context and raises nothing; the notice then forgets its window too.
TEST_F(KavoriViewerTest, ViewerMadeInsideADestroyedWindowGetsNoContextAndNoError) {
    Form->HandleNeeded();
    XDestroyWindow(TestXDisplay(), Form->Handle());
    XSync(TestXDisplay(), False);
    auto* late = new TKavoriViewer(Form.get());
    late->SetParent(Form.get());
    EXPECT_NO_THROW(late->HandleNeeded());
    EXPECT_EQ(late->Buffer()->RenderingContext(), nullptr);
    Pump();
    EXPECT_FALSE(Form->HandleAllocated());
    EXPECT_FALSE(late->HandleAllocated());
    EXPECT_EQ(TrackedWindowCount(), 0);
}

// A stored description sets the viewer's own settings and its buffer's as sub-properties.
TEST_F(KavoriViewerTest, DescriptionSetsTheViewerAndItsBuffer) {
    ReadComponentFromText(
        "object KavoriViewer1: TKavoriViewer\n"
        "  VSync = vsmSync\n"
        "  Buffer.BackgroundColor = clBlack\n"
        "  Buffer.ContextOptions = [roDoubleBuffer, roStencilBuffer]\n"
        "  Buffer.DepthPrecision = dp16bits\n"
        "  Buffer.ShadeModel = smFlat\n"
        "  Align = alClient\n"
        "end\n",
        Viewer);
    EXPECT_EQ(Viewer->VSync(), vsmSync);
    EXPECT_EQ(Viewer->Buffer()->BackgroundColor(), clBlack);
    EXPECT_EQ(Viewer->Buffer()->ContextOptions(),
              (TContextOptions{roDoubleBuffer, roStencilBuffer}));
    EXPECT_EQ(Viewer->Buffer()->ShadeModel(), smFlat);
    // Loading ends with the window and the context of the format asked for.
    ASSERT_TRUE(Viewer->HandleAllocated());
    ASSERT_NE(Viewer->Buffer()->RenderingContext(), nullptr);
    EXPECT_EQ(Viewer->Buffer()->RenderingContext()->DepthBits(), 16);
    EXPECT_EQ(Viewer->Buffer()->RenderingContext()->StencilBits(), 8);
    const std::string text = ComponentToText(Viewer);
    EXPECT_NE(text.find("Buffer.BackgroundColor = clBlack"), std::string::npos) << text;
    EXPECT_EQ(text.find("BeforeRender"), std::string::npos) << text;  // the viewer's own handler
}

// The swap-control extensions, each replaced by a fake that keeps the interval and logs what
// it is asked (the test display offers none of them).
struct FakeSwapControl {
    static inline int Interval = 0;
    static inline std::vector<std::string> Calls;
    static void QueryDrawable(Display*, GLXDrawable, int attribute, unsigned int* value) {
        Calls.emplace_back("query");
        if (attribute == GLX_SWAP_INTERVAL_EXT) *value = unsigned(Interval);
    }
    static void SetEXT(Display*, GLXDrawable, int interval) { Set(interval); }
    static int GetMESA() {
        Calls.emplace_back("query");
        return Interval;
    }
    static int SetMESA(unsigned int interval) { return Set(int(interval)); }
    static int Set(int interval) {
        Calls.push_back("set " + std::to_string(interval));
        Interval = interval;
        return 0;
    }
};

TEST(ApplySwapInterval, SetsTheIntervalOnlyWhenItDiffersThroughTheExtensionAvailable) {
    ASSERT_TRUE(LoadOpenGL());  // the current drawable is asked through the real binding
    struct Case {
        const char* Name;
        bool* Flag;
        std::vector<std::string> Expected;  // after vsmSync, vsmSync, vsmNoSync
    };
    const std::vector<Case> cases = {
        {"EXT", &GLX_EXT_swap_control, {"query", "set 1", "query", "query", "set 0"}},
        {"MESA", &GLX_MESA_swap_control, {"query", "set 1", "query", "query", "set 0"}},
        // SGI can neither read the interval nor set 0.
        {"SGI", &GLX_SGI_swap_control, {"set 1", "set 1"}},
        {"none", nullptr, {}},
    };
    const bool saved[] = {GLX_EXT_swap_control, GLX_MESA_swap_control, GLX_SGI_swap_control};
    const auto savedQuery = glXQueryDrawable;
    const auto savedEXT = glXSwapIntervalEXT;
    const auto savedGetMESA = glXGetSwapIntervalMESA;
    const auto savedMESA = glXSwapIntervalMESA;
    const auto savedSGI = glXSwapIntervalSGI;
    glXQueryDrawable = &FakeSwapControl::QueryDrawable;
    glXSwapIntervalEXT = &FakeSwapControl::SetEXT;
    glXGetSwapIntervalMESA = &FakeSwapControl::GetMESA;
    glXSwapIntervalMESA = &FakeSwapControl::SetMESA;
    glXSwapIntervalSGI = &FakeSwapControl::Set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GLX_EXT_swap_control = GLX_MESA_swap_control = GLX_SGI_swap_control = false;
        if (c.Flag) *c.Flag = true;
        FakeSwapControl::Interval = 0;
        FakeSwapControl::Calls.clear();
        ApplySwapInterval(vsmSync);
        ApplySwapInterval(vsmSync);
        ApplySwapInterval(vsmNoSync);
        EXPECT_EQ(FakeSwapControl::Calls, c.Expected);
        if (c.Flag != nullptr)
            EXPECT_THROW(ApplySwapInterval(TVSyncMode(2)), EAssertionFailed);
        else
            EXPECT_NO_THROW(
                ApplySwapInterval(TVSyncMode(2)));  // without extension nothing is checked
    }
    GLX_EXT_swap_control = saved[0];
    GLX_MESA_swap_control = saved[1];
    GLX_SGI_swap_control = saved[2];
    glXQueryDrawable = savedQuery;
    glXSwapIntervalEXT = savedEXT;
    glXGetSwapIntervalMESA = savedGetMESA;
    glXSwapIntervalMESA = savedMESA;
    glXSwapIntervalSGI = savedSGI;
}

// Without OpenGL libraries the viewer is a plain control: no context, no frame, no error.
TEST_F(KavoriViewerTest, WithoutOpenGLNothingIsRendered) {
    setenv("KAVORI_NO_OPENGL", "1", 1);
    auto* plain = new TKavoriViewer(Form.get());
    unsetenv("KAVORI_NO_OPENGL");
    plain->SetParent(Form.get());
    plain->SetBounds(0, 0, 50, 50);
    plain->SetColor(clNavy);
    ShowForm();
    EXPECT_FALSE(plain->OpenGLAvailable());
    EXPECT_TRUE(plain->HandleAllocated());
    EXPECT_EQ(plain->Buffer()->RenderingContext(), nullptr);
    plain->Invalidate();
    Pump();
    EXPECT_EQ(plain->Buffer()->RenderedFrames(), 0);
    // Its window is erased in its colour, as any control's.
    WindowPixels pixels = CaptureWindow(XWindowSystem().XDisplay(), plain->Handle());
    EXPECT_EQ(pixels.CountOther(0x000080), 0u)
        << "see " << SavePng(pixels, "viewer-without-opengl");
}

}  // namespace
}  // namespace kavori::test
