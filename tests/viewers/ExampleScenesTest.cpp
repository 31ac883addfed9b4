// The example scenes of the repository: each reads as a form description, and every primitive
// it places can be seen in an off-screen frame from its viewer's camera.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gl/GLContext.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "objects/GLObjects.h"
#include "platform/Forms.h"
#include "platform/TextForm.h"
#include "scene/GLDirectOpenGL.h"
#include "scene/GLLightSource.h"
#include "scene/GLProxyObject.h"
#include "scene/KavoriBuffer.h"
#include "scene/KavoriScene.h"
#include "tests/support/TestDisplay.h"
#include "viewers/KavoriViewer.h"

namespace kavori::test {
namespace {

std::string ExampleText(const std::string& name) {
    std::ifstream file(std::string(KAVORI_SOURCE_DIR) + "/examples/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

template <class T>
T* FirstComponentOf(const TComponent& owner) {
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (auto* found = dynamic_cast<T*>(owner.Components(i))) return found;
    return nullptr;
}

// The scene of an example form, rendered off screen from the camera of the form's viewer, at
// the viewer's size (the camera's field of view widens with the viewport).
class ExampleScene {
public:
    explicit ExampleScene(const std::string& name) : FForm(std::make_unique<TForm>(nullptr)) {
        ReadComponentFromText(ExampleText(name), FForm.get());
        FScene = FirstComponentOf<TKavori>(*FForm);
        const auto* viewer = FirstComponentOf<TKavoriViewer>(*FForm);
        if (!FScene || !viewer || !viewer->Camera())
            throw std::runtime_error(name + " has no scene, viewer or camera");
        FWidth = viewer->Width();
        FHeight = viewer->Height();
        FBuffer.ResizeViewport(FWidth, FHeight);
        FBuffer.SetCamera(viewer->Camera());
        FBuffer.CreateRenderingContext(TGLDevice{}, true);
    }
    ~ExampleScene() { FBuffer.DestroyRenderingContext(); }

    TKavori& Scene() const { return *FScene; }

    std::vector<uint8_t> Frame() {
        FBuffer.RenderFrame();
        std::vector<uint8_t> rgba(size_t(FWidth) * FHeight * 4);
        FBuffer.RenderingContext()->Activate();
        glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        FBuffer.RenderingContext()->Deactivate();
        return rgba;
    }

private:
    std::unique_ptr<TForm> FForm;
    TKavori* FScene = nullptr;
    int FWidth = 0, FHeight = 0;
    TKavoriBuffer FBuffer{nullptr};
};

int DifferentPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return count;
}

// Each primitive of the scene shows: hiding it changes a patch of the frame.
void ExpectEveryPrimitiveSeen(const std::string& name) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    ExampleScene example(name);
    const std::vector<uint8_t> whole = example.Frame();
    TGLBaseSceneObject* root = example.Scene().ObjectRoot();
    int primitives = 0;
    for (int i = 0; i < root->Count(); ++i) {
        TGLBaseSceneObject* object = root->Children(i);
        if (dynamic_cast<TGLLightSource*>(object)) continue;
        // A dummy cube (a camera's target, say) is not drawn at run time.
        if (auto* dummy = dynamic_cast<TDummyCube*>(object); dummy && !dummy->VisibleAtRunTime())
            continue;
        ++primitives;
        object->SetVisible(false);
        EXPECT_GE(DifferentPixels(whole, example.Frame()), 12) << name << ": " << object->Name();
        object->SetVisible(true);
    }
    EXPECT_GT(primitives, 1) << name;
}

TEST(ExampleScenes, PrimitivesShowsEveryPrimitive) { ExpectEveryPrimitiveSeen("primitives.txt"); }

// The hidden master is seen through each of its proxies (the one without options shows only its
// own child); the direct-OpenGL object has no handler in a form description without code, and
// draws nothing.
TEST(ExampleScenes, InstancingShowsTheMasterThroughEachProxy) {
    EnsureTestDisplay();
    ASSERT_TRUE(LoadOpenGL());
    ExampleScene example("instancing.txt");
    const std::vector<uint8_t> whole = example.Frame();
    TGLBaseSceneObject* root = example.Scene().ObjectRoot();
    int proxies = 0, direct = 0;
    for (int i = 0; i < root->Count(); ++i) {
        TGLBaseSceneObject* object = root->Children(i);
        auto* proxy = dynamic_cast<TGLProxyObject*>(object);
        if (proxy != nullptr) {
            ++proxies;
            ASSERT_NE(proxy->MasterObject(), nullptr) << proxy->Name();
            EXPECT_FALSE(proxy->MasterObject()->Visible());
        } else if (dynamic_cast<TDirectOpenGL*>(object) != nullptr) {
            ++direct;
        } else {
            continue;
        }
        object->SetVisible(false);
        const int changed = DifferentPixels(whole, example.Frame());
        if (proxy != nullptr)
            EXPECT_GE(changed, 12) << object->Name();
        else
            EXPECT_EQ(changed, 0) << object->Name();
        object->SetVisible(true);
    }
    EXPECT_EQ(proxies, 4);
    EXPECT_EQ(direct, 1);
}

TEST(ExampleScenes, LinesShowsEveryPrimitive) { ExpectEveryPrimitiveSeen("lines.txt"); }

}  // namespace
}  // namespace kavori::test
