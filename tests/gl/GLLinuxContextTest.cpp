// Real contexts on Mesa: windows under the test X display, GLX pbuffers, and EGL pbuffers on a
// process that has no display at all.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "platform/XWindowSystem.h"
#include "tests/support/SharedObjects.h"
#include "tests/support/TestDisplay.h"

namespace kavori {
namespace {

using test::TestXDisplay;

// An X window made with the visual the context asks for, destroyed with the object.
class TTestWindow {
public:
    // Choosing the visual already runs the context's format search, so flags, depth and the other
    // settings must be on the context before the window is constructed. The connection is borrowed
    // and never closed here.
    explicit TTestWindow(TGLLinuxContext& context, Display* display = TestXDisplay())
        : FDisplay(display) {
        const int width = 64, height = 48;
        const int screen = DefaultScreen(FDisplay);
        auto* visual = reinterpret_cast<XVisualInfo*>(context.ChooseWindowVisual(FDisplay, screen));
        if (!visual) throw std::runtime_error("no visual for the request");
        XSetWindowAttributes attributes{};
        // A visual that differs from the root window's needs a colormap of its own and an explicit
        // border pixel; with the inherited defaults the X server answers XCreateWindow with
        // BadMatch.
        attributes.colormap = FColormap =
            XCreateColormap(FDisplay, RootWindow(FDisplay, screen), visual->visual, AllocNone);
        attributes.border_pixel = 0;
        FWindow = XCreateWindow(FDisplay, RootWindow(FDisplay, screen), 0, 0, width, height, 0,
                                visual->depth, InputOutput, visual->visual,
                                CWColormap | CWBorderPixel, &attributes);
        XFree(visual);
        XMapWindow(FDisplay, FWindow);
        // Waits until the server has carried out the requests, so the window exists before a
        // context is made on it, also for other connections.
        XSync(FDisplay, False);
    }
    ~TTestWindow() {
        // Must come while the window still exists: contexts on windows below this one go now,
        // before XDestroyWindow takes those child windows along.
        NotifyWindowDestroying(FDisplay, FWindow);
        XDestroyWindow(FDisplay, FWindow);
        XFreeColormap(FDisplay, FColormap);
        XSync(FDisplay, False);
    }
    TGLDevice Device() const { return {FDisplay, FWindow}; }
    Display* XDisplay() const { return FDisplay; }
    Window XWindow() const { return FWindow; }

private:
    Display* FDisplay;
    Window FWindow = 0;
    Colormap FColormap = 0;
};

int GetInteger(GLenum name) {
    // A failing glGetIntegerv leaves the variable untouched, so -1 comes back and matches none of
    // the expected values. A context must be current.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

struct WindowRequest {
    const char* name;
    int depth, stencil;
    TGLAntiAliasing antiAliasing;
    int expectedDepth, expectedStencil, expectedSamples;
};

// GoogleTest finds this by argument-dependent lookup and prints the request's name in its
// messages; without it the struct would appear as raw bytes.
void PrintTo(const WindowRequest& request, std::ostream* out) { *out << request.name; }

class GLXWindowContext : public ::testing::TestWithParam<WindowRequest> {};

TEST_P(GLXWindowContext, DoubleBufferedWindowGetsTheRequestedBuffers) {
    const WindowRequest& request = GetParam();
    TGLLinuxContext context;
    context.SetFlags({cfDoubleBuffered});
    context.SetDepthBits(request.depth);
    context.SetStencilBits(request.stencil);
    context.SetAntiAliasing(request.antiAliasing);
    // The window comes after all settings because its visual is chosen from them, and before
    // CreateOnDevice, which needs the finished window.
    TTestWindow window(context);
    context.CreateOnDevice(window.Device());
    EXPECT_EQ(context.Acceleration(), acSoftware);
    context.Activate();
    EXPECT_EQ(GetInteger(GL_DEPTH_BITS), request.expectedDepth);
    EXPECT_EQ(GetInteger(GL_STENCIL_BITS), request.expectedStencil);
    EXPECT_EQ(GetInteger(GL_SAMPLES_ARB), request.expectedSamples);
    EXPECT_EQ(GetInteger(GL_DOUBLEBUFFER), 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    context.SwapBuffers();
    context.Deactivate();
}

// The expected values are exact: Depth16 must get 16 bits, so a deeper configuration does not pass
// for it. Both aaNone and aaDefault expect 0 samples, and only aa4x expects 4.
INSTANTIATE_TEST_SUITE_P(Requests, GLXWindowContext,
                         ::testing::Values(WindowRequest{"Depth16", 16, 0, aaNone, 16, 0, 0},
                                           WindowRequest{"Depth24Stencil8", 24, 8, aaDefault, 24, 8,
                                                         0},
                                           WindowRequest{"Multisample4x", 24, 0, aa4x, 24, 0, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Requests no configuration of the server meets (Mesa under Xvfb has neither stereo nor
// auxiliary buffers): the window still gets a context, of the closest configuration, double
// buffered as asked and with the depth asked for.
struct UnmetRequest {
    const char* name;
    TContextFlags flags;
    int auxBuffers;
};

void PrintTo(const UnmetRequest& request, std::ostream* out) { *out << request.name; }

class GLXClosestFormat : public ::testing::TestWithParam<UnmetRequest> {};

TEST_P(GLXClosestFormat, WindowGetsTheClosestConfiguration) {
    const UnmetRequest& request = GetParam();
    TGLLinuxContext context;
    context.SetFlags(request.flags);
    context.SetDepthBits(24);
    context.SetAuxBuffers(request.auxBuffers);
    TTestWindow window(context);
    context.CreateOnDevice(window.Device());
    EXPECT_EQ(context.Backend(), TGLLinuxContext::bkGLXWindow);
    context.Activate();
    GLboolean stereo = GL_TRUE;
    glGetBooleanv(GL_STEREO, &stereo);
    const int aux = GetInteger(GL_AUX_BUFFERS);
    // Stereo and auxiliary buffers are only printed, since these are the parts the server cannot
    // grant; the checks below cover what must hold in spite of that.
    std::cout << request.name << " granted: stereo " << int(stereo) << ", auxiliary buffers " << aux
              << ", double buffer " << GetInteger(GL_DOUBLEBUFFER) << ", depth "
              << GetInteger(GL_DEPTH_BITS) << ", accumulation red " << GetInteger(GL_ACCUM_RED_BITS)
              << "\n";
    EXPECT_EQ(GetInteger(GL_DOUBLEBUFFER), 1);
    EXPECT_EQ(GetInteger(GL_DEPTH_BITS), 24);
    EXPECT_EQ(GetInteger(GL_ACCUM_RED_BITS), 0);  // nothing slow beyond the request
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    // Nothing has been swapped, so the cleared pixels are still in the back buffer and must be
    // read from there.
    glReadBuffer(GL_BACK);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 255);
    context.Deactivate();
}

INSTANTIATE_TEST_SUITE_P(Requests, GLXClosestFormat,
                         ::testing::Values(UnmetRequest{"Stereo", {cfDoubleBuffered, cfStereo}, 0},
                                           UnmetRequest{"AuxiliaryBuffers", {cfDoubleBuffered}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Which depth, colour, multisampling and caveat keys one try used.
std::string DescribeTry(const std::vector<int>& attribs) {
    std::string text = "[";
    // The list holds key and value pairs, and the condition i + 1 < size skips a lone terminating
    // 0. For {GLX_DEPTH_SIZE, 24, 0} only i = 0 is visited and the result is "[ d24 ]". The parts
    // appear in the order of the list, so the expected strings below depend on that order too.
    for (size_t i = 0; i + 1 < attribs.size(); i += 2) {
        const int key = attribs[i], value = attribs[i + 1];
        if (key == GLX_DEPTH_SIZE) text += " d" + std::to_string(value);
        if (key == GLX_BUFFER_SIZE) text += " c" + std::to_string(value);
        if (key == GLX_SAMPLES) text += " ms" + std::to_string(value);
        if (key == GLX_CONFIG_CAVEAT) text += " fast";
    }
    return text + " ]";
}

TEST(GLXFormatSearch, FallsBackInOrderUntilARequestCanBeMet) {
    // Accumulation buffers exist only in slow configurations here: every try that insists on
    // an unhindered one fails, down to the last, which drops that condition.
    TGLLinuxContext context;
    context.SetFlags({cfDoubleBuffered});
    context.SetDepthBits(32);
    context.SetAccumBits(64);
    context.SetAntiAliasing(aa4x);
    std::string tries;
    context.OnFormatTry = [&](const std::vector<int>& attribs) { tries += DescribeTry(attribs); };
    TTestWindow window(context);
    // The constructor of the window has run the whole search by now. The second try drops
    // multisampling and lowers depth from 32 to 24, the third goes to 16, and the fourth lowers
    // colour to 16 as well. The last returns to 24-bit colour and 32-bit depth, without the caveat
    // key and still without multisampling.
    EXPECT_EQ(tries,
              "[ fast c24 d32 ms4 ][ fast c24 d24 ][ fast c24 d16 ][ fast c16 d16 ][ c24 d32 ]");
    tries.clear();
    context.CreateOnDevice(window.Device());
    context.Activate();
    // Depth 32 shows that the last try was granted, not one of the reduced ones. The 64
    // accumulation bits are spread over four channels, which makes 64 / 4 = 16 for red.
    EXPECT_EQ(GetInteger(GL_DEPTH_BITS), 32);
    EXPECT_GE(GetInteger(GL_ACCUM_RED_BITS), 16);
    context.Deactivate();
}

TEST(GLXFormatSearch, DepthRequestBeyondTheDriverFallsBackTo24) {
    TGLLinuxContext context;
    context.SetDepthBits(48);
    std::string tries;
    context.OnFormatTry = [&](const std::vector<int>& attribs) { tries += DescribeTry(attribs); };
    TTestWindow window(context);
    // The search stops at the first try that is met: 48 fails, 24 succeeds, and the 16-bit steps
    // and the try without the caveat key are not reached. No multisampling was requested, so no
    // "ms" part appears.
    EXPECT_EQ(tries, "[ fast c24 d48 ][ fast c24 d24 ]");
}

// The window's visual and the context made on that window come from one search: creation
// repeats the visual's tries with the same attribute lists.
TEST(GLXFormatSearch, WindowCreationRepeatsTheSearchOfItsVisual) {
    TGLLinuxContext context;
    context.SetFlags({cfDoubleBuffered});
    context.SetDepthBits(32);
    context.SetAccumBits(64);
    context.SetAntiAliasing(aa4x);
    std::vector<std::vector<int>> visualTries, creationTries;
    // The hook writes through this pointer, so one hook can fill two lists: the window's
    // constructor fills visualTries and, once the pointer is switched, CreateOnDevice fills
    // creationTries.
    std::vector<std::vector<int>>* tries = &visualTries;
    context.OnFormatTry = [&](const std::vector<int>& attribs) { tries->push_back(attribs); };
    TTestWindow window(context);
    tries = &creationTries;
    context.CreateOnDevice(window.Device());
    // Two empty lists would compare equal, so the comparison below means something only if the
    // hook was called at all.
    ASSERT_FALSE(visualTries.empty());
    EXPECT_EQ(creationTries, visualTries);
}

TEST(GLXFormatSearch, AttributeListEditing) {
    TGLLinuxContext context;
    // The list is pairs followed by a single 0, and each edit has to keep that 0 at the end.
    context.AddIntAttrib(1, 2);
    EXPECT_EQ(context.IntAttribs(), (std::vector<int>{1, 2, 0}));
    // A key already in the list has its value replaced in place; a missing one, such as 3 below,
    // is added as a new pair before the terminator.
    context.SetIntAttrib(1, 5);
    EXPECT_EQ(context.IntAttribs(), (std::vector<int>{1, 5, 0}));
    context.SetIntAttrib(3, 4);
    EXPECT_EQ(context.IntAttribs(), (std::vector<int>{1, 5, 3, 4, 0}));
    context.RemoveIntAttrib(1);
    EXPECT_EQ(context.IntAttribs(), (std::vector<int>{3, 4, 0}));
    // Removing a key that is not there changes nothing. Once the last pair is gone the terminator
    // alone remains.
    context.RemoveIntAttrib(9);
    context.RemoveIntAttrib(3);
    EXPECT_EQ(context.IntAttribs(), (std::vector<int>{0}));
}

// A pbuffer of the requested size whose pixels read back: cleared red, one pixel drawn blue at
// the top right corner.
void ExpectPbufferRendersAtItsSize(TGLLinuxContext& context, int width, int height) {
    context.Activate();
    GLint viewport[4] = {};
    // OpenGL sets the viewport to the drawable's size when a context is first made current, so
    // this reads the pbuffer's real size. The context must therefore not have been current on
    // another drawable, nor its viewport changed, before this helper runs.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // Limits the second clear to one pixel. For 100 x 50 that is (99, 49), the last pixel there
    // is, so a pbuffer smaller than requested could not return it.
    glScissor(width - 1, height - 1, 1, 1);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    GLubyte corner[4] = {}, origin[4] = {};
    glReadPixels(width - 1, height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, origin);
    // Blue without red at the corner shows that the second clear reached it; red at the origin
    // shows that the scissor kept that clear away from the rest.
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(origin[0], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    context.Deactivate();
}

TEST(GLXPbufferContext, RendersAtTheRequestedSize) {
    TGLLinuxContext context;
    context.SetDepthBits(24);
    // The device names a connection but no window, which leads to a GLX pbuffer. The EGL tests
    // pass an empty device with DISPLAY unset instead.
    context.CreateOffscreen({TestXDisplay(), 0}, 100, 50);
    EXPECT_EQ(context.Backend(), TGLLinuxContext::bkGLXPbuffer);
    ExpectPbufferRendersAtItsSize(context, 100, 50);
    context.SwapBuffers();  // a pbuffer presents nothing
}

TEST(GLXPbufferContext, IgnoresTheWindowPresentationFlags) {
    TGLLinuxContext context;
    context.SetFlags({cfDoubleBuffered, cfStereo});  // no stereo configuration exists here
    // GLX pbuffers refuse a request that no configuration meets, so this succeeds only if the
    // stereo flag is left out of the search.
    context.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    EXPECT_EQ(context.Backend(), TGLLinuxContext::bkGLXPbuffer);
}

TEST(EGLPbufferContext, RendersWithoutAnyDisplay) {
    // Run in a fresh process of its own, with no X display to be found.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, so no X connection opened
    // by an earlier test is inherited. Failed expectations in the child do not reach the parent,
    // so HasFailure is turned into exit code 1; 2 means the wrong backend and 3 the wrong
    // acceleration.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            TGLLinuxContext context;
            context.SetDepthBits(24);
            context.CreateOffscreen({}, 40, 30);
            if (context.Backend() != TGLLinuxContext::bkEGLPbuffer) std::exit(2);
            if (context.Acceleration() != acSoftware) std::exit(3);
            ExpectPbufferRendersAtItsSize(context, 40, 30);
            context.DestroyGLContext();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// True only for a refusal with the expected message: sharing that succeeds and an Exception with
// other text both give false.
bool SharingRefused(TGLLinuxContext& self, TGLLinuxContext& other) {
    try {
        self.ShareListsWith(&other);
    } catch (const Exception& e) {
        return e.Message() == "Incompatible contexts";
    }
    return false;
}

// An EGL context and a GLX context on the test display, each refusing to share with the
// other; the process's exit code tells whether both refused.
int ShareAcrossBindings() {
    // Opened before DISPLAY is removed: the GLX context gets this connection through its device,
    // while the EGL context, created with an empty device, must find no display.
    Display* connection = XOpenDisplay(test::EnsureTestDisplay().c_str());
    unsetenv("DISPLAY");
    TGLLinuxContext egl;
    egl.CreateOffscreen({}, 8, 8);
    TGLLinuxContext glx;
    glx.CreateOffscreen({connection, 0}, 8, 8);
    const bool bothRefused = SharingRefused(egl, glx) && SharingRefused(glx, egl);
    // The order matters: both contexts go first, then what is held for the connection, and
    // XCloseDisplay comes last because GLX calls need an open connection.
    glx.DestroyGLContext();
    egl.DestroyGLContext();
    ReleaseDisplayContexts(connection);
    XCloseDisplay(connection);
    return bothRefused ? 0 : 1;
}

TEST(EGLPbufferContext, RefusesToShareWithAGLXContext) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ShareAcrossBindings()), ::testing::ExitedWithCode(0), "");
}

// Two EGL pbuffers of a process without any display: a list and a texture made in one draw in
// the other. The exit code tells what failed.
int ShareBetweenEGLPbuffers() {
    unsetenv("DISPLAY");
    TGLLinuxContext maker, user;
    maker.CreateOffscreen({}, 8, 8);
    user.CreateOffscreen({}, 16, 16);
    if (maker.Backend() != TGLLinuxContext::bkEGLPbuffer) return 2;
    user.ShareListsWith(&maker);
    // Declared after the contexts, so both handles are destroyed before the contexts they belong
    // to.
    TGLTextureHandle texture;
    TGLListHandle list;
    // The texture and the list are made while maker is current and drawn while user is current, so
    // a green pixel can only come from shared objects. The differing pbuffer sizes must not
    // prevent sharing.
    maker.Activate();
    test::MakeGreenQuad(texture, list);
    maker.Deactivate();
    user.Activate();
    const std::array<uint8_t, 4> pixel = test::DrawListOnRed(list, 16, 16);
    user.Deactivate();
    return pixel == test::kGreenPixel ? 0 : 3;
}

TEST(EGLPbufferContext, SharesListsAndTexturesWithTheOtherEGLContexts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ShareBetweenEGLPbuffers()), ::testing::ExitedWithCode(0), "");
}

// EGL has no accumulation or auxiliary buffers: a request for them is refused, as the GLX
// pbuffers refuse what no configuration meets. The exit code counts the requests not refused.
int RequestsEGLCannotMeet() {
    unsetenv("DISPLAY");
    int accepted = 0;
    // Each pair asks for just one of the two unsupported kinds, 64 accumulation bits or 2
    // auxiliary buffers, so one refusal cannot hide the lack of the other.
    for (const auto& [accum, aux] : {std::pair(64, 0), std::pair(0, 2)}) {
        TGLLinuxContext context;
        context.SetAccumBits(accum);
        context.SetAuxBuffers(aux);
        try {
            context.CreateOffscreen({}, 8, 8);
            ++accepted;
        } catch (const Exception& e) {
            // An exception alone is not enough: another message, or a context that still reports
            // itself created, counts as accepted too. Exit code 0 therefore means two proper
            // refusals.
            if (e.Message() != "Format not supported for pbuffer operation." || context.IsCreated())
                ++accepted;
        }
    }
    return accepted;
}

TEST(EGLPbufferContext, RefusesAccumulationAndAuxiliaryBuffers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RequestsEGLCannotMeet()), ::testing::ExitedWithCode(0), "");
}

TEST(GLXSharing, ContextsOfADisplayShareTheirObjects) {
    TGLLinuxContext first, second;
    first.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    second.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    first.ShareListsWith(&second);
    // Held by pointer so that reset() below can destroy the handle at a chosen moment, while the
    // second context is current.
    auto list = std::make_unique<TGLListHandle>();
    first.Activate();
    list->Allocate();
    glNewList(list->Handle(), GL_COMPILE);
    glEnd();
    glEndList();
    first.Deactivate();

    first.DestroyGLContext();
    // The list outlives the context that made it: ownership passes to the context it shares with,
    // which can then delete it.
    EXPECT_EQ(list->OwnerContext(), &second);
    second.Activate();
    EXPECT_EQ(glIsList(list->Handle()), GL_TRUE);  // still alive in the sharing context
    // The name is copied because the handle is gone after reset(), and glIsList needs the number
    // to show the deletion.
    const GLuint name = list->Handle();
    list.reset();
    EXPECT_EQ(glIsList(name), GL_FALSE);
    second.Deactivate();
}

TEST(GLXSharing, DestroyingTheLastContextDeletesItsObjects) {
    TGLLinuxContext context, witness;
    context.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    // Not joined through ShareListsWith, so it does not take over the texture as the second
    // context does in the test above; it only observes.
    witness.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    TGLTextureHandle texture;
    context.Activate();
    texture.Allocate();
    // A generated name becomes a texture only when it is first bound. Without this glIsTexture
    // would be false from the start and the last check would prove nothing.
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    const GLuint name = texture.Handle();
    context.Deactivate();
    context.DestroyGLContext();
    EXPECT_EQ(texture.Handle(), 0u);
    EXPECT_EQ(texture.OwnerContext(), nullptr);
    witness.Activate();  // shares through the display's root: sees the deletion
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    witness.Deactivate();
}

TEST(GLXSharing, IncompatibleContextsAreRefused) {
    TGLLinuxContext context;
    context.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    // A context of another class whose operations do nothing, so the refusal has to come from the
    // Linux context's own check.
    struct TOtherKind : TGLContext {
        bool IsCreated() const override { return false; }
        void SwapBuffers() override {}
        void PlatformCreate(const TGLDevice&) override {}
        void PlatformCreateOffscreen(const TGLDevice&, int, int) override {}
        void PlatformShareLists(TGLContext*) override {}
        void PlatformDestroy() override {}
        void PlatformActivate() override {}
        void PlatformDeactivate() override {}
    } otherKind;
    EXPECT_THROW(context.ShareListsWith(&otherKind), Exception);
    // A second connection to the same server is a Display of its own, and contexts of different
    // connections must not share even though the display name is equal.
    Display* otherConnection = XOpenDisplay(test::EnsureTestDisplay().c_str());
    TGLLinuxContext onOtherDisplay;
    onOtherDisplay.CreateOffscreen({otherConnection, 0}, 8, 8);
    try {
        context.ShareListsWith(&onOtherDisplay);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Incompatible contexts");
    }
    onOtherDisplay.DestroyGLContext();
    ReleaseDisplayContexts(otherConnection);
    XCloseDisplay(otherConnection);
}

TEST(GLXWindowTracking, ContextGoesBeforeAnAncestorWindow) {
    Display* display = TestXDisplay();
    TGLLinuxContext context;
    context.SetFlags({cfDoubleBuffered});
    TTestWindow parent(context);
    auto* visual =
        reinterpret_cast<XVisualInfo*>(context.ChooseWindowVisual(display, DefaultScreen(display)));
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, parent.XWindow(), visual->visual, AllocNone);
    Window child = XCreateWindow(display, parent.XWindow(), 0, 0, 16, 16, 0, visual->depth,
                                 InputOutput, visual->visual, CWColormap, &attributes);
    XFree(visual);
    context.CreateOnDevice({display, child});
    // Counted after creation, so the number includes the child's entry, and losing that entry
    // gives tracked - 1.
    const int tracked = TrackedWindowCount();
    NotifyWindowDestroying(display, child);  // the window itself: its owner handles it
    EXPECT_TRUE(context.IsCreated());
    // The context is on the child, but destroying the parent would destroy the child as well.
    // Notice for an ancestor must therefore remove the context while its window still exists.
    NotifyWindowDestroying(display, parent.XWindow());
    EXPECT_FALSE(context.IsCreated());
    EXPECT_EQ(TrackedWindowCount(), tracked - 1);
    XDestroyWindow(display, child);
    XFreeColormap(display, attributes.colormap);
}

// The window goes (another client destroys it) while the context's configuration is searched:
// the context cannot be made current on it, and creation reports that and leaves nothing.
TEST(GLXWindowTracking, FailedCreationLeavesNoTrackingEntry) {
    Display* display = TestXDisplay();
    TGLLinuxContext context;
    context.SetFlags({cfDoubleBuffered});
    auto* visual =
        reinterpret_cast<XVisualInfo*>(context.ChooseWindowVisual(display, DefaultScreen(display)));
    ASSERT_NE(visual, nullptr);
    XSetWindowAttributes attributes{};
    attributes.colormap =
        XCreateColormap(display, DefaultRootWindow(display), visual->visual, AllocNone);
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, visual->depth,
                      InputOutput, visual->visual, CWColormap, &attributes);
    XFree(visual);
    // The window is destroyed over another connection below, so the server must have created it
    // before that request arrives.
    XSync(display, False);
    const int tracked = TrackedWindowCount();
    Display* otherClient = XOpenDisplay(test::EnsureTestDisplay().c_str());
    // The first format try within CreateOnDevice serves as a moment in the middle of creation. The
    // hook is set only now because ChooseWindowVisual above runs the search too, before the window
    // exists.
    context.OnFormatTry = [&](const std::vector<int>&) {
        XDestroyWindow(otherClient, window);
        // Makes the server carry out the destruction before the search goes on, so that activation
        // reliably meets a missing window.
        XSync(otherClient, False);
        context.OnFormatTry = nullptr;
    };
    try {
        context.CreateOnDevice({display, window});
        ADD_FAILURE() << "creation succeeded";
    } catch (const EGLContext& e) {
        // rfind with position 0 can match only at the start, so this tests the prefix; the text
        // after it is left open and printed on failure.
        EXPECT_EQ(e.Message().rfind("Context activation failed: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(TrackedWindowCount(), tracked);
    EXPECT_FALSE(context.IsCreated());
    EXPECT_EQ(context.Acceleration(), acUnknown);
    XCloseDisplay(otherClient);
    XFreeColormap(display, attributes.colormap);
}

TEST(GLXWindowTracking, OnlyWindowsAreTracked) {
    Display* display = TestXDisplay();
    const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), 4, 4, 24);
    const int tracked = TrackedWindowCount();
    int calls = 0;
    // A pixmap is a drawable but not a window, so the request is dropped without an entry and
    // without an exception.
    TrackWindow(display, pixmap, [&] { ++calls; });
    TrackWindow(display, 0x7FFFFFF, [&] { ++calls; });  // no resource of the server
    EXPECT_EQ(TrackedWindowCount(), tracked);
    // The root window is the ancestor of every window on its screen, so a callback kept by mistake
    // for a window there would run now.
    NotifyWindowDestroying(display, DefaultRootWindow(display));
    EXPECT_EQ(calls, 0);
    XFreePixmap(display, pixmap);
}

// The first window of a fresh connection has the same number on every server: the contexts on
// two such windows are tracked apart, and the one's destruction leaves the other's entry.
TEST(GLXWindowTracking, WindowsOfOneNumberOnTwoDisplaysAreTrackedApart) {
    test::TestXServer firstServer, secondServer;
    Display* first = XOpenDisplay(firstServer.Name().c_str());
    Display* second = XOpenDisplay(secondServer.Name().c_str());
    ASSERT_TRUE(first && second);
    {
        // The inner block ends the windows and contexts while both connections are still open,
        // since their destructors use them. The windows are declared last and so go first.
        TGLLinuxContext onFirst, onSecond;
        onFirst.SetFlags({cfDoubleBuffered});
        onSecond.SetFlags({cfDoubleBuffered});
        TTestWindow firstWindow(onFirst, first), secondWindow(onSecond, second);
        // Only equal numbers put the tracking to the test: with different ones, entries kept by
        // window number alone would pass as well.
        ASSERT_EQ(firstWindow.XWindow(), secondWindow.XWindow());
        onFirst.CreateOnDevice(firstWindow.Device());
        onSecond.CreateOnDevice(secondWindow.Device());
        onFirst.DestroyGLContext();
        // The second context must still be found through its root window after the first one's
        // entry was removed. Had that removal taken the wrong entry, the context would stay
        // created.
        NotifyWindowDestroying(second, DefaultRootWindow(second));
        EXPECT_FALSE(onSecond.IsCreated());
    }
    ReleaseDisplayContexts(first);
    ReleaseDisplayContexts(second);
    XCloseDisplay(first);
    XCloseDisplay(second);
}

// An off-screen context made without a device lives on the window layer's connection, and goes
// when that connection closes.
TEST(GLXPbufferContext, WithoutADeviceUsesTheWindowLayersConnectionAndGoesWithIt) {
    // Sets up the display first, because an empty device without any display would lead to an EGL
    // pbuffer instead.
    test::EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    TGLLinuxContext context;
    context.CreateOffscreen({}, 8, 8);
    EXPECT_EQ(context.Backend(), TGLLinuxContext::bkGLXPbuffer);
    EXPECT_EQ(context.XDisplay(), XWindowSystem().TryXDisplay());
    // Closing the connection must destroy the context along with it, since the context would
    // otherwise refer to a Display that no longer exists.
    XWindowSystem().Close();
    EXPECT_FALSE(context.IsCreated());
    // The same object can be created again after that loss, and the rendering check shows that it
    // works on the new connection.
    context.CreateOffscreen({}, 8, 8);  // on the next connection
    EXPECT_EQ(context.XDisplay(), XWindowSystem().TryXDisplay());
    ExpectPbufferRendersAtItsSize(context, 8, 8);
}

}  // namespace
}  // namespace kavori
