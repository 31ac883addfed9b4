// Imported models rendered on Mesa and read back: the textured quad of each textured kind of file
// shows its texels upright in their places, and the facets of a mesh are lit by their normals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "materials/GLMaterialLibrary.h"
#include "models/GLModelImport.h"
#include "objects/GLDummyCube.h"
#include "objects/GLMeshObject.h"
#include "tests/models/ModelFiles.h"
#include "tests/objects/ObjectsFixtures.h"

namespace kavori::test {
namespace {

class ModelOnMesa : public PrimitiveOnMesa {
protected:
    void SetUp() override {
        PrimitiveOnMesa::SetUp();
        FFolder = fs::temp_directory_path() / ("kavori-models-" + std::to_string(getpid()));
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        // From above, -Z up: +X to the right; the quads' picture appears upright.
        SetEye(0, 3, 0);
        SetUpVector(0, 0, -1);
    }
    void TearDown() override {
        fs::remove_all(FFolder);
        PrimitiveOnMesa::TearDown();
    }

    fs::path FFolder;
    TDummyCube FParent{nullptr};
    TGLMaterialLibrary FLibrary{nullptr};
};

struct TexturedFile {
    const char* Name;
    std::function<void(const fs::path&)> Write;
    int QuadChild;  // the child of the file's root that holds the quad
};

class TexturedModelOnMesa : public ModelOnMesa,
                            public ::testing::WithParamInterface<TexturedFile> {};

// Each quarter of the quad shows its texel of the checker: the material's white, lit from
// straight above, multiplies the texels without changing them.
TEST_P(TexturedModelOnMesa, QuadShowsTheTexelsUpright) {
    const fs::path path = FFolder / GetParam().Name;
    GetParam().Write(path);
    TGLBaseSceneObject* root = ImportModel(path.string(), FParent, FLibrary);
    TGLBaseSceneObject& quad = *root->Children(GetParam().QuadChild);
    // Looked at where it is made, whatever placement the file gives it.
    quad.SetLocalMatrix(IdentityMatrix4x4);
    // Each texel exactly, not blended with its neighbours.
    for (int i = 0; i < FLibrary.Materials()->Count(); ++i)
        FLibrary.Materials()->Items(i)->Material()->Texture()->SetMagFilter(maNearest);
    Render(quad);
    const Rgb red{255, 0, 0}, lime{0, 255, 0}, white{255, 255, 255}, yellow{255, 255, 0};
    EXPECT_EQ(PixelAt(-0.5, 0, -0.5), red);
    EXPECT_EQ(PixelAt(0.5, 0, -0.5), lime);
    EXPECT_EQ(PixelAt(-0.5, 0, 0.5), white);
    EXPECT_EQ(PixelAt(0.5, 0, 0.5), yellow);
    EXPECT_EQ(PixelAt(1.1, 0, 0), kBackground);
}

INSTANTIATE_TEST_SUITE_P(Files, TexturedModelOnMesa,
                         ::testing::Values(TexturedFile{"scene.gltf", WriteGltf, 0},
                                           TexturedFile{"scene.glb", WriteGlb, 0},
                                           TexturedFile{"box.obj",
                                                        [](const fs::path& p) { WriteObj(p); }, 0}),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             return name.replace(name.find('.'), 1, "_");
                         });

// The STL's flat facet faces the light, the other is tilted from it by 60 degrees: with the
// object's own material (ambient a, diffuse d) under the scene's ambient 0.2, they show
// 0.2 a + d and 0.2 a + d / 2.
TEST_F(ModelOnMesa, FacetsAreLitByTheirNormals) {
    WriteStl(FFolder / "facets.stl");
    // The mesh hangs below the group that stands for the file.
    auto* mesh = dynamic_cast<TGLMeshObject*>(
        ImportModel((FFolder / "facets.stl").string(), FParent, FLibrary)->Children(0));
    ASSERT_NE(mesh, nullptr);
    Render(*mesh);
    const TGLFaceProperties& face = *mesh->Material()->FrontProperties();
    auto expected = [&](double cosine) {
        const double value = 0.2 * face.Ambient()->Red() + face.Diffuse()->Red() * cosine;
        return int(std::lround(255 * value));
    };
    const Rgb flat = PixelAt(-1, 0, 1.0 / 3), tilted = PixelAt(1, -0.8660254, 1.0 / 3);
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(flat[size_t(channel)], expected(1), 2) << channel;
        EXPECT_NEAR(tilted[size_t(channel)], expected(0.5), 2) << channel;
    }
}

}  // namespace
}  // namespace kavori::test
