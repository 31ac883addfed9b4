// Creating, using and destroying contexts many times leaves nothing behind: no X resource in
// the server, no OpenGL object, and no growth of the process.
#include <gtest/gtest.h>
// Xlib's macros clash with the test framework's names: it comes after.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <fstream>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "tests/support/TestDisplay.h"

namespace kavori {
namespace {

// The number of X resources the server holds for the client owning `probe`.
int ClientResourceCount(Display* display, XID probe) {
    int clientCount = 0;
    XResClient* clients = nullptr;
    int total = -1;
    if (!XResQueryClients(display, &clientCount, &clients)) return total;
    for (int i = 0; i < clientCount; ++i) {
        if ((probe & ~clients[i].resource_mask) != clients[i].resource_base) continue;
        int typeCount = 0;
        XResType* types = nullptr;
        if (XResQueryClientResources(display, clients[i].resource_base, &typeCount, &types)) {
            total = 0;
            for (int t = 0; t < typeCount; ++t) total += int(types[t].count);
            XFree(types);
        }
    }
    XFree(clients);
    return total;
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

void Configure(TGLLinuxContext& context) {
    context.SetFlags({cfDoubleBuffered});
    context.SetDepthBits(24);
}

// One cycle: a context with a display list and a texture, used once and destroyed. Returns
// the list's name (names are not reused by the driver, so they count the cycles).
GLuint OneCycle(Display* display, const TGLDevice& device, bool onWindow) {
    TGLLinuxContext context;
    Configure(context);
    if (onWindow)
        context.CreateOnDevice(device);
    else
        context.CreateOffscreen({display, 0}, 32, 32);
    TGLListHandle list;
    TGLTextureHandle texture;
    context.Activate();
    list.Allocate();
    texture.Allocate();
    glNewList(list.Handle(), GL_COMPILE);
    glEndList();
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    glClear(GL_COLOR_BUFFER_BIT);
    context.SwapBuffers();
    context.Deactivate();
    const GLuint name = list.Handle();
    context.DestroyGLContext();
    EXPECT_EQ(list.Handle(), 0u);
    return name;
}

TEST(GLContextCycles, ThousandCyclesLeaveNothingBehind) {
    Display* display = test::TestXDisplay();
    TGLLinuxContext probeContext;
    Configure(probeContext);
    auto* visual = reinterpret_cast<XVisualInfo*>(
        probeContext.ChooseWindowVisual(display, DefaultScreen(display)));
    ASSERT_NE(visual, nullptr);
    XSetWindowAttributes attributes{};
    attributes.colormap =
        XCreateColormap(display, DefaultRootWindow(display), visual->visual, AllocNone);
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 32, 32, 0, visual->depth,
                      InputOutput, visual->visual, CWColormap, &attributes);
    XFree(visual);
    const TGLDevice device{display, window};

    // Warm up: the first cycles create the display's share root and the driver's caches.
    for (int i = 0; i < 20; ++i) OneCycle(display, device, i % 2 == 0);
    const int resourcesBefore = ClientResourceCount(display, window);
    const long memoryBefore = ResidentKilobytes();
    const GLuint firstName = OneCycle(display, device, true);
    GLuint lastName = 0;
    for (int i = 0; i < 1000; ++i) lastName = OneCycle(display, device, i % 2 == 0);
    const int resourcesAfter = ClientResourceCount(display, window);
    const long memoryGrowth = ResidentKilobytes() - memoryBefore;

    // A context sharing with every one of them sees none of their lists and textures.
    TGLLinuxContext witness;
    witness.CreateOffscreen({display, 0}, 8, 8);
    witness.Activate();
    int objectsLeft = 0;
    for (GLuint name = 1; name <= lastName; ++name)
        objectsLeft += glIsList(name) + glIsTexture(name);
    witness.Deactivate();

    ASSERT_GE(resourcesBefore, 0);
    EXPECT_EQ(resourcesAfter, resourcesBefore);
    EXPECT_GT(lastName, firstName);
    EXPECT_EQ(objectsLeft, 0);
    EXPECT_LT(memoryGrowth, 4096);
    std::printf(
        "1000 cycles: X resources %d -> %d, GL objects left %d of names up to %u, resident memory "
        "%+ld KiB\n",
        resourcesBefore, resourcesAfter, objectsLeft, lastName, memoryGrowth);

    XDestroyWindow(display, window);
    XFreeColormap(display, attributes.colormap);
}

}  // namespace
}  // namespace kavori
