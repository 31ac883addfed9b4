/*
 * Checks TSphere by its emitted GL calls, its property rules, its ray test, its stored text and
 * its picture on Mesa. The emission tests record a sphere through Emitted, look up a strip or fan
 * with Find and walk on from there by fixed steps of three calls per vertex (texture coordinate,
 * normal, position), comparing the numbers with points computed by OnSphere. The ray and cap tests
 * run tables of cases. The Mesa tests share a fixture that sets the eye, holds one sphere and
 * probes pixels around its outline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gl/GLStateCache.h"
#include "math/Geometry.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"

namespace kavori::test {
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;

// The numbers of a recorded call such as "glVertex3fv([1, -1, 0.5])" or "glTexCoord2f(0, 1)".
std::vector<float> Numbers(const std::string& call) {
    // Reading starts after the opening parenthesis and stops at the first text strtof cannot take,
    // normally the closing one. "glVertex3fv([1, -1, 0.5])" gives 1, -1, 0.5.
    std::vector<float> numbers;
    const char* p = call.c_str() + call.find('(') + 1;
    while (*p != '\0') {
        if (*p == '[' || *p == ' ' || *p == ',') {
            ++p;
            continue;
        }
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        if (end == p) break;
        numbers.push_back(value);
        p = end;
    }
    return numbers;
}

void ExpectNear(const std::string& call, std::vector<float> expected, const std::string& where) {
    const std::vector<float> actual = Numbers(call);
    // The sizes must agree before the loop indexes expected. A failure here leaves only this
    // helper; the calling test goes on. The comparison treats -0 and 0 as equal, unlike the tests
    // that compare whole strings.
    ASSERT_EQ(actual.size(), expected.size()) << where << ": " << call;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 2e-5) << where << ": " << call;
}

// A point of the unit sphere with Y up: latitude counts from the equator, longitude from +Z
// towards +X. Latitude 0 gives (0, 0, 1) at longitude 0 and (1, 0, 0) at 90. A sign of -1 gives
// the opposite vector, used for normals that point inwards.
std::vector<float> OnSphere(double latitude, double longitude, float sign = 1) {
    const double phi = latitude * kDegree, theta = longitude * kDegree;
    return {float(sign * std::cos(phi) * std::sin(theta)), float(sign * std::sin(phi)),
            float(sign * std::cos(phi) * std::cos(theta))};
}

// The index of the first call starting with prefix at or after from; calls.size() when none.
size_t Find(const Calls& calls, const std::string& prefix, size_t from = 0) {
    while (from < calls.size() && !calls[from].starts_with(prefix)) ++from;
    return from;
}

// Checks the strips of a body between the latitudes top and bottom (degrees) and the longitudes
// start and stop, found from the first strip of calls.
void ExpectBody(const Calls& calls, int slices, int stacks, double top, double bottom, double start,
                double stop, float sign) {
    // The strips must follow each other without any call in between, since the index left after
    // one glEnd has to be the next glBegin. A strip takes 2 + (slices + 1) * 2 * 3 calls, for
    // example 104 with 16 slices. Longitude column slices repeats the place of column 0 on a full
    // turn, but with texture coordinate 1 instead of 0.
    size_t at = Find(calls, "glBegin(GL_TRIANGLE_STRIP)");
    for (int j = 0; j < stacks; ++j) {
        ASSERT_LT(at, calls.size());
        ASSERT_EQ(calls[at], "glBegin(GL_TRIANGLE_STRIP)") << j;
        ++at;
        for (int i = 0; i <= slices; ++i) {
            const double theta = start + (stop - start) * i / slices;
            const float s = float(i) / float(slices);
            for (int row = 0; row < 2; ++row) {
                // Row 0 is the strip's upper edge and row 1 its lower edge. With top 60, bottom
                // -30 and three stacks the edges lie at 60, 30, 0 and -30 degrees, and the second
                // texture coordinate falls from 1 to 0 over the body, whatever part of the sphere
                // it covers.
                const int band = j + row;
                const double phi = top - (top - bottom) * band / stacks;
                const std::string where = "stack " + std::to_string(j) + " slice " +
                                          std::to_string(i) + " row " + std::to_string(row);
                ExpectNear(calls[at], {s, 1 - float(band) / float(stacks)}, where);
                EXPECT_TRUE(calls[at].starts_with("glTexCoord2f(")) << calls[at];
                ExpectNear(calls[at + 1], OnSphere(phi, theta, sign), where);
                EXPECT_TRUE(calls[at + 1].starts_with("glNormal3fv(")) << calls[at + 1];
                // Positions are expected on the unit sphere and without the sign: the radius comes
                // from glScalef, and inside normals leave the vertices where they are.
                ExpectNear(calls[at + 2], OnSphere(phi, theta), where);
                EXPECT_TRUE(calls[at + 2].starts_with("glVertex3fv(")) << calls[at + 2];
                at += 3;
            }
        }
        ASSERT_EQ(calls[at], "glEnd()") << j;
        ++at;
    }
}

TEST(Sphere, DefaultIsSixteenFullStripsInAScaledBracketWithoutFans) {
    TSphere sphere(nullptr);
    const Calls calls = Emitted(sphere);
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ((Calls{calls[0], calls[1], calls[2]}),
              (Calls{"glPushAttrib(GL_POLYGON_BIT)", "glPushMatrix()", "glScalef(0.5, 0.5, 0.5)"}));
    EXPECT_EQ((Calls{calls[calls.size() - 2], calls.back()}),
              (Calls{"glPopMatrix()", "glPopAttrib()"}));
    EXPECT_EQ(CountCalls(calls, "glBegin(GL_TRIANGLE_STRIP)"), 16);
    EXPECT_EQ(CountCalls(calls, "glBegin(GL_TRIANGLE_FAN)"), 0);
    // 16 strips of 17 vertex pairs make 544 vertices; the 17th pair closes the turn.
    EXPECT_EQ(CountCalls(calls, "glVertex3fv"), 16 * 17 * 2);
    EXPECT_EQ(CountCalls(calls, "glFrontFace"), 0);
    ExpectBody(calls, 16, 16, 90, -90, 0, 360, 1);
}

TEST(Sphere, PartialBodySpansItsLatitudesAndLongitudes) {
    TSphere sphere(nullptr);
    sphere.SetSlices(6);
    sphere.SetStacks(3);
    sphere.SetTop(60);
    sphere.SetBottom(-30);
    sphere.SetStop(270);
    sphere.SetStart(90);
    const Calls calls = Emitted(sphere);
    EXPECT_EQ(CountCalls(calls, "glBegin(GL_TRIANGLE_STRIP)"), 3);
    EXPECT_EQ(CountCalls(calls, "glBegin(GL_TRIANGLE_FAN)"), 0);  // no caps asked for
    // Three stacks over 90 degrees of latitude and six slices over 180 of longitude put a vertex
    // every 30 degrees both ways.
    ExpectBody(calls, 6, 3, 60, -30, 90, 270, 1);
}

// One cap: where the centre lies, what its normal is, and the rim's first and last longitudes.
struct CapCase {
    const char* Name;
    int Top, Bottom;
    TCapType TopCap, BottomCap;
    bool TopFan;  // which fan is checked (the other is absent)
    std::vector<float> Centre, CentreNormal;
    double Latitude, FirstLongitude, LastLongitude;
    bool FlatRim;  // rim normals equal the centre normal; otherwise cone normals
};

// Centres are given on the unit sphere, although the test sets a radius of 2. A flat cap has its
// centre at the height of the cut, sin(-30 degrees) = -0.5 for the flat bottom, while a pointed
// cap has it at the sphere's centre. Bottom rims run from 360 down to 0, which turns their winding
// so that they face downwards. Where both caps are asked for, the other one lies at a pole and is
// not drawn.
const CapCase kCapCases[] = {
    {"flat top",
     60,
     -90,
     ctFlat,
     ctFlat,
     true,
     {0, float(std::sin(60 * kDegree)), 0},
     {0, 1, 0},
     60,
     0,
     360,
     true},
    {"pointed top", 60, -90, ctCenter, ctNone, true, {0, 0, 0}, {0, 1, 0}, 60, 0, 360, false},
    {"flat bottom", 90, -30, ctFlat, ctFlat, false, {0, -0.5f, 0}, {0, -1, 0}, -30, 360, 0, true},
    {"pointed bottom", 90, -30, ctNone, ctCenter, false, {0, 0, 0}, {0, -1, 0}, -30, 360, 0, false},
};

TEST(Sphere, CapsCloseTheCutLatitudesWithOneFanOfSeventeenRimVertices) {
    for (const CapCase& c : kCapCases) {
        SCOPED_TRACE(c.Name);
        TSphere sphere(nullptr);
        sphere.SetRadius(2);
        sphere.SetTop(c.Top);
        sphere.SetBottom(c.Bottom);
        sphere.SetTopCap(c.TopCap);
        sphere.SetBottomCap(c.BottomCap);
        const Calls calls = Emitted(sphere);
        ASSERT_EQ(CountCalls(calls, "glBegin(GL_TRIANGLE_FAN)"), 1);
        EXPECT_EQ(CountCalls(calls, "glBegin(GL_TRIANGLE_STRIP)"), 16);
        const size_t fan = Find(calls, "glBegin(GL_TRIANGLE_FAN)");
        // The 4 stands for glBegin and the three calls of the centre, and each rim vertex adds
        // three more, so this is the index of glEnd: fan + 55.
        const size_t fanEnd = fan + 4 + size_t(17) * 3;  // begin, centre, 17 rim vertices
        // The top fan comes before the body, the bottom one after it.
        EXPECT_EQ(fan < Find(calls, "glBegin(GL_TRIANGLE_STRIP)"), c.TopFan);
        ASSERT_LT(fanEnd, calls.size());
        EXPECT_EQ(calls[fan + 1], "glTexCoord2f(0.5, 0.5)");
        ExpectNear(calls[fan + 2], c.CentreNormal, "centre normal");
        ExpectNear(calls[fan + 3], c.Centre, "centre");
        for (size_t i = 0; i <= 16; ++i) {
            const std::string where = "rim " + std::to_string(i);
            const double theta =
                c.FirstLongitude + (c.LastLongitude - c.FirstLongitude) * double(i) / 16;
            const size_t at = fan + 4 + i * 3;
            // The rim is laid on a circle inscribed in the texture: longitude 0 maps to (0.5, 1)
            // and 90 to (1, 0.5), around the centre's (0.5, 0.5).
            ExpectNear(calls[at],
                       {float(std::sin(theta * kDegree) * 0.5 + 0.5),
                        float(std::cos(theta * kDegree) * 0.5 + 0.5)},
                       where);
            const std::vector<float> rim = OnSphere(c.Latitude, theta);
            ExpectNear(calls[at + 2], rim, where);
            if (c.FlatRim) {
                ExpectNear(calls[at + 1], c.CentreNormal, where);
            } else {  // the part of the axis perpendicular to the rim vertex
                // Takes from the axis its share along the rim vertex. At latitude 60 and longitude
                // 0 the rim is (0, 0.866, 0.5), so d is 0.866 and the normal (0, 0.25, -0.433). It
                // is perpendicular to the cone's side but has length 0.5: the expected normals are
                // not brought to unit length.
                const float d = c.CentreNormal[1] * rim[1];
                ExpectNear(calls[at + 1],
                           {-d * rim[0], c.CentreNormal[1] - d * rim[1], -d * rim[2]}, where);
            }
        }
        EXPECT_EQ(calls[fanEnd], "glEnd()");
    }
}

TEST(Sphere, CapsAtThePolesAreNotDrawn) {
    // Top and Bottom keep their defaults of 90 and -90, where a cut has no opening to close.
    TSphere sphere(nullptr);
    sphere.SetTopCap(ctFlat);
    sphere.SetBottomCap(ctCenter);
    EXPECT_EQ(CountCalls(Emitted(sphere), "glBegin(GL_TRIANGLE_FAN)"), 0);
}

TEST(Sphere, InsideNormalsPointInAndTurnTheWindingOnlyDuringTheEmission) {
    {
        GLRecorder reset;  // the state cache's winding starts counter-clockwise
        // The calls expected below suppose that the winding goes from counter-clockwise to
        // clockwise and back, so the cache is brought to that state first.
        RestoreFrontFace();
    }
    TSphere sphere(nullptr);
    sphere.SetSlices(4);
    sphere.SetStacks(2);
    sphere.SetTop(45);
    sphere.SetTopCap(ctFlat);
    sphere.SetNormalDirection(ndInside);
    const Calls calls = Emitted(sphere);
    ASSERT_GE(calls.size(), 6u);
    // The winding is turned inside the attribute bracket and turned back by a call of its own
    // before glPopAttrib. The pop would restore GL's winding alone; the explicit call keeps the
    // state cache in step with it.
    EXPECT_EQ((Calls{calls[0], calls[1], calls[2]}),
              (Calls{"glPushAttrib(GL_POLYGON_BIT)", "glFrontFace(GL_CW)", "glPushMatrix()"}));
    EXPECT_EQ((Calls{calls[calls.size() - 3], calls[calls.size() - 2], calls.back()}),
              (Calls{"glFrontFace(GL_CCW)", "glPopMatrix()", "glPopAttrib()"}));
    EXPECT_EQ(CountCalls(calls, "glFrontFace"), 2);
    ExpectBody(calls, 4, 2, 45, -90, 0, 360, -1);
    const size_t fan = Find(calls, "glBegin(GL_TRIANGLE_FAN)");
    ASSERT_LT(fan + 5, calls.size());
    // These are the normals of the cap's centre and of its first rim vertex. They equal the
    // outward (0, 1, 0) negated, so the zeros print as -0.
    EXPECT_EQ(calls[fan + 2], "glNormal3fv([-0, -1, -0])");
    EXPECT_EQ(calls[fan + 5], "glNormal3fv([-0, -1, -0])");
    // The winding the state cache knows is the one it had before.
    GLRecorder recorder;
    // Had the cache been left at clockwise, this flip would send GL_CCW first.
    FlipFrontFace();
    RestoreFrontFace();
    EXPECT_EQ(recorder.Calls(), (Calls{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)"}));
}

TEST(Sphere, SettersKeepTheirRules) {
    TSphere sphere(nullptr);
    sphere.SetSlices(0);
    sphere.SetStacks(0);
    EXPECT_EQ(sphere.Slices(), 1);
    EXPECT_EQ(sphere.Stacks(), 1);
    EXPECT_EQ(CountCalls(Emitted(sphere), "glVertex3fv"), 4);  // one strip of two pairs

    sphere.SetStop(180);
    try {
        sphere.SetStart(200);
        ADD_FAILURE() << "Start beyond Stop was taken";
    } catch (const EAssertionFailed& e) {
        // The message is compared only up to the line number, so that edits to GLObjects do not
        // break the test.
        EXPECT_TRUE(std::string(e.Message()).starts_with("Assertion failure (GLObjects, line "))
            << e.Message();
    }
    EXPECT_EQ(sphere.Start(), 0);
    sphere.SetStart(180);  // equal to Stop is allowed
    // Start is 180 by now, so 90 would put Stop before it. A refused value leaves the property as
    // it was.
    EXPECT_THROW(sphere.SetStop(90), EAssertionFailed);
    EXPECT_EQ(sphere.Stop(), 180);

    // Values one step beyond the angle limits raise EPropertyError, whereas a wrong order of Start
    // and Stop raises EAssertionFailed. The old value is read for each case because the steps
    // above have already moved Start and Stop.
    struct OutOfRange {
        void (TSphere::*Set)(int);
        int Value;
        int (TSphere::*Get)() const;
    };
    for (const OutOfRange& c : {OutOfRange{&TSphere::SetTop, 91, &TSphere::Top},
                                OutOfRange{&TSphere::SetBottom, -91, &TSphere::Bottom},
                                OutOfRange{&TSphere::SetStart, -1, &TSphere::Start},
                                OutOfRange{&TSphere::SetStop, 361, &TSphere::Stop}}) {
        const int before = (sphere.*c.Get)();
        EXPECT_THROW((sphere.*c.Set)(c.Value), EPropertyError) << c.Value;
        EXPECT_EQ((sphere.*c.Get)(), before);
    }
}

TEST(Sphere, ExtentsAreTheScaledRadius) {
    TSphere sphere(nullptr);
    sphere.SetRadius(-2);
    sphere.Scale()->SetVector3(2, 1, 0.5f);
    // The sign of the radius is dropped: 2 times the scale (2, 1, 0.5) gives 4, 2 and 1, and w
    // stays 0.
    const TVector half = sphere.HalfExtents();
    EXPECT_EQ((std::vector<float>{half.x, half.y, half.z, half.w}),
              (std::vector<float>{4, 2, 1, 0}));
}

TEST(Sphere, AssignCopiesEveryPropertyAndTheInheritedState) {
    TSphere source(nullptr);
    source.SetRadius(3);
    source.SetSlices(5);
    source.SetStacks(7);
    source.SetTop(40);
    source.SetBottom(-20);
    source.SetStop(300);
    source.SetStart(10);
    source.SetTopCap(ctFlat);
    source.SetBottomCap(ctCenter);
    source.SetNormalDirection(ndInside);
    source.Position()->SetPoint3(1, 2, 3);
    TSphere target(nullptr);
    target.Assign(&source);
    EXPECT_EQ(ComponentToText(&target), ComponentToText(&source));
    // Read directly as well, since equal texts alone would not show a property that both of them
    // left out.
    EXPECT_EQ(target.TopCap(), ctFlat);
    EXPECT_EQ(target.BottomCap(), ctCenter);
    EXPECT_EQ(target.Position()->Y(), 2);
}

// ---- ray tests -------------------------------------------------------------------------------

struct RayCase {
    // Point and Normal are in world coordinates and count only when Hit is true. TurnAngle is in
    // degrees.
    const char* Name;
    TAffineVector Position, Scale;
    float TurnAngle;
    TVector Start, Vector;
    bool Hit;
    TAffineVector Point, Normal;
};

constexpr TAffineVector kOrigin{0, 0, 0}, kUnit{1, 1, 1}, kStretched{1, 1, 4};
constexpr TVector kAlongMinusZ{0, 0, -1, 0};

// The expected normal has the length of the offset from the centre to the hit, not length 1. In
// the off-axis case, world X is the stretched axis: 1.5 / 4 = 0.375 on the unscaled sphere, so z =
// sqrt(0.25 - 0.140625) = 0.330719. Dividing the offset by the squared scales gives (0.09375, 0,
// 0.330719), and bringing that to the offset's length, 1.536, gives (0.4189, 0, 1.4778). The ray's
// direction need not have length 1 either: "off centre" uses 2.
const RayCase kRayCases[] = {
    {"from outside",
     kOrigin,
     kUnit,
     0,
     {0, 0, 5, 1},
     kAlongMinusZ,
     true,
     {0, 0, 0.5f},
     {0, 0, 0.5f}},
    {"off centre",
     kOrigin,
     kUnit,
     0,
     {0.3f, 0, 5, 1},
     {0, 0, -2, 0},
     true,
     {0.3f, 0, 0.4f},
     {0.3f, 0, 0.4f}},
    {"passing by", kOrigin, kUnit, 0, {0, 0.6f, 5, 1}, kAlongMinusZ, false, {}, {}},
    {"sphere behind", kOrigin, kUnit, 0, {0, 0, 5, 1}, {0, 0, 1, 0}, false, {}, {}},
    {"from inside",
     kOrigin,
     kUnit,
     0,
     {0, 0, 0, 1},
     {1, 0, 0, 0},
     true,
     {0.5f, 0, 0},
     {0.5f, 0, 0}},
    {"placed", {3, 1, 0}, kUnit, 0, {3, 1, 5, 1}, kAlongMinusZ, true, {3, 1, 0.5f}, {0, 0, 0.5f}},
    {"placed, passing by", {3, 1, 0}, kUnit, 0, {0, 0, 5, 1}, kAlongMinusZ, false, {}, {}},
    {"scaled", kOrigin, {2, 2, 2}, 0, {0, 0, 5, 1}, kAlongMinusZ, true, {0, 0, 1}, {0, 0, 1}},
    // Stretched four times along its local Z, which the turn lays along world X.
    {"turned and stretched",
     kOrigin,
     kStretched,
     90,
     {5, 0, 0, 1},
     {-1, 0, 0, 0},
     true,
     {2, 0, 0},
     {2, 0, 0}},
    // Off the axis the normal leans away from the offset to stay perpendicular to the flattened
    // surface, and keeps the offset's length.
    {"turned and stretched, off axis",
     kOrigin,
     kStretched,
     90,
     {1.5f, 0, 5, 1},
     kAlongMinusZ,
     true,
     {1.5f, 0, 0.330719f},
     {0.418916f, 0, 1.477797f}},
    {"stretched, off axis", kOrigin, kStretched, 0, {1.5f, 0, 5, 1}, kAlongMinusZ, false, {}, {}},
};

TEST(Sphere, RayTestsHitTheSphereAsPlaced) {
    for (const RayCase& c : kRayCases) {
        SCOPED_TRACE(c.Name);
        TSphere sphere(nullptr);
        sphere.Position()->SetPoint3(c.Position.x, c.Position.y, c.Position.z);
        sphere.Scale()->SetVector3(c.Scale.x, c.Scale.y, c.Scale.z);
        sphere.SetTurnAngle(c.TurnAngle);
        // The nines mark untouched outputs: after a miss, point.x must still hold its 9.
        TVector point{9, 9, 9, 9}, normal{9, 9, 9, 9};
        ASSERT_EQ(sphere.IntersectRay(c.Start, c.Vector, &point, &normal), c.Hit);
        EXPECT_EQ(sphere.IntersectRay(c.Start, c.Vector), c.Hit);  // without outputs
        if (!c.Hit) {
            EXPECT_EQ(point.x, 9);
            continue;
        }
        EXPECT_NEAR(point.x, c.Point.x, 1e-5);
        EXPECT_NEAR(point.y, c.Point.y, 1e-5);
        EXPECT_NEAR(point.z, c.Point.z, 1e-5);
        EXPECT_NEAR(point.w, 1, 1e-6);
        EXPECT_NEAR(normal.x, c.Normal.x, 1e-5);
        EXPECT_NEAR(normal.y, c.Normal.y, 1e-5);
        EXPECT_NEAR(normal.z, c.Normal.z, 1e-5);
        EXPECT_EQ(normal.w, 0);
    }
}

// ---- stored form -----------------------------------------------------------------------------

TEST(Sphere, DefaultStoresOnlyItsRadius) {
    TSphere sphere(nullptr);
    sphere.SetName("Sphere1");
    const std::string text = ComponentToText(&sphere);
    // The radius is written even at its default value, unlike the properties below.
    EXPECT_NE(text.find("  Radius = 0.5s\n"), std::string::npos) << text;
    // The two leading spaces and the " = " keep one name from matching inside another, such as Top
    // in TopCap or in Stop.
    for (const char* name : {"Slices", "Stacks", "Top", "Bottom", "Start", "Stop", "TopCap",
                             "BottomCap", "Normals", "NormalDirection"})
        EXPECT_EQ(text.find(std::string("  ") + name + " = "), std::string::npos) << name;
}

TEST(Sphere, EveryPropertyRoundTripsThroughTheStoredForm) {
    TSphere sphere(nullptr);
    sphere.SetName("Sphere1");
    sphere.SetRadius(0);  // still written, unlike floats without a default
    sphere.SetSlices(5);
    sphere.SetStacks(7);
    sphere.SetTop(40);
    sphere.SetBottom(-20);
    sphere.SetStop(300);
    sphere.SetStart(10);
    sphere.SetTopCap(ctFlat);
    sphere.SetBottomCap(ctCenter);
    sphere.SetNormals(nsFlat);
    sphere.SetNormalDirection(ndInside);
    const std::string text = ComponentToText(&sphere);
    for (const char* line :
         {"  Radius = 0\n", "  Slices = 5\n", "  Stacks = 7\n", "  Top = 40\n", "  Bottom = -20\n",
          "  Start = 10\n", "  Stop = 300\n", "  TopCap = ctFlat\n", "  BottomCap = ctCenter\n",
          "  Normals = nsFlat\n", "  NormalDirection = ndInside\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    TSphere read(nullptr);
    ReadComponentFromText(text, &read);
    // Equal texts also show that the object's name was read back, as it stands in the first line.
    EXPECT_EQ(ComponentToText(&read), text);
    EXPECT_EQ(read.Radius(), 0);
    EXPECT_EQ(read.Start(), 10);
    EXPECT_EQ(read.BottomCap(), ctCenter);
}

TEST(Sphere, StoredValuesOutsideTheAngleLimitsAreRefusedByName) {
    struct Case {
        const char* Line;
        const char* Property;
    };
    // The first four values break an angle limit. In the last one both values are within the
    // limits, but Start is already 300 when Stop = 200 arrives, so the error names Stop.
    for (const Case& c : {Case{"Top = 91", "Sphere1.Top"}, Case{"Bottom = -200", "Sphere1.Bottom"},
                          Case{"Start = 361", "Sphere1.Start"}, Case{"Stop = -1", "Sphere1.Stop"},
                          Case{"Start = 300\n  Stop = 200", "Sphere1.Stop"}}) {
        TSphere read(nullptr);
        const std::string text =
            std::string("object Sphere1: TSphere\n  Radius = 1\n  ") + c.Line + "\nend\n";
        try {
            ReadComponentFromText(text, &read);
            ADD_FAILURE() << c.Line << " was taken";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.Message()).find(c.Property), std::string::npos) << e.Message();
        }
        // A refused value must leave the default in place. Start is not compared, because the last
        // case has set it to 300 before the error.
        EXPECT_EQ((std::vector<int>{read.Top(), read.Bottom(), read.Stop()}),
                  (std::vector<int>{90, -90, 360}))
            << c.Line;
    }
}

TEST(Sphere, IsRegisteredAtStartUp) { EXPECT_EQ(FindClass("TSphere"), TSphere::StaticClass()); }

// ---- rendered on Mesa ------------------------------------------------------------------------

class SphereOnMesa : public PrimitiveOnMesa {
protected:
    void SetUp() override {
        // Tests begin with the eye on +Z at distance 2; those that need another view move it
        // before rendering.
        SetEye(0, 0, 2);
        PrimitiveOnMesa::SetUp();
    }
    // Points of the plane z = 0 at a fraction of the radius from the centre, in eight directions:
    // the sphere's outline seen from the eye lies just beyond the radius there.
    void ExpectOutline(float radius) {
        // From distance 2 a sphere of radius 0.5 reaches 0.5 * 2 / sqrt(4 - 0.25) = 0.516 in this
        // plane. The probes at 0.4 and 0.6 stay clear of that edge, so neither the perspective nor
        // the flat facets decide the result.
        for (int k = 0; k < 8; ++k) {
            const double a = k * 45 * kDegree;
            const double x = std::cos(a) * radius, y = std::sin(a) * radius;
            EXPECT_NE(PixelAt(0.8 * x, 0.8 * y, 0), kBackground) << k;
            EXPECT_EQ(PixelAt(1.2 * x, 1.2 * y, 0), kBackground) << k;
        }
    }
    std::vector<Rgb> Frame() {
        std::vector<Rgb> pixels;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }
    // Googletest builds a new fixture for each test, so changes to this sphere do not carry over.
    TSphere FSphere{nullptr};
};

TEST_F(SphereOnMesa, IsLitFromAboveWithinTheOutlineOfItsRadius) {
    Render(FSphere);
    // Both points lie close to the surface on the side towards the eye, since sqrt(0.35 * 0.35 *
    // 2) is about 0.495. The lower one is turned away from the light but still drawn.
    const Rgb upper = PixelAt(0, 0.35, 0.35), lower = PixelAt(0, -0.35, 0.35);
    EXPECT_GE(upper[0], 150);
    EXPECT_LT(lower[0], 60);
    EXPECT_NE(lower, kBackground);
    ExpectOutline(0.5f);

    FSphere.SetRadius(0.5f);  // no change: the compiled list stays valid
    EXPECT_FALSE(FSphere.Changes().Contains(ocStructure));
    FSphere.SetRadius(0.3f);  // the list is compiled again
    Render(FSphere);
    // The outer probes are now at 0.36, which the former radius of 0.5 covered, so a list that was
    // not compiled again would fail here.
    ExpectOutline(0.3f);
}

TEST_F(SphereOnMesa, InsideNormalsShowTheLitInnerBottomInsteadOfTheOuterTop) {
    FSphere.SetNormalDirection(ndInside);
    Render(FSphere);
    // The near half faces away and is culled; the far inner surface is lit where it faces up.
    EXPECT_LT(PixelAt(0, 0.35, 0.35)[0], 60);
    EXPECT_NE(PixelAt(0, 0.35, 0.35), kBackground);
    // The line of sight through this point goes on to the inner bottom of the far half, which
    // faces up to the light.
    EXPECT_GE(PixelAt(0, -0.35, 0.35)[0], 150);
    ExpectOutline(0.5f);
}

TEST_F(SphereOnMesa, TheInnerSideOfTheFarHalfShowsOnlyWithInsideNormals) {
    FSphere.SetStop(270);
    // Longitude 0 points at the eye, so 90 to 270 is the half with negative z. Its outer side
    // faces away and is culled until the normals are turned inwards.
    FSphere.SetStart(90);  // the half away from the eye, open towards it
    Render(FSphere);
    EXPECT_EQ(PixelAt(0, -0.3, 0), kBackground);
    EXPECT_EQ(PixelAt(0, 0.3, 0), kBackground);
    FSphere.SetNormalDirection(ndInside);
    Render(FSphere);
    EXPECT_GE(PixelAt(0, -0.3, 0)[0], 150);  // the inner bottom faces the light
    EXPECT_LT(PixelAt(0, 0.3, 0)[0], 60);
    EXPECT_NE(PixelAt(0, 0.3, 0), kBackground);
}

TEST_F(SphereOnMesa, CutsShowOnlyTheBandsAndSectorsAsked) {
    struct Case {
        const char* Name;
        int Bottom, Stop;
        TAffineVector Drawn, Empty;
    };
    // A Bottom of 0 ends the body at the equator. A Stop of 180 keeps longitudes 0 to 180, where
    // the sine, and with it X, is not negative.
    for (const Case& c : {Case{"upper half", 0, 360, {0.1f, 0.3f, 0}, {0.1f, -0.3f, 0}},
                          Case{"+X half", -90, 180, {0.3f, -0.1f, 0}, {-0.3f, -0.1f, 0}}}) {
        SCOPED_TRACE(c.Name);
        TSphere sphere(nullptr);
        sphere.SetBottom(c.Bottom);
        sphere.SetStop(c.Stop);
        Render(sphere);
        EXPECT_NE(PixelAt(c.Drawn.x, c.Drawn.y, c.Drawn.z), kBackground);
        EXPECT_EQ(PixelAt(c.Empty.x, c.Empty.y, c.Empty.z), kBackground);
    }
}

TEST_F(SphereOnMesa, ACapClosesTheBowlSeenFromAbove) {
    SetEye(0, 2, 0);
    // The eye looks straight down the Y axis, so the up vector has to point along another axis for
    // the view to be defined.
    SetUpVector(0, 0, -1);
    for (TCapType cap : {ctNone, ctFlat, ctCenter}) {
        SCOPED_TRACE(int(cap));
        TSphere sphere(nullptr);
        // With the cut at the equator a flat and a pointed cap are the same disc, as both have
        // their centre at the origin and normals along +Y. Hence one brightness limit serves both.
        sphere.SetTop(0);
        sphere.SetTopCap(cap);
        Render(sphere);
        const Rgb centre = PixelAt(0.1, 0, 0.1);
        if (cap == ctNone) {  // the inside of the bowl faces away
            EXPECT_EQ(centre, kBackground);
        } else {  // facing the light
            EXPECT_GE(centre[0], 150);
        }
    }
}

TEST_F(SphereOnMesa, TheReadBackSphereLooksTheSame) {
    FSphere.SetName("Sphere1");
    FSphere.SetRadius(0.6f);
    FSphere.SetSlices(7);
    FSphere.SetStacks(5);
    FSphere.SetTop(50);
    FSphere.SetBottom(-40);
    FSphere.SetStop(290);
    FSphere.SetStart(20);
    FSphere.SetTopCap(ctFlat);
    FSphere.SetBottomCap(ctCenter);
    Render(FSphere);
    const std::vector<Rgb> original = Frame();
    TSphere read(nullptr);
    // The copy gets its values through the text alone, so a shape property lost on the way would
    // change the picture.
    ReadComponentFromText(ComponentToText(&FSphere), &read);
    Render(read);
    EXPECT_TRUE(Frame() == original);
    TSphere plain(nullptr);
    Render(plain);
    EXPECT_FALSE(Frame() == original);  // the picture depends on those values
}

}  // namespace
}  // namespace kavori::test
