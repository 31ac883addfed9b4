#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "scene/GLMisc.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/TestEgl.h"

namespace kavori::test {
namespace {

using Calls = std::vector<std::string>;

// A component owning a node collection, counting the notices it receives.
class TNodeOwner : public TGLUpdateAbleComponent {
    KAVORI_CLASS(TNodeOwner, TGLUpdateAbleComponent)
public:
    explicit TNodeOwner(TComponent* owner) : TGLUpdateAbleComponent(owner) {}
    static void Publish(TPublisher<TNodeOwner>& p) { p.Object("Nodes", &TNodeOwner::Nodes); }
    TGLNodes* Nodes() const { return const_cast<TGLNodes*>(&FNodes); }
    void SignalChange(TObject* sender) override {
        ++FNotices;
        EXPECT_EQ(sender, &FNodes);
    }
    int FNotices = 0;

private:
    TGLNodes FNodes{this};
};

void AddNodes(TGLNodes& nodes, std::initializer_list<TVector> points) {
    for (const TVector& p : points) nodes.Add()->AsVector() = p;
}

TEST(Nodes, ComponentsSignalTheOwnerThroughTheCollection) {
    TNodeOwner owner(nullptr);
    TGLNode* node = owner.Nodes()->Add();
    owner.FNotices = 0;
    node->SetX(1);
    node->SetW(4);
    EXPECT_EQ(owner.FNotices, 1);
    owner.Nodes()->BeginUpdate();
    node->SetY(2);
    owner.Nodes()->Add();
    EXPECT_EQ(owner.FNotices, 1);
    owner.Nodes()->EndUpdate();
    EXPECT_GT(owner.FNotices, 1);
    EXPECT_EQ(node->AsVector().y, 2);

    TGLNode copy;
    copy.Assign(node);
    EXPECT_EQ(copy.W(), 4);
    copy.SetZ(3);  // no collection: only the write
    EXPECT_EQ(copy.Z(), 3);

    TCollection plain(TGLNode::StaticClass());
    auto* stray = static_cast<TGLNode*>(plain.Add());
    EXPECT_THROW(stray->SetX(5), EInvalidCast);
    EXPECT_EQ(stray->X(), 5);
}

TEST(Nodes, StreamOnlyNonZeroComponentsAndShowThemInTheDisplayName) {
    TNodeOwner owner(nullptr);
    owner.SetName("Line1");
    AddNodes(*owner.Nodes(), {{0, 0, 0, 0}, {0.5f, 0, -2, 0}});
    EXPECT_EQ(ComponentToText(&owner),
              "object Line1: TNodeOwner\n"
              "  Nodes = <\n"
              "    item\n"
              "    end\n"
              "    item\n"
              "      X = 0.5s\n"
              "      Z = -2\n"
              "    end>\n"
              "end\n");
    EXPECT_EQ(owner.Nodes()->Items(1)->DisplayName(), "0.5000; 0.0000; -2.0000");
}

// Nodes that span no plane have the null vector as their normal, never a non-finite one.
TEST(Nodes, ContourNormalOfNodesWithoutAPlaneIsNull) {
    const std::vector<std::vector<TVector>> cases = {
        {{0, 0, 0, 0}, {2, 0, 0, 0}},                               // two nodes
        {{0, 0, 0, 0}, {1, 1, 0, 0}, {3, 3, 0, 0}},                 // the first three collinear
        {{1, 2, 3, 0}, {1, 2, 3, 0}, {0, 5, 0, 0}},                 // two of them coincident
        {{0, 0, 0, 0}, {1, 0, 0, 0}, {-4, 0, 0, 0}, {0, 1, 0, 0}},  // a plane only later
    };
    for (const auto& points : cases) {
        TNodeOwner owner(nullptr);
        for (const TVector& p : points) owner.Nodes()->Add()->AsVector() = p;
        const TAffineVector n = owner.Nodes()->ContourNormal();
        EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0)
            << points.size() << " nodes: " << n.x << ", " << n.y << ", " << n.z;
    }
}

TEST(Nodes, ContourNormalAndSpline) {
    TNodeOwner owner(nullptr);
    TGLNodes& nodes = *owner.Nodes();
    AddNodes(nodes, {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 3, 0, 0}});
    const TAffineVector normal = nodes.ContourNormal();
    EXPECT_FLOAT_EQ(normal.z, 1);
    EXPECT_FLOAT_EQ(std::hypot(normal.x, normal.y), 0);
    const auto spline = nodes.BuildSpline();
    const TAffineVector atNode = spline->EvaluateAffine(1);
    EXPECT_NEAR(atNode.x, 2, 1e-6);
    EXPECT_NEAR(atNode.y, 0, 1e-6);
}

