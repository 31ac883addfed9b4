/*
 * Checks the line object on three levels: the OpenGL calls it emits, its properties and their text
 * form, and the pixels it gives on Mesa. Nodes are appended by AddNodes, the object is drawn
 * through Emitted into a list of call strings, and StyleCalls and StripCalls cut that list at the
 * glBegin of the line strip. What follows the strip is the markers of the nodes. The fixture's
 * line belongs to a scene, while tests that need a second or fresh line create their own without
 * one. The Mesa tests render, change the line, and render again to see that the change shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl/GLStateCache.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

// Blue is also the colour that nodes of a new line have, so a test that needs a visible difference
// sets red or green.
constexpr TVector kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

// Appends to whatever nodes the line already has, so a second call on the same line extends it. W
// is left as the node was created with.
void AddNodes(TLines& lines, std::initializer_list<TAffineVector> points) {
    for (const TAffineVector& p : points) {
        TGLLinesNode* node = lines.Nodes()->Add();
        node->SetX(p.x);
        node->SetY(p.y);
        node->SetZ(p.z);
    }
}

// Gives the tests a type that gtest can both compare and print. The comparison is exact, so
// expected values are ones that float arithmetic hits without rounding or that pass through
// unchanged.
std::vector<float> Components(const TVector& v) { return {v.x, v.y, v.z, v.w}; }

// The calls up to the line strip: what ApplyLineStyle sets.
Calls StyleCalls(const Calls& calls) {
    // With no strip in the list, find returns the end and the whole list comes back.
    return {calls.begin(), std::find(calls.begin(), calls.end(), "glBegin(GL_LINE_STRIP)")};
}

// The calls from the line strip to its end.
Calls StripCalls(const Calls& calls) {
    // Precondition: the list holds a strip and its glEnd, because the step of one past the found
    // glEnd needs an element there. The search for glEnd starts at the strip, so the result stops
    // at the strip's own end and leaves out later markers.
    auto begin = std::find(calls.begin(), calls.end(), "glBegin(GL_LINE_STRIP)");
    return {begin, std::find(begin, calls.end(), "glEnd()") + 1};
}

// The line is declared after the scene and is therefore destroyed before it, so the scene outlives
// the object that was given its address.
class Lines : public ::testing::Test {
protected:
    void SetUp() override { FLines.SetScene(&FScene); }
    NoticeCountingScene FScene{nullptr};
    TLines FLines{nullptr};
};

// ---- emission ----------------------------------------------------------------------------------

TEST_F(Lines, StripHasANodeOrASplineStepPerVertex) {
    struct Case {
        int Nodes;
        TLineSplineMode Mode;
        int Division;
        int Vertices;  // 0: nothing is emitted at all
    };
    // In spline mode the count is (nodes - 1) * division + 1: two nodes at division 10 give 11,
    // three at division 4 give 9. With lsmLines the division has no effect and each node is one
    // vertex. A single node makes no line, and not even the style calls or a marker are emitted.
    const std::vector<Case> cases = {
        {1, lsmCubicSpline, 10, 0}, {2, lsmCubicSpline, 10, 11}, {2, lsmCubicSpline, 1, 2},
        {3, lsmLines, 10, 3},       {3, lsmCubicSpline, 4, 9},
    };
    for (const Case& c : cases) {
        // A fresh line per case, since AddNodes would otherwise pile up nodes from the cases
        // before.
        TLines lines(nullptr);
        for (int i = 0; i < c.Nodes; ++i) AddNodes(lines, {{float(2 * i), 0, 0}});
        lines.SetSplineMode(c.Mode);
        lines.SetDivision(c.Division);
        const Calls calls = Emitted(lines);
        // This case has to leave the loop here, as StripCalls needs a strip to cut out.
        if (c.Vertices == 0) {
            EXPECT_TRUE(calls.empty()) << c.Nodes << " node(s)";
            continue;
        }
        const Calls strip = StripCalls(calls);
        EXPECT_EQ(CountCalls(strip, "glVertex3f("), c.Vertices)
            << c.Nodes << " nodes, division " << c.Division;
    }
    // Two nodes make a straight spline: the steps are evenly spaced along it.
    AddNodes(FLines, {{0, 0, 0}, {2, 4, 0}});
    // Element 0 of the strip is glBegin, so step k is element k + 1. The division is left at its
    // default of 10: step 5 is halfway at (1, 2, 0) and step 10 is the last node.
    FLines.SetSplineMode(lsmCubicSpline);
    const Calls strip = StripCalls(Emitted(FLines));
    EXPECT_EQ(strip[1], "glVertex3f(0, 0, 0)");
    EXPECT_EQ(strip[6], "glVertex3f(1, 2, 0)");
    EXPECT_EQ(strip[11], "glVertex3f(2, 4, 0)");
}

TEST_F(Lines, LineStyleStipplesAndBlendsOnlyWhenAsked) {
    struct Case {
        uint16_t Pattern;
        float Alpha;
        bool AntiAliased;
        Calls Style;
    };
    // Opens the style of all three cases; the attributes pushed here are restored by the
    // glPopAttrib that ends the drawing.
    const std::string push =
        "glPushAttrib(GL_CURRENT_BIT|GL_LINE_BIT|GL_LIGHTING_BIT|"
        "GL_ENABLE_BIT|GL_COLOR_BUFFER_BIT)";
    const std::string blend = "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)";
    // 65535 has all 16 bits set, a solid line, so no stipple call is expected. 0xF0F0 is 61680 in
    // the recorded call, and a stippled line blends even at alpha 1. The colour goes out with
    // three components at alpha 1 and with four at alpha 0.5. The order of the calls is part of
    // the expectation.
    const std::vector<Case> cases = {
        {65535,
         1,
         false,
         {push, "glDisable(GL_LIGHTING)", "glDisable(GL_LINE_SMOOTH)", "glLineWidth(3)",
          "glColor3fv([1, 0.5, 0])"}},
        {65535,
         0.5f,
         true,
         {push, "glDisable(GL_LIGHTING)", "glEnable(GL_LINE_SMOOTH)", "glLineWidth(3)",
          "glEnable(GL_BLEND)", blend, "glColor4fv([1, 0.5, 0, 0.5])"}},
        {0xF0F0,
         1,
         false,
         {push, "glDisable(GL_LIGHTING)", "glEnable(GL_LINE_STIPPLE)", "glEnable(GL_BLEND)", blend,
          "glLineStipple(1, 61680)", "glDisable(GL_LINE_SMOOTH)", "glLineWidth(3)",
          "glColor3fv([1, 0.5, 0])"}},
    };
    AddNodes(FLines, {{0, 0, 0}, {1, 0, 0}});
    // Without markers nothing is drawn after the strip, which leaves the pop as the last call.
    FLines.SetNodesAspect(lnaInvisible);
    FLines.SetLineWidth(3);
    // One line serves all cases, so each pass sets pattern, smoothing and colour anew, leaving no
    // value from the previous case.
    for (const Case& c : cases) {
        FLines.SetLinePattern(c.Pattern);
        FLines.SetAntiAliased(c.AntiAliased);
        FLines.LineColor()->SetColor({1, 0.5f, 0, c.Alpha});
        const Calls calls = Emitted(FLines);
        EXPECT_EQ(StyleCalls(calls), c.Style) << c.Pattern << ", alpha " << c.Alpha;
        EXPECT_EQ(calls.back(), "glPopAttrib()");
        // An unmatched push would leave an entry on the attribute stack after every drawing.
        EXPECT_EQ(CountCalls(calls, "glPushAttrib("), CountCalls(calls, "glPopAttrib("));
    }
}

// Whether a node follows is a matter of equal colours: one that still has the line's old node
// colour takes the new one, and one that differs keeps its own. Node 1 is made green first, so the
// change to red passes it by while nodes 0 and 2 change.
TEST_F(Lines, NodeColoursFollowTheNodeColourUnlessSetApart) {
    AddNodes(FLines, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(Components(FLines.Nodes()->Items(0)->Color()->AsVector()), Components(kBlue));
    FLines.Nodes()->Items(1)->Color()->SetColor(kGreen);
    FLines.NodeColor()->SetColor(kRed);
    EXPECT_EQ(Components(FLines.Nodes()->Items(0)->Color()->AsVector()), Components(kRed));
    EXPECT_EQ(Components(FLines.Nodes()->Items(1)->Color()->AsVector()), Components(kGreen));
    EXPECT_EQ(Components(FLines.Nodes()->Items(2)->Color()->AsVector()), Components(kRed));
    AddNodes(FLines, {{3, 0, 0}});  // a new node takes the current node colour
    EXPECT_EQ(Components(FLines.Nodes()->Items(3)->Color()->AsVector()), Components(kRed));
    // A node given the colour its line is about to take follows from then on.
    FLines.Nodes()->Items(1)->Color()->SetColor(kRed);
    // Changing a single component counts as a change of the node colour too: red (1, 0, 0, 1)
    // becomes (1, 0, 1, 1), and node 1 goes along because it was red just before.
    FLines.NodeColor()->SetBlue(1);
    EXPECT_EQ(Components(FLines.Nodes()->Items(1)->Color()->AsVector()),
              (std::vector<float>{1, 0, 1, 1}));
}

TEST_F(Lines, NodeColoursColourTheLineWhenAsked) {
    AddNodes(FLines, {{0, 0, 0}, {1, 0, 0}});
    // Node 0 keeps the default blue, so the two ends have different colours to blend between.
    FLines.Nodes()->Items(1)->Color()->SetColor(kRed);
    FLines.SetNodesAspect(lnaInvisible);
    FLines.SetOptions({loUseNodeColorForLines});
    EXPECT_EQ(StripCalls(Emitted(FLines)),
              (Calls{"glBegin(GL_LINE_STRIP)", "glColor4fv([0, 0, 1, 1])", "glVertex3f(0, 0, 0)",
                     "glColor4fv([1, 0, 0, 1])", "glVertex3f(1, 0, 0)", "glEnd()"}));
    // Along the spline, blended between the nodes of each segment; the last step is the last
    // node's.
    FLines.SetSplineMode(lsmCubicSpline);
    // Two steps over one segment give three vertices. Each is a colour call followed by a vertex
    // call after glBegin, which puts the colours at 1, 3 and 5. The middle one is half blue and
    // half red, (0.5, 0, 0.5, 1).
    FLines.SetDivision(2);
    const Calls strip = StripCalls(Emitted(FLines));
    EXPECT_EQ((Calls{strip[1], strip[3], strip[5]}),
              (Calls{"glColor4fv([0, 0, 1, 1])", "glColor4fv([0.5, 0, 0.5, 1])",
                     "glColor4fv([1, 0, 0, 1])"}));
}

TEST_F(Lines, EachNodeGetsTheMarkerOfTheAspect) {
    struct Case {
        TLineNodesAspect Aspect;
        std::string Mark;  // a call that only this marker makes, once per node
    };
    // Each mark has to be a call that the strip and the other parts of the same marker do not
    // make, or the count of two, one per node, would be off.
    const std::vector<Case> cases = {
        {lnaAxes, "glVertex3f(0, 0, 1)"},  // the z axis, half of NodeSize 2 long
        {lnaCube, "glColorMaterial(GL_FRONT, GL_EMISSION)"},
        {lnaDodecahedron, "glScalef(2, 2, 2)"},
    };
    AddNodes(FLines, {{1, 2, 3}, {4, 5, 6}});
    // One node differs from the default blue so that the cube check further down can find its
    // colour exactly once.
    FLines.Nodes()->Items(1)->Color()->SetColor(kRed);
    FLines.SetNodeSize(2);
    for (const Case& c : cases) {
        FLines.SetNodesAspect(c.Aspect);
        const Calls calls = Emitted(FLines);
        EXPECT_EQ(CountCalls(calls, c.Mark), 2) << c.Mark;
        EXPECT_EQ(CountCalls(calls, "glTranslatef(1, 2, 3)"), 1);
        EXPECT_EQ(CountCalls(calls, "glTranslatef(4, 5, 6)"), 1);
        // Balanced matrices keep the translation of one node from adding to that of the next.
        EXPECT_EQ(CountCalls(calls, "glPushMatrix()"), CountCalls(calls, "glPopMatrix()"));
    }
    FLines.SetNodesAspect(lnaCube);
    EXPECT_EQ(CountCalls(Emitted(FLines), "glColor4fv([1, 0, 0, 1])"), 1);
    FLines.SetNodesAspect(lnaInvisible);
    EXPECT_EQ(CountCalls(Emitted(FLines), "glTranslatef("), 0);
}

// Compiled into a display list, the dodecahedron markers must set their colour even when the
// state shadows already hold it, and the shadows are reset once the line has been drawn.
TEST_F(Lines, DodecahedronMarkersSetTheirColourWhateverTheShadowsHold) {
    AddNodes(FLines, {{0, 0, 0}, {1, 0, 0}});
    FLines.SetNodesAspect(lnaDodecahedron);
    const TVector black{0, 0, 0, 1}, grey{0.2f, 0.2f, 0.2f, 1};
    {
        // Leaves the shadows holding the blue that the markers will ask for. The recorder's
        // lifetime ends with the block, before Emitted runs, so the calls made here are not among
        // those counted below.
        GLRecorder shadowsOnly;
        ApplyMaterialColors(GL_FRONT, &black.x, &grey.x, &kBlue.x, &black.x, 0);
    }
    // Both nodes are blue and one call is expected: the colour is sent in spite of the matching
    // shadow, but not repeated for the second marker.
    EXPECT_EQ(CountCalls(Emitted(FLines), "glMaterialfv(GL_FRONT, GL_DIFFUSE, [0, 0, 1, 1])"), 1);
    EXPECT_TRUE(FLines.RenderStyle().Contains(rsResetsStateCache));
}

// ---- properties --------------------------------------------------------------------------------

TEST_F(Lines, SizesClampAndExtentsCoverTheNodes) {
    // Values below the allowed range do not stick: a division of 0 and a node size of -2 both read
    // back as 1.
    FLines.SetDivision(0);
    FLines.SetNodeSize(-2);
    EXPECT_EQ(FLines.Division(), 1);
    EXPECT_EQ(FLines.NodeSize(), 1);
    // The extents are the largest magnitude per component over the nodes: x is max(1, 3) = 3, y is
    // max(2, 0.5) = 2, z is 2, and W counts as well with |-4| = 4. The scale of 5 does not enter
    // the result.
    AddNodes(FLines, {{1, -2, 0}, {-3, 0.5f, 2}});
    FLines.Nodes()->Items(1)->SetW(-4);
    FLines.Scale()->SetVector3(5, 5, 5);
    EXPECT_EQ(Components(FLines.HalfExtents()), (std::vector<float>{3, 2, 2, 4}));
}

TEST_F(Lines, AssignCopiesTheLineAndItsNodes) {
    TLines source(nullptr);
    AddNodes(source, {{1, 2, 3}, {4, 5, 6}});
    // Has to come before node 1 is coloured. Blue is the node colour of a new line, so a node set
    // to blue first would still match it and turn red along with node 0.
    source.NodeColor()->SetColor(kRed);
    source.Nodes()->Items(1)->Color()->SetColor(kBlue);  // set apart: not the node colour
    source.SetNodesAspect(lnaCube);
    source.SetNodeSize(3);
    source.SetDivision(4);
    source.SetSplineMode(lsmCubicSpline);
    source.SetOptions({loUseNodeColorForLines});
    source.LineColor()->SetColor(kGreen);
    source.SetLinePattern(0xAAAA);
    source.SetLineWidth(2);
    source.SetAntiAliased(true);
    source.Position()->SetPoint3(7, 8, 9);
    FLines.Assign(&source);
    ASSERT_EQ(FLines.Nodes()->Count(), 2);
    EXPECT_EQ(FLines.Nodes()->Items(1)->Z(), 6);
    EXPECT_EQ(Components(FLines.Nodes()->Items(0)->Color()->AsVector()), Components(kRed));
    EXPECT_EQ(Components(FLines.Nodes()->Items(1)->Color()->AsVector()), Components(kBlue));
    EXPECT_EQ(Components(FLines.NodeColor()->AsVector()), Components(kRed));
    EXPECT_EQ(FLines.NodesAspect(), lnaCube);
    EXPECT_EQ(FLines.NodeSize(), 3);
    EXPECT_EQ(FLines.Division(), 4);
    EXPECT_EQ(FLines.SplineMode(), lsmCubicSpline);
    EXPECT_EQ(FLines.Options(), TLinesOptions{loUseNodeColorForLines});
    EXPECT_EQ(Components(FLines.LineColor()->AsVector()), Components(kGreen));
    EXPECT_EQ(FLines.LinePattern(), 0xAAAA);
    EXPECT_EQ(FLines.LineWidth(), 2);
    EXPECT_TRUE(FLines.AntiAliased());
    EXPECT_EQ(FLines.Position()->X(), 0);  // the placement is not a line attribute
    // The copy's nodes follow its own node colour.
    FLines.NodeColor()->SetColor(kGreen);
    EXPECT_EQ(Components(FLines.Nodes()->Items(0)->Color()->AsVector()), Components(kGreen));
    EXPECT_EQ(Components(FLines.Nodes()->Items(1)->Color()->AsVector()), Components(kBlue));
}

// ---- stored form -------------------------------------------------------------------------------

TEST_F(Lines, StreamsAndReadsBackWithTheNodeColoursSetApart) {
    FLines.SetName("Lines1");
    AddNodes(FLines, {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}});
    // The node colour goes first here as well, so that all three nodes are red before two of them
    // are set apart.
    FLines.NodeColor()->SetColor(kRed);
    FLines.Nodes()->Items(1)->Color()->SetColor(kGreen);
    FLines.Nodes()->Items(2)->Color()->SetColor(kBlue);  // the colour of a new line's nodes
    FLines.SetNodesAspect(lnaDodecahedron);
    FLines.SetNodeSize(0.5f);
    FLines.SetDivision(6);
    FLines.SetSplineMode(lsmCubicSpline);
    FLines.SetLinePattern(0xFF00);
    FLines.SetLineWidth(2);
    FLines.LineColor()->SetColor({1, 1, 0, 0.5f});
    const std::string text = ComponentToText(&FLines);
    // Only the two nodes set apart store a colour; Options is always stored.
    size_t colours = 0;
    // The search also matches inside longer names, so LineColor.Color and NodeColor.Color are
    // counted together with the entries of the nodes.
    for (size_t at = text.find("Color.Color"); at != std::string::npos;
         at = text.find("Color.Color", at + 1))
        ++colours;
    EXPECT_EQ(colours, 4u) << text;  // LineColor, two nodes, NodeColor
    EXPECT_NE(text.find("  Options = []\n"), std::string::npos) << text;
    // The pattern is written in decimal: 0xFF00 is 65280.
    EXPECT_NE(text.find("  LinePattern = 65280\n"), std::string::npos) << text;

    TLines read(nullptr);
    ReadComponentFromText(text, &read);
    ASSERT_EQ(read.Nodes()->Count(), 3);
    EXPECT_EQ(read.Nodes()->Items(2)->Z(), 3);
    EXPECT_EQ(Components(read.Nodes()->Items(0)->Color()->AsVector()), Components(kRed));
    EXPECT_EQ(Components(read.Nodes()->Items(1)->Color()->AsVector()), Components(kGreen));
    // This blue equals the node colour that a line has before its own is read, so the check shows
    // that reading the red NodeColor leaves a stored node colour alone.
    EXPECT_EQ(Components(read.Nodes()->Items(2)->Color()->AsVector()), Components(kBlue));
    EXPECT_EQ(Components(read.NodeColor()->AsVector()), Components(kRed));
    EXPECT_EQ(read.NodesAspect(), lnaDodecahedron);
    EXPECT_EQ(read.NodeSize(), 0.5f);
    EXPECT_EQ(read.Division(), 6);
    EXPECT_EQ(read.SplineMode(), lsmCubicSpline);
    EXPECT_EQ(read.LinePattern(), 0xFF00);
    EXPECT_EQ(read.LineWidth(), 2);
    EXPECT_EQ(Components(read.LineColor()->AsVector()), (std::vector<float>{1, 1, 0, 0.5f}));
    // Writing the copy again must give the same text, which also covers the name and anything not
    // compared one by one.
    EXPECT_EQ(ComponentToText(&read), text);
    // Read back, the nodes follow the node colour read with them.
    read.NodeColor()->SetColor(kGreen);
    EXPECT_EQ(Components(read.Nodes()->Items(0)->Color()->AsVector()), Components(kGreen));
    EXPECT_EQ(Components(read.Nodes()->Items(2)->Color()->AsVector()), Components(kBlue));
}

TEST_F(Lines, DefaultsStoreOnlyWhatIsAlwaysStored) {
    FLines.SetName("Lines1");
    const std::string text = ComponentToText(&FLines);
    // These properties still have their defaults, and a default value is left out of the text.
    for (const char* name : {"LinePattern", "LineWidth", "AntiAliased", "NodesAspect", "NodeSize",
                             "Division", "SplineMode"})
        EXPECT_EQ(text.find(name), std::string::npos) << name << " in\n" << text;
    // The colours and the options are written even when nobody has changed them.
    for (const char* name : {"LineColor.Color", "NodeColor.Color", "Options = []"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " not in\n" << text;
}

TEST(LinesClass, IsRegisteredAtStartUp) { EXPECT_EQ(FindClass("TLines"), TLines::StaticClass()); }

// ---- rendered on Mesa --------------------------------------------------------------------------

class LinesOnMesa : public PrimitiveOnMesa {
protected:
    // The eye is on the z axis, 3 units in front of the plane z = 0 in which the lines of these
    // tests lie.
    void SetUp() override {
        SetEye(0, 0, 3);
        PrimitiveOnMesa::SetUp();
    }
};

TEST_F(LinesOnMesa, TranslucentLineBlendsWithTheBackground) {
    TLines lines(nullptr);
    AddNodes(lines, {{-1, 0, 0}, {1, 0, 0}});
    lines.SetNodesAspect(lnaInvisible);
    // Five pixels are wide enough for the probed centre to fall inside the line, while the probe
    // at y = 0.5 stays well outside it.
    lines.SetLineWidth(5);
    lines.LineColor()->SetColor({1, 0, 0, 1});
    Render(lines);
    EXPECT_EQ(PixelAt(0, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(0, 0.5, 0), kBackground);
    lines.LineColor()->SetAlpha(0.5f);
    Render(lines);
    const Rgb blended = PixelAt(0, 0, 0);
    // Half of the red line gives about 128 and half of the blue background another 128 in its own
    // channel. The tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(blended[0], 128, 2);
    EXPECT_EQ(blended[1], 0);
    EXPECT_NEAR(blended[2], 128, 2);
}

// The line is compiled into a display list: changes of its nodes and colours rebuild it.
TEST_F(LinesOnMesa, ChangedNodesRebuildTheLine) {
    TLines lines(nullptr);
    AddNodes(lines, {{-1, 0, 0}, {1, 0, 0}});
    lines.SetNodesAspect(lnaInvisible);
    lines.SetLineWidth(5);
    lines.SetOptions({loUseNodeColorForLines});
    // Both nodes still have the default colour and so follow this one, which makes the whole line
    // green.
    lines.NodeColor()->SetColor({0, 1, 0, 1});
    Render(lines);
    EXPECT_EQ(PixelAt(0, 0, 0), (Rgb{0, 255, 0}));
    // Both ends move by the same amount, so the line stays level: its old place must show the
    // background and y = 0.5 the line.
    lines.Nodes()->Items(0)->SetY(0.5f);
    lines.Nodes()->Items(1)->SetY(0.5f);
    Render(lines);
    EXPECT_EQ(PixelAt(0, 0, 0), kBackground);
    EXPECT_EQ(PixelAt(0, 0.5, 0), (Rgb{0, 255, 0}));
    // Colours set on the nodes themselves, not through NodeColor, must cause a rebuild too.
    lines.Nodes()->Items(0)->Color()->SetColor({1, 1, 0, 1});
    lines.Nodes()->Items(1)->Color()->SetColor({1, 1, 0, 1});
    Render(lines);
    EXPECT_EQ(PixelAt(0, 0.5, 0), (Rgb{255, 255, 0}));
}

}  // namespace
}  // namespace kavori::test
