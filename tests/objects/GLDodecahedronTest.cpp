#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "math/Geometry.h"
#include "objects/GLObjects.h"
#include "tests/objects/ObjectsFixtures.h"

namespace kavori::test {
namespace {

// The three components of a recorded call such as "glVertex3fv([1, -1, 0.5])".
TAffineVector Components(const std::string& call) {
    TAffineVector v{};
    const size_t open = call.find('[');
    EXPECT_EQ(std::sscanf(call.c_str() + open, "[%f, %f, %f]", &v.x, &v.y, &v.z), 3) << call;
    return v;
}

TEST(Dodecahedron, EmitsTwelveScaledPentagonsWithOutwardUnitNormals) {
    TDodecahedron dodecahedron(nullptr);
    const Calls calls = Emitted(dodecahedron);
    ASSERT_EQ(calls.size(), 3 + 12 * 8u);
    EXPECT_EQ(calls.front(), "glPushMatrix()");
    EXPECT_EQ(calls[1], "glScalef(0.3, 0.3, 0.3)");
    EXPECT_EQ(calls.back(), "glPopMatrix()");
    for (int face = 0; face < 12; ++face) {
        const size_t first = 2 + face * 8;
        EXPECT_EQ(calls[first], "glBegin(GL_TRIANGLE_FAN)");
        EXPECT_EQ(calls[first + 7], "glEnd()");
        const TAffineVector normal = Components(calls[first + 1]);
        EXPECT_NEAR(VecLength(normal), 1, 1e-5) << face;
        TAffineVector centre{};
        for (size_t i = first + 2; i < first + 7; ++i)
            centre = VecAdd(centre, VecScale(Components(calls[i]), 0.2f));
        // The face centre lies along the normal, away from the body's centre.
        EXPECT_NEAR(VecDot(normal, centre), VecLength(centre), 1e-4) << face;
        EXPECT_GT(VecDot(normal, centre), 1) << face;
    }
}

TEST(Dodecahedron, IsRegisteredAtStartUp) {
    EXPECT_EQ(FindClass("TDodecahedron"), TDodecahedron::StaticClass());
}

class DodecahedronOnMesa : public PrimitiveOnMesa {};

TEST_F(DodecahedronOnMesa, IsLitFromAboveAndFillsItsOutline) {
    TDodecahedron dodecahedron(nullptr);
    Render(dodecahedron);
    const Rgb centre = PixelAt(0, 0, 0);
    EXPECT_NE(centre, kBackground);
    EXPECT_GE(PixelAt(0, 0.5, 0)[0], 120);  // the upper faces face the light
    // Circumradius 0.52: points at 0.6 from the centre across the view are outside.
    EXPECT_EQ(PixelAt(0.6 / 1.41, 0, -0.6 / 1.41), kBackground);
    EXPECT_EQ(PixelAt(-0.6 / 1.41, 0, 0.6 / 1.41), kBackground);
}

}  // namespace
}  // namespace kavori::test
