// Texture-coordinate routing: the calls each of the fifteen entries issues under each routing,
// and how requests, updates and nesting change the routing.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "gl/XOpenGL.h"
#include "platform/SysUtils.h"
#include "tests/support/CapabilityCheck.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestEgl.h"

namespace kavori {
namespace {

using Calls = std::vector<std::string>;

// Calls the routed texture-coordinate entries, which are global function pointers, and compares
// the GL calls they issue with the sequence expected for each routing. A routing request repoints
// the entries at once, or at the end of the outermost update if one is open. The fixture starts
// and ends each test with coordinates dropped, and switches the multitexture flag on by hand,
// because routing to the second unit asserts it. Recorded calls cover the sequences; the last test
// uses a real context to see that the values arrive at the right units.
class XOpenGLRouting : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedMultitexture = GL_ARB_multitexture;
        GL_ARB_multitexture = true;
        InitializeXOpenGL();
    }
    void TearDown() override {
        InitializeXOpenGL();
        GL_ARB_multitexture = FSavedMultitexture;
    }

    // The calls one entry issues under the routing established by route.
    Calls CallsUnder(void (*route)(), const std::function<void()>& call) {
        // Routing comes before the recorder, so only the calls of the entry itself are logged.
        // This works because the entries look up the gl pointers when they are called; if they
        // kept copies from the time of routing, they would bypass the recorder.
        route();
        test::GLRecorder recorder;
        call();
        return recorder.TakeCalls();
    }

private:
    bool FSavedMultitexture = false;
};

// Decides how a call reaches the second unit: coordinates have multitexture variants that name the
// unit, unit state needs glActiveTextureARB around the call, and client arrays need
// glClientActiveTextureARB.
enum Group { Coordinate, UnitState, ClientState };

struct EntryCase {
    const char* Label;
    Group Kind;
    std::function<void()> Call;
    std::string MainCall;    // the OpenGL call on the main unit
    std::string SecondCall;  // for coordinates: the multitexture call for the second unit
};

const GLfloat kCoords[4] = {0.25f, 0.5f, 0.75f, 1.0f};
// glTexGeniv logs this as the number 9218, because array elements are written as plain numbers,
// while the scalar glTexGeni shows the name GL_SPHERE_MAP.
const GLint kModes[1] = {GLint(GL_SPHERE_MAP)};

std::vector<EntryCase> EntryCases() {
    // The lambdas read the routed pointers when they run. Storing the pointers themselves would
    // fix each entry to the routing in force when the list was built.
    return {
        {"TexCoord2f", Coordinate, [] { RoutedTexCoord2f(0.5f, 0.25f); }, "glTexCoord2f(0.5, 0.25)",
         "glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5, 0.25)"},
        {"TexCoord2fv", Coordinate, [] { RoutedTexCoord2fv(kCoords); },
         "glTexCoord2fv([0.25, 0.5])", "glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, [0.25, 0.5])"},
        {"TexCoord3f", Coordinate, [] { RoutedTexCoord3f(1, 2, 3); }, "glTexCoord3f(1, 2, 3)",
         "glMultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 2, 3)"},
        {"TexCoord3fv", Coordinate, [] { RoutedTexCoord3fv(kCoords); },
         "glTexCoord3fv([0.25, 0.5, 0.75])",
         "glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, [0.25, 0.5, 0.75])"},
        {"TexCoord4f", Coordinate, [] { RoutedTexCoord4f(1, 2, 3, 4); }, "glTexCoord4f(1, 2, 3, 4)",
         "glMultiTexCoord4fARB(GL_TEXTURE1_ARB, 1, 2, 3, 4)"},
        {"TexCoord4fv", Coordinate, [] { RoutedTexCoord4fv(kCoords); },
         "glTexCoord4fv([0.25, 0.5, 0.75, 1])",
         "glMultiTexCoord4fvARB(GL_TEXTURE1_ARB, [0.25, 0.5, 0.75, 1])"},
        {"TexGenf", UnitState, [] { RoutedTexGenf(GL_S, GL_TEXTURE_GEN_MODE, 2.0f); },
         "glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, 2)", ""},
        {"TexGenfv", UnitState, [] { RoutedTexGenfv(GL_T, GL_OBJECT_PLANE, kCoords); },
         "glTexGenfv(GL_T, GL_OBJECT_PLANE, [0.25, 0.5, 0.75, 1])", ""},
        {"TexGeni", UnitState, [] { RoutedTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); },
         "glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)", ""},
        {"TexGeniv", UnitState, [] { RoutedTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, kModes); },
         "glTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, [9218])", ""},
        {"Enable", UnitState, [] { RoutedEnable(GL_TEXTURE_GEN_S); }, "glEnable(GL_TEXTURE_GEN_S)",
         ""},
        {"Disable", UnitState, [] { RoutedDisable(GL_TEXTURE_2D); }, "glDisable(GL_TEXTURE_2D)",
         ""},
        {"TexCoordPointer", ClientState, [] { RoutedTexCoordPointer(2, GL_FLOAT, 8, kCoords); },
         "glTexCoordPointer(2, GL_FLOAT, 8, ptr)", ""},
        {"EnableClientState", ClientState, [] { RoutedEnableClientState(GL_TEXTURE_COORD_ARRAY); },
         "glEnableClientState(GL_TEXTURE_COORD_ARRAY)", ""},
        {"DisableClientState", ClientState,
         [] { RoutedDisableClientState(GL_TEXTURE_COORD_ARRAY); },
         "glDisableClientState(GL_TEXTURE_COORD_ARRAY)", ""},
    };
}

