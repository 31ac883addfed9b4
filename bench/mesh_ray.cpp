// Rays against a closed mesh of 100,000 triangles: through the bounding-volume hierarchy, by
// brute force over every triangle, and the build of the hierarchy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "objects/GLMeshRayTree.h"

namespace {

using kavori::TAffineVector;

struct Mesh {
    std::vector<TAffineVector> Positions;
    std::vector<uint32_t> Indices;

    // The soup holds bare pointers into both vectors, so it is usable only while this Mesh is
    // alive and neither vector has grown.
    kavori::TTriangleSoup Soup() const {
        return {Positions.data(), int(Positions.size()), Indices.data(), int(Indices.size() / 3)};
    }
};

// A bumpy unit sphere of rings x segments quads, two triangles each.
Mesh BumpySphere(int rings, int segments) {
    Mesh mesh;
    // Both loops run one past the quad count, so the seam at phi 0 and 2 pi gets two sets of
    // vertices and each pole a whole row of nearly coincident ones. 250 x 200 quads take 251 * 201
    // = 50,451 vertices.
    for (int r = 0; r <= rings; ++r) {
        const double theta = std::numbers::pi * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2 * std::numbers::pi * s / segments;
            const double radius = 1 + 0.05 * std::sin(7 * theta) * std::cos(5 * phi);
            mesh.Positions.push_back({float(radius * std::sin(theta) * std::cos(phi)),
                                      float(radius * std::sin(theta) * std::sin(phi)),
                                      float(radius * std::cos(theta))});
        }
    }
    // A row is segments + 1 long: with 200 segments, vertex(1, 0) is 201.
    const auto vertex = [&](int r, int s) { return uint32_t(r * (segments + 1) + s); };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // Both triangles share the diagonal from (r, s) to (r + 1, s + 1). In the first and
            // last rings one of the two has practically no area, since two of its corners meet at
            // the pole.
            mesh.Indices.insert(mesh.Indices.end(),
                                {vertex(r, s), vertex(r + 1, s), vertex(r + 1, s + 1), vertex(r, s),
                                 vertex(r + 1, s + 1), vertex(r, s + 1)});
        }
    }
    return mesh;
}

const Mesh& BenchMesh() {
    // Built on the first call, which each benchmark makes before its timed loop, then shared by
    // them all.
    static const Mesh mesh = BumpySphere(250, 200);  // 100,000 triangles
    return mesh;
}

// Rays from a shell of radius 3 towards points within the unit ball: most hit, a few miss.
std::vector<std::pair<TAffineVector, TAffineVector>> BenchRays(int count) {
    // The fixed seed repeats the same rays in each run, and a shorter list is the start of a
    // longer one: the 64 brute-force rays are the first 64 of the tree's 4,096.
    std::mt19937 random(5);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<std::pair<TAffineVector, TAffineVector>> rays;
    for (int i = 0; i < count; ++i) {
        TAffineVector d{normal(random), normal(random), normal(random)};
        // Brings the random direction to length 3, well outside the mesh, whose radius stays
        // within 1.05.
        const float scale = 3 / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const TAffineVector start{d.x * scale, d.y * scale, d.z * scale};
        const TAffineVector target{unit(random), unit(random), unit(random)};
        rays.push_back({start, {target.x - start.x, target.y - start.y, target.z - start.z}});
    }
    return rays;
}

void BM_TreeRays(benchmark::State& state) {
    const kavori::TGLMeshRayTree tree(BenchMesh().Soup());
    const auto rays = BenchRays(4096);
    size_t next = 0;
    kavori::TMeshRayHit hit{};
    for (auto _ : state) {
        const auto& [start, vector] = rays[next++ % rays.size()];
        benchmark::DoNotOptimize(tree.IntersectRay(start, vector, hit));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes"] = tree.NodeCount();
}
BENCHMARK(BM_TreeRays);

void BM_BruteForceRays(benchmark::State& state) {
    const kavori::TTriangleSoup soup = BenchMesh().Soup();
    const auto rays = BenchRays(64);
    size_t next = 0;
    kavori::TMeshRayHit hit{};
    for (auto _ : state) {
        const auto& [start, vector] = rays[next++ % rays.size()];
        benchmark::DoNotOptimize(kavori::IntersectTrianglesBruteForce(soup, start, vector, hit));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BruteForceRays);

void BM_TreeBuild(benchmark::State& state) {
    const kavori::TTriangleSoup soup = BenchMesh().Soup();
    for (auto _ : state) {
        // The tree is destroyed at the end of each iteration, so the measured time covers freeing
        // it as well as building it.
        const kavori::TGLMeshRayTree tree(soup);
        benchmark::DoNotOptimize(tree.NodeCount());
    }
    state.SetItemsProcessed(state.iterations() * soup.TriangleCount);
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

}  // namespace
