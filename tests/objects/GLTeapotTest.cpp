#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "gl/GLStateCache.h"
#include "objects/GLObjects.h"
#include "objects/GLTeapotData.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"

namespace kavori::test {
namespace {

const TAffineVector& Point(int group, int row, int column) {
    return cTeapotControlPoints[cTeapotPatches[group][4 * row + column]];
}

bool SamePoint(const TAffineVector& a, const TAffineVector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// ---- the patch data ----------------------------------------------------------------------------

TEST(TeapotData, StartsAsTheClassicTableAndUsesEveryPointInItsBounds) {
    const uint8_t rim[16] = {102, 103, 104, 105, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_TRUE(std::equal(rim, rim + 16, cTeapotPatches[0]));
    EXPECT_TRUE(SamePoint(cTeapotControlPoints[0], {0.2f, 0, 2.7f}));
    EXPECT_TRUE(SamePoint(cTeapotControlPoints[126], {0.84f, -1.5f, 0.075f}));
    std::set<int> used;
    for (const auto& group : cTeapotPatches)
        for (uint8_t index : group) {
            ASSERT_LT(index, cTeapotControlPointCount);
            used.insert(index);
        }
    EXPECT_EQ(used.size(), size_t(cTeapotControlPointCount));
    // One quarter: the spout reaches x = 3.525, the handle x = -3, the knob z = 3.15; only the
    // centre of the bottom lies at the origin.
    for (int i = 0; i < cTeapotControlPointCount; ++i) {
        const TAffineVector& p = cTeapotControlPoints[i];
        EXPECT_TRUE(p.x >= -3 && p.x <= 3.525f && p.y >= -2 && p.y <= 0 && p.z >= 0 && p.z <= 3.15f)
            << i;
        EXPECT_EQ(SamePoint(p, {0, 0, 0}), i == 118) << i;
    }
}

// Bezier patches meet along an edge exactly when their boundary control points do, so the
// surface is closed where these rows and columns coincide.
TEST(TeapotData, PatchesMeetAlongTheirEdgesAndTheMirrorPlanes) {
    auto sameRows = [](int a, int rowA, int b, int rowB, bool reversed) {
        for (int k = 0; k < 4; ++k)
            if (!SamePoint(Point(a, rowA, k), Point(b, rowB, reversed ? 3 - k : k))) return false;
        return true;
    };
    EXPECT_TRUE(sameRows(0, 3, 1, 0, false));  // rim - upper body
    EXPECT_TRUE(sameRows(1, 3, 2, 0, false));  // upper - lower body
    EXPECT_TRUE(sameRows(2, 3, 5, 3, true));   // lower body - bottom
    EXPECT_TRUE(sameRows(3, 3, 4, 0, false));  // knob - lid
    EXPECT_TRUE(sameRows(6, 3, 7, 0, false));  // handle
    EXPECT_TRUE(sameRows(8, 3, 9, 0, false));  // spout
    for (int group : {3, 5})                   // the knob top and the bottom close in a point
        for (int k = 1; k < 4; ++k) EXPECT_TRUE(SamePoint(Point(group, 0, k), Point(group, 0, 0)));
    for (int group = 0; group < cTeapotPatchCount; ++group)
        for (int row = 0; row < 4; ++row) {
            // The end columns lie on the mirror planes, where the mirrored copies join: a
            // revolved patch has one on the XZ and one on the YZ plane, the handle and the spout
            // both on the XZ plane (a closed tube).
            const TAffineVector &first = Point(group, row, 0), &last = Point(group, row, 3);
            if (group < cTeapotRevolvedPatchCount)
                EXPECT_TRUE((first.y == 0 && last.x == 0) || (first.x == 0 && last.y == 0))
                    << group << " " << row;
            else
                EXPECT_TRUE(first.y == 0 && last.y == 0) << group << " " << row;
        }
}

// ---- emission ----------------------------------------------------------------------------------

Calls ExpectedCalls(int grid) {
    const std::string g = std::to_string(grid);
    const std::string mapGrid = "glMapGrid2f(" + g + ", 0, 1, " + g + ", 0, 1)";
    const std::string evalMesh = "glEvalMesh2(GL_FILL, 0, " + g + ", 0, " + g + ")";
    Calls calls{"glPushMatrix()",
                "glTranslatef(0, -0.25, 0)",
                "glRotatef(-90, 1, 0, 0)",
                "glScalef(0.15, 0.15, 0.15)",
                "glPushAttrib(GL_POLYGON_BIT|GL_ENABLE_BIT|GL_EVAL_BIT)",
                "glFrontFace(GL_CW)",
                "glEnable(GL_AUTO_NORMAL)",
                "glEnable(GL_MAP2_VERTEX_3)",
                "glEnable(GL_MAP2_TEXTURE_COORD_2)"};
    for (int group = 0; group < 10; ++group) {
        calls.push_back(mapGrid);
        calls.push_back("glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 2, 0, 1, 4, 2, ptr)");
        for (int copy = 0; copy < (group < 6 ? 4 : 2); ++copy) {
            calls.push_back("glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, ptr)");
            calls.push_back(evalMesh);
        }
    }
    calls.insert(calls.end(), {"glFrontFace(GL_CCW)", "glPopAttrib()", "glPopMatrix()"});
    return calls;
}

TEST(Teapot, EvaluatesFourCopiesOfTheRevolvedPatchesAndTwoOfTheOthers) {
    {
        GLRecorder recorder;
        RestoreFrontFace();  // the front face shadow starts counter-clockwise
    }
    const struct { int set, drawn; } cases[] = {{5, 5}, {2, 2}, {8, 8}, {1, 2}, {-3, 2}};
    for (const auto& c : cases) {
        TTeapot teapot(nullptr);
        EXPECT_EQ(teapot.GridResolution(), 5);
        teapot.SetGridResolution(c.set);
        const Calls calls = Emitted(teapot);
        EXPECT_EQ(calls, ExpectedCalls(c.drawn)) << c.set;
        EXPECT_EQ(CountCalls(calls, "glEvalMesh2("), 6 * 4 + 4 * 2);
        EXPECT_EQ(teapot.GridResolution(), c.drawn) << c.set;  // a raised value is kept
    }
}

TEST(Teapot, IsStoredWithoutPropertiesOfItsOwnAndCreatedByName) {
    EXPECT_EQ(FindClass("TTeapot"), TTeapot::StaticClass());
    TTeapot teapot(nullptr);
    teapot.SetName("Teapot1");
    teapot.SetGridResolution(9);
    teapot.Position()->SetPoint3(1, 2, 3);
    const std::string text = ComponentToText(&teapot);
    EXPECT_TRUE(text.starts_with("object Teapot1: TTeapot\n")) << text;
    EXPECT_EQ(text.find("Resolution"), std::string::npos) << text;
    std::unique_ptr<TComponent> read(ReadComponentFromText(text, nullptr));
    auto* copy = dynamic_cast<TTeapot*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "Teapot1");
    EXPECT_EQ(copy->Position()->Y(), 2);
    EXPECT_EQ(copy->GridResolution(), 5);
}

// ---- rendered on Mesa --------------------------------------------------------------------------

class TeapotOnMesa : public PrimitiveOnMesa {
protected:
    // The world point of the nearest surface seen at the pixel where (x, y, z) is seen; the far
    // plane's depth when nothing was drawn there.
    static TAffineVector SurfaceAt(double x, double y, double z) {
        GLdouble modelView[16], projection[16], wx = 0, wy = 0, wz = 0;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz);
        GLfloat depth = 0;
        glReadPixels(static_cast<int>(wx), static_cast<int>(wy), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                     &depth);
        GLdouble px = 0, py = 0, pz = 0;
        gluUnProject(static_cast<int>(wx) + 0.5, static_cast<int>(wy) + 0.5, depth, modelView,
                     projection, viewport, &px, &py, &pz);
        return {float(px), float(py), float(pz)};
    }

    TTeapot FTeapot{nullptr};
};

TEST_F(TeapotOnMesa, StandsWithTheLidUpTheSpoutTowardsPlusXAndTheHandleTowardsMinusX) {
    SetEye(0, 0, 2);
    Render(FTeapot);
    const Rgb background = kBackground;
    EXPECT_NE(PixelAt(0, -0.05, 0), background);     // body
    EXPECT_NE(PixelAt(0, 0.19, 0), background);      // knob of the lid
    EXPECT_NE(PixelAt(0.46, 0.1, 0), background);    // spout near its tip
    EXPECT_NE(PixelAt(-0.42, 0.02, 0), background);  // outer bend of the handle
    EXPECT_EQ(PixelAt(0, 0.28, 0), background);
    EXPECT_EQ(PixelAt(0, -0.3, 0), background);
    EXPECT_EQ(PixelAt(0.6, 0.1, 0), background);
    EXPECT_EQ(PixelAt(-0.52, 0.02, 0), background);
    EXPECT_EQ(PixelAt(0.4, -0.2, 0), background);  // below the spout
}

// With back faces culled a wrongly wound patch would show the inside of the far wall; every
// quarter of the body shows its near wall from the front and from behind.
TEST_F(TeapotOnMesa, OuterSidesAreFrontFaces) {
    for (const float eyeZ : {2.0f, -2.0f}) {
        SetEye(0, 0, eyeZ);
        Render(FTeapot);
        for (const float x : {-0.15f, 0.15f}) {
            const TAffineVector seen = SurfaceAt(x, -0.05, 0);
            EXPECT_GT(seen.z * eyeZ, 0.2f * 2) << "eye z " << eyeZ << ", x " << x << ": " << seen.z;
            EXPECT_LT(seen.z * eyeZ, 0.3f * 2) << "eye z " << eyeZ << ", x " << x << ": " << seen.z;
        }
    }
}

TEST_F(TeapotOnMesa, IsLitFromAboveAndDarkBelow) {
    SetEye(0, 2, 0);
    SetUpVector(0, 0, -1);
    Render(FTeapot);
    const Rgb lid = PixelAt(0.08, 0.22, 0.08), shoulder = PixelAt(0.25, -0.05, 0);
    EXPECT_GE(lid[0], 180) << lid[0];
    EXPECT_NE(shoulder, kBackground);
    EXPECT_GE(shoulder[0], 60) << shoulder[0];

    SetEye(0, -2, 0);
    SetUpVector(0, 0, 1);
    Render(FTeapot);
    const Rgb bottom = PixelAt(0.08, -0.25, 0.08);
    EXPECT_NE(bottom, kBackground);
    EXPECT_LT(bottom[0], 40) << bottom[0];
    EXPECT_NEAR(SurfaceAt(0.08, -0.25, 0.08).y, -0.25, 0.01);  // the outside of the bottom
}

TEST_F(TeapotOnMesa, ANewResolutionRebuildsTheDisplayList) {
    Render(FTeapot);
    EXPECT_FALSE(FTeapot.Changes().Contains(ocStructure));
    FTeapot.SetGridResolution(5);
    EXPECT_FALSE(FTeapot.Changes().Contains(ocStructure));
    FTeapot.SetGridResolution(1);
    EXPECT_TRUE(FTeapot.Changes().Contains(ocStructure));
    Render(FTeapot);
    EXPECT_FALSE(FTeapot.Changes().Contains(ocStructure));
    EXPECT_EQ(FTeapot.GridResolution(), 2);
    EXPECT_NE(PixelAt(0, -0.05, 0), kBackground);
}

}  // namespace
}  // namespace kavori::test
