/*
 * Checks the cube from its vertex calls to its pixels: the quads it sends, its bounds, the change
 * notices of its setters, its stored text form and its look on Mesa. The expected faces are
 * spelled out once as call lists and joined in drawing order by the tests. Most of the other tests
 * share a fixture whose cube sits in a scene that counts notices; the rendered ones make cubes of
 * their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "scene/KavoriBuffer.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

// The calls of one face: the normal, then texture coordinate and vertex four times.
struct FaceVertex {
    const char* TexCoord;
    const char* Vertex;
};
// Builds the call texts in the form the recorder writes them. The normal is always element 0,
// which lets a test replace it alone.
Calls Face(const std::string& normal, const std::vector<FaceVertex>& vertices) {
    Calls calls{"glNormal3f(" + normal + ")"};
    for (const FaceVertex& v : vertices) {
        calls.push_back(std::string("glTexCoord2fv([") + v.TexCoord + "])");
        calls.push_back(std::string("glVertex3f(") + v.Vertex + ")");
    }
    return calls;
}

// The six faces of a cube of width 2, height 4 and depth 6, in the order they are drawn.
const Calls kFront =
    Face("0, 0, 1",
         {{"1, 1", "1, 2, 3"}, {"0, 1", "-1, 2, 3"}, {"0, 0", "-1, -2, 3"}, {"1, 0", "1, -2, 3"}});
// As on the other faces, the corners run counter-clockwise seen from outside, which OpenGL takes
// for a front face by default. Seen from -z, x = 1 is on the left, so the list goes down the left
// edge first and comes back up the right one.
const Calls kBack = Face(
    "0, 0, -1",
    {{"0, 1", "1, 2, -3"}, {"0, 0", "1, -2, -3"}, {"1, 0", "-1, -2, -3"}, {"1, 1", "-1, 2, -3"}});
const Calls kLeft = Face(
    "-1, 0, 0",
    {{"1, 1", "-1, 2, 3"}, {"0, 1", "-1, 2, -3"}, {"0, 0", "-1, -2, -3"}, {"1, 0", "-1, -2, 3"}});
const Calls kRight =
    Face("1, 0, 0",
         {{"0, 1", "1, 2, 3"}, {"0, 0", "1, -2, 3"}, {"1, 0", "1, -2, -3"}, {"1, 1", "1, 2, -3"}});
const Calls kTop =
    Face("0, 1, 0",
         {{"0, 1", "-1, 2, -3"}, {"0, 0", "-1, 2, 3"}, {"1, 0", "1, 2, 3"}, {"1, 1", "1, 2, -3"}});
const Calls kBottom = Face(
    "0, -1, 0",
    {{"0, 0", "-1, -2, -3"}, {"1, 0", "1, -2, -3"}, {"1, 1", "1, -2, 3"}, {"0, 1", "-1, -2, 3"}});

class Cube : public ::testing::Test {
protected:
    void SetUp() override { FCube.SetScene(&FScene); }
    // Declared before the cube and so destroyed after it: the cube never holds a scene that is
    // already gone.
    NoticeCountingScene FScene{nullptr};
    TCube FCube{nullptr};
};

TEST_F(Cube, EmitsTheSelectedFacesAsOneBatchOfQuads) {
    FCube.SetCubeWidth(2);
    FCube.SetCubeHeight(4);
    FCube.SetCubeDepth(6);
    EXPECT_EQ(
        Emitted(FCube),
        Join({{"glBegin(GL_QUADS)"}, kFront, kBack, kLeft, kRight, kTop, kBottom, {"glEnd()"}}));
    // The order within the set does not matter: the left face is still drawn before the top. An
    // empty set still opens and closes the batch.
    FCube.SetParts({cpTop, cpLeft});
    EXPECT_EQ(Emitted(FCube), Join({{"glBegin(GL_QUADS)"}, kLeft, kTop, {"glEnd()"}}));
    FCube.SetParts({});
    EXPECT_EQ(Emitted(FCube), (Calls{"glBegin(GL_QUADS)", "glEnd()"}));
}

TEST_F(Cube, InsideNormalsFlipOnlyTheNormals) {
    FCube.SetCubeWidth(2);
    FCube.SetCubeHeight(4);
    FCube.SetCubeDepth(6);
    FCube.SetParts({cpFront, cpTop});
    FCube.SetNormalDirection(ndInside);
    // Only element 0 of each copy changes. Texture coordinates and corner order stay, so the faces
    // keep their winding.
    Calls front = kFront, top = kTop;
    front[0] = "glNormal3f(0, 0, -1)";
    top[0] = "glNormal3f(0, -1, 0)";
    EXPECT_EQ(Emitted(FCube), Join({{"glBegin(GL_QUADS)"}, front, top, {"glEnd()"}}));
}

TEST_F(Cube, ScaleWidensTheExtentsButNotTheVertices) {
    FCube.Scale()->SetVector3(2, 1, 1);
    const TVector half = FCube.HalfExtents();
    EXPECT_EQ((std::vector<float>{half.x, half.y, half.z, half.w}),
              (std::vector<float>{1, 0.5f, 0.5f, 0}));
    EXPECT_FLOAT_EQ(FCube.BoundingRadius(), 1);
    FCube.SetParts({cpRight});
    // Element 3 is the first vertex, after glBegin, the normal and a texture coordinate. It stays
    // at half the width, 0.5, while the x extent above is 0.5 * 2 = 1.
    EXPECT_EQ(Emitted(FCube)[3], "glVertex3f(0.5, 0.5, 0.5)");
}

TEST_F(Cube, SettersInvalidateTheStructureOnlyOnARealChange) {
    EXPECT_TRUE(FCube.RenderStyle().Contains(rsDirectDraw));
    // Starts the count afresh, so that only the setters below are measured. The first three pass
    // the values the cube already has; the next five each change something and give one notice
    // each.
    FScene.Notices = 0;
    FCube.SetCubeWidth(1);
    FCube.SetParts(cAllCubeParts);
    FCube.SetNormalDirection(ndOutside);
    EXPECT_EQ(FScene.Notices, 0);
    FCube.SetCubeWidth(3);
    FCube.SetCubeHeight(3);
    FCube.SetCubeDepth(3);
    FCube.SetParts({cpTop});
    FCube.SetNormalDirection(ndInside);
    EXPECT_EQ(FScene.Notices, 5);  // drawn directly: every invalidation repaints
    EXPECT_TRUE(FCube.Changes().Contains(ocStructure));
}

TEST_F(Cube, AssignCopiesTheBoxAndTheInheritedState) {
    TCube source(nullptr);
    source.SetCubeDepth(2);
    source.SetParts({cpBack});
    source.SetNormalDirection(ndInside);
    source.Position()->SetPoint3(1, 2, 3);
    source.Material()->SetBlendingMode(bmAdditive);
    FCube.Assign(&source);
    EXPECT_EQ(FCube.CubeDepth(), 2);
    EXPECT_EQ(FCube.Parts(), TCubeParts{cpBack});
    EXPECT_EQ(FCube.NormalDirection(), ndInside);
    EXPECT_EQ(FCube.Position()->X(), 1);
    EXPECT_EQ(FCube.Material()->BlendingMode(), bmAdditive);
}

// ---- stored form -------------------------------------------------------------------------------

TEST_F(Cube, SizeIsStoredAsTwelveBytesOnlyWhenNotTheDefault) {
    FCube.SetName("Cube1");
    const std::string plain = ComponentToText(&FCube);
    EXPECT_EQ(plain.find("CubeSize"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Parts"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("NormalDirection"), std::string::npos) << plain;
    FCube.SetCubeDepth(2);
    FCube.SetParts({cpTop, cpFront});
    FCube.SetNormalDirection(ndInside);
    const std::string text = ComponentToText(&FCube);
    // Width, height and depth go into one block in this order, which is why there is no separate
    // CubeWidth entry; they read back below as 1, 1 and 2.
    EXPECT_NE(text.find("  CubeSize = {\n    0000803F0000803F00000040}\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  Parts = [cpTop, cpFront]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  NormalDirection = ndInside\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("CubeWidth"), std::string::npos) << text;

    TCube read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ((std::vector<float>{read.CubeWidth(), read.CubeHeight(), read.CubeDepth()}),
              (std::vector<float>{1, 1, 2}));
    EXPECT_EQ(read.Parts(), (TCubeParts{cpTop, cpFront}));
    EXPECT_EQ(read.NormalDirection(), ndInside);
}

// The text holds two values, 8 bytes instead of 12. The width of 5, which is not the default,
// shows that a refused block leaves the size as it was.
TEST_F(Cube, SizeOfAnotherLengthIsRefused) {
    TCube read(nullptr);
    read.SetCubeWidth(5);
    EXPECT_THROW(
        ReadComponentFromText("object C: TCube\n  CubeSize = {0000803F0000803F}\nend\n", &read),
        EReadError);
    EXPECT_EQ(read.CubeWidth(), 5);
}

// A property of the material is written under a dotted name within the cube's own entry, and
// reading it back reaches the material of the new cube.
TEST_F(Cube, MaterialIsStoredAsNestedProperties) {
    FCube.SetName("Cube1");
    FCube.Material()->SetBlendingMode(bmTransparency);
    const std::string text = ComponentToText(&FCube);
    EXPECT_NE(text.find("  Material.BlendingMode = bmTransparency\n"), std::string::npos) << text;
    TCube read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(read.Material()->BlendingMode(), bmTransparency);
}

TEST(CubeClass, IsRegisteredAtStartUp) { EXPECT_EQ(FindClass("TCube"), TCube::StaticClass()); }

// ---- rendered on Mesa --------------------------------------------------------------------------

using CubeOnMesa = PrimitiveOnMesa;

TEST_F(CubeOnMesa, OuterFacesAreFrontFacesAndTheTopIsLit) {
    TCube cube(nullptr);
    Render(cube);
    const auto top = Pixel(32, 39), front = Pixel(27, 28), right = Pixel(37, 28);
    const Rgb background = kBackground;
    // Two probes far from the cube make sure that the image is not simply filled.
    EXPECT_EQ(Pixel(2, 2), background);
    EXPECT_EQ(Pixel(61, 61), background);
    // Top: the default diffuse 0.8 under white light plus the ambient; the sides only ambient.
    EXPECT_GE(top[0], 200) << top[0];
    EXPECT_EQ(top[0], top[2]);
    EXPECT_NE(front, background);
    EXPECT_NE(right, background);
    EXPECT_LT(front[0], 40) << front[0];
    // Neither side gets any diffuse light from above, so both show the same ambient colour.
    EXPECT_EQ(front, right);

    // Inside normals point the top face down, away from the light.
    cube.SetNormalDirection(ndInside);
    // The flipped normal does not change the winding, so the top is still drawn, only dark; the
    // second check tells that from a missing face.
    Render(cube);
    EXPECT_LT(Pixel(32, 39)[0], 40);
    EXPECT_NE(Pixel(32, 39), background);
}

TEST_F(CubeOnMesa, MaterialColourAndSizeShowInTheImage) {
    TCube cube(nullptr);
    cube.Material()->FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1});
    cube.SetCubeWidth(3);  // reaches further to the lower right
    Render(cube);
    const auto top = Pixel(32, 39);
    EXPECT_GE(top[0], 200);
    // Green has no diffuse part left, only the ambient one.
    EXPECT_LT(top[1], 60);
    EXPECT_NE(Pixel(50, 22), kBackground);
    // The same pixel has to become background again, which shows that the new size replaces the
    // drawn geometry.
    cube.SetCubeWidth(1);
    Render(cube);
    EXPECT_EQ(Pixel(50, 22), kBackground);
}

}  // namespace
}  // namespace kavori::test
