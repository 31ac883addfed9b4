/*
 * Checks TPolygon in three ways: by the GL and GLU calls it emits, by the settings that survive
 * Assign and the text form, and by the pixels it leaves on Mesa. The call tests fill a contour
 * with AddNodes, record it through Emitted and cut the list into faces or normals, so they compare
 * text and need no picture. The Mesa test renders a concave contour and probes single points
 * inside and outside it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"

namespace kavori::test {
namespace {

// Appends to the contour, so repeated calls extend it. A caller that holds its points in a vector
// passes them one by one, because a vector does not convert to an initializer_list.
void AddNodes(TPolygonBase& polygon, std::initializer_list<TAffineVector> points) {
    for (const TAffineVector& p : points) {
        TGLNode* node = polygon.Nodes()->Add();
        node->SetX(p.x);
        node->SetY(p.y);
        node->SetZ(p.z);
    }
}

// The calls of one face, from gluTessBeginPolygon to gluTessEndPolygon.
std::vector<Calls> Faces(const Calls& calls) {
    std::vector<Calls> faces;
    for (const std::string& call : calls) {
        // Calls before the first face are dropped, and calls after a gluTessEndPolygon stay with
        // the face before them. Entry 0 of a face is its gluTessBeginPolygon.
        if (call.starts_with("gluTessBeginPolygon(")) faces.emplace_back();
        if (!faces.empty()) faces.back().push_back(call);
    }
    return faces;
}

// The normals sent before each face (glNormal3fv), in order.
Calls Normals(const Calls& calls) {
    Calls normals;
    for (const std::string& call : calls)
        if (call.starts_with("glNormal3fv(") || call.starts_with("gluTessNormal("))
            normals.push_back(call);
    return normals;
}

// The square's edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1); the first face gets
// it and the second gets it negated. The strings are compared exactly, hence the -0 entries. For
// (0, 0, 0), (1, 0, 0), (2, 0, 0) the product is zero and no normal is sent, yet both faces are
// still drawn; with fewer than three nodes there are none.
TEST(Polygon, FacesGetTheContourNormalUnlessTheFirstNodesAreCollinear) {
    struct Case {
        const char* Name;
        std::vector<TAffineVector> Nodes;
        Calls Normals;
    };
    const std::vector<Case> cases = {
        {"one node", {{0, 0, 0}}, {}},
        {"two nodes", {{0, 0, 0}, {1, 0, 0}}, {}},
        {"a square",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {"glNormal3fv([0, 0, 1])", "gluTessNormal(ptr, 0, 0, 1)", "glNormal3fv([-0, -0, -1])",
          "gluTessNormal(ptr, -0, -0, -1)"}},
        {"collinear first nodes", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {}},
    };
    for (const Case& c : cases) {
        TPolygon polygon(nullptr);
        for (const TAffineVector& p : c.Nodes) AddNodes(polygon, {p});
        const Calls calls = Emitted(polygon);
        EXPECT_EQ(Normals(calls), c.Normals) << c.Name;
        EXPECT_EQ(Faces(calls).size(), c.Nodes.size() < 3 ? 0u : 2u) << c.Name;
    }
}

TEST(Polygon, BottomFaceRunsTheContourBackwardsAndSplinesAddSteps) {
    TPolygon polygon(nullptr);
    AddNodes(polygon, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    std::vector<Calls> faces = Faces(Emitted(polygon));
    ASSERT_EQ(faces.size(), 2u);
    // Entries 0 and 1 of a face come before its vertices, so the three contour points sit at 2 to
    // 4.
    EXPECT_EQ((Calls{faces[0][2], faces[0][3], faces[0][4], faces[1][2], faces[1][3], faces[1][4]}),
              (Calls{"gluTessVertex(ptr, [0, 0, 0], ptr)", "gluTessVertex(ptr, [2, 0, 0], ptr)",
                     "gluTessVertex(ptr, [0, 2, 0], ptr)", "gluTessVertex(ptr, [0, 2, 0], ptr)",
                     "gluTessVertex(ptr, [2, 0, 0], ptr)", "gluTessVertex(ptr, [0, 0, 0], ptr)"}));

    polygon.SetParts({ppTop});
    polygon.SetDivision(4);  // no steps along the straight contour
    faces = Faces(Emitted(polygon));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(CountCalls(faces[0], "gluTessVertex("), 3);
    polygon.SetSplineMode(lsmCubicSpline);
    // The count fits two spans of four steps between the three nodes, plus the end point: 2 * 4 +
    // 1 = 9.
    EXPECT_EQ(CountCalls(Emitted(polygon), "gluTessVertex("), 9);
    polygon.SetParts({});
    EXPECT_EQ(CountCalls(Emitted(polygon), "gluTessBeginPolygon("), 0);
}

TEST(Polygon, AssignAndStreamKeepTheContourAndItsSettings) {
    TPolygon source(nullptr);
    source.SetName("Polygon1");
    AddNodes(source, {{0, 0, 0}, {2, 0, 0}, {0, 2, 1}});
    source.SetDivision(0);  // stored as 1
    source.SetSplineMode(lsmCubicSpline);
    source.SetParts({ppBottom});
    source.Material()->SetBlendingMode(bmTransparency);
    EXPECT_EQ(source.Division(), 1);

    TPolygon copy(nullptr);
    copy.Assign(&source);
    const std::string text = ComponentToText(&source);
    EXPECT_NE(text.find("  Parts = [ppBottom]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Division = 1\n"), std::string::npos) << text;
    TPolygon read(nullptr);
    ReadComponentFromText(text, &read);
    for (const TPolygon* polygon : {&copy, &read}) {
        ASSERT_EQ(polygon->Nodes()->Count(), 3);
        // The third node alone has a Z other than 0, so this catches a lost coordinate or a
        // changed order.
        EXPECT_EQ(polygon->Nodes()->Items(2)->Z(), 1);
        EXPECT_EQ(polygon->Division(), 1);
        EXPECT_EQ(polygon->SplineMode(), lsmCubicSpline);
        EXPECT_EQ(polygon->Parts(), TPolygonParts{ppBottom});
    }
    EXPECT_EQ(copy.Material()->BlendingMode(), bmOpaque);  // only the polygon's own settings
    EXPECT_EQ(read.Material()->BlendingMode(), bmTransparency);

    TPolygon plain(nullptr);
    plain.SetName("Polygon2");
    const std::string defaults = ComponentToText(&plain);
    // Properties at their defaults, the empty node list among them, are left out of the text.
    for (const char* name : {"Parts", "Division", "SplineMode", "Nodes"})
        EXPECT_EQ(defaults.find(name), std::string::npos) << name << " in\n" << defaults;
}

TEST(PolygonClass, IsRegisteredAtStartUp) {
    EXPECT_EQ(FindClass("TPolygon"), TPolygon::StaticClass());
}

// ---- rendered on Mesa --------------------------------------------------------------------------

// A "U" in the XY plane: two arms joined at the bottom, the notch between them open upwards.
void AddU(TPolygon& polygon) {
    AddNodes(polygon, {{-0.8f, -0.8f, 0},
                       {0.8f, -0.8f, 0},
                       {0.8f, 0.8f, 0},
                       {0.4f, 0.8f, 0},
                       {0.4f, -0.4f, 0},
                       {-0.4f, -0.4f, 0},
                       {-0.4f, 0.8f, 0},
                       {-0.8f, 0.8f, 0}});
}

using PolygonOnMesa = PrimitiveOnMesa;

// Seen from either side (back faces are culled), the concave contour is filled exactly: the arms
// and the bottom are drawn, the notch and the outside are not.
TEST_F(PolygonOnMesa, ConcaveContourFillsExactlyItsInsideFromBothSides) {
    TPolygon polygon(nullptr);
    AddU(polygon);
    // Emission does not depend on the light, so a drawn pixel has full red from either side.
    polygon.Material()->FrontProperties()->Emission()->SetColor({1, 1, 0, 1});
    for (const float z : {3.0f, -3.0f}) {
        SetEye(0, 0, z);
        Render(polygon);
        for (const TAffineVector& inside :
             {TAffineVector{-0.6f, 0.6f, 0}, {0.6f, 0.6f, 0}, {0, -0.6f, 0}, {-0.6f, -0.6f, 0}})
            EXPECT_EQ(PixelAt(inside.x, inside.y, 0)[0], 255)
                << "eye at z " << z << ", " << inside.x << ", " << inside.y;
        for (const TAffineVector& outside :
             {TAffineVector{0, 0.4f, 0}, {0, 0, 0}, {0.9f, 0, 0}, {0, -0.9f, 0}})
            EXPECT_EQ(PixelAt(outside.x, outside.y, 0), kBackground)
                << "eye at z " << z << ", " << outside.x << ", " << outside.y;
    }
    // Without the bottom face nothing shows from below.
    polygon.SetParts({ppTop});
    // The eye is still at z = -3 from the last pass of the loop, which is why dropping the bottom
    // face empties this point.
    Render(polygon);
    EXPECT_EQ(PixelAt(0, -0.6, 0), kBackground);
}

}  // namespace
}  // namespace kavori::test
