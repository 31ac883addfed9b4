/*
 * Checks a helper cube that is drawn as dashed wire edges while designing or when made visible at
 * run time, and that rays pass through. One expected GL call list serves both the object and the
 * free drawing function, with the dash calls cut out for solid lines. A shared fixture attaches
 * the cube to a scene that counts change notices, so tests reset that counter before the step they
 * measure. The remaining tests cover barycentre, extents, copying, the text form and the pixels of
 * a rendered cube.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/OpenGL12.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

// The dashed wire cube of size 2 in red.
const Calls kDashedRedCubeOfSizeTwo = {
    "glPushAttrib(GL_CURRENT_BIT|GL_LINE_BIT|GL_LIGHTING_BIT|GL_ENABLE_BIT|GL_COLOR_BUFFER_BIT)",
    "glDisable(GL_LIGHTING)",
    "glEnable(GL_LINE_SMOOTH)",
    "glEnable(GL_LINE_STIPPLE)",
    "glEnable(GL_BLEND)",
    "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
    "glLineStipple(1, 52428)",
    "glLineWidth(1)",
    "glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, [0.2, 0.2, 0.2, 1])",
    "glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, [0.8, 0.8, 0.8, 1])",
    "glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, [0, 0, 0, 1])",
    "glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, [0, 0, 0, 1])",
    "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0)",
    "glColorMaterial(GL_FRONT, GL_EMISSION)",
    "glEnable(GL_COLOR_MATERIAL)",
    "glColor4fv([1, 0, 0, 1])",
    "glBegin(GL_LINE_STRIP)",
    "glVertex3f(1, -1, -1)",
    "glVertex3f(1, 1, -1)",
    "glVertex3f(1, 1, 1)",
    "glVertex3f(1, -1, 1)",
    "glVertex3f(1, -1, -1)",
    "glVertex3f(-1, -1, -1)",
    "glVertex3f(-1, -1, 1)",
    "glVertex3f(-1, 1, 1)",
    "glVertex3f(-1, 1, -1)",
    "glVertex3f(1, 1, -1)",
    "glEnd()",
    "glBegin(GL_LINES)",
    "glVertex3f(1, 1, 1)",
    "glVertex3f(-1, 1, 1)",
    "glVertex3f(-1, -1, -1)",
    "glVertex3f(-1, 1, -1)",
    "glVertex3f(1, -1, 1)",
    "glVertex3f(-1, -1, 1)",
    "glEnd()",
    "glPopAttrib()"};

// The scene is declared before the cube, so it is destroyed after it and the cube never outlives
// the scene it is attached to. The size and colour set here match the expected call list: size 2
// puts the corners at plus and minus 1.
class DummyCube : public ::testing::Test {
protected:
    void SetUp() override {
        FCube.SetScene(&FScene);
        FCube.SetCubeSize(2);
        FCube.EdgeColor()->SetColor({1, 0, 0, 1});
    }
    NoticeCountingScene FScene{nullptr};
    TDummyCube FCube{nullptr};
};

TEST_F(DummyCube, ShowsTheDashedCubeOnlyWhileDesignedOrWhenVisibleAtRunTime) {
    struct Case {
        bool Designing, VisibleAtRunTime;
        Calls Expected;
    };
    // Either flag alone is enough to show the cube; only with both off does it emit nothing at
    // all, not even state calls.
    const Case cases[] = {{false, false, {}},
                          {true, false, kDashedRedCubeOfSizeTwo},
                          {false, true, kDashedRedCubeOfSizeTwo},
                          {true, true, kDashedRedCubeOfSizeTwo}};
    for (const Case& c : cases) {
        // The same cube goes through all rows, so each result must follow the current flags and
        // not those of the row before.
        FCube.SetDesigning(c.Designing);
        FCube.SetVisibleAtRunTime(c.VisibleAtRunTime);
        EXPECT_EQ(Emitted(FCube), c.Expected) << c.Designing << " " << c.VisibleAtRunTime;
    }
    // The object draws directly, in contrast to the frustrum, whose test expects this style to be
    // absent.
    EXPECT_TRUE(FCube.RenderStyle().Contains(rsDirectDraw));
}

TEST(WireCube, UndashedLinesAreNeitherStippledNorBlended) {
    // The recorder must exist before the drawing call, whose GL calls it collects.
    GLRecorder recorder;
    DrawWireCube(false, {1, 0, 0, 1}, 2);
    Calls expected = kDashedRedCubeOfSizeTwo;
    // Removes entries 3 to 6: enabling stipple, enabling blending, the blend function and the
    // stipple pattern. Line smoothing before them and the line width after them stay.
    expected.erase(expected.begin() + 3, expected.begin() + 7);
    EXPECT_EQ(recorder.Calls(), expected);
}

TEST_F(DummyCube, IsNeverHitByARay) {
    const TVector rays[][2] = {{{0, 0, 5, 1}, {0, 0, -1, 0}},  // through the centre
                               {{0, 0, 0, 1}, {1, 0, 0, 0}},   // from inside
                               {{3, -3, 0, 1}, {-1, 1, 0, 0}}};
    // The sevens are markers: a refused ray must not write to either output.
    TVector point{7, 7, 7, 7}, normal{7, 7, 7, 7};
    for (const auto& ray : rays) EXPECT_FALSE(FCube.IntersectRay(ray[0], ray[1], &point, &normal));
    EXPECT_EQ(point.x, 7);
    EXPECT_EQ(normal.x, 7);
}

TEST_F(DummyCube, BarycentreIsTheMeanOfItsChildrenOrItsOwnPosition) {
    FCube.Position()->SetPoint3(3, 4, 5);
    auto world = [](TVector v) { return std::vector<float>{v.x, v.y, v.z, v.w}; };
    EXPECT_EQ(world(FCube.WorldBarycenter()), (std::vector<float>{3, 4, 5, 1}));

    // Back at the origin, so the children's local positions are also their world positions.
    FCube.Position()->SetPoint3(0, 0, 0);
    FCube.CreateChild(TDummyCube::StaticClass());
    FCube.CreateChild(TDummyCube::StaticClass())->Position()->SetPoint3(2, 0, 0);
    // The first child stays at 0 and the second is at 2, so the mean is (0 + 2) / 2 = 1. Counting
    // the parent as well would give 2 / 3.
    EXPECT_EQ(world(FCube.WorldBarycenter()), (std::vector<float>{1, 0, 0, 1}));
}

TEST_F(DummyCube, ExtentsAreHalfTheSizeTimesTheScale) {
    // The sign of the size must not matter: |-3| / 2 = 1.5, and the x scale of 2 makes it 3.
    FCube.SetCubeSize(-3);
    FCube.Scale()->SetVector3(2, 1, 1);
    const TVector half = FCube.HalfExtents();
    EXPECT_EQ((std::vector<float>{half.x, half.y, half.z, half.w}),
              (std::vector<float>{3, 1.5f, 1.5f, 0}));
}

TEST_F(DummyCube, SettersInvalidateTheStructureOnlyOnARealChange) {
    // Attaching and configuring the cube in SetUp may already have raised notices, so counting
    // starts here.
    FScene.Notices = 0;
    // Both calls repeat the present value, 2 from SetUp and the default false, so no notice may
    // follow.
    FCube.SetCubeSize(2);
    FCube.SetVisibleAtRunTime(false);
    EXPECT_EQ(FScene.Notices, 0);
    FCube.SetCubeSize(4);
    FCube.SetVisibleAtRunTime(true);
    TGLColor blue(nullptr);
    blue.InitializeValue({0, 0, 1, 1});
    FCube.SetEdgeColor(&blue);
    // Exactly one notice each for size, visibility and colour.
    EXPECT_EQ(FScene.Notices, 3);
    EXPECT_EQ(FCube.EdgeColor()->Blue(), 1);
    // The colour's value is copied into the cube's own object; the caller keeps its object, which
    // here is a local.
    EXPECT_NE(FCube.EdgeColor(), &blue);
    FCube.EdgeColor()->SetGreen(1);  // the colour's own change rebuilds too
    EXPECT_GE(FScene.Notices, 4);
    EXPECT_TRUE(FCube.Changes().Contains(ocStructure));
}

TEST_F(DummyCube, AssignCopiesSizeColourAndVisibilityAndSignals) {
    TDummyCube source(nullptr);
    source.SetCubeSize(5);
    source.EdgeColor()->SetColor({0, 1, 0, 1});
    source.SetVisibleAtRunTime(true);
    source.Position()->SetPoint3(1, 2, 3);
    // Reset so that the notice checked below comes from Assign.
    FScene.Notices = 0;
    FCube.Assign(&source);
    EXPECT_EQ(FCube.CubeSize(), 5);
    EXPECT_EQ(FCube.EdgeColor()->Green(), 1);
    EXPECT_EQ(FCube.EdgeColor()->Red(), 0);
    EXPECT_TRUE(FCube.VisibleAtRunTime());
    // Shows that the inherited placement is copied too.
    EXPECT_EQ(FCube.Position()->Y(), 2);
    EXPECT_GE(FScene.Notices, 1);
}

TEST_F(DummyCube, StreamsThroughAFormDescription) {
    FCube.SetName("Dummy1");
    const std::string plain = ComponentToText(&FCube);
    EXPECT_NE(plain.find("  CubeSize = 2\n"), std::string::npos) << plain;
    // The colour is stored as its four components in binary, in the order red, green, blue, alpha.
    EXPECT_NE(plain.find("  EdgeColor.Color = {\n    0000803F00000000000000000000803F}\n"),
              std::string::npos)
        << plain;
    // False is the default and is not written.
    EXPECT_EQ(plain.find("VisibleAtRunTime"), std::string::npos) << plain;

    FCube.SetVisibleAtRunTime(true);
    const std::string text = ComponentToText(&FCube);
    EXPECT_NE(text.find("  VisibleAtRunTime = True\n"), std::string::npos) << text;
    TDummyCube read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(read.CubeSize(), 2);
    EXPECT_EQ(read.EdgeColor()->Red(), 1);
    EXPECT_EQ(read.EdgeColor()->Blue(), 0);
    EXPECT_TRUE(read.VisibleAtRunTime());
}

TEST(DummyCubeClass, IsRegisteredAtStartUp) {
    EXPECT_EQ(FindClass("TDummyCube"), TDummyCube::StaticClass());
}

// ---- rendered on Mesa --------------------------------------------------------------------------

class DummyCubeOnMesa : public PrimitiveOnMesa {
protected:
    // How many pixels show the red edge colour.
    static int RedPixels() {
        int count = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const Rgb p = Pixel(x, y);
                // The edges are smoothed and blended, so their pixels are mixtures and an exact
                // match with red would miss many. The bounds must also reject the background,
                // which the zero count at run time confirms.
                count += p[0] > 100 && p[2] < 200;
            }
        return count;
    }
};

TEST_F(DummyCubeOnMesa, DesignedCubeShowsItsDashedEdgesAndNothingAtRunTime) {
    TDummyCube cube(nullptr);
    // RedPixels looks for red, so the edge colour has to be set before counting.
    cube.EdgeColor()->SetColor({1, 0, 0, 1});
    Render(cube);
    EXPECT_EQ(RedPixels(), 0);
    // Only the design flag changes between the two renderings, so the new red pixels come from it.
    cube.SetDesigning(true);
    Render(cube);
    EXPECT_GT(RedPixels(), 30);
    EXPECT_EQ(PixelAt(0.2, 0.1, 0.5), kBackground);  // inside the front face: no faces drawn
}

}  // namespace
}  // namespace kavori::test
