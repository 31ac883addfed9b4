// The vector math against GLM on the same data: each workload runs once through Kavori and
// once through GLM, and the closing table gives the time ratio Kavori/GLM (below 1: Kavori is
// faster). Kavori's row-vector matrices have the memory layout of GLM's column-major ones, so
// one set of 16 singles serves both; Kavori's A × B is GLM's B * A.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "math/Geometry.h"

namespace {

using namespace kavori;

// Elements per array and per iteration. At 64 bytes a matrix, one matrix array takes 1024 × 64 =
// 65,536 bytes.
constexpr int kCount = 1024;

// Every array starts on a cache line, so that both libraries see the same memory layout.
template <class T>
struct TCacheAligned {
    using value_type = T;
    // In bytes; allocation and release must both use this value.
    static constexpr std::align_val_t kAlignment{64};

    TCacheAligned() = default;
    // The allocator has no state, so converting from one for another element type copies nothing.
    // Containers need this when they rebind the allocator to an internal type.
    template <class U>
    TCacheAligned(const TCacheAligned<U>&) {}
    // Aligned operator new throws std::bad_alloc on failure, so the result is not checked for
    // null.
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new(n * sizeof(T), kAlignment));
    }
    // Memory from the aligned operator new has to go back through the aligned operator delete with
    // the same alignment.
    void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
    // Equality tells the vector that memory taken through one allocator may be released through
    // another, which holds here because none of them keeps state.
    friend bool operator==(const TCacheAligned&, const TCacheAligned&) { return true; }
};
template <class T>
using TArray = std::vector<T, TCacheAligned<T>>;

// Inputs and result arrays of the Kavori workloads. The result arrays are filled by index, so they
// must already hold kCount elements when a workload starts.
struct TData {
    TArray<TMatrix4x4> A, B, Out;
    TArray<TVector> Vectors, VectorsOut;
    TArray<TAffineVector> Points, PointsOut;
    TArray<TRotationQuaternion> Q1, Q2, QOut;
};

// The axis has z = 1 and so can't have zero length, whatever x and y are drawn.
TMatrix4x4 RandomAffineMatrix(std::mt19937& random) {
    std::uniform_real_distribution<float> angle(-3, 3), offset(-10, 10), axis(-1, 1);
    TMatrix4x4 M = MatRotationAxis(AffineOf(axis(random), axis(random), 1), angle(random));
    MatScaleInPlace(M, 1.5f);
    // The last row is set after the scaling, so the offsets stay within -10 to 10 and the corner
    // element is exactly 1.
    M[3] = {offset(random), offset(random), offset(random), 1};
    return M;
}

// The shift by 2 puts the axis's z between 1 and 3, which rules out a zero-length axis.
TRotationQuaternion RandomQuaternion(std::mt19937& random) {
    std::uniform_real_distribution<float> angle(-180, 180), axis(-1, 1);
    return QuatFromAngleAxis(AffineOf(axis(random), axis(random), axis(random) + 2), angle(random));
}

// Built once, on the first call, and constant from then on. Workloads that write take their own
// copy, so no run changes the input of another.
const TData& Data() {
    static const TData data = [] {
        // The fixed seed makes one build of the program use the same data on every run.
        std::mt19937 random(4);
        std::uniform_real_distribution<float> value(-5, 5);
        TData d;
        for (int i = 0; i < kCount; ++i) {
            d.A.push_back(RandomAffineMatrix(random));
            d.B.push_back(RandomAffineMatrix(random));
            d.Vectors.push_back(VectorOf(value(random), value(random), value(random), 1));
            d.Points.push_back(AffineOf(value(random), value(random), value(random)));
            d.Q1.push_back(RandomQuaternion(random));
            d.Q2.push_back(RandomQuaternion(random));
        }
        d.Out.resize(kCount);
        d.VectorsOut.resize(kCount);
        d.PointsOut.resize(kCount);
        d.QOut.resize(kCount);
        return d;
    }();
    return data;
}

// The same bytes seen as GLM values.
template <class Glm, class Kavori>
TArray<Glm> AsGlm(const TArray<Kavori>& values) {
    // The bit cast copies each value unchanged and needs both types to have the same size; the
    // assertion names that condition. Equal size says nothing about the order of the fields, so
    // this suits only types whose layouts match.
    static_assert(sizeof(Glm) == sizeof(Kavori));
    TArray<Glm> result;
    for (const Kavori& value : values) result.push_back(std::bit_cast<Glm>(value));
    return result;
}

// Quaternions are converted field by field instead of by their bytes: this GLM constructor takes
// the real part first, and that need not be the order in memory.
TArray<glm::quat> QuatsAsGlm(const TArray<TRotationQuaternion>& values) {
    TArray<glm::quat> result;
    for (const TRotationQuaternion& q : values)
        result.emplace_back(q.RealPart, q.ImagPart.x, q.ImagPart.y, q.ImagPart.z);
    return result;
}

