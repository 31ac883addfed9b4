/*
 * Checks how an arrow is put together from a shaft and up to two heads, first by its recorded GLU
 * calls and its bounds, then by pixels rendered on Mesa. Which parts are selected and how the
 * heads are stacked decide where each piece starts, how long the shaft is and which disks close
 * the open ends. The quadric's orientation carries over from one piece to the next, so the
 * expected lists depend on the drawing order: top head, bottom head, shaft.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/objects/QuadricFixtures.h"

namespace kavori::test {
namespace {

const std::string kOutside = "gluQuadricOrientation(ptr, GLU_OUTSIDE)";
const std::string kInside = "gluQuadricOrientation(ptr, GLU_INSIDE)";

// Shaft and heads get sizes of their own at either end, so that a call which mixes up top and
// bottom, or head and shaft, does not match.
void MakeDistinct(TArrowLine& arrow) {
    arrow.SetHeight(2);
    arrow.SetBottomRadius(0.25f);
    arrow.SetTopRadius(0.125f);
    arrow.SetTopArrowHeadHeight(0.5f);
    arrow.SetTopArrowHeadRadius(0.375f);
    arrow.SetBottomArrowHeadHeight(0.25f);
    arrow.SetBottomArrowHeadRadius(0.5f);
    arrow.SetSlices(8);
    arrow.SetStacks(3);
    arrow.SetLoops(2);
    arrow.SetParts({alLine, alTopArrow, alBottomArrow});
}

// Stacked heads sit beyond the ends of Height, centred ones half over them, included ones
// within; the shaft fills what is left between the heads' bases.
TEST(ArrowLine, HeadsAndShaftFollowTheStackingStyle) {
    // The shaft runs from minus the bottom base to the top base. Centred, the top head of height
    // 0.5 starts at 1 - 0.25 = 0.75 and the bottom one of 0.25 at 1 - 0.125 = 0.875, which leaves
    // 0.75 + 0.875 = 1.625 for the shaft.
    const struct {
        TArrowHeadStackingStyle Style;
        const char *TopBase, *BottomBase, *ShaftStart, *ShaftLength;
    } cases[] = {{ahssStacked, "1", "1", "-1", "2"},
                 {ahssCentered, "0.75", "0.875", "-0.875", "1.625"},
                 {ahssIncluded, "0.5", "0.75", "-0.75", "1.25"}};
    for (const auto& c : cases) {
        TArrowLine arrow(nullptr);
        MakeDistinct(arrow);
        arrow.SetHeadStackingStyle(c.Style);
        // As strings they can be joined to the literals below with +, which two character pointers
        // cannot.
        const std::string top = c.TopBase, bottom = c.BottomBase;
        // The top head's cone relies on the orientation the quadric starts with; the bottom head
        // and the shaft set it again because the base disk before them has turned it. The half
        // turn about x makes the bottom head's shift run towards -z. Each base is a ring that
        // begins at the shaft's radius, 0.125 at the top and 0.25 at the bottom.
        EXPECT_EQ(Emitted(arrow),
                  QuadricEmission(
                      {"glPushMatrix()", "glTranslatef(0, 0, " + top + ")",
                       "gluCylinder(ptr, 0.375, 0, 0.5, 8, 3)", kInside,
                       "gluDisk(ptr, 0.125, 0.375, 8, 2)", "glPopMatrix()", "glPushMatrix()",
                       "glRotatef(180, 1, 0, 0)", "glTranslatef(0, 0, " + bottom + ")", kOutside,
                       "gluCylinder(ptr, 0.5, 0, 0.25, 8, 3)", kInside,
                       "gluDisk(ptr, 0.25, 0.5, 8, 2)", "glPopMatrix()", "glPushMatrix()",
                       "glTranslatef(0, 0, " + std::string(c.ShaftStart) + ")", kOutside,
                       "gluCylinder(ptr, 0.25, 0.125, " + std::string(c.ShaftLength) + ", 8, 3)",
                       "glPopMatrix()"}))
            << c.Style;
    }
}

// An end without a head is closed by a disk; a head without the line gets a full base.
TEST(ArrowLine, EndsWithoutHeadsAndHeadsWithoutLineAreClosed) {
    const Calls topHead{"glPushMatrix()", "glTranslatef(0, 0, 1)",
                        "gluCylinder(ptr, 0.375, 0, 0.5, 8, 3)", kInside};
    const Calls bottomHead{"glPushMatrix()",
                           "glRotatef(180, 1, 0, 0)",
                           "glTranslatef(0, 0, 1)",
                           kOutside,
                           "gluCylinder(ptr, 0.5, 0, 0.25, 8, 3)",
                           kInside};
    // The line alone gets its top disk at the full length 2 from its start, with the outward
    // orientation, and its bottom disk with the other one. Heads alone have a base disk with inner
    // radius 0, since no shaft covers the middle. With no parts the body is empty, without even a
    // matrix call.
    const struct {
        TArrowLineParts Parts;
        Calls Body;
    } cases[] = {{{alLine},
                  {"glPushMatrix()", "glTranslatef(0, 0, -1)", kOutside,
                   "gluCylinder(ptr, 0.25, 0.125, 2, 8, 3)", "glPushMatrix()",
                   "glTranslatef(0, 0, 2)", "gluDisk(ptr, 0, 0.125, 8, 2)", "glPopMatrix()",
                   kInside, "gluDisk(ptr, 0, 0.25, 8, 2)", "glPopMatrix()"}},
                 {{alTopArrow, alBottomArrow},
                  Join({topHead,
                        {"gluDisk(ptr, 0, 0.375, 8, 2)", "glPopMatrix()"},
                        bottomHead,
                        {"gluDisk(ptr, 0, 0.5, 8, 2)", "glPopMatrix()"}})},
                 {{}, {}}};
    for (const auto& c : cases) {
        TArrowLine arrow(nullptr);
        MakeDistinct(arrow);
        arrow.SetParts(c.Parts);
        EXPECT_EQ(Emitted(arrow), QuadricEmission(c.Body)) << c.Parts.Bits();
    }
}

// By default the height is 1 and each head 0.5 long, so both bases land on 0.5 - 0.5 = 0 and the
// shaft's length is 0. The base disks still start at the shaft's radius 0.1, because the line
// remains among the selected parts.
TEST(ArrowLine, IncludedHeadsThatFillTheHeightLeaveNoShaft) {
    TArrowLine arrow(nullptr);
    arrow.SetParts({alLine, alTopArrow, alBottomArrow});
    arrow.SetHeadStackingStyle(ahssIncluded);
    const Calls calls = Emitted(arrow);
    EXPECT_EQ(CountCalls(calls, "gluCylinder("), 2);  // the two heads
    EXPECT_EQ(CountCalls(calls, "gluCylinder(ptr, 0.2, 0, 0.5, 16, 4)"), 2);
    EXPECT_EQ(CountCalls(calls, "gluDisk(ptr, 0.1, 0.2, 16, 1)"), 2);
    EXPECT_EQ(CountCalls(calls, "glTranslatef(0, 0, 0)"), 2);
}

// Inside normals swap every orientation: cones and shaft are sent with GLU_INSIDE, the disks with
// GLU_OUTSIDE. The end without a head is closed by the last disk, from 0 to 0.1.
TEST(ArrowLine, StartsAsAThinLineWithATopHead) {
    TArrowLine arrow(nullptr);
    EXPECT_EQ(arrow.BottomRadius(), 0.1f);
    arrow.SetNormalDirection(ndInside);
    EXPECT_EQ(
        Emitted(arrow),
        QuadricEmission(
            {"glPushMatrix()", "glTranslatef(0, 0, 0.5)", "gluCylinder(ptr, 0.2, 0, 0.5, 16, 4)",
             kOutside, "gluDisk(ptr, 0.1, 0.2, 16, 1)", "glPopMatrix()", "glPushMatrix()",
             "glTranslatef(0, 0, -0.5)", kInside, "gluCylinder(ptr, 0.1, 0.1, 1, 16, 4)", kOutside,
             "gluDisk(ptr, 0, 0.1, 16, 1)", "glPopMatrix()"},
            "GLU_SMOOTH", "GLU_INSIDE"));
}

// The bounds hold the heads too: the default top head reaches z = 1.
TEST(ArrowLine, HalfExtentsHoldTheShaftAndTheHeads) {
    // The scale is (2, 3, 4). By default the head's radius 0.2 gives x = 0.4 and y = 0.6, and its
    // tip at 0.5 + 0.5 = 1 gives z = 4. An included head 2 long has its base at 0.5 - 2 = -1.5,
    // farther out than its tip, hence z = 6. Heads that are not selected do not count, whatever
    // their height.
    const struct {
        const char* Name;
        TArrowLineParts Parts;
        TArrowHeadStackingStyle Style;
        float HeadHeight;
        std::vector<float> Half;
    } cases[] = {
        {"default", {alLine, alTopArrow}, ahssStacked, 0.5f, {0.4f, 0.6f, 4}},
        {"line only", {alLine}, ahssStacked, 0.5f, {0.2f, 0.3f, 2}},
        {"included heads",
         {alLine, alTopArrow, alBottomArrow},
         ahssIncluded,
         0.5f,
         {0.4f, 0.6f, 2}},
        {"head longer than the line", {alTopArrow}, ahssIncluded, 2, {0.4f, 0.6f, 6}},
        {"nothing", {}, ahssStacked, 0.5f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        TArrowLine arrow(nullptr);
        arrow.SetParts(c.Parts);
        arrow.SetHeadStackingStyle(c.Style);
        arrow.SetTopArrowHeadHeight(c.HeadHeight);
        arrow.SetBottomArrowHeadHeight(c.HeadHeight);
        arrow.Scale()->SetVector3(2, 3, 4);
        const TVector half = arrow.HalfExtents();
        EXPECT_EQ((std::vector<float>{half.x, half.y, half.z}), c.Half) << c.Name;
        EXPECT_EQ(half.w, 0) << c.Name;
    }
}

// ---- rendered on Mesa --------------------------------------------------------------------------

// Seen from straight above, the arrow lies along the view's vertical.
class ArrowLineOnMesa : public QuadricOnMesa {
protected:
    void SetUp() override {
        QuadricOnMesa::SetUp();
        SetEye(kAt[0], 5, kAt[2]);
        // An up vector along y would be parallel to the view, so -z is up; the head, which points
        // along +z, shows at the lower end.
        SetUpVector(0, 0, -1);
    }
};

TEST_F(ArrowLineOnMesa, ShaftIsLitFromAboveAndTheHeadPointsAlongZ) {
    TArrowLine arrow(nullptr);
    Place(arrow);
    Render(arrow);
    const Rgb shaft = PixelOf(0, 0.1f, 0);
    EXPECT_GE(shaft[0], 200) << shaft[0];
    // The shaft spans z = -0.5 to 0.5 with radius 0.1, the head goes on to z = 1. At z = 0.6 the
    // cone's radius is still 0.2 * 0.4 / 0.5 = 0.16, so x = 0.12 is covered there, although it
    // would lie beside the shaft.
    ExpectOutline({{0, 0, 0, true},
                   {0.2f, 0, 0, false},
                   {-0.2f, 0, 0, false},
                   {0, 0, -0.45f, true},
                   {0, 0, -0.6f, false},
                   {0.12f, 0, 0.6f, true},
                   {-0.12f, 0, 0.6f, true},
                   {0.26f, 0, 0.55f, false},
                   {0, 0, 0.9f, true},
                   {0, 0, 1.1f, false}});
}

TEST_F(ArrowLineOnMesa, InsideNormalsDarkenTheShaft) {
    TArrowLine arrow(nullptr);
    Place(arrow);
    arrow.Material()->SetFaceCulling(fcNoCull);  // the outer face also with inside normals
    arrow.SetNormalDirection(ndInside);
    Render(arrow);
    const Rgb shaft = PixelOf(0, 0.1f, 0);
    // Without this a shaft that was culled could pass for a dark one.
    EXPECT_NE(shaft, kBackground);
    EXPECT_LT(shaft[0], 40) << shaft[0];
}

}  // namespace
}  // namespace kavori::test
