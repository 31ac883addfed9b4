// Frame time of a field of cubes (edge 0.1, a square grid 0.2 apart, one light) rendered at
// 256 x 256 by a buffer on an off-screen context, against a plain OpenGL loop that sends the same
// calls (bench/support/CubeField.h; tests/objects/CubeFieldStreamTest.cpp checks the streams)
// in the same context. With --meshes a third side joins: the same field built from mesh objects
// that all share one cube mesh data, drawn from one vertex buffer. All sides run in one process,
// interleaved: each round times a few frames of each, the order turning from round to round,
// and the ratios of a round are each side's time over the loop's; the program prints every round
// and the medians. Each frame ends with glFinish, so the time is the rendering's, not only the
// submission's.
//
//   bench_cubes [--cubes=N] [--culled] [--meshes] [--rounds=R] [--frames=F]
//               [--only=engine|loop|mesh]
//
// N is rounded down to a square (default 10,000); --culled turns on object-based culling with
// the camera seeing part of the field. --only renders F frames of one side and nothing else,
// for counting instructions (bench/cubes_callgrind.sh).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/CubeField.h"
#include "gl/OpenGL12.h"
#include "viewers/KavoriUnits.h"

using namespace kavori;

namespace {

struct TOptions {
    int Cubes = 10000;
    bool Culled = false;
    bool Meshes = false;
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
        else if (arg == "--meshes")
            options.Meshes = true;
        else if (const char* v = value("--rounds="))
            options.Rounds = std::atoi(v);
        else if (const char* v = value("--frames="))
            options.Frames = std::atoi(v);
        else if (const char* v = value("--only="))
            options.Only = v;
        else
            return false;
    }
    if (options.Only == "mesh") options.Meshes = true;
    return options.Cubes > 0 && options.Rounds > 0 && options.Frames > 0 &&
           (options.Only.empty() || options.Only == "engine" || options.Only == "loop" ||
            options.Only == "mesh");
}

// The sides in the order of their columns; the loop is what the others are compared with.
enum TSide { sdEngine, sdLoop, sdMesh };
constexpr const char* kSideNames[] = {"engine", "loop", "meshes"};

struct TFields {
    bench::TCubeField Cubes;
    std::unique_ptr<bench::TCubeField> Meshes;  // with --meshes
};

// The frames the instruction counts cover (bench/cubes_callgrind.sh toggles on these).
[[gnu::noinline]] void RunEngineFrames(TFields& fields, int frames) {
    for (int i = 0; i < frames; ++i) fields.Cubes.EngineFrame();
}

[[gnu::noinline]] void RunLoopFrames(TFields& fields, int frames) {
    for (int i = 0; i < frames; ++i) fields.Cubes.LoopFrame();
}

[[gnu::noinline]] void RunMeshFrames(TFields& fields, int frames) {
    for (int i = 0; i < frames; ++i) fields.Meshes->EngineFrame();
}

void RunFrames(TFields& fields, TSide side, int frames) {
    if (side == sdEngine) RunEngineFrames(fields, frames);
    if (side == sdLoop) RunLoopFrames(fields, frames);
    if (side == sdMesh) RunMeshFrames(fields, frames);
}

double SecondsPerFrame(TFields& fields, TSide side, int frames) {
    const auto start = std::chrono::steady_clock::now();
    RunFrames(fields, side, frames);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / frames;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "label: T ms (engine), T ms (loop)[, T ms (meshes)]; engine / loop R[, meshes / loop R]"
void PrintTimes(const char* label, const std::vector<double>& times,
                const std::vector<double>& ratios) {
    const size_t sides = std::min(times.size(), std::size(kSideNames));
    std::printf("%s:", label);
    for (size_t side = 0; side < sides; ++side)
        std::printf("%s %.3f ms (%s)", side ? "," : "", times[side] * 1e3, kSideNames[side]);
    for (size_t side = 0; side < sides; ++side)
        if (side != sdLoop)
            std::printf("%s %s / loop %.3f", side ? "," : ";", kSideNames[side], ratios[side]);
    std::printf("\n");
}

int Run(const TOptions& options) {
    const int grid = int(std::sqrt(double(options.Cubes)));
    TFields fields{bench::TCubeField({grid, options.Culled}), nullptr};
    if (options.Meshes)
        fields.Meshes = std::make_unique<bench::TCubeField>(
            bench::TCubeFieldOptions{grid, options.Culled, true});
    if (!options.Only.empty()) {
        const std::string& only = options.Only;
        RunFrames(fields,
                  only == "engine" ? sdEngine
                  : only == "loop" ? sdLoop
                                   : sdMesh,
                  options.Frames);
        return 0;
    }
    const int sides = options.Meshes ? 3 : 2;
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d cubes%s, LP_NUM_THREADS=%s, %d rounds of %d frames each\n",
                fields.Cubes.Cubes(),
                options.Culled ? " (object-based culling, part of the field in view)" : "",
                threads ? threads : "(unset)", options.Rounds, options.Frames);
    std::printf("pixels covered:");
    for (int side = 0; side < sides; ++side) {
        RunFrames(fields, TSide(side), 1);
        bench::TCubeField& field = side == sdMesh ? *fields.Meshes : fields.Cubes;
        std::printf("%s %d (%s)", side ? "," : "", field.CoveredPixels(), kSideNames[side]);
    }
    std::printf("\n");
    std::vector<std::vector<double>> times(static_cast<size_t>(sides)),
        ratios(static_cast<size_t>(sides));
    for (int round = 0; round < options.Rounds; ++round) {
        std::vector<double> t(static_cast<size_t>(sides));
        for (int k = 0; k < sides; ++k) {
            const int side = (round + k) % sides;
            t[size_t(side)] = SecondsPerFrame(fields, TSide(side), options.Frames);
        }
        std::vector<double> r(static_cast<size_t>(sides));
        for (size_t side = 0; side < t.size(); ++side) {
            r[side] = t[side] / t[sdLoop];
            times[side].push_back(t[side]);
            ratios[side].push_back(r[side]);
        }
        const std::string label = "round " + std::to_string(round + 1);
        PrintTimes(label.c_str(), t, r);
    }
    std::vector<double> medianTimes, medianRatios;
    for (int side = 0; side < sides; ++side) {
        medianTimes.push_back(Median(times[size_t(side)]));
        medianRatios.push_back(Median(ratios[size_t(side)]));
    }
    PrintTimes("median", medianTimes, medianRatios);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--cubes=N] [--culled] [--meshes] [--rounds=R] [--frames=F] "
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