class TessellatedPolygonCalls : public ::testing::Test {
protected:
    TNodeOwner FOwner{nullptr};
    TGLNodes& FNodes = *FOwner.Nodes();
    GLRecorder FRecorder;

    int CountOf(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : FRecorder.Calls()) n += call.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(TessellatedPolygonCalls, FewerThanThreeNodesIssueNothing) {
    AddNodes(FNodes, {{0, 0, 0, 0}, {1, 0, 0, 0}});
    FNodes.DrawTessellatedPolygon(false, nullptr, 1, false);
    EXPECT_TRUE(FRecorder.Calls().empty());
}

TEST_F(TessellatedPolygonCalls, NodesAreFedInOrderWithTheNormal) {
    AddNodes(FNodes, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    const TAffineVector normal{0, 0, 1};
    FNodes.DrawTessellatedPolygon(false, &normal, 1, true);
    EXPECT_EQ(FRecorder.Calls(),
              (Calls{"gluNewTess()", "gluTessCallback(ptr, GLU_TESS_BEGIN, ptr)",
                     "gluTessCallback(ptr, GLU_TESS_VERTEX, ptr)",
                     "gluTessCallback(ptr, GLU_TESS_END, ptr)",
                     "gluTessCallback(ptr, GLU_TESS_ERROR, ptr)",
                     "gluTessCallback(ptr, GLU_TESS_COMBINE, ptr)", "glNormal3fv([0, 0, 1])",
                     "gluTessNormal(ptr, 0, 0, 1)", "gluTessBeginPolygon(ptr, null)",
                     "gluTessBeginContour(ptr)", "gluTessVertex(ptr, [0, 1, 0], ptr)",
                     "gluTessVertex(ptr, [1, 0, 0], ptr)", "gluTessVertex(ptr, [0, 0, 0], ptr)",
                     "gluTessEndContour(ptr)", "gluTessEndPolygon(ptr)", "gluDeleteTess(ptr)"}));
}

TEST_F(TessellatedPolygonCalls, SplineDivisionsFeedEveryStep) {
    AddNodes(FNodes, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1, 0, 0}});
    FNodes.DrawTessellatedPolygon(false, nullptr, 4, false);
    EXPECT_EQ(CountOf("gluTessVertex("), 9);
    EXPECT_EQ(CountOf("glNormal3fv("), 0);
    const auto& calls = FRecorder.Calls();
    auto firstVertex = std::find(calls.begin(), calls.end(), "gluTessVertex(ptr, [0, 0, 0], ptr)");
    ASSERT_NE(firstVertex, calls.end());
    // Parameters 0, 0.25, ... 2: the nodes come at steps 4 and 8.
    EXPECT_EQ((firstVertex + 4)->rfind("gluTessVertex(ptr, [1, ", 0), 0u) << *(firstVertex + 4);
    EXPECT_EQ((firstVertex + 8)->rfind("gluTessVertex(ptr, [2, 1, ", 0), 0u) << *(firstVertex + 8);
}

// Mesa's rasteriser threads stay alive until the process ends, and under the sanitizers the
// leak checker's scan of the threads at exit can then crash on them; rasterising in the calling
// thread avoids that. It takes effect when the process creates its first context here, as it
// does when each test runs in its own process.
struct TRasteriseInTheCallingThread {
    TRasteriseInTheCallingThread() { setenv("LP_NUM_THREADS", "0", 0); }
};

// Renders node contours with the real tessellator into an off-screen context, white on black
// in the default [-1, 1] view.
class TessellatedPolygonOnTheDriver : private TRasteriseInTheCallingThread, public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadOpenGL());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
    }
    // Whether the pixel at (x, y) in view coordinates was drawn.
    bool Filled(float x, float y) const {
        const int px = int((x + 1) * 0.5f * float(FContext.Width()));
        const int py = int((y + 1) * 0.5f * float(FContext.Height()));
        return FContext.ReadPixel(px, py)[0] == 255;
    }
    void Draw(bool textured = false) {
        if (textured) RouteTexCoordsToMain();
        GLRecorder recorder(GLRecorder::Forward);
        FNodes.DrawTessellatedPolygon(textured, nullptr, 1, false);
        FCalls = recorder.TakeCalls();
        RouteTexCoordsToNone();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    int CountOf(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : FCalls) n += call.rfind(prefix, 0) == 0;
        return n;
    }

    TestEglContext FContext{64, 64};
    TNodeOwner FOwner{nullptr};
    TGLNodes& FNodes = *FOwner.Nodes();
    Calls FCalls;
};

