// Frame time of the cube field (bench/support/CubeField.h) drawn three ways in one process: by
// the engine's immediate-mode cubes, by the plain immediate-mode loop that sends the same calls,
// and by mesh objects that all share one cube mesh data, drawn from one vertex buffer
// (bench/support/MeshCubeField.h). Rounds are interleaved, the order of the sides turning from
// round to round; the ratios of a round are each side's time over the loop's; the program prints
// every round and the medians. Each frame ends with glFinish.
//
//   bench_mesh_cubes [--cubes=N] [--culled] [--rounds=R] [--frames=F] [--only=engine|loop|mesh]
//
// N is rounded down to a square (default 10,000). --only renders F frames of one side and
// nothing else, for counting instructions (bench/mesh_cubes_callgrind.sh).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/CubeField.h"
#include "bench/support/MeshCubeField.h"
#include "gl/OpenGL12.h"
#include "viewers/KavoriUnits.h"

using namespace kavori;

namespace {

struct TOptions {
    int Cubes = 10000;
    bool Culled = false;
    int Rounds = 7;
    int Frames = 5;
    std::string Only;
};

bool Parse(int argc, char** argv, TOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            const size_t length = std::strlen(name);
            return arg.compare(0, length, name) == 0 ? arg.c_str() + length : nullptr;
        };
        if (const char* v = value("--cubes="))
            options.Cubes = std::atoi(v);
        else if (arg == "--culled")
            options.Culled = true;
        else if (const char* v = value("--rounds="))
            options.Rounds = std::atoi(v);
        else if (const char* v = value("--frames="))
            options.Frames = std::atoi(v);
        else if (const char* v = value("--only="))
            options.Only = v;
        else
            return false;
    }
    return options.Cubes > 0 && options.Rounds > 0 && options.Frames > 0 &&
           (options.Only.empty() || options.Only == "engine" || options.Only == "loop" ||
            options.Only == "mesh");
}

// The frames the instruction counts cover (bench/mesh_cubes_callgrind.sh toggles on these).
[[gnu::noinline]] void RunEngineFrames(bench::TCubeField& field, int frames) {
    for (int i = 0; i < frames; ++i) field.EngineFrame();
}

[[gnu::noinline]] void RunLoopFrames(bench::TCubeField& field, int frames) {
    for (int i = 0; i < frames; ++i) field.LoopFrame();
}

[[gnu::noinline]] void RunMeshFrames(bench::TMeshCubeField& field, int frames) {
    for (int i = 0; i < frames; ++i) field.Frame();
}

enum TSide { sdEngine, sdLoop, sdMesh };

double SecondsPerFrame(bench::TCubeField& cubes, bench::TMeshCubeField& meshes, int frames,
                       TSide side) {
    const auto start = std::chrono::steady_clock::now();
    switch (side) {
        case sdEngine:
            RunEngineFrames(cubes, frames);
            break;
        case sdLoop:
            RunLoopFrames(cubes, frames);
            break;
        case sdMesh:
            RunMeshFrames(meshes, frames);
            break;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / frames;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Run(const TOptions& options) {
    const int grid = int(std::sqrt(double(options.Cubes)));
    const bench::TCubeFieldOptions fieldOptions{grid, options.Culled};
    bench::TCubeField cubes(fieldOptions);
    bench::TMeshCubeField meshes(fieldOptions);
    if (options.Only == "engine") RunEngineFrames(cubes, options.Frames);
    if (options.Only == "loop") RunLoopFrames(cubes, options.Frames);
    if (options.Only == "mesh") RunMeshFrames(meshes, options.Frames);
    if (!options.Only.empty()) return 0;
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d cubes%s, LP_NUM_THREADS=%s, %d rounds of %d frames each\n", cubes.Cubes(),
                options.Culled ? " (object-based culling, part of the field in view)" : "",
                threads ? threads : "(unset)", options.Rounds, options.Frames);
    cubes.EngineFrame();
    const int engineCovered = cubes.CoveredPixels();
    cubes.LoopFrame();
    const int loopCovered = cubes.CoveredPixels();
    meshes.Frame();
    std::printf("pixels covered: %d (engine), %d (plain loop), %d (meshes)\n", engineCovered,
                loopCovered, meshes.CoveredPixels());
    std::vector<double> times[3], engineRatios, meshRatios;
    for (int round = 0; round < options.Rounds; ++round) {
        double t[3] = {};
        for (int k = 0; k < 3; ++k) {
            const auto side = TSide((round + k) % 3);
            t[side] = SecondsPerFrame(cubes, meshes, options.Frames, side);
        }
        for (int side = 0; side < 3; ++side) times[side].push_back(t[side]);
        engineRatios.push_back(t[sdEngine] / t[sdLoop]);
        meshRatios.push_back(t[sdMesh] / t[sdLoop]);
        std::printf(
            "round %d: %.3f ms (engine cubes), %.3f ms (loop), %.3f ms (meshes); "
            "engine / loop %.3f, meshes / loop %.3f\n",
            round + 1, t[sdEngine] * 1e3, t[sdLoop] * 1e3, t[sdMesh] * 1e3, t[sdEngine] / t[sdLoop],
            t[sdMesh] / t[sdLoop]);
    }
    std::printf(
        "median: %.3f ms (engine cubes), %.3f ms (loop), %.3f ms (meshes); "
        "engine / loop %.3f, meshes / loop %.3f\n",
        Median(times[sdEngine]) * 1e3, Median(times[sdLoop]) * 1e3, Median(times[sdMesh]) * 1e3,
        Median(engineRatios), Median(meshRatios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--cubes=N] [--culled] [--rounds=R] [--frames=F] "
                     "[--only=engine|loop|mesh]\n",
                     argv[0]);
        return 2;
    }
    InitializeKavoriUnits();
    if (!LoadOpenGL()) {
        std::fprintf(stderr, "OpenGL cannot be loaded: %s\n", LastOpenGLLoadError().c_str());
        return 1;
    }
    const int status = Run(options);
    FinalizeKavoriUnits();
    return status;
}