// The sequence the routing table prescribes for one entry.
Calls Expected(TTexCoordRouting routing, const EntryCase& entry) {
    if (routing == tcrNone) return {};
    if (routing == tcrMainOnly) return {entry.MainCall};
    // No unit selection is expected here, since the unit is an argument of the call. That matters
    // between glBegin and glEnd, where coordinates are allowed but glActiveTextureARB is not.
    if (entry.Kind == Coordinate) {
        if (routing == tcrBoth) return {entry.MainCall, entry.SecondCall};
        return {entry.SecondCall};
    }
    const std::string select =
        entry.Kind == UnitState ? "glActiveTextureARB" : "glClientActiveTextureARB";
    // Unit 0 is selected again at the end, so code outside the routed entries keeps working on the
    // main unit.
    const Calls onSecond = {select + "(GL_TEXTURE1_ARB)", entry.MainCall,
                            select + "(GL_TEXTURE0_ARB)"};
    if (routing == tcrSecondOnly) return onSecond;
    // The main call goes first and relies on unit 0 being active already. RoutedEnable under
    // tcrBoth thus gives glEnable, select unit 1, glEnable, select unit 0.
    Calls both = {entry.MainCall};
    both.insert(both.end(), onSecond.begin(), onSecond.end());
    return both;
}

TEST_F(XOpenGLRouting, EveryEntryFollowsTheRoutingTable) {
    const std::pair<TTexCoordRouting, void (*)()> routings[] = {
        {tcrNone, RouteTexCoordsToNone},
        {tcrMainOnly, RouteTexCoordsToMain},
        {tcrBoth, RouteTexCoordsToBoth},
        {tcrSecondOnly, RouteTexCoordsToSecond},
    };
    // Runs all fifteen entries under each of the four routings. The list is built anew for every
    // routing, which is harmless as its lambdas hold no state.
    for (const auto& [routing, route] : routings)
        for (const EntryCase& entry : EntryCases())
            EXPECT_EQ(CallsUnder(route, entry.Call), Expected(routing, entry))
                << entry.Label << " under routing " << int(routing);
}

