// Random worlds of scenes, object trees, cameras, lights, material libraries, buffers and viewers,
// built, rendered and torn down again in random orders from a seed; after every step the
// references the engine keeps between them must still lead to live objects. A failing seed is
// named in the failure; KAVORI_LIFETIME_SEED=N replays that one seed alone and
// KAVORI_LIFETIME_SEEDS=N runs N seeds instead of the default number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gl/GLContext.h"
#include "gl/OpenGL12.h"
#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "materials/GLTextureObject.h"
#include "objects/GLObjects.h"
#include "platform/ScopeGuards.h"
#include "scene/Kavori.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestDisplay.h"
#include "viewers/KavoriViewer.h"

namespace kavori::test {
namespace {

constexpr int kShards = 16;
// A seed costs about eight times as much under the address sanitizer; that build runs fewer by
// default.
constexpr int kDefaultSeeds = kAddressSanitized ? 32 : 256;
constexpr int kStepsPerSeed = 40;
constexpr int kBuildingSteps = 12;

// A scene object with a square of geometry and no material.
class TSquare : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TSquare, TGLImmaterialSceneObject)
public:
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
    void EmitGeometry(TRenderContextInfo&) override {
        glBegin(GL_QUADS);
        glVertex3f(-0.5f, -0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(0.5f, 0.5f, 0);
        glVertex3f(-0.5f, 0.5f, 0);
        glEnd();
    }
};

// A texture of a blank 4 x 4 image.
void EnableTexture(TGLMaterial& material) {
    material.Texture()->SetImageClassName("TGLBlankImage");
    auto* image = static_cast<TGLBlankImage*>(material.Texture()->Image());
    image->SetWidth(4);
    image->SetHeight(4);
    material.Texture()->SetDisabled(false);
}

// Everything the world made, in lists it keeps current through free notifications: what a
// parent, a scene or a library takes with it leaves the lists as it goes. Like a viewer, it lets
// its plain buffers drop a camera that is being destroyed.
class TWorld : public TComponent {
    KAVORI_CLASS(TWorld, TComponent)
public:
    TWorld(unsigned seed) : TComponent(nullptr), FRandom(seed) {}
    ~TWorld() override { TearDown(); }

    std::vector<std::string> Steps;

    // The first steps only build; later ones also take apart.
    void Step(int index);
    void RenderAll();
    void CheckInvariants();
    void TearDown();
    // After the tear-down: no name any context held is still a list or texture of the share root.
    void CheckNoNameLeft();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(FRandom); }
    bool Chance(int percent) { return Pick(100) < percent; }
    template <class T>
    T* Any(const std::vector<TComponent*>& list) {
        return list.empty() ? nullptr : static_cast<T*>(list[size_t(Pick(int(list.size())))]);
    }
    template <class T>
    T* Watch(T* component, std::vector<TComponent*>& list) {
        component->FreeNotification(this);
        list.push_back(component);
        return component;
    }
    TGLBaseSceneObject* AnyParent();
    void Log(const std::string& step) { Steps.push_back(step); }

    void AddScene();
    void AddObject();
    void AddCamera();
    void AddLight();
    void AddLibrary();
    void UseLibrary();
    void AddBuffer();
    void AddViewer();
    void ChooseCamera();
    void AttachDirectly();
    void Reparent();
    void DestroyObject(std::vector<TComponent*>& list, const char* what);
    void DestroyAnyObject();
    void DestroyCamera();
    void DestroyLight();
    void DestroyScene();
    void DestroyLibrary();
    void DestroyLibraryEntry();
    void DestroyContext();
    void DestroyBuffer();
    void DestroyViewer();
    std::vector<TKavoriBuffer*> AllBuffers() const;
    void CollectNames(TGLContext* context);

    std::mt19937 FRandom;
    std::vector<TComponent*> FScenes, FObjects, FCameras, FLights, FLibraries, FViewers;
    std::vector<std::unique_ptr<TKavoriBuffer>> FBuffers;
    std::set<GLuint> FLists, FTextures;
};

void TWorld::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    for (auto* list : {&FScenes, &FObjects, &FCameras, &FLights, &FLibraries, &FViewers})
        std::erase(*list, component);
    for (auto& buffer : FBuffers)
        if (buffer->Camera() && static_cast<TComponent*>(buffer->Camera()) == component)
            buffer->SetCamera(nullptr);
}

