/*
 * Checks a flat ring or sector from four sides: the recorded GLU calls, ray hits, the text form,
 * and pixels rendered on Mesa. The call tests compare the whole recorded sequence with an expected
 * one, while the ray tests run a table of placements and compare hit point and normal. The stored
 * form is tested by reading text into a fresh disk, first by comparing text and later by comparing
 * whole frames. In the rendering tests the eye and up vector are set before Render, and pixels are
 * read after it, so each probe refers to the latest frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"

namespace kavori::test {
namespace {

// The GLU calls of one disk emission around the partial disk's own call.
Calls DiskCalls(const char* normals, const char* orientation, const std::string& partialDisk) {
    // The sequence is compared as a whole, so an extra, missing or reordered call fails. The
    // quadric is created and deleted within one emission, and its drawing state is set before the
    // partial disk that uses it. The partialDisk text holds inner radius, outer radius, slices,
    // loops, start angle and sweep angle, in that order.
    return {"gluNewQuadric()",
            "gluQuadricDrawStyle(ptr, GLU_FILL)",
            std::string("gluQuadricNormals(ptr, ") + normals + ")",
            std::string("gluQuadricOrientation(ptr, ") + orientation + ")",
            "gluQuadricTexture(ptr, GL_TRUE)",
            "gluPartialDisk(ptr, " + partialDisk + ")",
            "gluDeleteQuadric(ptr)"};
}

TEST(Disk, EmitsOneConfiguredPartialDiskWithItsValuesAsGiven) {
    TDisk disk(nullptr);
    EXPECT_EQ(Emitted(disk), DiskCalls("GLU_SMOOTH", "GLU_OUTSIDE", "0, 0.5, 16, 2, 0, 360"));
    disk.SetInnerRadius(0.25f);
    disk.SetOuterRadius(3);
    disk.SetSlices(5);
    disk.SetLoops(4);
    disk.SetStartAngle(30);
    // A negative sweep is neither wrapped into 0 to 360 nor turned into a positive one.
    disk.SetSweepAngle(-200);
    disk.SetNormals(nsFlat);
    disk.SetNormalDirection(ndInside);
    EXPECT_EQ(Emitted(disk), DiskCalls("GLU_FLAT", "GLU_INSIDE", "0.25, 3, 5, 4, 30, -200"));
    // Degenerate values go to GLU unchanged.
    disk.SetSlices(0);
    disk.SetLoops(-1);
    disk.SetOuterRadius(0);
    disk.SetNormals(nsNone);
    EXPECT_EQ(Emitted(disk), DiskCalls("GLU_NONE", "GLU_INSIDE", "0.25, 0, 0, -1, 30, -200"));
}

TEST(Disk, ExtentsAreTheOuterRadiusInItsPlane) {
    TDisk disk(nullptr);
    // A negative outer radius must still give a positive extent, and the larger inner radius must
    // not count. With scale (1, 2, 3) the result is |-2| * 1 = 2 and |-2| * 2 = 4, and z stays 0
    // because the disk has no thickness.
    disk.SetOuterRadius(-2);
    disk.SetInnerRadius(5);
    disk.Scale()->SetVector3(1, 2, 3);
    const TVector half = disk.HalfExtents();
    EXPECT_EQ((std::vector<float>{half.x, half.y, half.z, half.w}),
              (std::vector<float>{2, 4, 0, 0}));
}

TEST(Disk, AssignCopiesEveryPropertyAndTheInheritedState) {
    TDisk source(nullptr);
    source.SetInnerRadius(0.1f);
    source.SetOuterRadius(2);
    source.SetSlices(3);
    source.SetLoops(5);
    source.SetStartAngle(10);
    source.SetSweepAngle(90);
    source.SetNormals(nsNone);
    // The position stands for the state that comes from the base class; an Assign that copied only
    // the disk's own properties would lose it.
    source.Position()->SetPoint3(1, 2, 3);
    TDisk target(nullptr);
    target.Assign(&source);
    // Equal text covers each property that is written out. The two getter checks below make sure
    // that values really arrived, since two texts lacking the same entry would also be equal.
    EXPECT_EQ(ComponentToText(&target), ComponentToText(&source));
    EXPECT_EQ(target.SweepAngle(), 90);
    EXPECT_EQ(target.Position()->Z(), 3);
}

// ---- ray tests -------------------------------------------------------------------------------

struct RayCase {
    // Shown by SCOPED_TRACE, so a failure names its row.
    const char* Name;
    float Inner, Outer, Start, Sweep;
    // The direction is the axis the disk faces, which is also the expected normal in the rows that
    // hit.
    TAffineVector Position, Direction;
    float Scale;
    // Homogeneous: the start has w = 1 as a point, the vector w = 0 as a direction. The vector
    // need not have unit length, as the slanted row shows.
    TVector RayStart, RayVector;
    bool Hit;
    // Compared only when Hit is true; rows that miss leave both empty.
    TAffineVector Point, Normal;
};

constexpr TAffineVector kFacingZ{0, 0, 1};

// Rows are filled by position, so the order of the fields in RayCase matters. Slanted row: from z
// = 5 the ray moves 5 * 0.04 = 0.2 in x and lands at (0.2, 0.3), 0.36 from the centre and so
// between 0.2 and 0.5. Placed rows: the ray passes 0.8 from the centre, inside the radius 0.5 * 2
// = 1 but outside 0.5. Start 300 with sweep 120 ends at 420, which is 60 degrees: (0.1, 0.3) lies
// at about 18 degrees and hits, (0.3, -0.1) at about 108 and misses.
const RayCase kRayCases[] = {
    {"centre of a full disk",
     0,
     0.5f,
     0,
     360,
     {},
     kFacingZ,
     1,
     {0, 0, 5, 1},
     {0, 0, -1, 0},
     true,
     {0, 0, 0},
     {0, 0, 1}},
    {"slanted onto the ring",
     0.2f,
     0.5f,
     0,
     360,
     {},
     kFacingZ,
     1,
     {0, 0.3f, 5, 1},
     {0.04f, 0, -1, 0},
     true,
     {0.2f, 0.3f, 0},
     {0, 0, 1}},
    {"in the hole",
     0.2f,
     0.5f,
     0,
     360,
     {},
     kFacingZ,
     1,
     {0.1f, 0, 5, 1},
     {0, 0, -1, 0},
     false,
     {},
     {}},
    {"beyond the rim",
     0.2f,
     0.5f,
     0,
     360,
     {},
     kFacingZ,
     1,
     {0.6f, 0, 5, 1},
     {0, 0, -1, 0},
     false,
     {},
     {}},
    {"from behind",
     0.2f,
     0.5f,
     0,
     360,
     {},
     kFacingZ,
     1,
     {0.3f, 0, -5, 1},
     {0, 0, 1, 0},
     true,
     {0.3f, 0, 0},
     {0, 0, 1}},
    {"disk behind the start",
     0,
     0.5f,
     0,
     360,
     {},
     kFacingZ,
     1,
     {0.3f, 0, 5, 1},
     {0, 0, 1, 0},
     false,
     {},
     {}},
    {"parallel, in the plane",
     0,
     0.5f,
     0,
     360,
     {},
     kFacingZ,
     1,
     {-1, 0, 0, 1},
     {1, 0, 0, 0},
     false,
     {},
     {}},
    {"placed and scaled",
     0,
     0.5f,
     0,
     360,
     {1, 2, 3},
     kFacingZ,
     2,
     {1.8f, 2, 8, 1},
     {0, 0, -1, 0},
     true,
     {1.8f, 2, 3},
     {0, 0, 1}},
    {"placed, unscaled",
     0,
     0.5f,
     0,
     360,
     {1, 2, 3},
     kFacingZ,
     1,
     {1.8f, 2, 8, 1},
     {0, 0, -1, 0},
     false,
     {},
     {}},
    {"turned to face +X",
     0,
     0.5f,
     0,
     360,
     {},
     {1, 0, 0},
     1,
     {5, 0.3f, 0, 1},
     {-1, 0, 0, 0},
     true,
     {0, 0.3f, 0},
     {1, 0, 0}},
    // A quarter from +Y towards +X, as GLU sweeps it; a negative sweep runs back from the start.
    {"inside the swept quarter",
     0,
     0.5f,
     0,
     90,
     {},
     kFacingZ,
     1,
     {0.2f, 0.2f, 5, 1},
     {0, 0, -1, 0},
     true,
     {0.2f, 0.2f, 0},
     {0, 0, 1}},
    {"outside the swept quarter",
     0,
     0.5f,
     0,
     90,
     {},
     kFacingZ,
     1,
     {-0.2f, 0.2f, 5, 1},
     {0, 0, -1, 0},
     false,
     {},
     {}},
    {"inside a backward sweep",
     0,
     0.5f,
     0,
     -90,
     {},
     kFacingZ,
     1,
     {-0.2f, 0.2f, 5, 1},
     {0, 0, -1, 0},
     true,
     {-0.2f, 0.2f, 0},
     {0, 0, 1}},
    {"across the zero angle",
     0,
     0.5f,
     300,
     120,
     {},
     kFacingZ,
     1,
     {0.1f, 0.3f, 5, 1},
     {0, 0, -1, 0},
     true,
     {0.1f, 0.3f, 0},
     {0, 0, 1}},
    {"past the end of the sweep",
     0,
     0.5f,
     300,
     120,
     {},
     kFacingZ,
     1,
     {0.3f, -0.1f, 5, 1},
     {0, 0, -1, 0},
     false,
     {},
     {}},
};

TEST(Disk, RayTestsHitTheDiskAsPlacedBetweenItsRadiiAndWithinItsSweep) {
    for (const RayCase& c : kRayCases) {
        SCOPED_TRACE(c.Name);
        TDisk disk(nullptr);
        disk.SetInnerRadius(c.Inner);
        disk.SetOuterRadius(c.Outer);
        disk.SetStartAngle(c.Start);
        disk.SetSweepAngle(c.Sweep);
        disk.Position()->SetPoint3(c.Position.x, c.Position.y, c.Position.z);
        disk.Direction()->SetVector3(c.Direction.x, c.Direction.y, c.Direction.z);
        disk.Scale()->SetVector3(c.Scale, c.Scale, c.Scale);
        // The nines are markers that no row expects, so an output written on a miss can be
        // noticed.
        TVector point{9, 9, 9, 9}, normal{9, 9, 9, 9};
        // ASSERT leaves the whole test on a wrong answer, so later rows do not run; the point and
        // normal would mean nothing then.
        ASSERT_EQ(disk.IntersectRay(c.RayStart, c.RayVector, &point, &normal), c.Hit);
        // The same query without outputs must give the same answer, as callers may leave both
        // pointers out.
        EXPECT_EQ(disk.IntersectRay(c.RayStart, c.RayVector), c.Hit);
        if (!c.Hit) {
            // A miss must leave the caller's point as it was.
            EXPECT_EQ(point.x, 9);
            continue;
        }
        EXPECT_NEAR(point.x, c.Point.x, 1e-5);
        EXPECT_NEAR(point.y, c.Point.y, 1e-5);
        EXPECT_NEAR(point.z, c.Point.z, 1e-5);
        // The normal does not turn towards the ray: the row that hits from behind, travelling
        // along +Z, still expects (0, 0, 1).
        EXPECT_NEAR(normal.x, c.Normal.x, 1e-6);
        EXPECT_NEAR(normal.y, c.Normal.y, 1e-6);
        EXPECT_NEAR(normal.z, c.Normal.z, 1e-6);
        // The normal is a direction, so w must be exactly 0 and not merely close.
        EXPECT_EQ(normal.w, 0);
    }
}

// A non-uniform scale above the disk tells a correct normal from one that was transformed like an
// ordinary direction. In the parent's space the normal is (1, 1, 0). The stretched plane X + Y/2 =
// 0 has the normal (1, 0.5, 0), or (2, 1, 0) / sqrt(5) at unit length, whereas stretching the
// direction itself would give (1, 2, 0) / sqrt(5).
TEST(Disk, UnderAStretchedParentTheRayMeetsTheDrawnPlane) {
    TGLBaseSceneObject parent(nullptr);
    parent.Scale()->SetVector3(1, 2, 1);
    auto* disk = static_cast<TDisk*>(parent.CreateChild(TDisk::StaticClass()));
    disk->Direction()->SetVector3(1, 1, 0);
    // The disk spans the parent's plane x + y = 0, which the stretch makes X + Y/2 = 0.
    TVector point, normal;
    // At Y = 0.4 the plane lies at X = -0.2, where the ray must stop. In the parent's space that
    // is (-0.2, 0.2, 0), about 0.28 from the centre and so within the default radius of 0.5.
    ASSERT_TRUE(disk->IntersectRay({5, 0.4f, 0, 1}, {-1, 0, 0, 0}, &point, &normal));
    EXPECT_NEAR(point.x, -0.2f, 1e-5);
    EXPECT_NEAR(point.y, 0.4f, 1e-5);
    EXPECT_NEAR(point.z, 0, 1e-5);
    EXPECT_NEAR(normal.x, 2 / std::sqrt(5.0f), 1e-5);
    EXPECT_NEAR(normal.y, 1 / std::sqrt(5.0f), 1e-5);
    EXPECT_NEAR(normal.z, 0, 1e-5);
}

// ---- stored form -----------------------------------------------------------------------------

TEST(Disk, RadiiAndAnglesAreAlwaysStored) {
    TDisk disk(nullptr);
    disk.SetName("Disk1");
    const std::string text = ComponentToText(&disk);
    // Searching for the four lines together with the closing end also fixes their order and that
    // nothing follows them. They are written although the disk still has its default values.
    EXPECT_NE(text.find("  InnerRadius = 0\n  OuterRadius = 0.5s\n  StartAngle = 0\n"
                        "  SweepAngle = 360\nend\n"),
              std::string::npos)
        << text;
    // These four are at their defaults and must be left out, unlike the radii and angles.
    for (const char* name : {"Slices", "Loops", "Normals", "NormalDirection"})
        EXPECT_EQ(text.find(std::string("  ") + name + " = "), std::string::npos) << name;
}

TEST(Disk, EveryPropertyRoundTripsThroughTheStoredForm) {
    TDisk disk(nullptr);
    disk.SetName("Disk1");
    // 0.125 and 22.5 are exact in binary, so their decimal text reads back to the same float.
    disk.SetInnerRadius(0.125f);
    disk.SetOuterRadius(0);  // the empty disk stays empty
    disk.SetSlices(5);
    disk.SetLoops(3);
    disk.SetStartAngle(22.5f);
    // Zero differs from the default sweep of 360. If the writer dropped zeros, the reading disk
    // would keep 360 and become a full one.
    disk.SetSweepAngle(0);
    disk.SetNormals(nsFlat);
    disk.SetNormalDirection(ndInside);
    const std::string text = ComponentToText(&disk);
    for (const char* line : {"  InnerRadius = 0.125s\n", "  OuterRadius = 0\n", "  Slices = 5\n",
                             "  Loops = 3\n", "  StartAngle = 22.5s\n", "  SweepAngle = 0\n",
                             "  Normals = nsFlat\n", "  NormalDirection = ndInside\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // A fresh disk starts from the defaults, so each value that differs from them must have come
    // from the text.
    TDisk read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(ComponentToText(&read), text);
    EXPECT_EQ(read.OuterRadius(), 0);
    EXPECT_EQ(read.SweepAngle(), 0);
}

// The test registers nothing itself; the class must already be known by name, as reading a form
// needs.
TEST(Disk, IsRegisteredAtStartUp) { EXPECT_EQ(FindClass("TDisk"), TDisk::StaticClass()); }

// ---- rendered on Mesa ------------------------------------------------------------------------

class DiskOnMesa : public PrimitiveOnMesa {
protected:
    // Collects the current frame row by row for whole-image comparison. It reads what was rendered
    // last, so a frame to be kept has to be taken before the next Render.
    std::vector<Rgb> Frame() {
        std::vector<Rgb> pixels;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }
    // Seen from straight above (eye on +Y) or straight below.
    void LookFrom(float y) {
        SetEye(0, y, 0);
        // The line of sight runs along Y here, so the up vector must point elsewhere; one parallel
        // to it would give no usable view.
        SetUpVector(0, 0, -1);
    }
};

TEST_F(DiskOnMesa, FacingTheLightItIsBrightBetweenItsRadii) {
    TDisk disk(nullptr);
    disk.SetInnerRadius(0.2f);
    disk.Direction()->SetVector3(0, 1, 0);  // the local XY plane becomes the world XZ plane
    LookFrom(2);
    Render(disk);
    // The probes are world positions in the disk's plane. These three lie 0.35, 0.45 and about
    // 0.36 from the centre, all between 0.2 and 0.5.
    EXPECT_GE(PixelAt(0.35, 0, 0)[0], 200);
    EXPECT_GE(PixelAt(0, 0, -0.45)[0], 200);
    EXPECT_GE(PixelAt(-0.3, 0, 0.2)[0], 200);
    EXPECT_EQ(PixelAt(0, 0, 0), kBackground);      // the hole
    EXPECT_EQ(PixelAt(0.1, 0, 0.1), kBackground);  // still the hole
    EXPECT_EQ(PixelAt(0.6, 0, 0), kBackground);    // beyond the rim
    // About 0.57 from the centre, so outside the rim although each coordinate alone is below 0.5.
    EXPECT_EQ(PixelAt(-0.4, 0, -0.4), kBackground);
}

// The normal direction decides both which side is drawn and where the normals point. With the disk
// facing up, outside normals show a bright face from above and nothing from below. Inside normals
// show the face only from below, and it is dark because it is turned away from the light.
TEST_F(DiskOnMesa, InsideNormalsTurnTheLitFaceAway) {
    struct Case {
        const char* Name;
        TNormalDirection Direction;
        float EyeY;
        bool Visible, Lit;
    };
    for (const Case& c : {Case{"outside from above", ndOutside, 2, true, true},
                          Case{"outside from below", ndOutside, -2, false, false},
                          Case{"inside from above", ndInside, 2, false, false},
                          Case{"inside from below", ndInside, -2, true, false}}) {
        SCOPED_TRACE(c.Name);
        TDisk disk(nullptr);
        disk.Direction()->SetVector3(0, 1, 0);
        disk.SetNormalDirection(c.Direction);
        LookFrom(c.EyeY);
        Render(disk);
        const Rgb centre = PixelAt(0.2, 0, 0.1);
        EXPECT_EQ(centre != kBackground, c.Visible);
        if (!c.Visible) continue;
        // Bright means at least 200 and dark below 60, so a half-lit face fails whichever is
        // expected.
        EXPECT_EQ(centre[0] >= 200, c.Lit) << centre[0];
        if (!c.Lit) {
            EXPECT_LT(centre[0], 60) << centre[0];
        }
    }
}

TEST_F(DiskOnMesa, APartialDiskShowsOnlyItsSweep) {
    TDisk disk(nullptr);
    disk.SetStartAngle(0);
    disk.SetSweepAngle(90);  // from +Y to +X
    SetEye(0, 0, 2);
    Render(disk);
    // One probe in each quadrant, all about 0.28 from the centre and so within the radius; only
    // the sweep can tell them apart.
    EXPECT_NE(PixelAt(0.2, 0.2, 0), kBackground);
    EXPECT_EQ(PixelAt(-0.2, 0.2, 0), kBackground);
    EXPECT_EQ(PixelAt(0.2, -0.2, 0), kBackground);
    EXPECT_EQ(PixelAt(-0.2, -0.2, 0), kBackground);
}

TEST_F(DiskOnMesa, TheReadBackDiskLooksTheSame) {
    TDisk disk(nullptr);
    disk.SetName("Disk1");
    disk.SetInnerRadius(0.15f);
    disk.SetOuterRadius(0.7f);
    disk.SetSlices(5);
    disk.SetLoops(3);
    disk.SetStartAngle(30);
    disk.SetSweepAngle(200);
    disk.Direction()->SetVector3(0, 1, 1);
    Render(disk);
    // Kept before the second disk is rendered, which replaces the frame.
    const std::vector<Rgb> original = Frame();
    TDisk read(nullptr);
    ReadComponentFromText(ComponentToText(&disk), &read);
    Render(read);
    EXPECT_TRUE(Frame() == original);
    // Guards the comparison above: a default disk in the same pose must look different, otherwise
    // equal frames would prove nothing about the stored properties.
    TDisk plain(nullptr);
    plain.Direction()->SetVector3(0, 1, 1);
    Render(plain);
    EXPECT_FALSE(Frame() == original);
}

}  // namespace
}  // namespace kavori::test
