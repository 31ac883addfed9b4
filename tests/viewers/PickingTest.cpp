// Picking through the buffer's selection pass: the object drawn nearest at a pixel.
#include <gtest/gtest.h>

#include "gl/OpenGL12.h"
#include "objects/GLObjects.h"
#include "scene/GLProxyObject.h"
#include "scene/KavoriScene.h"
#include "tests/support/TestDisplay.h"
#include "viewers/GLMemoryViewer.h"

namespace kavori::test {
namespace {

// Seen from (0, 0, 20) by a viewer of 100 x 50 (a unit is about 20 pixels): a wide cube at the
// back (x 22..78), a unit cube in front of it in the middle, one at the top left (rows 3..23
// from the top, x 4..24) and a proxy of the front cube at the bottom right (x 76..96).
class Picking : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestDisplay();
        ASSERT_TRUE(LoadOpenGL());
        auto* camera =
            static_cast<TGLCamera*>(FScene.CameraRoot()->CreateChild(TGLCamera::StaticClass()));
        camera->Position()->SetPoint3(0, 0, 20);
        Back = Cube("Back", 0, 0, -2);
        Back->Scale()->SetVector3(3, 1, 1);
        Front = Cube("Front", 0, 0, 0);
        High = Cube("High", -1.8f, 0.6f, 0);
        Proxy = static_cast<TGLProxyObject*>(
            FScene.ObjectRoot()->CreateChild(TGLProxyObject::StaticClass()));
        Proxy->SetName("Proxy");
        Proxy->SetMasterObject(Front);
        Proxy->Position()->SetPoint3(1.8f, -0.6f, 0);
        FViewer.SetWidth(100);
        FViewer.SetHeight(50);
        FViewer.SetCamera(camera);
    }

    TCube* Cube(const char* name, float x, float y, float z) {
        auto* cube = static_cast<TCube*>(FScene.ObjectRoot()->CreateChild(TCube::StaticClass()));
        cube->SetName(name);
        cube->Position()->SetPoint3(x, y, z);
        return cube;
    }

    std::string Picked(int x, int y) {
        const TGLBaseSceneObject* picked = FViewer.Buffer()->GetPickedObject(x, y);
        return picked ? picked->Name() : "";
    }

    TKavori FScene{nullptr};
    TCube *Back = nullptr, *Front = nullptr, *High = nullptr;
    TGLProxyObject* Proxy = nullptr;
    TGLMemoryViewer FViewer{nullptr};
};

TEST_F(Picking, GivesTheNearestObjectAtThePixelCountedFromTheTop) {
    EXPECT_EQ(Picked(50, 25), "");  // no context before the first frame
    FViewer.Render();
    struct PickCase {
        int X, Y;
        const char* Expected;
    };
    const PickCase cases[] = {
        {50, 25, "Front"}, {30, 25, "Back"}, {14, 10, "High"}, {14, 40, ""},
        {90, 42, "Proxy"}, {2, 2, ""},       {-1, 25, ""},     {100, 25, ""},
    };
    for (const PickCase& c : cases) EXPECT_EQ(Picked(c.X, c.Y), c.Expected) << c.X << "," << c.Y;
    // Hidden objects are not drawn and so not picked; the frame that follows is unchanged.
    Front->SetVisible(false);
    EXPECT_EQ(Picked(50, 25), "Back");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace kavori::test