std::vector<TKavoriBuffer*> TWorld::AllBuffers() const {
    std::vector<TKavoriBuffer*> all;
    for (auto& buffer : FBuffers) all.push_back(buffer.get());
    for (TComponent* viewer : FViewers)
        all.push_back(static_cast<TKavoriViewer*>(viewer)->Buffer());
    return all;
}

// An operation without what it works on makes that instead: an object without a scene makes a
// scene, a camera choice without a camera makes one, and so on.

// A scene root or an object of a scene (never a camera or a light).
TGLBaseSceneObject* TWorld::AnyParent() {
    if (FScenes.empty()) return nullptr;
    if (!FObjects.empty() && Chance(60)) {
        auto* object = Any<TGLBaseSceneObject>(FObjects);
        if (object->Scene()) return object;
    }
    return Any<TKavori>(FScenes)->ObjectRoot();
}

void TWorld::AddScene() {
    if (FScenes.size() >= 3) return;
    Watch(new TKavori(nullptr), FScenes);
    Log("add scene");
}

void TWorld::AddObject() {
    TGLBaseSceneObject* parent = AnyParent();
    if (!parent) return AddScene();
    TGLBaseSceneObject* object;
    if (Chance(50)) {
        auto* cube = new TCube(nullptr);
        if (Chance(50)) EnableTexture(*cube->Material());
        object = cube;
    } else {
        object = new TSquare(nullptr);
    }
    object->Position()->SetPoint3(float(Pick(5) - 2), float(Pick(5) - 2), float(-Pick(5)));
    parent->AddChild(Watch(object, FObjects));
    Log("add object");
}

// A camera in a scene's camera tree or under an object, aimed at an object of any subtree.
void TWorld::AddCamera() {
    if (FScenes.empty()) return AddScene();
    TGLBaseSceneObject* parent = Chance(50) ? Any<TKavori>(FScenes)->CameraRoot() : AnyParent();
    auto* camera = Watch(new TGLCamera(nullptr), FCameras);
    camera->Position()->SetPoint3(0, 0, 6);
    parent->AddChild(camera);
    if (!FObjects.empty() && Chance(60)) camera->SetTargetObject(Any<TGLBaseSceneObject>(FObjects));
    Log("add camera");
}

void TWorld::AddLight() {
    TGLBaseSceneObject* parent = AnyParent();
    if (!parent) return AddScene();
    auto* light = Watch(new TGLLightSource(nullptr), FLights);
    light->Position()->SetPoint3(2, 3, 4);
    parent->AddChild(light);
    Log("add light");
}

// Entries name earlier entries as their library material and as their second texture, so that
// every chain ends.
void TWorld::AddLibrary() {
    auto* library = Watch(new TGLMaterialLibrary(nullptr), FLibraries);
    TGLLibMaterials* entries = library->Materials();
    const int count = 1 + Pick(4);
    for (int i = 0; i < count; ++i) {
        TGLLibMaterial* entry = entries->Add();
        if (Chance(50)) EnableTexture(*entry->Material());
        if (i == 0) continue;
        if (Chance(50)) {
            entry->Material()->SetMaterialLibrary(library);
            entry->Material()->SetLibMaterialName(entries->Items(Pick(i))->Name());
        }
        if (Chance(50)) entry->SetTexture2Name(entries->Items(Pick(i))->Name());
    }
    Log("add library of " + std::to_string(count));
}

void TWorld::UseLibrary() {
    std::vector<TCube*> cubes;
    for (TComponent* object : FObjects)
        if (auto* cube = dynamic_cast<TCube*>(object)) cubes.push_back(cube);
    if (cubes.empty()) return AddObject();
    if (FLibraries.empty()) return AddLibrary();
    TCube* cube = cubes[size_t(Pick(int(cubes.size())))];
    auto* library = Any<TGLMaterialLibrary>(FLibraries);
    cube->Material()->SetMaterialLibrary(library);
    TGLLibMaterials* entries = library->Materials();
    if (entries->Count() > 0)
        cube->Material()->SetLibMaterialName(entries->Items(Pick(entries->Count()))->Name());
    Log("use library");
}

