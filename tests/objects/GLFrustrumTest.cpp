/*
 * Checks a pyramid with its top cut off: the quads it sends, the limits its size setters keep, its
 * packed stored form, and when its compiled list becomes stale. Expected faces are built once as
 * call lists and joined in drawing order, so whole emissions can be compared exactly. Special
 * attention goes to a cut that reaches or passes the apex, where sizes are derived by division and
 * every number sent must stay finite. The fixture attaches the object to a scene but keeps all
 * defaults, which the expected faces rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

// The calls of one face: the normal, then texture coordinate and vertex four times.
struct FaceVertex {
    // Both are argument lists already in the recorder's text format, so they are compared as text
    // and not as numbers.
    const char* TexCoord;
    const char* Vertex;
};
// Puts the single normal first and then a texture coordinate before each vertex. After the opening
// glBegin the normal is therefore call 1 and the first vertex call 3, which the apex tests use as
// a fixed index.
Calls Face(const std::string& normal, const std::vector<FaceVertex>& vertices) {
    Calls calls{"glNormal3f(" + normal + ")"};
    for (const FaceVertex& v : vertices) {
        calls.push_back(std::string("glTexCoord2f(") + v.TexCoord + ")");
        calls.push_back(std::string("glVertex3f(") + v.Vertex + ")");
    }
    return calls;
}

// The faces of the default frustum (base 1 x 1, apex 1, cut at 0.5: top half-size 0.25); the
// sides slope at atan(1 / 0.5), with cosine 0.447214 and sine 0.894427.
const Calls kFront = Face("0, 0.447214, 0.894427", {{"1, 1", "0.25, 0.5, 0.25"},
                                                    {"0, 1", "-0.25, 0.5, 0.25"},
                                                    {"0, 0", "-0.5, 0, 0.5"},
                                                    {"1, 0", "0.5, 0, 0.5"}});
// As on the other faces, the corners run counter-clockwise seen from outside, and the texture's
// first coordinate grows to the viewer's right. Seen from behind, right is -X, so the corner at +X
// gets 0.
const Calls kBack = Face("0, 0.447214, -0.894427", {{"0, 1", "0.25, 0.5, -0.25"},
                                                    {"0, 0", "0.5, 0, -0.5"},
                                                    {"1, 0", "-0.5, 0, -0.5"},
                                                    {"1, 1", "-0.25, 0.5, -0.25"}});
// The side normals tilt upwards because the sides lean inwards: the sine goes to the horizontal
// axis and the cosine to Y.
const Calls kLeft = Face("-0.894427, 0.447214, 0", {{"1, 1", "-0.25, 0.5, 0.25"},
                                                    {"0, 1", "-0.25, 0.5, -0.25"},
                                                    {"0, 0", "-0.5, 0, -0.5"},
                                                    {"1, 0", "-0.5, 0, 0.5"}});
const Calls kRight = Face("0.894427, 0.447214, 0", {{"0, 1", "0.25, 0.5, 0.25"},
                                                    {"0, 0", "0.5, 0, 0.5"},
                                                    {"1, 0", "0.5, 0, -0.5"},
                                                    {"1, 1", "0.25, 0.5, -0.25"}});
// The top lies at the cut, y = 0.5, with half-size 0.5 * (1 - 0.5 / 1) = 0.25.
const Calls kTop = Face("0, 1, 0", {{"0, 1", "-0.25, 0.5, -0.25"},
                                    {"0, 0", "-0.25, 0.5, 0.25"},
                                    {"1, 0", "0.25, 0.5, 0.25"},
                                    {"1, 1", "0.25, 0.5, -0.25"}});
// The base lies at y = 0 with its full half-size of 0.5, so the object stands on its origin and is
// not centred on it.
const Calls kBottom = Face("0, -1, 0", {{"0, 0", "-0.5, 0, -0.5"},
                                        {"1, 0", "0.5, 0, -0.5"},
                                        {"1, 1", "0.5, 0, 0.5"},
                                        {"0, 1", "-0.5, 0, 0.5"}});

// The numbers among the arguments of the calls.
std::vector<float> NumbersOf(const Calls& calls) {
    // Calls whose argument is a GL name, or that have none, add nothing because the first scan
    // fails. The scan also accepts inf and nan as numbers, which is what lets the finiteness
    // checks see them.
    std::vector<float> numbers;
    for (const std::string& call : calls) {
        const char* p = call.c_str() + call.find('(') + 1;
        float value = 0;
        int used = 0;
        // %n reports how many characters were read and does not count towards the result, so one
        // converted value gives 1.
        while (std::sscanf(p, " %f%n", &value, &used) == 1) {
            numbers.push_back(value);
            p += used;
            if (*p == ',') ++p;
        }
    }
    return numbers;
}

class Frustrum : public ::testing::Test {
protected:
    void SetUp() override { FFrustrum.SetScene(&FScene); }
    NoticeCountingScene FScene{nullptr};
    TFrustrum FFrustrum{nullptr};
};

TEST_F(Frustrum, EmitsTheSelectedFacesAsOneBatchOfQuads) {
    // The faces come in a fixed order inside a single glBegin and glEnd pair, not one pair per
    // face.
    EXPECT_EQ(
        Emitted(FFrustrum),
        Join({{"glBegin(GL_QUADS)"}, kFront, kBack, kLeft, kRight, kTop, kBottom, {"glEnd()"}}));
    FFrustrum.SetParts({fpTop});
    EXPECT_EQ(Emitted(FFrustrum), Join({{"glBegin(GL_QUADS)"}, kTop, {"glEnd()"}}));
    FFrustrum.SetNormalDirection(ndInside);
    FFrustrum.SetParts({fpFront, fpBottom});
    // Copies, so that the shared expected faces stay unchanged. Inside normals negate only the
    // normal; the corners and their order remain the same.
    Calls front = kFront, bottom = kBottom;
    front[0] = "glNormal3f(0, -0.447214, -0.894427)";
    bottom[0] = "glNormal3f(0, 1, 0)";
    EXPECT_EQ(Emitted(FFrustrum), Join({{"glBegin(GL_QUADS)"}, front, bottom, {"glEnd()"}}));
    // The frustrum is not drawn directly, so it can be compiled into a list, as the rendering test
    // at the end relies on.
    EXPECT_FALSE(FFrustrum.RenderStyle().Contains(rsDirectDraw));
}

TEST_F(Frustrum, TopIsOmittedWhenTheCutReachesTheApex) {
    // The cut now equals the default apex of 1, so the top's half-size is 0.5 * (1 - 1 / 1) = 0.
    // The top is selected but has no area, and only the front's normal is left.
    FFrustrum.SetHeight(1);
    FFrustrum.SetParts({fpTop, fpFront});
    const Calls calls = Emitted(FFrustrum);
    EXPECT_EQ(CountCalls(calls, "glNormal3f"), 1);
    EXPECT_EQ(calls[0], "glBegin(GL_QUADS)");
    EXPECT_EQ(calls[3], "glVertex3f(0, 1, 0)");  // the front side ends in the apex
}

// An apex at the base would divide by zero for the size of the top: the sides meet in the
// apex instead, and every number sent is finite, also without base depth or width.
TEST_F(Frustrum, FlatFrustrumSendsOnlyFiniteNumbers) {
    struct Case {
        float BaseWidth, BaseDepth;
    };
    // A square base, no base at all, and a base with width but no depth; the last two also put
    // zero lengths into the slopes.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{2, 0}}) {
        TFrustrum frustrum(nullptr);
        frustrum.SetApexHeight(0);
        frustrum.SetBaseWidth(c.BaseWidth);
        frustrum.SetBaseDepth(c.BaseDepth);
        // Lowering the apex to 0 pulled the cut down with it from 0.5.
        EXPECT_EQ(frustrum.Height(), 0);
        const Calls calls = Emitted(frustrum);
        // All parts are selected by default, so five normals mean that only the top was dropped.
        EXPECT_EQ(CountCalls(calls, "glNormal3f"), 5) << "no top";
        for (float number : NumbersOf(calls)) EXPECT_TRUE(std::isfinite(number)) << c.BaseWidth;
        // Starting at 1 keeps an unread value from passing as the expected 0.
        float x = 1, y = 1, z = 1;
        ASSERT_EQ(std::sscanf(calls[3].c_str(), "glVertex3f(%f, %f, %f)", &x, &y, &z), 3);
        // The first corner of the front is the apex itself, here at the origin. Compared as
        // floats, a negative zero passes too.
        EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{0, 0, 0}));
    }
    // The same from a stored form whose apex lies below the cut.
    TFrustrum read(nullptr);
    // Reading a stored form does not apply the limits the setters keep: the apex is 0 while the
    // cut stays at 0.5. Drawing therefore has to cope with a cut above the apex by itself.
    ReadComponentFromText(
        "object F: TFrustrum\n  FrustrumSize = {\n"
        "    000000000000803F0000803F0000003F}\nend\n",
        &read);
    EXPECT_EQ(read.ApexHeight(), 0);
    EXPECT_EQ(read.Height(), 0.5f);
    for (float number : NumbersOf(Emitted(read))) EXPECT_TRUE(std::isfinite(number));
}

TEST_F(Frustrum, SizesStayNonNegativeAndTheCutNeverPassesTheApex) {
    struct Step {
        // A pointer to the setter, so one table can mix calls to all four.
        void (TFrustrum::*Set)(float);
        float Value;
        float Apex, Height, Width, Depth;  // afterwards
    };
    // The steps build on each other, each starting from the sizes the previous one left. Setting
    // the height to 2 raises the apex from 1 to 2, and lowering the apex from 3 to 0.25 pulls the
    // height down from 2 to 0.25. Negative values are ignored and not clamped to 0, so -1 leaves
    // 0.25 in place, while 0 itself is accepted for the depth. A height of 0.1 stays below the
    // apex and does not move it.
    const Step steps[] = {
        {&TFrustrum::SetHeight, 2, 2, 2, 1, 1},
        {&TFrustrum::SetApexHeight, 3, 3, 2, 1, 1},
        {&TFrustrum::SetApexHeight, 0.25f, 0.25f, 0.25f, 1, 1},
        {&TFrustrum::SetApexHeight, -1, 0.25f, 0.25f, 1, 1},
        {&TFrustrum::SetHeight, -1, 0.25f, 0.25f, 1, 1},
        {&TFrustrum::SetBaseWidth, -2, 0.25f, 0.25f, 1, 1},
        {&TFrustrum::SetBaseWidth, 2, 0.25f, 0.25f, 2, 1},
        {&TFrustrum::SetBaseDepth, -2, 0.25f, 0.25f, 2, 1},
        {&TFrustrum::SetBaseDepth, 0, 0.25f, 0.25f, 2, 0},
        {&TFrustrum::SetHeight, 0.1f, 0.25f, 0.1f, 2, 0},
    };
    for (const Step& s : steps) {
        (FFrustrum.*s.Set)(s.Value);
        EXPECT_EQ((std::vector<float>{FFrustrum.ApexHeight(), FFrustrum.Height(),
                                      FFrustrum.BaseWidth(), FFrustrum.BaseDepth()}),
                  (std::vector<float>{s.Apex, s.Height, s.Width, s.Depth}))
            << s.Value;
    }
}

TEST_F(Frustrum, AssignCopiesSizesPartsAndNormals) {
    TFrustrum source(nullptr);
    // Also raises the source's apex from 1 to 3, which is why the expected sizes begin with 3, 3.
    source.SetHeight(3);
    source.SetBaseWidth(4);
    source.SetBaseDepth(5);
    source.SetParts({fpBack});
    source.SetNormalDirection(ndInside);
    // The material belongs to the inherited state and must be copied along with the sizes.
    source.Material()->SetBlendingMode(bmAdditive);
    FFrustrum.Assign(&source);
    EXPECT_EQ((std::vector<float>{FFrustrum.ApexHeight(), FFrustrum.Height(), FFrustrum.BaseWidth(),
                                  FFrustrum.BaseDepth()}),
              (std::vector<float>{3, 3, 4, 5}));
    EXPECT_EQ(FFrustrum.Parts(), TFrustrumParts{fpBack});
    EXPECT_EQ(FFrustrum.NormalDirection(), ndInside);
    EXPECT_EQ(FFrustrum.Material()->BlendingMode(), bmAdditive);
}

TEST_F(Frustrum, SizesAreStoredAsSixteenBytesOnlyWhenNotTheDefault) {
    FFrustrum.SetName("Frustrum1");
    // With nothing but the name changed, no size, part or direction entry may appear.
    const std::string plain = ComponentToText(&FFrustrum);
    for (const char* name : {"FrustrumSize", "Parts", "NormalDirection", "Height", "Base"})
        EXPECT_EQ(plain.find(name), std::string::npos) << name << plain;

    FFrustrum.SetApexHeight(2);
    FFrustrum.SetBaseWidth(3);
    FFrustrum.SetParts({fpTop, fpLeft});
    FFrustrum.SetNormalDirection(ndInside);
    const std::string text = ComponentToText(&FFrustrum);
    // The four floats are packed in the order apex height, base depth, base width, height, here 2,
    // 1, 3 and 0.5. The order is part of the stored format: a change would make existing text load
    // with its sizes swapped.
    EXPECT_NE(text.find("  FrustrumSize = {\n    000000400000803F000040400000003F}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Parts = [fpTop, fpLeft]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  NormalDirection = ndInside\n"), std::string::npos) << text;

    TFrustrum read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(
        (std::vector<float>{read.ApexHeight(), read.BaseDepth(), read.BaseWidth(), read.Height()}),
        (std::vector<float>{2, 1, 3, 0.5f}));
    EXPECT_EQ(read.Parts(), (TFrustrumParts{fpTop, fpLeft}));
    EXPECT_EQ(read.NormalDirection(), ndInside);

    // Each size alone makes the property stored.
    for (void (TFrustrum::*set)(float) : {&TFrustrum::SetApexHeight, &TFrustrum::SetBaseDepth,
                                          &TFrustrum::SetBaseWidth, &TFrustrum::SetHeight}) {
        // A new object each time, so only one size differs from its default. 0.75 suits all four:
        // it is neither 1 nor 0.5, and it keeps the height below the apex, so no setter moves a
        // second size.
        TFrustrum one(nullptr);
        (one.*set)(0.75f);
        EXPECT_NE(ComponentToText(&one).find("FrustrumSize"), std::string::npos);
    }
}

TEST_F(Frustrum, SizeOfAnotherLengthIsRefused) {
    FFrustrum.SetBaseWidth(5);
    // Twelve bytes are one float short, and seventeen are one byte too long; only exactly sixteen
    // are accepted.
    for (const char* payload : {"0000803F0000803F0000803F", "0000803F0000803F0000803F0000003F00"})
        EXPECT_THROW(ReadComponentFromText(std::string("object F: TFrustrum\n  FrustrumSize = {") +
                                               payload + "}\nend\n",
                                           &FFrustrum),
                     EReadError)
            << payload;
    // The width set before must survive, so the length is checked before any size is overwritten.
    EXPECT_EQ(FFrustrum.BaseWidth(), 5);
    EXPECT_EQ(FFrustrum.ApexHeight(), 1);
}

TEST(FrustrumClass, IsRegisteredAtStartUp) {
    // The class must be found by name without the test registering it.
    EXPECT_EQ(FindClass("TFrustrum"), TFrustrum::StaticClass());
}

// ---- rendered on Mesa --------------------------------------------------------------------------

using FrustrumOnMesa = PrimitiveOnMesa;

// The frustum is compiled into a display list: a real change makes it stale and repaints, an
// equal or refused value leaves the compiled list alone.
TEST_F(FrustrumOnMesa, SettersInvalidateTheCompiledListOnlyOnARealChange) {
    // Declared before the frustrum so that it outlives the object attached to it.
    NoticeCountingScene scene(nullptr);
    TFrustrum frustrum(nullptr);
    frustrum.SetScene(&scene);
    using Setting = void (*)(TFrustrum&);
    // Values equal to the defaults, and negative sizes that the setters refuse.
    const Setting noChange[] = {[](TFrustrum& f) { f.SetApexHeight(1); },
                                [](TFrustrum& f) { f.SetHeight(-3); },
                                [](TFrustrum& f) { f.SetBaseWidth(-1); },
                                [](TFrustrum& f) { f.SetParts(cAllFrustrumParts); },
                                [](TFrustrum& f) { f.SetNormalDirection(ndOutside); }};
    // These add up on the same object, so each must differ from the state left by the one before.
    // The apex goes to 2 first, so the following height of 1 stays below it and changes one size
    // only.
    const Setting change[] = {[](TFrustrum& f) { f.SetApexHeight(2); },
                              [](TFrustrum& f) { f.SetHeight(1); },
                              [](TFrustrum& f) { f.SetBaseWidth(2); },
                              [](TFrustrum& f) { f.SetBaseDepth(2); },
                              [](TFrustrum& f) { f.SetParts({fpTop}); },
                              [](TFrustrum& f) { f.SetNormalDirection(ndInside); }};
    // Rendering builds the list and clears the structure change, which gives the refused settings
    // below a clean state to disturb.
    Render(frustrum);
    // Makes sure that something was really drawn before the change flags are judged.
    EXPECT_NE(Pixel(32, 36), kBackground);
    for (Setting set : noChange) set(frustrum);
    EXPECT_EQ(scene.Notices, 0);
    EXPECT_FALSE(frustrum.Changes().Contains(ocStructure));
    for (Setting set : change) {
        // Each change needs a current list to make stale; without this the flag would still be set
        // from the change before, and the check after the setter would pass for nothing.
        Render(frustrum);
        ASSERT_FALSE(frustrum.Changes().Contains(ocStructure));
        scene.Notices = 0;
        set(frustrum);
        // Exactly one notice per setting, so a single change does not ask for several repaints.
        EXPECT_EQ(scene.Notices, 1);
        EXPECT_TRUE(frustrum.Changes().Contains(ocStructure));
    }
}

}  // namespace
}  // namespace kavori::test