TEST_F(XOpenGLRouting, StartsWithCoordinatesDropped) {
    EXPECT_EQ(TexCoordRouting(), tcrNone);
    test::GLRecorder recorder;
    RoutedTexCoord2f(0.5f, 0.5f);
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(XOpenGLRouting, AnUpdateAppliesOnlyItsLastRequestAtTheEnd) {
    test::GLRecorder recorder;
    BeginRoutingUpdate();
    RouteTexCoordsToMain();
    RouteTexCoordsToBoth();
    RoutedTexCoord2f(1, 0);  // still routed to nowhere
    EXPECT_EQ(TexCoordRouting(), tcrNone);
    // Two requests are pending in turn and only the later one counts. The coordinate (1, 0) sent
    // during the update stays dropped, so the log below starts with (0, 1).
    EndRoutingUpdate();
    EXPECT_EQ(TexCoordRouting(), tcrBoth);
    RoutedTexCoord2f(0, 1);
    EXPECT_EQ(recorder.Calls(),
              (Calls{"glTexCoord2f(0, 1)", "glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0, 1)"}));
}

TEST_F(XOpenGLRouting, OnlyTheOutermostUpdateSwitches) {
    BeginRoutingUpdate();
    BeginRoutingUpdate();
    RouteTexCoordsToSecond();
    // Closes the inner update only; the request for the second unit stays pending and the routing
    // does not change yet.
    EndRoutingUpdate();
    EXPECT_EQ(TexCoordRouting(), tcrNone);
    // Still inside the outer update, so this replaces the pending request, and the second unit is
    // never routed.
    RouteTexCoordsToMain();
    EndRoutingUpdate();
    EXPECT_EQ(TexCoordRouting(), tcrMainOnly);
}

TEST_F(XOpenGLRouting, AnUpdateEndingOnTheCurrentRoutingChangesNothing) {
    RouteTexCoordsToMain();
    BeginRoutingUpdate();
    RouteTexCoordsToBoth();
    // Brings the pending request back to the routing already in force, so ending the update has
    // nothing to switch.
    RouteTexCoordsToMain();
    EndRoutingUpdate();
    EXPECT_EQ(TexCoordRouting(), tcrMainOnly);
    test::GLRecorder recorder;
    RoutedTexCoord2f(1, 1);
    EXPECT_EQ(recorder.Calls(), (Calls{"glTexCoord2f(1, 1)"}));
}

TEST_F(XOpenGLRouting, RequestingTheCurrentRoutingKeepsTheEntries) {
    RouteTexCoordsToBoth();
    // Keeps the function that the pointer holds now. Repeating the request must leave it
    // unchanged, whereas a different routing must install another one.
    const auto entry = RoutedTexCoord2f;
    RouteTexCoordsToBoth();
    EXPECT_EQ(RoutedTexCoord2f, entry);
    RouteTexCoordsToMain();
    EXPECT_NE(RoutedTexCoord2f, entry);
}

TEST_F(XOpenGLRouting, TheSecondUnitNeedsMultitexturing) {
    GL_ARB_multitexture = false;
    EXPECT_THROW(RouteTexCoordsToBoth(), EAssertionFailed);
    EXPECT_THROW(RouteTexCoordsToSecond(), EAssertionFailed);
    // The assertion comes before any change, so a refused request leaves the former routing in
    // force.
    EXPECT_EQ(TexCoordRouting(), tcrNone);
    // Routing to the main unit uses no multitexture call and therefore works without the
    // extension.
    RouteTexCoordsToMain();
    EXPECT_EQ(TexCoordRouting(), tcrMainOnly);
}

// The current texture coordinates of one unit, as the driver holds them.
std::array<GLfloat, 4> CurrentTexCoords(GLenum unit) {
    std::array<GLfloat, 4> coords{};
    // GL_CURRENT_TEXTURE_COORDS is answered for the active unit. Unit 0 is selected again
    // afterwards, because the routed entries expect it.
    glActiveTextureARB(unit);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords.data());
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return coords;
}

TEST(XOpenGLOnTheDriver, CoordinatesReachTheRoutedUnits) {
    test::TestEglContext context;
    test::BindAndDetectForEgl();
    ASSERT_TRUE(GL_ARB_multitexture);
    RouteTexCoordsToSecond();
    RoutedTexCoord2f(0.25f, 0.75f);
    // Unit 0 still has OpenGL's initial coordinates (0, 0, 0, 1), so nothing leaked to it. On unit
    // 1 the two-value call fills in 0 and 1 for the rest.
    EXPECT_EQ(CurrentTexCoords(GL_TEXTURE0_ARB), (std::array<GLfloat, 4>{0, 0, 0, 1}));
    EXPECT_EQ(CurrentTexCoords(GL_TEXTURE1_ARB), (std::array<GLfloat, 4>{0.25f, 0.75f, 0, 1}));
    RouteTexCoordsToBoth();
    // Issued under tcrBoth, so it must switch generation on for both units; the loop below asks
    // each unit in turn.
    RoutedEnable(GL_TEXTURE_GEN_S);
    RoutedTexCoord2f(0.5f, 0.125f);
    EXPECT_EQ(CurrentTexCoords(GL_TEXTURE0_ARB), (std::array<GLfloat, 4>{0.5f, 0.125f, 0, 1}));
    EXPECT_EQ(CurrentTexCoords(GL_TEXTURE1_ARB), (std::array<GLfloat, 4>{0.5f, 0.125f, 0, 1}));
    for (GLenum unit : {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB}) {
        glActiveTextureARB(unit);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_S), GL_TRUE) << unit;
    }
    // The loop ends with unit 1 active, so the main unit is selected again.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    // There is no fixture here, so the test itself drops the routing and selects GLX again for
    // whatever runs next in the process.
    InitializeXOpenGL();
    SetWindowSystem(wsGLX);
}

}  // namespace
}  // namespace kavori