void TWorld::AddBuffer() {
    auto buffer = std::make_unique<TKavoriBuffer>(nullptr);
    buffer->ResizeViewport(16, 16);
    buffer->CreateRenderingContext(TGLDevice{}, true);
    if (!FCameras.empty()) buffer->SetCamera(Any<TGLCamera>(FCameras));
    FBuffers.push_back(std::move(buffer));
    Log("add buffer");
}

// A viewer that is never shown, its buffer given an off-screen context.
void TWorld::AddViewer() {
    auto* viewer = Watch(new TKavoriViewer(nullptr), FViewers);
    viewer->Buffer()->ResizeViewport(16, 16);
    viewer->Buffer()->CreateRenderingContext(TGLDevice{}, true);
    if (!FCameras.empty()) viewer->SetCamera(Any<TGLCamera>(FCameras));
    Log("add viewer");
}

// Mostly a buffer without camera gets one; sometimes a buffer loses or changes its camera.
void TWorld::ChooseCamera() {
    std::vector<TKavoriBuffer*> all = AllBuffers();
    if (all.empty()) return AddBuffer();
    if (FCameras.empty()) return AddCamera();
    std::vector<TKavoriBuffer*> without;
    std::copy_if(all.begin(), all.end(), std::back_inserter(without),
                 [](TKavoriBuffer* buffer) { return !buffer->Camera(); });
    if (!without.empty() && Chance(80)) all = without;
    TKavoriBuffer* buffer = all[size_t(Pick(int(all.size())))];
    auto* camera = FCameras.empty() || Chance(10) ? nullptr : Any<TGLCamera>(FCameras);
    // A viewer's buffer takes its camera through the viewer, which watches it.
    auto viewer = std::find_if(FViewers.begin(), FViewers.end(), [buffer](TComponent* v) {
        return static_cast<TKavoriViewer*>(v)->Buffer() == buffer;
    });
    if (viewer != FViewers.end())
        static_cast<TKavoriViewer*>(*viewer)->SetCamera(camera);
    else
        buffer->SetCamera(camera);
    Log("choose camera");
}

// A scene takes a buffer without its camera leading there, as a host showing it would.
void TWorld::AttachDirectly() {
    std::vector<TKavoriBuffer*> all = AllBuffers();
    if (all.empty() || FScenes.empty()) return;
    TKavoriBuffer* buffer = all[size_t(Pick(int(all.size())))];
    if (!buffer->RenderingContext()) return;
    Any<TKavori>(FScenes)->AttachBuffer(buffer);
    Log("attach directly");
}

// An object moves under an object or root of any scene, never into its own subtree.
void TWorld::Reparent() {
    if (FObjects.empty()) return;
    auto* object = Any<TGLBaseSceneObject>(FObjects);
    TGLBaseSceneObject* parent = AnyParent();
    for (TGLBaseSceneObject* p = parent; p; p = p->Parent())
        if (p == object) return;
    object->Reparent(parent);
    Log("reparent");
}

void TWorld::DestroyObject(std::vector<TComponent*>& list, const char* what) {
    if (list.empty()) return;
    delete list[size_t(Pick(int(list.size())))];
    Log(std::string("destroy ") + what);
}

void TWorld::DestroyScene() {
    if (FScenes.empty()) return;
    delete FScenes[size_t(Pick(int(FScenes.size())))];
    Log("destroy scene");
}

void TWorld::DestroyLibrary() {
    if (FLibraries.empty()) return;
    delete FLibraries[size_t(Pick(int(FLibraries.size())))];
    Log("destroy library");
}

void TWorld::DestroyLibraryEntry() {
    if (FLibraries.empty()) return;
    TGLLibMaterials* entries = Any<TGLMaterialLibrary>(FLibraries)->Materials();
    if (entries->Count() == 0) return;
    delete entries->Items(Pick(entries->Count()));
    Log("destroy library entry");
}

// A buffer's context goes (the buffer stays, possibly attached) and, sometimes, comes back.
void TWorld::DestroyContext() {
    std::vector<TKavoriBuffer*> all = AllBuffers();
    if (all.empty()) return;
    TKavoriBuffer* buffer = all[size_t(Pick(int(all.size())))];
    buffer->DestroyRenderingContext();
    Log("destroy context");
    if (Chance(50)) {
        buffer->CreateRenderingContext(TGLDevice{}, true);
        Log("recreate context");
    }
}

