/*
 * Checks TKavoriBuffer from its settings up to whole frames. The fixture pairs one buffer with an
 * owner that counts its notices. The first tests need no context: they read settings back, or let
 * GLRecorder take the OpenGL calls and compare them as text. The later ones create a small
 * off-screen context first and then run RenderFrame, often with a forwarding recorder, so that
 * order, error handling and activation balance can be seen. A recorder installed after the context
 * is made leaves the creation calls out of its list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gl/GLCrossPlatform.h"
#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "scene/Kavori.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestDisplay.h"

namespace kavori::test {
namespace {

// Counts the buffer's notices and runs an optional action inside them.
class TNoticeCounter : public TComponent {
    KAVORI_CLASS(TNoticeCounter, TComponent)
public:
    using TComponent::TComponent;
    // The handlers only add to these counters, so a test that wants a fresh count sets them to 0
    // itself.
    int Changes = 0, Structural = 0, Prepared = 0, Rendered = 0;
    // Empty unless a test sets it. Prepare tests it first because calling an empty std::function
    // throws std::bad_function_call.
    std::function<void()> Inside;
    void Changed(TObject*) { ++Changes; }
    void StructureChanged(TObject*) { ++Structural; }
    void Prepare(TObject*) {
        ++Prepared;
        if (Inside) Inside();
    }
    void AfterRender(TObject*) { ++Rendered; }
};

// Owner is declared before Buffer, so it is built first and destroyed last. Buffer keeps a pointer
// to it and event handlers bound to it, which must not outlive it.
class KavoriBufferTest : public ::testing::Test {
protected:
    KavoriBufferTest() : Owner(nullptr), Buffer(&Owner) {
        Buffer.OnChange = TNotifyEvent(&Owner, &TNoticeCounter::Changed);
        Buffer.OnStructuralChange = TNotifyEvent(&Owner, &TNoticeCounter::StructureChanged);
        Buffer.AfterRender = TNotifyEvent(&Owner, &TNoticeCounter::AfterRender);
    }
    // An off-screen context of 8 x 8 pixels for the buffer.
    void CreateContext() {
        // The display comes before OpenGL is loaded, and both before a context is asked for.
        // ASSERT_TRUE needs a function returning void and leaves only this helper, not the test
        // that called it.
        EnsureTestDisplay();
        ASSERT_TRUE(LoadOpenGL());
        // A new buffer has a viewport of 0 x 0, so the size is given before the context is
        // created.
        Buffer.ResizeViewport(8, 8);
        Buffer.CreateRenderingContext(TGLDevice{}, true);
    }
    // Builds the text that the recorder gives for a clear colour. ColorToRGB first turns a system
    // colour such as clBtnFace into real components, and bytes become fractions of 255: clTeal has
    // 0, 128, 128 and gives "glClearColor(0, 0.501961, 0.501961, 1)". The %g format has to agree
    // with the recorder's, as the strings are compared whole.
    static std::string ClearColorCall(TColor color) {
        const TColorRef rgb = TColorRef(ColorToRGB(color));
        char text[96];
        std::snprintf(text, sizeof text, "glClearColor(%g, %g, %g, 1)", RedByte(rgb) / 255.0f,
                      GreenByte(rgb) / 255.0f, BlueByte(rgb) / 255.0f);
        return text;
    }

    TNoticeCounter Owner;
    TKavoriBuffer Buffer;
};

TEST_F(KavoriBufferTest, DefaultsAreThePublishedOnes) {
    EXPECT_EQ(Buffer.BackgroundColor(), clBtnFace);
    EXPECT_EQ(Buffer.ContextOptions(), (TContextOptions{roDoubleBuffer, roRenderToWindow}));
    EXPECT_TRUE(Buffer.DepthTest() && Buffer.FaceCulling() && Buffer.Lighting());
    EXPECT_FALSE(Buffer.FogEnable());
    EXPECT_EQ(Buffer.Viewport(), (TRectangle{0, 0, 0, 0}));
    EXPECT_EQ(Buffer.RenderingContext(), nullptr);
    // Nothing differs from a default, so nothing of a fresh buffer is stored.
    TKavoriBuffer fresh(nullptr);
    // Examines a buffer with no handlers, because the fixture has already assigned three events to
    // Buffer.
    for (const TPropInfo* info : fresh.ClassType()->Properties())
        EXPECT_FALSE(IsStoredProp(&fresh, *info)) << info->Name;
}

// Each setting: the value it changes to, and whether the change is structural.
struct SettingCase {
    // Serves as the trace label and also as the published property name that GetPropInfoChecked
    // looks up, so it must match the property exactly.
    const char* Name;
    // With false the setter gets the default, which is also the current value, and with true a
    // different one. Settings that are on by default therefore pass !c, while FogEnable, off by
    // default, passes c.
    std::function<void(TKavoriBuffer&, bool changed)> Set;
    // True means that OnStructuralChange fires and OnChange stays silent; false means the reverse.
    bool Structural;
};

TEST_F(KavoriBufferTest, SettingsSignalAChangeOrAStructuralChangeOnlyWhenTheyDiffer) {
    const std::vector<SettingCase> cases = {
        {"BackgroundColor",
         [](TKavoriBuffer& b, bool c) { b.SetBackgroundColor(c ? clRed : clBtnFace); }, false},
        {"DepthTest", [](TKavoriBuffer& b, bool c) { b.SetDepthTest(!c); }, false},
        {"FaceCulling", [](TKavoriBuffer& b, bool c) { b.SetFaceCulling(!c); }, false},
        {"FogEnable", [](TKavoriBuffer& b, bool c) { b.SetFogEnable(c); }, false},
        {"Lighting", [](TKavoriBuffer& b, bool c) { b.SetLighting(!c); }, false},
        {"ShadeModel", [](TKavoriBuffer& b, bool c) { b.SetShadeModel(c ? smFlat : smDefault); },
         false},
        {"ContextOptions",
         [](TKavoriBuffer& b, bool c) {
             b.SetContextOptions(c ? TContextOptions{roStencilBuffer}
                                   : TContextOptions{roDoubleBuffer, roRenderToWindow});
         },
         true},
        {"AntiAliasing", [](TKavoriBuffer& b, bool c) { b.SetAntiAliasing(c ? aa4x : aaDefault); },
         true},
        {"DepthPrecision",
         [](TKavoriBuffer& b, bool c) { b.SetDepthPrecision(c ? dp16bits : dpDefault); }, true},
        {"ColorDepth", [](TKavoriBuffer& b, bool c) { b.SetColorDepth(c ? cd16bits : cdDefault); },
         true},
    };
    for (const SettingCase& setting : cases) {
        SCOPED_TRACE(setting.Name);
        // Clears the notice that restoring the default caused at the end of the previous pass.
        Owner.Changes = Owner.Structural = 0;
        setting.Set(Buffer, false);  // the current value
        EXPECT_EQ(Owner.Changes + Owner.Structural, 0);
        setting.Set(Buffer, true);
        EXPECT_EQ(Owner.Changes, setting.Structural ? 0 : 1);
        EXPECT_EQ(Owner.Structural, setting.Structural ? 1 : 0);
        // A value that differs from its default must be stored, the counterpart of the fresh
        // buffer that stores nothing.
        EXPECT_TRUE(IsStoredProp(&Buffer, GetPropInfoChecked(&Buffer, setting.Name)));
        setting.Set(Buffer, false);
    }
}

TEST_F(KavoriBufferTest, ViewportSizesAreClampedButRectanglesAreNot) {
    // Both sizes are raised to at least 1, so 0 and -5 give 1 x 1, and OnChange stays silent.
    // SetViewportRect below keeps -2 and 0 as given and does signal.
    Buffer.ResizeViewport(0, -5);
    EXPECT_EQ(Buffer.Viewport(), (TRectangle{0, 0, 1, 1}));
    EXPECT_EQ(Owner.Changes, 0);
    Buffer.SetViewportRect(3, 4, -2, 0);
    EXPECT_EQ(Buffer.Viewport(), (TRectangle{3, 4, -2, 0}));
    EXPECT_EQ(Owner.Changes, 1);
}

// The request the settings make: options, colour depth and depth precision.
TEST_F(KavoriBufferTest, FormatRequestFollowsTheSettings) {
    struct Case {
        TContextOptions Options;
        TGLColorDepth Color;
        TGLDepthPrecision Depth;
        // The braces hold the flags, the colour bits, the depth bits and then two counts for
        // stencil and alpha, which are 8 when their options are set and 0 otherwise.
        TBufferFormatRequest Expected;
    };
    const TContextFlags doubleBuffered{cfDoubleBuffered};
    // The defaults for colour and depth both come out as 24 bits, and roRenderToWindow adds no
    // flag. In the third case roNoColorBuffer outweighs cd8bits, so the colour bits are 0 and not
    // 8.
    const std::vector<Case> cases = {
        {{roDoubleBuffer, roRenderToWindow}, cdDefault, dpDefault, {doubleBuffered, 24, 24, 0, 0}},
        {{roStereo, roStencilBuffer, roDestinationAlpha},
         cd16bits,
         dp32bits,
         {TContextFlags{cfStereo}, 16, 32, 8, 8}},
        {{roNoColorBuffer, roDoubleBuffer}, cd8bits, dp16bits, {doubleBuffered, 0, 16, 0, 0}},
        {{}, cd24bits, dp24bits, {{}, 24, 24, 0, 0}},
    };
    for (const Case& c : cases) {
        Buffer.SetContextOptions(c.Options);
        Buffer.SetColorDepth(c.Color);
        Buffer.SetDepthPrecision(c.Depth);
        // The cases have no names, so the option bits identify the one that failed.
        EXPECT_EQ(Buffer.FormatRequest(), c.Expected) << c.Options.Bits();
    }
    // The settings of the last case are still in force here: no options, cd24bits and dp24bits.
    // The context must therefore get 24 and 24 bits, no flags and none of the extra buffers; only
    // the anti-aliasing mode is new.
    Buffer.SetAntiAliasing(aa2xHQ);
    TGLLinuxContext context;
    Buffer.ConfigureContext(context);
    EXPECT_EQ(context.ColorBits(), 24);
    EXPECT_EQ(context.DepthBits(), 24);
    EXPECT_EQ(context.Flags(), TContextFlags{});
    EXPECT_EQ(context.AntiAliasing(), aa2xHQ);
    EXPECT_EQ(
        context.AccumBits() + context.AuxBuffers() + context.StencilBits() + context.AlphaBits(),
        0);
}

TEST_F(KavoriBufferTest, ApplyRenderStateSetsTheFixedStateUnconditionally) {
    struct Case {
        const char* Name;
        std::function<void(TKavoriBuffer&)> Configure;
        std::vector<std::string> Expected;
        // What the buffer reports as enabled afterwards. It must agree with the glEnable calls
        // above it: the inverted case leaves only normalizing, fog and dithering.
        TGLCapabilities Capabilities;
    };
    auto caps = [](std::initializer_list<TGLCapability> members) {
        TGLCapabilities set;
        for (TGLCapability m : members) set.Include(m);
        return set;
    };
    // The recorder answers 0 blue bits, so dithering is switched on.
    const std::vector<Case> cases = {
        {"defaults",
         [](TKavoriBuffer&) {},
         {"glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0)", "glEnable(GL_NORMALIZE)",
          "glEnable(GL_DEPTH_TEST)", "glEnable(GL_CULL_FACE)", "glEnable(GL_LIGHTING)",
          "glDisable(GL_FOG)", "glGetIntegerv(0x0D54, ptr)", "glEnable(GL_DITHER)",
          "glDepthFunc(GL_LESS)", "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
          "glShadeModel(GL_SMOOTH)"},
         caps({gcNormalize, gcDepthTest, gcCullFace, gcLighting, gcDither})},
        {"inverted",
         [](TKavoriBuffer& b) {
             b.SetContextOptions({roTwoSideLighting});
             b.SetDepthTest(false);
             b.SetFaceCulling(false);
             b.SetLighting(false);
             b.SetFogEnable(true);
             b.SetShadeModel(smFlat);
         },
         {"glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1)", "glEnable(GL_NORMALIZE)",
          "glDisable(GL_DEPTH_TEST)", "glDisable(GL_CULL_FACE)", "glDisable(GL_LIGHTING)",
          "glEnable(GL_FOG)", "glGetIntegerv(0x0D54, ptr)", "glEnable(GL_DITHER)",
          "glDepthFunc(GL_LESS)", "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
          "glShadeModel(GL_FLAT)"},
         caps({gcNormalize, gcFog, gcDither})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new buffer for the case, so the settings of the one before cannot leak into it.
        TKavoriBuffer buffer(nullptr);
        c.Configure(buffer);
        // Without Forward the recorder answers the calls itself, so ApplyRenderState can run with
        // no context. It is installed after Configure and records only what follows.
        GLRecorder recorder;
        buffer.ApplyRenderState();
        buffer.ApplyRenderState();  // the second time too: nothing is compared with a cache
        // Two runs must give the same list twice over. If the second run skipped calls for state
        // already set, the recorded list would be shorter than this one.
        std::vector<std::string> twice = c.Expected;
        twice.insert(twice.end(), c.Expected.begin(), c.Expected.end());
        EXPECT_EQ(recorder.Calls(), twice);
        EXPECT_EQ(buffer.Capabilities(), c.Capabilities);
    }
}

TEST_F(KavoriBufferTest, ShadeModelOutsideTheEnumerationFailsAnAssertion) {
    // SetOrdProp takes a plain integer and so gets a value into the property that the typed setter
    // would not normally be given. Storing it raises nothing; the assertion comes when
    // ApplyRenderState has to choose a shade model.
    SetOrdProp(&Buffer, "ShadeModel", 3);  // a stream can carry any byte
    GLRecorder recorder;
    try {
        Buffer.ApplyRenderState();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // Only the unit name and the word before the number are matched, so the test does not
        // depend on where the assertion stands in its file.
        EXPECT_NE(std::string(e.what()).find("(Kavori, line"), std::string::npos) << e.what();
    }
}

TEST_F(KavoriBufferTest, ClearFrameBuffersAddsStencilOnlyWhenAskedFor) {
    // One recorder collects both clears. The options are read at the time of the call, so the
    // second clear gains the stencil bit without anything being rebuilt.
    GLRecorder recorder;
    Buffer.ClearFrameBuffers();
    Buffer.SetContextOptions({roStencilBuffer});
    Buffer.ClearFrameBuffers();
    EXPECT_EQ(recorder.Calls(),
              (std::vector<std::string>{
                  "glClear(GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT)",
                  "glClear(GL_DEPTH_BUFFER_BIT|GL_STENCIL_BUFFER_BIT|GL_COLOR_BUFFER_BIT)"}));
}

TEST_F(KavoriBufferTest, FrameRateIsTheAverageOverEveryFrameSinceTheReset) {
    const int64_t frequency = PerformanceFrequency();
    // The tick counts below are nanoseconds, which holds only at this frequency.
    ASSERT_EQ(frequency, 1000000000);
    // One frame gives no interval to measure, so it is counted but the rate stays 0.
    Buffer.CountFrame(1000);
    EXPECT_EQ(Buffer.RenderedFrames(), 1);
    EXPECT_EQ(Buffer.FrameRate(), 0.0f);
    Buffer.CountFrame(1000 + 20000000);  // 20 ms later
    // The first interval also stands for the first frame, which had none of its own: 2 frames over
    // 2 x 20 ms is 50 per second.
    EXPECT_FLOAT_EQ(Buffer.FrameRate(), 50.0f);
    // Six seconds between two frames: more than the low 32 bits of the counter can span.
    Buffer.CountFrame(1000 + 20000000 + 6000000000);
    // The third frame adds its six seconds to the 40 ms: 3 frames over 6.04 s, about 0.497 per
    // second.
    EXPECT_FLOAT_EQ(Buffer.FrameRate(), 3 * 1e9f / (40000000 + 6000000000.0f));
    Buffer.ResetFrameCounter();
    EXPECT_EQ(Buffer.RenderedFrames(), 0);
    EXPECT_EQ(Buffer.FrameRate(), 0.0f);
}

// ---- with a real context
// -------------------------------------------------------------------------

TEST_F(KavoriBufferTest, ContextCreationSetsTheInitialStateAndPaintsTheBackground) {
    // The event runs during creation, so it has to be assigned before CreateContext.
    Buffer.OnPrepareContext = TNotifyEvent(&Owner, &TNoticeCounter::Prepare);
    bool renderingInside = false;
    Owner.Inside = [&] {
        // The flag is copied inside the event because it is back to false once creation has ended.
        renderingInside = Buffer.Rendering();
        Buffer.RenderFrame();  // no frames while the context is made
    };
    CreateContext();
    ASSERT_NE(Buffer.RenderingContext(), nullptr);
    EXPECT_TRUE(Buffer.RenderingContext()->IsCreated());
    EXPECT_EQ(Owner.Prepared, 1);
    EXPECT_TRUE(renderingInside);
    EXPECT_FALSE(Buffer.Rendering());
    // The RenderFrame call made inside the event must have returned without counting a frame.
    // AfterRender did not run for it either, as the single count after the real frame shows.
    EXPECT_EQ(Buffer.RenderedFrames(), 0);
    // Zero means that the activations made during creation were matched by deactivations; a
    // leftover one would keep the context current.
    EXPECT_EQ(Buffer.RenderingContext()->ActivationCount(), 0);
    EXPECT_EQ(Buffer.RenderingContext()->DepthBits(), 24);

    Buffer.SetBackgroundColor(clTeal);
    Buffer.RenderFrame();
    EXPECT_EQ(Buffer.RenderedFrames(), 1);
    EXPECT_EQ(Owner.Rendered, 1);
    // RenderFrame leaves the context inactive, and glReadPixels needs a current one. The
    // Deactivate below restores the balance.
    Buffer.RenderingContext()->Activate();
    uint8_t pixel[4] = {};
    // Reads one pixel near the middle of the 8 x 8 area. clTeal has no red and 0x80 in green and
    // blue, and the clear colour's alpha of 1 reads back as 0xFF.
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    Buffer.RenderingContext()->Deactivate();
    EXPECT_EQ(pixel[0], 0x00);
    EXPECT_EQ(pixel[1], 0x80);
    EXPECT_EQ(pixel[2], 0x80);
    EXPECT_EQ(pixel[3], 0xFF);

    Buffer.DestroyRenderingContext();
    EXPECT_EQ(Buffer.RenderingContext(), nullptr);
    Buffer.RenderFrame();  // without a context nothing happens
    EXPECT_EQ(Buffer.RenderedFrames(), 1);
}

TEST_F(KavoriBufferTest, FrameWithoutCameraClearsPresentsAndCountsInThisOrder) {
    CreateContext();
    // The options change after the context exists, yet the clear in the expected list includes the
    // stencil bit: the frame follows the buffer's current options.
    Buffer.SetContextOptions({roDoubleBuffer, roStencilBuffer});
    // Forward passes the calls on to the real OpenGL, so queries return the driver's own answers
    // while the calls are still listed.
    GLRecorder recorder(GLRecorder::Forward);
    Buffer.RenderFrame();
    // The real context has 8 blue bits: no dithering.
    const std::vector<std::string> expected = {
        "glGetError()",
        "glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0)",
        "glEnable(GL_NORMALIZE)",
        "glEnable(GL_DEPTH_TEST)",
        "glEnable(GL_CULL_FACE)",
        "glEnable(GL_LIGHTING)",
        "glDisable(GL_FOG)",
        "glGetIntegerv(0x0D54, ptr)",
        "glDisable(GL_DITHER)",
        "glDepthFunc(GL_LESS)",
        "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
        "glShadeModel(GL_SMOOTH)",
        ClearColorCall(clBtnFace),
        "glGetError()",
        "glClear(GL_DEPTH_BUFFER_BIT|GL_STENCIL_BUFFER_BIT|GL_COLOR_BUFFER_BIT)",
        "glGetError()",
        "glGetError()",
        "glFlush()",
        "glGetError()"};
    // The first glGetError is the drain, which ends after one read when nothing is pending. The
    // later ones are the checks between the steps, the last of them after the flush.
    EXPECT_EQ(recorder.Calls(), expected);
    EXPECT_EQ(Buffer.RenderedFrames(), 1);
    EXPECT_EQ(Owner.Rendered, 1);
    EXPECT_EQ(Buffer.RenderDpi(), 96);
    EXPECT_EQ(Buffer.RenderingContext()->ActivationCount(), 0);
}

// Pending errors before the frame are drained, at most 17 reads.
TEST_F(KavoriBufferTest, DrainReadsAtMostSeventeenErrors) {
    GLRecorder recorder;
    // Static, because a lambda can be assigned to the plain function pointer glGetError only if it
    // captures nothing. It is set separately, so a repeated run in the same process starts from 40
    // again.
    static int pending;
    pending = 40;
    glGetError = [] { return GLenum(pending-- > 0 ? GL_INVALID_ENUM : GL_NO_ERROR); };
    DrainGLErrors();
    // A read takes one off the count, so 23 left over means 17 reads. Without a bound the loop
    // would go on for as long as errors kept coming.
    EXPECT_EQ(pending, 40 - 17);
    pending = 3;
    DrainGLErrors();
    EXPECT_EQ(pending, -1);  // three errors and the GL_NO_ERROR that ends the drain
}

// An OpenGL error in the middle of a frame ends it there: no present, no count, no AfterRender,
// and the buffer is ready for the next frame.
TEST_F(KavoriBufferTest, AnErrorDuringAFrameStopsItAndTheNextFrameStartsAfresh) {
    CreateContext();
    std::string message;
    {
        // The block limits the recorder to the failing frame; the message is kept outside so it
        // can be checked afterwards.
        GLRecorder recorder(GLRecorder::Forward);
        static int reads;
        // The static keeps its value between runs of the test, and the hook below depends on
        // counting from the start of this frame.
        reads = 0;
        // The drain sees nothing; the check after the clear colour finds an invalid value.
        glGetError = [] { return GLenum(++reads == 2 ? GL_INVALID_VALUE : GL_NO_ERROR); };
        try {
            Buffer.RenderFrame();
            FAIL() << "no error raised";
        } catch (const EOpenGLError& e) {
            message = e.what();
        }
        const auto& calls = recorder.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "glFlush()"), 0);
        ASSERT_GE(calls.size(), 2u);
        // The replaced glGetError bypasses the recorder, so the clear colour comes directly before
        // the lookup of the error text. A glClear between them would mean that the frame had gone
        // on.
        EXPECT_EQ(calls[calls.size() - 2], ClearColorCall(clBtnFace));
        EXPECT_EQ(calls.back(), "gluErrorString(GL_INVALID_VALUE)");
    }
    EXPECT_EQ(message, reinterpret_cast<const char*>(gluErrorString(GL_INVALID_VALUE)));
    // Both the rendering flag and the activation must be undone while the exception passes
    // through. A flag left set would make the next RenderFrame look like a nested call.
    EXPECT_FALSE(Buffer.Rendering());
    EXPECT_EQ(Buffer.RenderingContext()->ActivationCount(), 0);
    EXPECT_EQ(Buffer.RenderedFrames(), 0);
    EXPECT_EQ(Owner.Rendered, 0);
    Buffer.RenderFrame();
    EXPECT_EQ(Buffer.RenderedFrames(), 1);
    EXPECT_EQ(Owner.Rendered, 1);

    // The same clean-up is needed for an exception of another kind, raised while the fixed state
    // is being set and before any drawing.
    SetOrdProp(&Buffer, "ShadeModel", 9);
    EXPECT_THROW(Buffer.RenderFrame(), EAssertionFailed);
    EXPECT_FALSE(Buffer.Rendering());
    EXPECT_EQ(Buffer.RenderingContext()->ActivationCount(), 0);
}

TEST_F(KavoriBufferTest, RenderEventsRunOnlyForAnOwnerComponentOutsideDesignMode) {
    CreateContext();
    // In design mode the assigned AfterRender is held back. It works again as soon as the flag is
    // cleared, with no need to reassign it.
    Owner.SetDesigning(true);
    Buffer.RenderFrame();
    EXPECT_EQ(Owner.Rendered, 0);
    Owner.SetDesigning(false);
    Buffer.RenderFrame();
    EXPECT_EQ(Owner.Rendered, 1);

    // This handler is assigned and its frame is counted, but with no owner component the event
    // does not run, so the total stays at 1.
    TKavoriBuffer ownerless(nullptr);
    ownerless.AfterRender = TNotifyEvent(&Owner, &TNoticeCounter::AfterRender);
    ownerless.ResizeViewport(4, 4);
    ownerless.CreateRenderingContext(TGLDevice{}, true);
    ownerless.RenderFrame();
    EXPECT_EQ(ownerless.RenderedFrames(), 1);
    EXPECT_EQ(Owner.Rendered, 1);
}

TEST_F(KavoriBufferTest, ResizingWithAContextSetsTheViewportOfOpenGL) {
    CreateContext();
    GLRecorder recorder(GLRecorder::Forward);
    // The width of 0 is raised to 1 before it reaches OpenGL. The list holds this one call, so
    // activating the context around it adds nothing that is recorded.
    Buffer.ResizeViewport(0, 30);
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"glViewport(0, 0, 1, 30)"});
    EXPECT_EQ(Buffer.RenderingContext()->ActivationCount(), 0);
}

// A driver that reports OpenGL 1.0 is refused after its context was made; the context stays.
TEST_F(KavoriBufferTest, DriverBelowOpenGL11IsRefusedAndTheContextStays) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    // Static for the captureless lambda below, which passes names other than the two it answers
    // itself on to the real function.
    static PFN_glGetString real;
    real = glGetString;
    // Another vendor makes the activation detect every capability again, from version 1.0.
    glGetString = [](GLenum name) -> const GLubyte* {
        if (name == GL_VERSION) return reinterpret_cast<const GLubyte*>("1.0");
        if (name == GL_VENDOR) return reinterpret_cast<const GLubyte*>("Kavori test vendor");
        return real(name);
    };
    Buffer.ResizeViewport(8, 8);
    std::string message;
    try {
        Buffer.CreateRenderingContext(TGLDevice{}, true);
    } catch (const EOpenGLError& e) {
        message = e.what();
    }
    // Put back before the checks, because a failing ASSERT_NE leaves the test at once and the
    // replaced function would stay in place for later tests.
    glGetString = real;
    EXPECT_EQ(message, "Need at least OpenGL version 1.1");
    ASSERT_NE(Buffer.RenderingContext(), nullptr);
    EXPECT_TRUE(Buffer.RenderingContext()->IsCreated());
    // The refusal comes while the new context is active, so the activation must be undone although
    // the context itself is kept.
    EXPECT_EQ(Buffer.RenderingContext()->ActivationCount(), 0);
    EXPECT_FALSE(Buffer.Rendering());
}

// A failed platform creation leaves the buffer without a context.
TEST_F(KavoriBufferTest, FailedCreationLeavesNoContext) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    // The device has a real display but 0 as its second member, and the last argument no longer
    // asks for an off-screen context. Only the fact of an exception is checked, not its type.
    EXPECT_ANY_THROW(Buffer.CreateRenderingContext(TGLDevice{TestXDisplay(), 0}, false));
    EXPECT_EQ(Buffer.RenderingContext(), nullptr);
    EXPECT_FALSE(Buffer.Rendering());
}

// A frame with a camera in a scene: projection and view between the clear and the flush, then
// the routing reset, BeforeRender, the lights, fog, the object tree and PostRender.
TEST_F(KavoriBufferTest, FrameWithACameraRendersItsViewOfTheSceneAndAttachesToIt) {
    CreateContext();
    // The scene starts with no buffers. Nothing here calls AttachBuffer, so the attachment checked
    // after the frame is RenderFrame's own work.
    TKavori scene(nullptr);
    TGLBaseSceneObject* target =
        scene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
    // The light takes the first slot, which is why GL_LIGHT0 is enabled below while GL_LIGHT7 is
    // disabled.
    scene.ObjectRoot()->CreateChild(TGLLightSource::StaticClass());
    auto* camera =
        static_cast<TGLCamera*>(scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
    // The eye at (1, 1, 1) and a target left at the origin give the arguments of gluLookAt below.
    camera->Position()->SetPoint3(1, 1, 1);
    camera->SetTargetObject(target);

    TGLCamera outside(nullptr);  // a camera in no scene is not taken, but the change is told
    Buffer.SetCamera(&outside);
    EXPECT_EQ(Buffer.Camera(), nullptr);
    EXPECT_EQ(Owner.Changes, 1);
    Buffer.SetCamera(camera);
    // Setting the same camera again tells nothing: one notice for the outside camera and one for
    // this one make 2.
    Buffer.SetCamera(camera);
    EXPECT_EQ(Buffer.Camera(), camera);
    EXPECT_EQ(Owner.Changes, 2);

    std::vector<std::string> events;
    // Both handlers write to one log, so their order can be checked as well as their number.
    struct TEvents : TObject {
        std::vector<std::string>* Log;
        void Before(TObject*) { Log->push_back("BeforeRender"); }
        void Post(TObject*) { Log->push_back("PostRender"); }
    } handlers;
    handlers.Log = &events;
    Buffer.BeforeRender = TNotifyEvent(&handlers, &TEvents::Before);
    Buffer.PostRender = TNotifyEvent(&handlers, &TEvents::Post);

    GLRecorder recorder(GLRecorder::Forward);
    Buffer.RenderFrame();
    std::vector<std::string> calls = recorder.Calls();
    // Skips the drain, the fixed state and the clear that come before the camera's part.
    const auto from = std::find(calls.begin(), calls.end(), "glMatrixMode(GL_PROJECTION)");
    ASSERT_NE(from, calls.end());
    const std::vector<std::string> view(from, from + 8);
    // The far plane lies the default view depth of 100 behind the near one: 47.2441 + 100 gives
    // 147.244.
    EXPECT_EQ(view,
              (std::vector<std::string>{
                  "glMatrixMode(GL_PROJECTION)", "glLoadIdentity()",
                  "glFrustum(-0.5, 0.5, -0.5, 0.5, 47.2441, 147.244)", "glMatrixMode(GL_MODELVIEW)",
                  "glLoadIdentity()", "gluLookAt(1, 1, 1, 0, 0, 0, 0, 1, 0)",
                  "glGetFloatv(GL_MODELVIEW_MATRIX, ptr)", "glGetIntegerv(GL_MAX_LIGHTS, ptr)"}));
    const std::vector<std::string> tail(from + 8, calls.end());
    // A call that is absent gets tail.size() as its position. It then fails the comparison in
    // which it stands on the left, and the last check does this for glFlush.
    auto position = [&](const std::string& call) {
        return std::find(tail.begin(), tail.end(), call) - tail.begin();
    };
    EXPECT_EQ(tail.front(), "glPushMatrix()");
    EXPECT_LT(position("glEnable(GL_LIGHT0)"), position("glDisable(GL_LIGHT7)"));
    // The fixed state also disables fog, but before the projection is set, so the search in the
    // tail finds the scene's own call.
    EXPECT_LT(position("glDisable(GL_LIGHT7)"), position("glDisable(GL_FOG)"));
    EXPECT_LT(position("glDisable(GL_FOG)"),
              position("glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)"));
    EXPECT_LT(position("glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)"), position("glFlush()"));
    EXPECT_LT(position("glFlush()"), long(tail.size()));
    EXPECT_EQ(events, (std::vector<std::string>{"BeforeRender", "PostRender"}));

    EXPECT_EQ(scene.Buffers(), std::vector<TKavoriBuffer*>{&Buffer});
    EXPECT_EQ(scene.ListShareContext(), Buffer.RenderingContext());
    EXPECT_EQ(scene.RenderingCamera(), camera);
    EXPECT_EQ(scene.RenderingBuffer(), &Buffer);
    EXPECT_EQ(Buffer.EyePosition().x, 1);
    EXPECT_EQ(Buffer.EyePosition().w, 1);
    // The view matrix read back moves the eye at (1, 1, 1) to the origin.
    const TMatrix4x4& m = Buffer.ModelViewMatrix();
    // With m[3] as the translation, the point (1, 1, 1) maps to m[0] + m[1] + m[2] + m[3], which
    // must be close to 0.
    EXPECT_NEAR(m[3].x + m[0].x + m[1].x + m[2].x, 0, 1e-5);
    EXPECT_NEAR(m[3].z + m[0].z + m[1].z + m[2].z, 0, 1e-5);

    // The scene's changes reach the buffer; losing the context or the camera detaches it.
    const int changes = Owner.Changes;
    // The camera belongs to the scene's tree, so its change passes through the scene to the
    // attached buffer and from there to OnChange.
    camera->SetSceneScale(2);
    EXPECT_EQ(Owner.Changes, changes + 1);
    Buffer.SetCamera(nullptr);
    EXPECT_TRUE(scene.Buffers().empty());
    EXPECT_EQ(scene.ListShareContext(), nullptr);
    Buffer.SetCamera(camera);
    // Drawing with the camera back in place attaches the buffer again, so that the loss of the
    // context can be tested separately.
    Buffer.RenderFrame();
    EXPECT_EQ(scene.Buffers().size(), 1u);
    Buffer.DestroyRenderingContext();
    EXPECT_TRUE(scene.Buffers().empty());
}

}  // namespace
}  // namespace kavori::test
