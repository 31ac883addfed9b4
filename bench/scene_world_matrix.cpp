// World-matrix refresh of a scene tree of 10,000 objects after one change at its root: the root
// holds 100 groups of 99 leaves, every object placed and turned. Each iteration moves the root
// (one invalidation of the whole tree) and then asks every object for its world matrix, as the
// culling, sorting and lighting of a frame do. A second case asks for the inverse world matrix
// too (the picking and orbiting path), and a third repeats the invalidation on the stale tree to
// show that it stops at once.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/Classes.h"
#include "scene/Kavori.h"

using namespace kavori;

namespace {

constexpr int kGroups = 100;
constexpr int kLeavesPerGroup = 99;  // 1 root + 100 groups + 9,900 leaves = 10,001 objects

struct TTree {
    TComponent owner{nullptr};
    TGLBaseSceneObject* root = nullptr;
    std::vector<TGLBaseSceneObject*> objects;  // every object below the root

    TTree() {
        root = new TGLImmaterialSceneObject(&owner);
        for (int g = 0; g < kGroups; ++g) {
            TGLBaseSceneObject* group = root->CreateChild(TGLImmaterialSceneObject::StaticClass());
            Place(group, float(g));
            for (int l = 0; l < kLeavesPerGroup; ++l)
                Place(group->CreateChild(TGLImmaterialSceneObject::StaticClass()), float(l));
        }
    }
    void Place(TGLBaseSceneObject* object, float k) {
        object->Position()->SetPoint3(k, 0.5f * k, -k);
        object->SetTurnAngle(k);
        objects.push_back(object);
    }
};

void BM_WorldMatrixRefreshAfterRootChange(benchmark::State& state) {
    TTree tree;
    float x = 0;
    for (auto _ : state) {
        tree.root->Position()->SetX(x += 1);
        for (TGLBaseSceneObject* object : tree.objects)
            benchmark::DoNotOptimize(&object->WorldMatrix());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tree.objects.size()));
    state.counters["objects"] = double(tree.objects.size() + 1);
}
BENCHMARK(BM_WorldMatrixRefreshAfterRootChange)->Unit(benchmark::kMicrosecond);

void BM_WorldAndInverseRefreshAfterRootChange(benchmark::State& state) {
    TTree tree;
    float x = 0;
    for (auto _ : state) {
        tree.root->Position()->SetX(x += 1);
        for (TGLBaseSceneObject* object : tree.objects) {
            benchmark::DoNotOptimize(&object->WorldMatrix());
            benchmark::DoNotOptimize(&object->InverseWorldMatrix());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tree.objects.size()));
}
BENCHMARK(BM_WorldAndInverseRefreshAfterRootChange)->Unit(benchmark::kMicrosecond);

void BM_RepeatedInvalidationOfAStaleTree(benchmark::State& state) {
    TTree tree;
    tree.root->InvalidateWorldMatrices();
    for (auto _ : state) tree.root->InvalidateWorldMatrices();
}
BENCHMARK(BM_RepeatedInvalidationOfAStaleTree)->Unit(benchmark::kNanosecond);

}  // namespace