void TWorld::DestroyBuffer() {
    if (FBuffers.empty()) return;
    FBuffers.erase(FBuffers.begin() + Pick(int(FBuffers.size())));
    Log("destroy buffer");
}

void TWorld::DestroyViewer() {
    if (FViewers.empty()) return;
    delete FViewers[size_t(Pick(int(FViewers.size())))];
    Log("destroy viewer");
}

// The operations with their weights while building and afterwards.
struct TOperationWeight {
    void (TWorld::*Run)();
    int Building, Later;
};

void TWorld::DestroyAnyObject() { DestroyObject(FObjects, "object"); }
void TWorld::DestroyCamera() { DestroyObject(FCameras, "camera"); }
void TWorld::DestroyLight() { DestroyObject(FLights, "light"); }

void TWorld::Step(int index) {
    static const TOperationWeight operations[] = {
        {&TWorld::AddScene, 2, 1},
        {&TWorld::AddObject, 5, 3},
        {&TWorld::AddCamera, 3, 2},
        {&TWorld::AddLight, 2, 1},
        {&TWorld::AddLibrary, 2, 1},
        {&TWorld::UseLibrary, 2, 2},
        {&TWorld::AddBuffer, 2, 1},
        {&TWorld::AddViewer, 1, 1},
        {&TWorld::ChooseCamera, 3, 3},
        {&TWorld::Reparent, 0, 2},
        {&TWorld::AttachDirectly, 0, 1},
        {&TWorld::DestroyAnyObject, 0, 2},
        {&TWorld::DestroyCamera, 0, 1},
        {&TWorld::DestroyLight, 0, 1},
        {&TWorld::DestroyScene, 0, 1},
        {&TWorld::DestroyLibrary, 0, 1},
        {&TWorld::DestroyLibraryEntry, 0, 1},
        {&TWorld::DestroyContext, 0, 1},
        {&TWorld::DestroyBuffer, 0, 1},
        {&TWorld::DestroyViewer, 0, 1},
    };
    std::vector<int> weights;
    for (const TOperationWeight& operation : operations)
        weights.push_back(index < kBuildingSteps ? operation.Building : operation.Later);
    const size_t chosen =
        std::discrete_distribution<size_t>(weights.begin(), weights.end())(FRandom);
    (this->*operations[chosen].Run)();
}

void TWorld::CollectNames(TGLContext* context) {
    for (TGLContextHandle* handle : context->OwnedHandles()) {
        if (handle->Handle() == 0) continue;
        if (dynamic_cast<TGLListHandle*>(handle)) FLists.insert(handle->Handle());
        if (dynamic_cast<TGLTextureHandle*>(handle)) FTextures.insert(handle->Handle());
    }
}

void TWorld::RenderAll() {
    for (TKavoriBuffer* buffer : AllBuffers()) {
        if (!buffer->RenderingContext()) continue;
        buffer->RenderFrame();
        CollectNames(buffer->RenderingContext());
    }
}

