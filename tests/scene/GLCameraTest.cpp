/*
 * Checks a camera by the OpenGL calls it sends and by the values it reports afterwards. The
 * fixture puts a camera and a target object under their roots in one scene, then attaches a buffer
 * whose change event feeds a counter. Tests set the camera through its setters, call
 * ApplyProjection or ApplyViewTransform while a recorder is alive, and compare the call text or
 * the numbers parsed from it. ApplyProjection also computes the near plane and viewport radius, so
 * those are read after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scene/Kavori.h"
#include "tests/math/MathExpect.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/GLRecorder.h"

namespace kavori::test {
namespace {

double Degrees(double radians) { return radians * 180 / M_PI; }

// A camera in a scene whose changes are counted through an attached buffer.
class CameraTest : public ::testing::Test {
protected:
    // The event is set and the buffer attached only after both children exist. The children belong
    // to the scene's trees; the fixture keeps plain pointers and never deletes them itself.
    CameraTest() : Buffer(nullptr), Scene(nullptr) {
        Camera = static_cast<TGLCamera*>(Scene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
        Target = Scene.ObjectRoot()->CreateChild(TGLImmaterialSceneObject::StaticClass());
        Buffer.OnChange = TNotifyEvent(&Counter, &TChangeCounter::Changed);
        Scene.AttachBuffer(&Buffer);
    }
    // Detaching happens here because the scene and the buffer are both still alive in the
    // destructor body; the members are destroyed after it.
    ~CameraTest() override { Scene.DetachBuffer(&Buffer); }

    // The one projection call of ApplyProjection for a viewport covering width x height.
    std::string Projection(int width, int height, int dpi = 96) {
        GLRecorder recorder;
        Camera->ApplyProjection({0, 0, width, height}, width, height, dpi);
        // A failed expectation does not stop the test, so the empty case still has to be handled
        // on the next line. The empty string then makes the caller's own check of name or number
        // count fail.
        EXPECT_EQ(recorder.Calls().size(), 1u);
        return recorder.Calls().empty() ? std::string() : recorder.Calls()[0];
    }

    class TChangeCounter : public TObject {
    public:
        int Changes = 0;
        void Changed(TObject*) { ++Changes; }
    } Counter;
    // Declared after Counter and therefore destroyed before it, so the object the event points to
    // outlives the buffer.
    TKavoriBuffer Buffer;
    TKavori Scene;
    TGLCamera* Camera;
    TGLBaseSceneObject* Target;
};

TEST_F(CameraTest, NewCameraLooksAlongMinusZWithTheLensDefaults) {
    ExpectNear(Camera->Direction()->AsVector(), {0, 0, -1, 0});
    ExpectNear(Camera->Up()->AsVector(), {0, 1, 0, 0});
    EXPECT_EQ(Camera->FocalLength(), 50);
    EXPECT_EQ(Camera->DepthOfView(), 100);
    EXPECT_EQ(Camera->SceneScale(), 1);
    EXPECT_EQ(Camera->CameraStyle(), csPerspective);
    EXPECT_EQ(Camera->NearPlane(), 0);
    // The ray starts at z = 5 and runs down the z axis through the origin; a camera must never
    // report a hit.
    EXPECT_FALSE(Camera->IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}));
}

// The lens model: the near plane follows focal length, resolution and the larger side; the
// larger side spans -0.5 .. 0.5 at the near plane.
TEST_F(CameraTest, PerspectiveFrustumFollowsTheLensModel) {
    struct Case {
        int Width, Height;
        double Near, Right, Top, HorizontalFov, VerticalFov, Radius;
    };
    // Both rows fit near = 2 * 50 * 96 / (25.4 * larger side): 9600 / (25.4 * 688) = 0.54935 and
    // 9600 / (25.4 * 100) = 3.77953. Top is half the side ratio, 0.5 * 446 / 688 = 0.32413. The
    // radius is the half diagonal over the near distance: hypot(0.5, 0.5) / 3.77953 = 0.18708.
    for (const Case& c : std::vector<Case>{
             {688, 446, 0.54935, 0.5, 0.32413, 84.6, 61.1, 1.0847},
             {100, 100, 3.77953, 0.5, 0.5, 15.1, 15.1, 0.18708},
         }) {
        SCOPED_TRACE(c.Width);
        const std::string call = Projection(c.Width, c.Height);
        ASSERT_EQ(CallName(call), "glFrustum") << call;
        const std::vector<double> f = CallNumbers(call);
        ASSERT_EQ(f.size(), 6u) << call;
        EXPECT_NEAR(f[0], -c.Right, 1e-5);
        EXPECT_NEAR(f[1], c.Right, 1e-5);
        EXPECT_NEAR(f[2], -c.Top, 1e-5);
        EXPECT_NEAR(f[3], c.Top, 1e-5);
        EXPECT_NEAR(f[4], c.Near, 1e-5);
        // The far plane lies one depth of view, 100 by default, behind the near plane, not at 100
        // from the eye.
        EXPECT_NEAR(f[5], c.Near + 100, 1e-3);
        EXPECT_NEAR(Camera->NearPlane(), c.Near, 1e-5);
        // The angle is rebuilt from the frustum: 2 * atan(0.5 / 0.54935) gives the 84.6 degrees of
        // the first row.
        EXPECT_NEAR(Degrees(2 * std::atan(c.Right / c.Near)), c.HorizontalFov, 0.05);
        EXPECT_NEAR(Degrees(2 * std::atan(c.Top / c.Near)), c.VerticalFov, 0.05);
        EXPECT_NEAR(Camera->ViewPortRadius(), c.Radius, 1e-4);
    }
}

TEST_F(CameraTest, OtherStylesSetUpTheirOwnProjection) {
    Camera->SetCameraStyle(csOrthogonal);
    std::vector<double> f = CallNumbers(Projection(688, 446));
    ASSERT_EQ(f.size(), 6u);
    EXPECT_NEAR(f[0], -1, 1e-6);  // the larger side spans -1 .. 1 at a focal length of 50
    EXPECT_NEAR(f[1], 1, 1e-6);
    EXPECT_NEAR(f[3], 446.0 / 688, 1e-5);
    EXPECT_EQ(CallName(Projection(688, 446)), "glOrtho");

    Camera->SetSceneScale(2);  // a larger scale narrows the view
    f = CallNumbers(Projection(688, 446));
    EXPECT_NEAR(f[1], 0.5, 1e-6);

    Camera->SetCameraStyle(csOrtho2D);
    // The scene scale is still 2 here, yet the 2D projection maps units to pixels one to one and
    // ignores it.
    EXPECT_EQ(Projection(640, 480), "gluOrtho2D(0, 640, 0, 480)");
    EXPECT_EQ(Camera->NearPlane(), -1);
    // In this style the radius is half the pixel diagonal: hypot(640, 480) / 2 = 400.
    EXPECT_FLOAT_EQ(Camera->ViewPortRadius(), 400);

    // A custom camera leaves the projection to its handler, which may change the radius; the
    // near plane keeps its value.
    struct THandler : TObject {
        int Calls = 0;
        void Perspective(const TRectangle& viewport, int width, int height, int dpi,
                         float& radius) {
            ++Calls;
            EXPECT_EQ(viewport, (TRectangle{0, 0, 300, 400}));
            EXPECT_EQ(width, 300);
            EXPECT_EQ(height, 400);
            EXPECT_EQ(dpi, 96);
            // The handler receives the radius already filled in with half the pixel diagonal,
            // hypot(300, 400) / 2 = 250, and whatever it writes back is what the camera keeps.
            EXPECT_FLOAT_EQ(radius, 250);
            radius = 7;
        }
    } handler;
    Camera->SetCameraStyle(csCustom);
    Camera->OnCustomPerspective = TOnCustomPerspective(&handler, &THandler::Perspective);
    GLRecorder recorder;
    Camera->ApplyProjection({0, 0, 300, 400}, 300, 400, 96);
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(handler.Calls, 1);
    EXPECT_EQ(Camera->ViewPortRadius(), 7);
    // This is the -1 left by the 2D projection above, so the check depends on that earlier step.
    EXPECT_EQ(Camera->NearPlane(), -1);
}

TEST_F(CameraTest, EmptyViewportLeavesTheMatrixAlone) {
    // A zero in either dimension or negative sizes must return before any call is sent and before
    // the near plane is computed, which is why it still has its initial 0.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 100}, {100, 0}, {-3, -3}}) {
        GLRecorder recorder;
        Camera->ApplyProjection({0, 0, w, h}, w, h, 96);
        EXPECT_TRUE(recorder.Calls().empty());
    }
    EXPECT_EQ(Camera->NearPlane(), 0);
}

// A viewport smaller than the buffer gives the part of the full frustum it covers.
TEST_F(CameraTest, SubViewportIsThePartOfTheFullFrustumItCovers) {
    GLRecorder recorder;
    // The viewport is the left half of a 100 x 100 buffer, so the horizontal span -0.5 .. 0.5
    // shrinks to -0.5 .. 0 while the vertical span stays whole.
    Camera->ApplyProjection({0, 0, 50, 100}, 100, 100, 96);
    const std::vector<double> f = CallNumbers(recorder.Calls().at(0));
    EXPECT_NEAR(f[0], -0.5, 1e-6);
    EXPECT_NEAR(f[1], 0, 1e-6);
    EXPECT_NEAR(f[2], -0.5, 1e-6);
    EXPECT_NEAR(f[3], 0.5, 1e-6);
}

TEST_F(CameraTest, SettersCorrectTheirValuesAndSignalOnlyRealChanges) {
    // Focal lengths of 0 and -5 both become 1. The scene scale replaces only 0 by 1 and accepts
    // negative values.
    Camera->SetFocalLength(0);
    EXPECT_EQ(Camera->FocalLength(), 1);
    Camera->SetFocalLength(-5);
    EXPECT_EQ(Camera->FocalLength(), 1);
    Camera->SetSceneScale(0);
    EXPECT_EQ(Camera->SceneScale(), 1);
    Camera->SetSceneScale(-2);
    EXPECT_EQ(Camera->SceneScale(), -2);

    // Setting the target may signal, so the counter is cleared afterwards; the three calls that
    // follow repeat current values and must add nothing.
    Camera->SetTargetObject(Target);
    Counter.Changes = 0;
    Camera->SetTargetObject(Target);
    Camera->SetCameraStyle(csPerspective);
    Camera->SetSceneScale(-2);
    EXPECT_EQ(Counter.Changes, 0);
    Camera->SetCameraStyle(csOrthogonal);
    EXPECT_EQ(Counter.Changes, 1);
}

TEST_F(CameraTest, ViewLooksAtTheTargetOrAlongTheOwnDirection) {
    Camera->Position()->SetPoint3(1, 1, 1);
    Camera->SetTargetObject(Target);
    {
        GLRecorder recorder;
        Camera->ApplyViewTransform();
        EXPECT_EQ(recorder.Calls(),
                  std::vector<std::string>{"gluLookAt(1, 1, 1, 0, 0, 0, 0, 1, 0)"});
    }
    // From (1, 1, 1) to the target at the origin the offset is (-1, -1, -1), which normalises to
    // -1/sqrt(3), about -0.577, in each component.
    const float third = 1 / std::sqrt(3.0f);
    ExpectNear(Camera->ViewDirection(), {-third, -third, -third, 0});

    // Without a target: the own Direction and Up under the parent's world matrix.
    delete Target;
    EXPECT_EQ(Camera->TargetObject(), nullptr);
    Scene.CameraRoot()->Position()->SetPoint3(0, 0, 10);  // roots do not move their children
    GLRecorder recorder;
    Camera->ApplyViewTransform();
    // The look-at point is the eye plus the direction: (1, 1, 1) + (0, 0, -1) = (1, 1, 0). The
    // root's offset of 10 appears in neither.
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"gluLookAt(1, 1, 1, 1, 1, 0, 0, 1, 0)"});
    ExpectNear(Camera->ViewDirection(), {0, 0, -1, 0});

    // A camera outside any tree takes its own coordinates as world ones instead of failing.
    TGLCamera loose(nullptr);
    loose.Position()->SetPoint3(0, 2, 0);
    recorder.Clear();
    loose.ApplyViewTransform();
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"gluLookAt(0, 2, 0, 0, 2, -1, 0, 1, 0)"});
}

TEST_F(CameraTest, OrbitTurnsAroundTheTargetKeepingTheDistanceAndNeverCrossesThePoles) {
    Camera->Position()->SetPoint3(0, 0, 2);
    Camera->OrbitAroundTarget(10, 10);  // no target: nothing
    ExpectNear(Camera->Position()->AsVector(), {0, 0, 2, 1});

    Camera->SetTargetObject(Target);
    Camera->OrbitAroundTarget(0, 30);
    const TVector p = Camera->Position()->AsVector();
    EXPECT_NEAR(std::hypot(p.x, p.z), 2, 1e-5);
    // A 30 degree turn at distance 2 moves the camera sideways by 2 * sin(30) = 1. The absolute
    // value leaves the sense of the turn open.
    EXPECT_NEAR(std::fabs(p.x), 1, 1e-5);  // 30 degrees around the up axis
    EXPECT_NEAR(p.y, 0, 1e-5);

    for (int i = 0; i < 20; ++i) Camera->OrbitAroundTarget(30, 0);  // far past the pole
    const TVector q = Camera->Position()->AsVector();
    EXPECT_NEAR(VecLength(TAffineVector{q.x, q.y, q.z}), 2, 1e-4);
    // At a distance of 2, y / 2 is the cosine of the angle from the up axis. Taking the smaller of
    // the angles to the two poles lets the test pass whichever pole the 600 degrees of pitch lead
    // to.
    const double fromUp = std::acos(q.y / 2);
    EXPECT_NEAR(std::min(fromUp, M_PI - fromUp), 0.025, 1e-3);  // stops short of the pole
}

}  // namespace
}  // namespace kavori::test
