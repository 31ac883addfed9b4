/*
 * Checks TTorus, a ring around its local Z axis, from its recorded quad strips through ray hits
 * and stored text to pixels rendered on Mesa. The emission tests cut the recorded calls into
 * strips and parse the numbers back out, so they test geometry as well as call order. Most
 * expected numbers follow from the defaults: major radius 0.4, minor radius 0.1, 25 rings and 15
 * sides. The rendering tests also check when a setter makes the compiled display list out of date.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "math/Geometry.h"
#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/support/TestSceneHost.h"

namespace kavori::test {
namespace {

// The three components of a recorded call such as "glVertex3f(1, -1, 0.5)".
TAffineVector Components(const std::string& call) {
    // Scanning starts at the bracket, which the call must contain, so the 3 in a name like
    // glVertex3f is not taken for a number. The check is an EXPECT because ASSERT needs a function
    // that returns void.
    TAffineVector v{};
    const size_t open = call.find('(');
    EXPECT_EQ(std::sscanf(call.c_str() + open, "(%f, %f, %f)", &v.x, &v.y, &v.z), 3) << call;
    return v;
}

// The quad strips of an emission: the calls between each glBegin and its glEnd.
std::vector<Calls> Strips(const Calls& calls) {
    std::vector<Calls> strips;
    // The first call has to be glBegin(GL_QUAD_STRIP), since back() needs a strip to append to.
    // Comparing the numbers of glBegin and glEnd afterwards shows a strip that was left open.
    for (const std::string& call : calls) {
        if (call == "glBegin(GL_QUAD_STRIP)")
            strips.emplace_back();
        else if (call != "glEnd()")
            strips.back().push_back(call);
    }
    EXPECT_EQ(CountCalls(calls, "glBegin("), CountCalls(calls, "glEnd()"));
    return strips;
}

TEST(Torus, DefaultEmitsTwentyFiveClosedStripsFacingOutwards) {
    TTorus torus(nullptr);
    const Calls calls = Emitted(torus);
    EXPECT_EQ(CountCalls(calls, "glBegin("), 25);
    ASSERT_GE(calls.size(), 7u);
    // The first pair lies at 360/15 = 24 degrees around the tube, so z is 0.1 · sin 24° =
    // 0.0406737. Its second vertex has x = 0.4 + 0.1 · cos 24° = 0.491355, and its first is the
    // same point turned by one ring step, 360/25 = 14.4 degrees.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 7),
              (Calls{"glBegin(GL_QUAD_STRIP)", "glTexCoord2f(1, 1)",
                     "glNormal3f(0.884845, -0.22719, 0.406737)",
                     "glVertex3f(0.475918, -0.122195, 0.0406737)", "glTexCoord2f(0.96, 1)",
                     "glNormal3f(0.913545, -0, 0.406737)", "glVertex3f(0.491355, -0, 0.0406737)"}));
    for (const Calls& strip : Strips(calls)) {
        ASSERT_EQ(strip.size(), 16 * 2 * 3u);  // 16 pairs of texture coordinate, normal, vertex
        for (size_t call = 0; call < strip.size(); call += 3) {
            EXPECT_TRUE(strip[call].starts_with("glTexCoord2f("));
            EXPECT_TRUE(strip[call + 1].starts_with("glNormal3f("));
            EXPECT_TRUE(strip[call + 2].starts_with("glVertex3f("));
        }
        // The strip ends where it began: around the tube once and a step more.
        EXPECT_NEAR(Components(strip[2]).z, Components(strip[strip.size() - 4]).z, 1e-6);
        // Each quad (pairs k and k + 1) is counter-clockwise seen along its vertex normal.
        for (size_t k = 0; k + 1 < 16; ++k) {
            // A pair takes six calls, with its vertices at offsets 2 and 5; the next pair has them
            // at 8 and 11. A strip zigzags, so the outline runs a, b, then c from offset 11 and d
            // from offset 8. Adding the cross products of both triangles gives a vector along the
            // face normal.
            const TAffineVector a = Components(strip[k * 6 + 2]), b = Components(strip[k * 6 + 5]),
                                c = Components(strip[k * 6 + 11]), d = Components(strip[k * 6 + 8]);
            const TAffineVector winding =
                VecAdd(VecCross(VecSub(b, a), VecSub(c, a)), VecCross(VecSub(c, a), VecSub(d, a)));
            EXPECT_GT(VecDot(winding, Components(strip[k * 6 + 1])), 0) << k;
        }
    }
}

TEST(Torus, CountsAreKeptWithinTheirBoundsAndSetTheTessellation) {
    struct Case {
        uint32_t rings, sides;
        uint32_t storedRings, storedSides;
    };
    const Case cases[] = {
        {1, 2, 2, 3},
        {0, 0, 2, 3},
        {3, 4, 3, 4},
        {5000, 1025, TTorus::cMaxRings, TTorus::cMaxSides},
        {UINT32_MAX, UINT32_MAX, TTorus::cMaxRings, TTorus::cMaxSides},  // a negative value cast
    };
    // Too small counts are raised to 2 rings and 3 sides and too large ones cut to the maximum.
    // With 3 sides a strip has 3 + 1 pairs of 6 calls, 24 in all.
    for (const Case& c : cases) {
        TTorus torus(nullptr);
        torus.SetRings(c.rings);
        torus.SetSides(c.sides);
        SCOPED_TRACE(std::to_string(c.rings) + " x " + std::to_string(c.sides));
        EXPECT_EQ(torus.Rings(), c.storedRings);
        EXPECT_EQ(torus.Sides(), c.storedSides);
        if (c.storedRings == TTorus::cMaxRings) continue;  // millions of calls to record
        const std::vector<Calls> strips = Strips(Emitted(torus));
        EXPECT_EQ(strips.size(), c.storedRings);
        EXPECT_EQ(strips.front().size(), (c.storedSides + 1) * 6);
    }
}

TEST(Torus, ExtentsEncloseTheRingAndAssignCopiesIt) {
    TTorus torus(nullptr);
    torus.SetMajorRadius(-0.4f);
    torus.Scale()->SetVector3(2, 1, 3);
    // The reach in the ring's plane is |-0.4| + 0.1 = 0.5, which the scale turns into 1.0 along X
    // and 0.5 along Y; along Z it is the tube alone, 0.1 · 3 = 0.3. Only the extents use the
    // magnitude: the stored radius stays negative, as the copy shows.
    const TVector half = torus.HalfExtents();
    EXPECT_FLOAT_EQ(half.x, 1.0f);
    EXPECT_FLOAT_EQ(half.y, 0.5f);
    EXPECT_FLOAT_EQ(half.z, 0.3f);
    EXPECT_EQ(half.w, 0);

    TTorus copy(nullptr);
    copy.Assign(&torus);
    EXPECT_EQ(copy.MajorRadius(), -0.4f);
    EXPECT_EQ(copy.Scale()->X(), 2);
    torus.SetRings(7);
    torus.SetSides(4);
    torus.SetMinorRadius(0.2f);
    copy.Assign(&torus);
    EXPECT_EQ(copy.Rings(), 7u);
    EXPECT_EQ(copy.Sides(), 4u);
    EXPECT_EQ(copy.MinorRadius(), 0.2f);
}

// ---- ray test --------------------------------------------------------------------------------

TEST(Torus, RayHitsTheNearestCrossingAheadOfItsStart) {
    struct Case {
        const char* name;
        TAffineVector position, direction, scale;  // direction: where the local Z axis points
        TVector start, ray;
        bool hit;
        TAffineVector point, normal;  // the normal as a unit vector
    };
    const float k = std::sqrt(0.005f);  // the tube at 45 degrees: 0.1·cos 45°
    // In the stretched case the start at z = 2k is k in local units, where the ray meets the tube
    // at x = 0.4 + k with a normal along (1, 0, 1). Normals take the inverse of the scale, giving
    // (1, 0, 1/2), or (2, 0, 1)/√5 at unit length. Multiplying by the scale instead would lean it
    // towards Z.
    const Case cases[] = {
        {"through the hole",
         {0, 0, 0},
         {0, 0, 1},
         {1, 1, 1},
         {0, 0, 5, 1},
         {0, 0, -1, 0},
         false,
         {},
         {}},
        {"onto the tube",
         {0, 0, 0},
         {0, 0, 1},
         {1, 1, 1},
         {0.4f, 0, 5, 1},
         {0, 0, -1, 0},
         true,
         {0.4f, 0, 0.1f},
         {0, 0, 1}},
        {"a longer ray vector",
         {0, 0, 0},
         {0, 0, 1},
         {1, 1, 1},
         {0.4f, 0, 5, 1},
         {0, 0, -3, 0},
         true,
         {0.4f, 0, 0.1f},
         {0, 0, 1}},
        {"from inside the tube",
         {0, 0, 0},
         {0, 0, 1},
         {1, 1, 1},
         {0.4f, 0, 0, 1},
         {0, 0, -1, 0},
         true,
         {0.4f, 0, -0.1f},
         {0, 0, -1}},
        {"the outer rim",
         {0, 0, 0},
         {0, 0, 1},
         {1, 1, 1},
         {5, 0, 0, 1},
         {-1, 0, 0, 0},
         true,
         {0.5f, 0, 0},
         {1, 0, 0}},
        {"torus behind the start",
         {0, 0, 10},
         {0, 0, 1},
         {1, 1, 1},
         {0.4f, 0, 5, 1},
         {0, 0, -1, 0},
         false,
         {},
         {}},
        {"pointing away",
         {0, 0, 0},
         {0, 0, 1},
         {1, 1, 1},
         {0.4f, 0, 5, 1},
         {0, 0, 1, 0},
         false,
         {},
         {}},
        {"placed",
         {1, 2, 3},
         {0, 0, 1},
         {1, 1, 1},
         {1.4f, 2, 8, 1},
         {0, 0, -1, 0},
         true,
         {1.4f, 2, 3.1f},
         {0, 0, 1}},
        {"turned to face +X",
         {0, 0, 0},
         {1, 0, 0},
         {1, 1, 1},
         {5, 0.4f, 0, 1},
         {-1, 0, 0, 0},
         true,
         {0.1f, 0.4f, 0},
         {1, 0, 0}},
        {"scaled",
         {0, 0, 0},
         {0, 0, 1},
         {2, 2, 2},
         {0.8f, 0, 5, 1},
         {0, 0, -1, 0},
         true,
         {0.8f, 0, 0.2f},
         {0, 0, 1}},
        // Stretched along Z: the normal of the tube at 45 degrees leans towards X.
        {"stretched",
         {0, 0, 0},
         {0, 0, 1},
         {1, 1, 2},
         {5, 0, 2 * k, 1},
         {-1, 0, 0, 0},
         true,
         {0.4f + k, 0, 2 * k},
         {2 / std::sqrt(5.0f), 0, 1 / std::sqrt(5.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTorus torus(nullptr);
        torus.Position()->SetPoint3(c.position.x, c.position.y, c.position.z);
        torus.Direction()->SetVector3(c.direction.x, c.direction.y, c.direction.z);
        torus.Scale()->SetVector3(c.scale.x, c.scale.y, c.scale.z);
        TVector point{}, normal{};
        const bool hit = torus.IntersectRay(c.start, c.ray, &point, &normal);
        EXPECT_EQ(hit, c.hit);
        // Rows without a hit hold zeros for point and normal, so these are compared only when a
        // hit was both expected and found.
        if (!hit || !c.hit) continue;
        EXPECT_NEAR(point.x, c.point.x, 1e-5);
        EXPECT_NEAR(point.y, c.point.y, 1e-5);
        EXPECT_NEAR(point.z, c.point.z, 1e-5);
        EXPECT_EQ(normal.w, 0);
        // Only the direction and w = 0 are required of the returned normal, so it is brought to
        // unit length here.
        const TVector unit = VecNormalize(normal);
        EXPECT_NEAR(unit.x, c.normal.x, 1e-4);
        EXPECT_NEAR(unit.y, c.normal.y, 1e-4);
        EXPECT_NEAR(unit.z, c.normal.z, 1e-4);
    }
}

// ---- stored form -------------------------------------------------------------------------------

TEST(Torus, StoresItsShapeAndReadsItBack) {
    TTorus torus(nullptr);
    torus.SetName("Torus1");
    // Counts at their defaults are left out of the text, while both radii are written. The search
    // for 0.4 and 0.1 stops there, so further digits or a suffix may follow.
    const std::string plain = ComponentToText(&torus);
    EXPECT_NE(plain.find("  MajorRadius = 0.4"), std::string::npos) << plain;
    EXPECT_NE(plain.find("  MinorRadius = 0.1"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Rings"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Sides"), std::string::npos) << plain;

    torus.SetMajorRadius(0);  // written too, or it would read back as 0.4
    torus.SetMinorRadius(0.25f);
    torus.SetRings(9);
    torus.SetSides(1000);
    const std::string text = ComponentToText(&torus);
    EXPECT_NE(text.find("  Rings = 9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Sides = 1000\n"), std::string::npos) << text;
    TTorus read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(read.MajorRadius(), 0);
    EXPECT_EQ(read.MinorRadius(), 0.25f);
    EXPECT_EQ(read.Rings(), 9u);
    EXPECT_EQ(read.Sides(), 1000u);
}

TEST(Torus, StoredCountsOutsideTheirRangeAreRefusedOrBounded) {
    TTorus read(nullptr);
    // Positive counts out of range are bounded as in the setters: 2147483647 becomes the maximum
    // and 1 side becomes 3.
    ReadComponentFromText("object T: TTorus\n  Rings = 2147483647\n  Sides = 1\nend\n", &read);
    EXPECT_EQ(read.Rings(), TTorus::cMaxRings);
    EXPECT_EQ(read.Sides(), 3u);
    read.SetRings(6);
    // A negative count in the text is an error and not bounded, unlike a negative value cast to
    // unsigned for the setter. The 6 set just before shows that the failed read leaves the old
    // count.
    EXPECT_THROW(ReadComponentFromText("object T: TTorus\n  Rings = -1\nend\n", &read), EReadError);
    EXPECT_EQ(read.Rings(), 6u);
}

TEST(Torus, IsRegisteredAtStartUp) { EXPECT_EQ(FindClass("TTorus"), TTorus::StaticClass()); }

// ---- rendered on Mesa --------------------------------------------------------------------------

class TorusOnMesa : public PrimitiveOnMesa {
protected:
    // Looking down the ring's axis at the hole.
    void SetUp() override {
        PrimitiveOnMesa::SetUp();
        SetEye(0, 0, 3);
    }
    static std::vector<GLubyte> Image() {
        // Four bytes per pixel keep the rows free of padding under GL's default pack alignment of
        // 4, so the buffer needs exactly width · height · 4 bytes.
        std::vector<GLubyte> rgba(size_t{kSize} * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
};

TEST_F(TorusOnMesa, RingIsLitFromAboveAndTheHoleShowsTheBackground) {
    TTorus torus(nullptr);
    Render(torus);
    // The hole has a radius of 0.4 - 0.1 = 0.3 and the ring ends at 0.5. The probe at (0.15, 0.15)
    // is 0.21 from the axis and so inside the hole, while those at 0.6 lie beyond the rim.
    const float k = std::sqrt(0.005f);  // the tube at 45 degrees
    const Rgb upper = PixelAt(0, 0.4 + k, k), lower = PixelAt(0, -0.4 - k, k);
    EXPECT_EQ(PixelAt(0, 0, 0), kBackground);        // the hole
    EXPECT_EQ(PixelAt(0.15, 0.15, 0), kBackground);  // still inside it
    EXPECT_EQ(PixelAt(0, 0.6, 0), kBackground);      // outside the ring
    EXPECT_EQ(PixelAt(0.6, 0, 0), kBackground);
    for (const Rgb& ring : {PixelAt(0.4, 0, 0.1), PixelAt(-0.4, 0, 0.1), upper, lower})
        EXPECT_NE(ring, kBackground);
    // The upper side faces the light (diffuse 0.8 at cos 45° plus the ambient), the lower side
    // only the ambient.
    EXPECT_GE(upper[0], 120) << upper[0];
    EXPECT_LT(lower[0], 40) << lower[0];
    EXPECT_EQ(upper[0], upper[2]);
}

TEST_F(TorusOnMesa, SettersRebuildTheListOnlyOnARealChange) {
    NoticeCountingScene scene(nullptr);
    TTorus torus(nullptr);
    torus.SetScene(&scene);
    EXPECT_FALSE(torus.RenderStyle().Contains(rsDirectDraw));
    struct Case {
        const char* name;
        void (*change)(TTorus&);
        int notices;
    };
    // The rows run in order on one torus, so each starts from what the previous one left. Setting
    // 1 ring stores 2; the next row sets 0, which is also raised to 2 and so changes nothing.
    // Reordering the rows would alter the expected notices.
    const Case cases[] = {
        {"the same values",
         [](TTorus& t) {
             t.SetMajorRadius(0.4f), t.SetMinorRadius(0.1f), t.SetRings(25), t.SetSides(15);
         },
         0},
        {"major radius", [](TTorus& t) { t.SetMajorRadius(0.5f); }, 1},
        {"minor radius", [](TTorus& t) { t.SetMinorRadius(0.2f); }, 1},
        {"rings to 2", [](TTorus& t) { t.SetRings(1); }, 1},
        {"rings below 2 again", [](TTorus& t) { t.SetRings(0); }, 0},
        {"sides to 3", [](TTorus& t) { t.SetSides(2); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Render(torus);  // compiles the list
        ASSERT_FALSE(torus.Changes().Contains(ocStructure));
        // Reset after rendering, so that only notices from the change itself are counted.
        scene.Notices = 0;
        c.change(torus);
        EXPECT_EQ(scene.Notices, c.notices);
        EXPECT_EQ(torus.Changes().Contains(ocStructure), c.notices > 0);
    }
}

TEST_F(TorusOnMesa, ReadBackRendersTheSamePixels) {
    TTorus torus(nullptr);
    torus.SetName("Torus1");
    torus.SetMajorRadius(0.6f);
    torus.SetMinorRadius(0.25f);
    torus.SetRings(7);
    torus.SetSides(5);
    Render(torus);
    const std::vector<GLubyte> original = Image();
    // Makes sure the ring is in the picture, since two empty images would also compare equal.
    EXPECT_NE(PixelAt(0.6, 0, 0.25), kBackground);

    TTorus read(nullptr);
    ReadComponentFromText(ComponentToText(&torus), &read);
    Render(read);
    EXPECT_EQ(Image(), original);
    TTorus plain(nullptr);
    Render(plain);
    EXPECT_NE(Image(), original);  // the comparison does see the shape
}

}  // namespace
}  // namespace kavori::test
