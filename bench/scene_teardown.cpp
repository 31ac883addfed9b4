// Building and deleting a scene of cubes under its object root, at 1,000, 10,000 and 100,000
// cubes: both must stay linear in the number of objects (the time per cube, items_per_second,
// stays about the same from one size to the next). Each iteration of the deletion builds the
// scene untimed and times its deletion, the cost a program pays at exit; each iteration of the
// building times the building and deletes untimed.
#include <benchmark/benchmark.h>

#include "objects/GLObjects.h"
#include "scene/Kavori.h"

using namespace kavori;

namespace {

TKavori* NewCubeScene(int cubes) {
    auto* scene = new TKavori(nullptr);
    for (int i = 0; i < cubes; ++i)
        scene->ObjectRoot()->CreateChild(TCube::StaticClass())->Position()->SetX(float(i));
    return scene;
}

void BM_BuildSceneOfCubes(benchmark::State& state) {
    const int cubes = int(state.range(0));
    for (auto _ : state) {
        TKavori* scene = NewCubeScene(cubes);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cubes);
}
BENCHMARK(BM_BuildSceneOfCubes)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_DeleteSceneOfCubes(benchmark::State& state) {
    const int cubes = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TKavori* scene = NewCubeScene(cubes);
        state.ResumeTiming();
        delete scene;
    }
    state.SetItemsProcessed(state.iterations() * cubes);
}
BENCHMARK(BM_DeleteSceneOfCubes)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