TEST_F(TessellatedPolygonOnTheDriver, ConcaveContourLeavesItsNotchEmpty) {
    // A "U": two arms joined at the bottom.
    AddNodes(FNodes, {{-0.8f, -0.8f, 0, 0},
                      {0.8f, -0.8f, 0, 0},
                      {0.8f, 0.8f, 0, 0},
                      {0.4f, 0.8f, 0, 0},
                      {0.4f, -0.4f, 0, 0},
                      {-0.4f, -0.4f, 0, 0},
                      {-0.4f, 0.8f, 0, 0},
                      {-0.8f, 0.8f, 0, 0}});
    Draw(true);
    EXPECT_TRUE(Filled(-0.6f, 0.6f));
    EXPECT_TRUE(Filled(0.6f, 0.6f));
    EXPECT_TRUE(Filled(0, -0.6f));
    EXPECT_FALSE(Filled(0, 0.4f));
    EXPECT_FALSE(Filled(0.9f, 0));
    EXPECT_EQ(CountOf("glTexCoord2fv("), CountOf("glVertex3fv("));
    EXPECT_GT(CountOf("glBegin("), 0);
    EXPECT_EQ(CountOf("glBegin("), CountOf("glEnd("));
}

TEST_F(TessellatedPolygonOnTheDriver, SelfIntersectingContourGetsCombinedVertices) {
    // A bow tie crossing at the origin: both wings are filled, above and below them is not.
    AddNodes(FNodes,
             {{-0.8f, -0.8f, 0, 0}, {0.8f, 0.8f, 0, 0}, {0.8f, -0.8f, 0, 0}, {-0.8f, 0.8f, 0, 0}});
    Draw();
    EXPECT_TRUE(Filled(-0.6f, 0));
    EXPECT_TRUE(Filled(0.6f, 0));
    EXPECT_FALSE(Filled(0, 0.6f));
    EXPECT_FALSE(Filled(0, -0.6f));
    EXPECT_NE(std::find(FCalls.begin(), FCalls.end(), "glVertex3fv([0, 0, 0])"), FCalls.end());
}

TEST_F(TessellatedPolygonOnTheDriver, CombinedVerticesMayOutnumberTheNodes) {
    // The star polygon {11/4}: 11 nodes and 33 crossings. With the odd winding rule the centre
    // (winding number 4) stays empty while the tips (winding number 1) are drawn.
    constexpr int n = 11;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * 4 * i / n;
        AddNodes(FNodes, {{float(0.9 * std::sin(a)), float(0.9 * std::cos(a)), 0, 0}});
    }
    Draw();
    EXPECT_FALSE(Filled(0, 0));
    EXPECT_TRUE(Filled(0, 0.8f));
    std::set<std::string> vertices;
    for (const std::string& call : FCalls)
        if (call.rfind("glVertex3fv(", 0) == 0) vertices.insert(call);
    EXPECT_GT(vertices.size(), size_t(3 * n));
}

TEST_F(TessellatedPolygonOnTheDriver, TessellatorErrorRaisesAndReleases) {
    AddNodes(FNodes,
             {{0, 0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0, 0}, {0, 1, 0, 0}});
    GLRecorder recorder(GLRecorder::Forward);
    const std::string expected =
        "100155: " + std::string(reinterpret_cast<const char*>(gluErrorString(100155)));
    try {
        FNodes.DrawTessellatedPolygon(false, nullptr, 1, false);
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(std::string(e.what()).rfind(expected + " (GLMisc, line ", 0), 0u) << e.what();
    }
    EXPECT_EQ(recorder.Calls().back(), "gluDeleteTess(ptr)");
    FNodes.Items(1)->SetX(1);
    FNodes.DrawTessellatedPolygon(false, nullptr, 1, false);  // the next call starts afresh
}

}  // namespace
}  // namespace kavori::test