void TWorld::CheckInvariants() {
    const std::vector<TKavoriBuffer*> all = AllBuffers();
    // Whether p is null or one of the live components of the list.
    auto live = [](const std::vector<TComponent*>& list, const void* p) {
        return !p || std::any_of(list.begin(), list.end(), [p](TComponent* c) { return c == p; });
    };
    auto camera = [](TKavoriBuffer* buffer) { return static_cast<TComponent*>(buffer->Camera()); };
    for (TComponent* component : FScenes) {
        auto* scene = static_cast<TKavori*>(component);
        for (TKavoriBuffer* buffer : scene->Buffers()) {
            ASSERT_NE(std::find(all.begin(), all.end(), buffer), all.end())
                << "a freed buffer is in a scene's list";
            EXPECT_EQ(buffer->AttachedScene(), scene);
            EXPECT_TRUE(live(FCameras, camera(buffer)))
                << "a buffer in a scene's list holds a freed camera";
        }
        for (int slot = 0; slot < TKavori::cLightSlots; ++slot) {
            auto* light = static_cast<TComponent*>(scene->Lights(slot));
            ASSERT_TRUE(live(FLights, light)) << "light slot " << slot << " held by a freed light";
            EXPECT_TRUE(!light || scene->Lights(slot)->Scene() == scene) << "slot " << slot;
        }
    }
    for (TKavoriBuffer* buffer : all) {
        ASSERT_TRUE(live(FCameras, camera(buffer))) << "a buffer holds a freed camera";
        ASSERT_TRUE(live(FScenes, buffer->AttachedScene())) << "a buffer in a freed scene";
    }
    for (TComponent* component : FCameras)
        EXPECT_TRUE(live(FObjects, static_cast<TGLCamera*>(component)->TargetObject()))
            << "a camera aims at a freed object";
    auto checkMaterial = [&](TGLMaterial* material) {
        EXPECT_TRUE(live(FLibraries, material->MaterialLibrary()))
            << "a material names a freed library";
        const TGLLibMaterial* entry = material->ResolvedLibMaterial();
        EXPECT_TRUE(!entry || live(FLibraries, entry->Library()))
            << "a material uses a freed entry";
    };
    for (TComponent* object : FObjects)
        if (auto* cube = dynamic_cast<TCube*>(object)) checkMaterial(cube->Material());
    for (TComponent* component : FLibraries) {
        TGLLibMaterials* entries = static_cast<TGLMaterialLibrary*>(component)->Materials();
        for (int i = 0; i < entries->Count(); ++i) {
            checkMaterial(entries->Items(i)->Material());
            const TGLLibMaterial* second = entries->Items(i)->ResolvedTexture2();
            EXPECT_TRUE(!second || second->Library() == component)
                << "a second texture from another library";
        }
    }
}

// Scenes and objects go in a random order with the rest of the world; objects left outside
// any tree are freed by the world.
void TWorld::TearDown() {
    while (!FScenes.empty() || !FObjects.empty() || !FCameras.empty() || !FLights.empty() ||
           !FLibraries.empty() || !FViewers.empty() || !FBuffers.empty()) {
        switch (Pick(6)) {
            case 0:
                DestroyScene();
                break;
            case 1:
                DestroyObject(FObjects, "object");
                break;
            case 2:
                DestroyObject(FCameras, "camera");
                break;
            case 3:
                DestroyLibrary();
                break;
            case 4:
                DestroyBuffer();
                break;
            default:
                DestroyViewer();
                break;
        }
        if (Chance(30)) DestroyObject(FLights, "light");
    }
}

void TWorld::CheckNoNameLeft() {
    TKavoriBuffer probe(nullptr);
    probe.ResizeViewport(4, 4);
    probe.CreateRenderingContext(TGLDevice{}, true);
    TActivation activation(*probe.RenderingContext());
    for (GLuint name : FLists) EXPECT_FALSE(glIsList(name)) << "display list " << name << " left";
    for (GLuint name : FTextures) EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " left";
}

int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// One seed: a world grown and shrunk step by step, rendered and checked after each step.
void RunSeed(unsigned seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) +
                 " (replay: KAVORI_LIFETIME_SEED=" + std::to_string(seed) + ")");
    auto world = std::make_unique<TWorld>(seed);
    auto failed = [&] {
        if (!::testing::Test::HasFailure()) return false;
        std::string steps;
        for (const std::string& step : world->Steps) steps += "\n  " + step;
        ADD_FAILURE() << "steps of seed " << seed << ":" << steps;
        return true;
    };
    for (int i = 0; i < kStepsPerSeed; ++i) {
        world->Step(i);
        world->RenderAll();
        world->CheckInvariants();
        if (failed()) return;
    }
    world->TearDown();
    world->CheckNoNameLeft();
    failed();
}

class Lifetime : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        EnsureTestDisplay();
        ASSERT_TRUE(LoadOpenGL());
    }
};

TEST_P(Lifetime, RandomWorldsKeepTheirReferencesLive) {
    if (const int replay = EnvNumber("KAVORI_LIFETIME_SEED", -1); replay >= 0) {
        if (GetParam() == 0) RunSeed(unsigned(replay));
        return;
    }
    const int seeds = EnvNumber("KAVORI_LIFETIME_SEEDS", kDefaultSeeds);
    for (int seed = GetParam(); seed < seeds && !HasFailure(); seed += kShards)
        RunSeed(unsigned(seed));
}

INSTANTIATE_TEST_SUITE_P(Shards, Lifetime, ::testing::Range(0, kShards));

}  // namespace
}  // namespace kavori::test
