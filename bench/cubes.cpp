// Frame time of a field of cubes (edge 0.1, a square grid 0.2 apart, one light) rendered at
// 256 x 256 by a buffer on an off-screen context, against a plain OpenGL loop that sends the same
// calls (bench/support/CubeField.h; tests/objects/CubeFieldStreamTest.cpp checks the streams)
// in the same context. Both run in one process, interleaved: each round times a few frames of
// each, the order alternating from round to round, and the ratio of a round is engine time over
// loop time; the program prints every round and the median ratio. Each frame ends with glFinish,
// so the time is the rendering's, not only the submission's.
//
//   bench_cubes [--cubes=N] [--culled] [--rounds=R] [--frames=F] [--only=engine|loop]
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
           (options.Only.empty() || options.Only == "engine" || options.Only == "loop");
}

// The frames the instruction counts cover (bench/cubes_callgrind.sh toggles on these two).
[[gnu::noinline]] void RunEngineFrames(bench::TCubeField& field, int frames) {
    for (int i = 0; i < frames; ++i) field.EngineFrame();
}

[[gnu::noinline]] void RunLoopFrames(bench::TCubeField& field, int frames) {
    for (int i = 0; i < frames; ++i) field.LoopFrame();
}

double SecondsPerFrame(bench::TCubeField& field, int frames, bool engine) {
    const auto start = std::chrono::steady_clock::now();
    if (engine)
        RunEngineFrames(field, frames);
    else
        RunLoopFrames(field, frames);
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
    bench::TCubeField field({grid, options.Culled});
    if (!options.Only.empty()) {
        if (options.Only == "engine")
            RunEngineFrames(field, options.Frames);
        else
            RunLoopFrames(field, options.Frames);
        return 0;
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d cubes%s, LP_NUM_THREADS=%s, %d rounds of %d frames each\n", field.Cubes(),
                options.Culled ? " (object-based culling, part of the field in view)" : "",
                threads ? threads : "(unset)", options.Rounds, options.Frames);
    field.EngineFrame();
    const int engineCovered = field.CoveredPixels();
    field.LoopFrame();
    std::printf("pixels covered: %d (engine), %d (plain loop)\n", engineCovered,
                field.CoveredPixels());
    std::vector<double> ratios, engineTimes, loopTimes;
    for (int round = 0; round < options.Rounds; ++round) {
        double engine = 0, loop = 0;
        if (round % 2 == 0) {
            engine = SecondsPerFrame(field, options.Frames, true);
            loop = SecondsPerFrame(field, options.Frames, false);
        } else {
            loop = SecondsPerFrame(field, options.Frames, false);
            engine = SecondsPerFrame(field, options.Frames, true);
        }
        engineTimes.push_back(engine);
        loopTimes.push_back(loop);
        ratios.push_back(engine / loop);
        std::printf("round %d: %.3f ms (engine) / %.3f ms (loop) = %.3f\n", round + 1, engine * 1e3,
                    loop * 1e3, engine / loop);
    }
    std::printf("median: %.3f ms (engine), %.3f ms (loop), ratio %.3f\n", Median(engineTimes) * 1e3,
                Median(loopTimes) * 1e3, Median(ratios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--cubes=N] [--culled] [--rounds=R] [--frames=F] "
                     "[--only=engine|loop]\n",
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
