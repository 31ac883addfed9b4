// Deletion of a scene of 10,000 cubes under its object root, the most that one owner holds in
// a scene (as in the cube-field benchmark): each iteration builds the scene untimed and times
// its deletion, the cost a program pays at exit.
#include <benchmark/benchmark.h>

#include "objects/GLObjects.h"
#include "scene/Kavori.h"

using namespace kavori;

namespace {

constexpr int kCubes = 10000;

TKavori* NewCubeScene() {
    auto* scene = new TKavori(nullptr);
    for (int i = 0; i < kCubes; ++i)
        scene->ObjectRoot()->CreateChild(TCube::StaticClass())->Position()->SetX(float(i));
    return scene;
}

void BM_DeleteSceneOfCubes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TKavori* scene = NewCubeScene();
        state.ResumeTiming();
        delete scene;
    }
    state.SetItemsProcessed(state.iterations() * kCubes);
}
BENCHMARK(BM_DeleteSceneOfCubes)->Unit(benchmark::kMillisecond);

}  // namespace