// Each iteration handles all kCount elements, so the reported rate is per element, not per pass
// over the array.
void SetItems(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kCount); }

// --- MatMultiply ---

void Kavori_MatMultiply(benchmark::State& state) {
    // The copy gives the workload writable result arrays and is made before timing starts.
    TData d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) MatMultiply(d.A[i], d.B[i], d.Out[i]);
        // These two calls make the compiler treat the results as used and memory as observed.
        // Without them it could drop or merge the stores of repeated iterations, since nothing
        // reads them. The other workloads do the same.
        benchmark::DoNotOptimize(d.Out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}
void Glm_MatMultiply(benchmark::State& state) {
    auto a = AsGlm<glm::mat4>(Data().A), b = AsGlm<glm::mat4>(Data().B);
    TArray<glm::mat4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = b[i] * a[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}

// --- MatTransform, homogeneous vectors ---

void Kavori_MatTransformVector(benchmark::State& state) {
    TData d = Data();
    // A single matrix serves all vectors, so this measures one transform applied to a stream of
    // vectors. The GLM side takes the same first matrix.
    const TMatrix4x4 M = d.A[0];
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) d.VectorsOut[i] = MatTransform(d.Vectors[i], M);
        benchmark::DoNotOptimize(d.VectorsOut.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}
void Glm_MatTransformVector(benchmark::State& state) {
    auto v = AsGlm<glm::vec4>(Data().Vectors);
    // The whole array is converted but only its first matrix is copied out, so M stays valid after
    // the temporary array is gone.
    const glm::mat4 M = AsGlm<glm::mat4>(Data().A)[0];
    TArray<glm::vec4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = M * v[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}

// --- MatTransform, affine points ---

void Kavori_MatTransformAffine(benchmark::State& state) {
    TData d = Data();
    const TMatrix4x4 M = d.A[0];
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) d.PointsOut[i] = MatTransform(d.Points[i], M);
        benchmark::DoNotOptimize(d.PointsOut.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}
void Glm_MatTransformAffine(benchmark::State& state) {
    auto p = AsGlm<glm::vec3>(Data().Points);
    const glm::mat4 M = AsGlm<glm::mat4>(Data().A)[0];
    TArray<glm::vec3> out(kCount);
    for (auto _ : state) {
        // The point is widened with w = 1 so that the translation takes part, and the result's w
        // is dropped without a division.
        for (int i = 0; i < kCount; ++i) out[i] = glm::vec3(M * glm::vec4(p[i], 1.0f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}

// --- VecNormalize over an array (in place) ---

void Kavori_VecArrayNormalize(benchmark::State& state) {
    // A private copy, because the workload overwrites its input. From the second iteration on the
    // points have already been normalized; the GLM side works in place too and meets the same
    // situation.
    TArray<TAffineVector> points = Data().Points;
    for (auto _ : state) {
        VecArrayNormalize(points.data(), kCount);
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}
void Glm_VecArrayNormalize(benchmark::State& state) {
    auto points = AsGlm<glm::vec3>(Data().Points);
    for (auto _ : state) {
        for (glm::vec3& p : points) p = glm::normalize(p);
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}

// --- MatInvertInPlace ---

void Kavori_MatInvertInPlace(benchmark::State& state) {
    TData d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // The inversion overwrites its argument, so each pass starts again from the original
            // matrix. Without the copy, every second pass would invert an inverse. The copy is
            // part of the measured time.
            d.Out[i] = d.A[i];
            MatInvertInPlace(d.Out[i]);
        }
        benchmark::DoNotOptimize(d.Out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}
void Glm_MatInvertInPlace(benchmark::State& state) {
    auto a = AsGlm<glm::mat4>(Data().A);
    TArray<glm::mat4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = glm::inverse(a[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}

// --- QuatSlerp ---

void Kavori_QuatSlerp(benchmark::State& state) {
    TData d = Data();
    for (auto _ : state) {
        // The interpolation parameter is fixed at 0.3 on both sides, with the same quaternion
        // pairs.
        for (int i = 0; i < kCount; ++i) d.QOut[i] = QuatSlerp(d.Q1[i], d.Q2[i], 0.3f);
        benchmark::DoNotOptimize(d.QOut.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}
void Glm_QuatSlerp(benchmark::State& state) {
    // Both conversions finish before the timed loop, so their cost does not enter the GLM figure.
    auto q1 = QuatsAsGlm(Data().Q1), q2 = QuatsAsGlm(Data().Q2);
    TArray<glm::quat> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = glm::slerp(q1[i], q2[i], 0.3f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state);
}

// The part of the benchmark names after "Kavori_" and "Glm_". A new workload needs both functions,
// both registrations and an entry here to show up in the ratio table.
const char* const kWorkloads[] = {"MatMultiply",       "MatTransformVector", "MatTransformAffine",
                                  "VecArrayNormalize", "MatInvertInPlace",   "QuatSlerp"};

// Both libraries must compute the same thing, or the comparison means nothing.
bool ResultsAgree() {
    // Compares matrix products, inverses and homogeneous vector transforms over all elements,
    // keeping the largest absolute difference. Equal indices can be compared directly because the
    // two matrix types share their memory layout.
    const TData& d = Data();
    auto a = AsGlm<glm::mat4>(d.A), b = AsGlm<glm::mat4>(d.B);
    float worst = 0;
    for (int i = 0; i < kCount; ++i) {
        TMatrix4x4 product = MatMultiply(d.A[i], d.B[i]), inverse = d.A[i];
        MatInvertInPlace(inverse);
        glm::mat4 glmProduct = b[i] * a[i], glmInverse = glm::inverse(a[i]);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                worst = std::max(worst, std::fabs(product[r][c] - glmProduct[r][c]));
                worst = std::max(worst, std::fabs(inverse[r][c] - glmInverse[r][c]));
            }
        TVector v = MatTransform(d.Vectors[i], d.A[i]);
        glm::vec4 gv =
            a[i] * glm::vec4(d.Vectors[i].x, d.Vectors[i].y, d.Vectors[i].z, d.Vectors[i].w);
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(v[c] - gv[c]));
    }
    std::printf("largest difference between Kavori and GLM results: %g\n", worst);
    // The limit is absolute, not relative to the size of the values; a difference of exactly 1e-4
    // or more makes main stop before any timing.
    return worst < 1e-4f;
}

// Collects the CPU time per iteration of every run for the closing ratio table; with
// --benchmark_repetitions the fastest repetition counts, the one least disturbed by other load.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Aggregate rows such as the mean or median are skipped, since they are no measurements of
    // their own. All runs still go to the base class, which prints the usual console output.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                // The first run of a function creates its entry; later ones can only lower it.
                // Times of 5200, 5000 and 5100 leave 5000.
                auto [time, inserted] =
                    FTimes.try_emplace(run.run_name.function_name, run.GetAdjustedCPUTime());
                if (!inserted) time->second = std::min(time->second, run.GetAdjustedCPUTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // Has to be called after the benchmarks have run, since it reads the times collected by
    // ReportRuns.
    void PrintRatios() const {
        std::printf("\n%-20s %12s %12s %8s\n", "workload", "Kavori (us)", "GLM (us)", "ratio");
        for (const char* name : kWorkloads) {
            auto kavori = FTimes.find(std::string("Kavori_") + name),
                 glm = FTimes.find(std::string("Glm_") + name);
            // A filter on the command line can leave out one side of a pair; such a workload gets
            // no row.
            if (kavori == FTimes.end() || glm == FTimes.end()) continue;
            // The adjusted times are in the benchmark's unit, nanoseconds by default, so dividing
            // by 1e3 gives microseconds. Times of 5000 and 10,000 print as 5.000, 10.000 and a
            // ratio of 0.50. Registering a workload with another unit would make the column
            // headings wrong.
            std::printf("%-20s %12.3f %12.3f %8.2f\n", name, kavori->second / 1e3,
                        glm->second / 1e3, kavori->second / glm->second);
        }
    }

private:
    // Lowest CPU time per iteration, keyed by function name, for example "Kavori_QuatSlerp".
    std::map<std::string, double> FTimes;
};

}  // namespace

// The function names given here become the keys of the ratio table. The default time unit is kept,
// as PrintRatios relies on it.
BENCHMARK(Kavori_MatMultiply);
BENCHMARK(Glm_MatMultiply);
BENCHMARK(Kavori_MatTransformVector);
BENCHMARK(Glm_MatTransformVector);
BENCHMARK(Kavori_MatTransformAffine);
BENCHMARK(Glm_MatTransformAffine);
BENCHMARK(Kavori_VecArrayNormalize);
BENCHMARK(Glm_VecArrayNormalize);
BENCHMARK(Kavori_MatInvertInPlace);
BENCHMARK(Glm_MatInvertInPlace);
BENCHMARK(Kavori_QuatSlerp);
BENCHMARK(Glm_QuatSlerp);

int main(int argc, char** argv) {
    // Takes the benchmark library's own flags out of the arguments, so it comes before the
    // benchmarks are run.
    benchmark::Initialize(&argc, argv);
    // This check also builds the shared data, before any workload is timed.
    if (!ResultsAgree()) return 1;
    TRatioReporter reporter;
    // The reporter replaces the default console one and stays owned by main, which needs it
    // afterwards for the table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
