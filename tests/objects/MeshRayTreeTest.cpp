/*
 * Runs the same rays through a tree of triangles and through a plain loop over all of them, and
 * demands equal hits from both. A table of hand-worked cases also pins the absolute answers, while
 * seeded random meshes, shrinking triangles and a doubled grid widen the comparison. Each test
 * builds a Mesh, takes a TTriangleSoup view of it, builds the tree from that view and then
 * queries. The view holds pointers into the Mesh, so the Mesh has to stay alive and unchanged
 * while the view is in use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "objects/GLMeshRayTree.h"

namespace kavori::test {
namespace {

struct Mesh {
    std::vector<TAffineVector> Positions;
    std::vector<uint32_t> Indices;

    // Copies nothing: the result points into both vectors, so adding positions or indices
    // afterwards can leave it dangling. Indices are counted in whole triples, and one or two left
    // over at the end would be dropped.
    TTriangleSoup Soup() const {
        return {Positions.data(), int(Positions.size()), Indices.data(), int(Indices.size() / 3)};
    }
};

// The square [-1, 1]² in z = 0, facing +z, as triangle 0 (below the diagonal y = x) and
// triangle 1 (above it).
Mesh Sheet() { return {{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 1, 2, 0, 2, 3}}; }

// The closed cube [-1, 1]³, every face two triangles facing out: +x (0, 1), -x (2, 3),
// +y (4, 5), -y (6, 7), +z (8, 9), -z (10, 11). Corner k has x, y, z > 0 for bits 1, 2, 4.
Mesh Cube() {
    Mesh mesh;
    for (int k = 0; k < 8; ++k) {
        mesh.Positions.push_back({k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f});
    }
    // Each row runs counterclockwise seen from outside, which makes the normals face out. For +x,
    // corners 1, 3, 7 give the edges (0, 2, 0) and (0, 0, 2), whose cross product is (4, 0, 0).
    // Row i becomes triangles 2i and 2i + 1, so the order of the rows fixes the triangle numbers
    // that the ray cases expect.
    const uint32_t faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                  {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (const auto& f : faces)
        mesh.Indices.insert(mesh.Indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    return mesh;
}

// Five triangles without a usable area across the line x = y = 0.25, then one real triangle
// in z = -1 under them (triangle 5).
Mesh DegeneratesOverTriangle() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    return {{{-1, -1, 0},
             {1, 1, 0},
             {3, 3, 0},
             {3, -1, 0},
             {nan, 3, 0},
             {inf, -1, 0},
             {-1, inf, 0},
             {-2, -2, -1},
             {2, -2, -1},
             {0, 2, -1}},
            {0, 1, 2,   // collinear corners
             0, 0, 1,   // a repeated corner
             0, 3, 4,   // a corner that is not a number
             0, 5, 6,   // infinite corners
             0, 3, 99,  // an index beyond the positions
             7, 8, 9}};
}

// One ray with its expected answer. T, Triangle and Normal are compared only when Hits is true, so
// cases that miss fill them with zeros.
struct RayCase {
    std::string Name;
    Mesh (*MakeMesh)();
    TAffineVector Start, Vector;
    bool Hits;
    // Measured in lengths of Vector, not in world units: from z = 3 with Vector z = -2, the plane
    // z = 0 is reached at 3 / 2 = 1.5.
    float T;
    int Triangle;
    // Faces back towards the start of the ray, so a hit from behind expects the triangle's own
    // normal negated.
    TAffineVector Normal;
};

const float kNan = std::numeric_limits<float>::quiet_NaN();

// Equal distances go to the lower triangle index. In CubeEdgeBetweenTwoFaces the ray reaches (1,
// 0, 1) at T = 2, where triangle 1 of +x meets the +z face, so 1 wins over 8. A start on the
// surface counts as a hit with T = 0, and a ray lying in a triangle's plane counts as a miss.
const RayCase kRayCases[] = {
    {"FrontHitWithLongVector", Sheet, {0.5f, -0.5f, 3}, {0, 0, -2}, true, 1.5f, 0, {0, 0, 1}},
    {"BackSideHitTurnsNormal", Sheet, {-0.5f, 0.5f, -3}, {0, 0, 1}, true, 3, 1, {0, 0, -1}},
    {"MissBeside", Sheet, {1.5f, 0, 2}, {0, 0, -1}, false, 0, 0, {}},
    {"PointingAway", Sheet, {0, 0.5f, 2}, {0, 0, 1}, false, 0, 0, {}},
    {"ParallelAboveFace", Sheet, {-3, 0, 0.5f}, {1, 0, 0}, false, 0, 0, {}},
    {"InsideFacePlane", Sheet, {-3, 0.2f, 0}, {1, 0, 0}, false, 0, 0, {}},
    {"ZeroVector", Sheet, {0.5f, -0.5f, 1}, {0, 0, 0}, false, 0, 0, {}},
    {"VectorNotANumber", Sheet, {0.5f, -0.5f, 1}, {0, kNan, -1}, false, 0, 0, {}},
    {"SharedEdgeTakesLowerIndex", Sheet, {0.25f, 0.25f, 2}, {0, 0, -1}, true, 2, 0, {0, 0, 1}},
    {"SlantedThroughSharedEdge", Sheet, {-0.75f, 0.25f, 1}, {1, 0, -1}, true, 1, 0, {0, 0, 1}},
    {"SharedCorner", Sheet, {1, 1, 4}, {0, 0, -4}, true, 1, 0, {0, 0, 1}},
    {"NearestFaceOfCube", Cube, {0.2f, -0.3f, 5}, {0, 0, -1}, true, 4, 8, {0, 0, 1}},
    {"StartInsideClosedMesh", Cube, {0, 0.2f, -0.5f}, {3, 0, 0}, true, 1 / 3.f, 0, {-1, 0, 0}},
    {"StartOnSurfaceLeaving", Cube, {0.2f, -0.3f, 1}, {0, 0, 1}, true, 0, 8, {0, 0, -1}},
    {"CubeEdgeBetweenTwoFaces", Cube, {3, 0, 3}, {-1, 0, -1}, true, 2, 1, {1, 0, 0}},
    {"DegeneratesNeverHit",
     DegeneratesOverTriangle,
     {0.25f, 0.25f, 2},
     {0, 0, -1},
     true,
     3,
     5,
     {0, 0, 1}},
    {"EmptySoup", [] { return Mesh{}; }, {0, 0, 1}, {0, 0, -1}, false, 0, 0, {}},
};

// Compares floats exactly, without a tolerance: tree and brute force have to arrive at the same
// values, not just close ones. A NaN in any field fails, since NaN is unequal to itself.
void ExpectSameHit(const TMeshRayHit& a, const TMeshRayHit& b) {
    EXPECT_EQ(a.T, b.T);
    EXPECT_EQ(a.Triangle, b.Triangle);
    EXPECT_EQ(a.Point.x, b.Point.x);
    EXPECT_EQ(a.Point.y, b.Point.y);
    EXPECT_EQ(a.Point.z, b.Point.z);
    EXPECT_EQ(a.Normal.x, b.Normal.x);
    EXPECT_EQ(a.Normal.y, b.Normal.y);
    EXPECT_EQ(a.Normal.z, b.Normal.z);
}

class MeshRayCases : public ::testing::TestWithParam<RayCase> {};

TEST_P(MeshRayCases, BruteForceAndTreeGiveTheExpectedHit) {
    const RayCase& c = GetParam();
    const Mesh mesh = c.MakeMesh();
    const TTriangleSoup soup = mesh.Soup();
    // Negative values that no real hit has, so a query that writes to its result on a miss shows
    // up. Both results start from it because ExpectSameHit also runs for misses.
    const TMeshRayHit untouched{-5, -7, {}, {}};
    TMeshRayHit brute = untouched;
    TMeshRayHit tree = untouched;
    ASSERT_EQ(IntersectTrianglesBruteForce(soup, c.Start, c.Vector, brute), c.Hits);
    ASSERT_EQ(TGLMeshRayTree(soup).IntersectRay(c.Start, c.Vector, tree), c.Hits);
    ExpectSameHit(brute, tree);
    if (!c.Hits) {
        EXPECT_EQ(brute.Triangle, untouched.Triangle);
        return;
    }
    // Values such as 1 / 3 are rounded, hence the tolerance here and for the point. The normals
    // are compared exactly, as the table's are all along an axis.
    EXPECT_NEAR(brute.T, c.T, 1e-6f);
    EXPECT_EQ(brute.Triangle, c.Triangle);
    EXPECT_EQ(brute.Normal.x, c.Normal.x);
    EXPECT_EQ(brute.Normal.y, c.Normal.y);
    EXPECT_EQ(brute.Normal.z, c.Normal.z);
    EXPECT_NEAR(brute.Point.x, c.Start.x + c.T * c.Vector.x, 1e-6f);
    EXPECT_NEAR(brute.Point.y, c.Start.y + c.T * c.Vector.y, 1e-6f);
    EXPECT_NEAR(brute.Point.z, c.Start.z + c.T * c.Vector.z, 1e-6f);
}

// The case name becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(MeshRayTree, MeshRayCases, ::testing::ValuesIn(kRayCases),
                         [](const auto& info) { return info.param.Name; });

TEST(MeshRayTree, SoupWithoutUsableTrianglesHasNoNodes) {
    EXPECT_EQ(TGLMeshRayTree(TTriangleSoup{}).NodeCount(), 0);
    const Mesh degenerates = DegeneratesOverTriangle();
    TTriangleSoup soup = degenerates.Soup();
    // Cuts off triangle 5, the only usable one. The soup still has positions and five triangles,
    // yet the tree must come out as empty as for no input at all.
    soup.TriangleCount = 5;
    EXPECT_EQ(TGLMeshRayTree(soup).NodeCount(), 0);
}

// Rays that graze corners and edges of the mesh, and rays in arbitrary directions, some with
// zero components and of very different lengths.
std::vector<std::pair<TAffineVector, TAffineVector>> RandomRays(const Mesh& mesh, float reach,
                                                                int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1, 1);
    // Picks a place in the index list, not a position, so only corners in use are aimed at. The
    // mesh needs at least one index, or size() - 1 wraps around.
    std::uniform_int_distribution<size_t> corner(0, mesh.Indices.size() - 1);
    std::uniform_int_distribution<int> kind(0, 5);
    std::vector<std::pair<TAffineVector, TAffineVector>> rays;
    for (int i = 0; i < count; ++i) {
        // Braces evaluate their parts from left to right, which keeps the order of the random
        // draws fixed; function arguments would not.
        TAffineVector start{reach * unit(random), reach * unit(random), reach * unit(random)};
        TAffineVector vector{unit(random), unit(random), unit(random)};
        const int k = kind(random);
        if (k < 3) {
            // Towards a corner (k = 0), an edge's middle (1) or a point of an edge (2).
            const TAffineVector a = mesh.Positions[mesh.Indices[corner(random)]];
            // Rounds down to the first index of a triangle, for example 7 / 3 * 3 = 6, so that b
            // and c are two corners of the same triangle and span a real edge.
            const size_t first = corner(random) / 3 * 3;
            const TAffineVector b = mesh.Positions[mesh.Indices[first]];
            const TAffineVector c = mesh.Positions[mesh.Indices[first + 1]];
            const float f = k == 1 ? 0.5f : (unit(random) + 1) / 2;
            const TAffineVector target =
                k == 0 ? a
                       : TAffineVector{b.x + f * (c.x - b.x), b.y + f * (c.y - b.y),
                                       b.z + f * (c.z - b.z)};
            vector = {target.x - start.x, target.y - start.y, target.z - start.z};
        } else if (k == 3) {
            // Clears two neighbouring components and leaves a ray along one axis: i % 3 = 0 clears
            // x and y and keeps z.
            vector[i % 3] = 0;
            vector[(i + 1) % 3] = 0;
        } else if (k == 4) {
            vector[i % 3] = 0;
        }
        // Scales by 1/256 up to 256 without turning the ray. A target that was reached at T = 1 is
        // now reached at about 1 / length.
        const float length = std::exp2(8 * unit(random));
        rays.push_back({start, {vector.x * length, vector.y * length, vector.z * length}});
    }
    return rays;
}

// Checks every ray through the tree against brute force; returns the number of hits.
int CompareTreeWithBruteForce(const Mesh& mesh,
                              const std::vector<std::pair<TAffineVector, TAffineVector>>& rays) {
    const TTriangleSoup soup = mesh.Soup();
    const TGLMeshRayTree tree(soup);
    int hits = 0;
    for (const auto& [start, vector] : rays) {
        TMeshRayHit brute{}, fast{};
        const bool bruteHits = IntersectTrianglesBruteForce(soup, start, vector, brute);
        // EXPECT rather than ASSERT, so one bad ray is printed with its start and vector and the
        // rest are still checked.
        EXPECT_EQ(tree.IntersectRay(start, vector, fast), bruteHits)
            << start.x << " " << start.y << " " << start.z << " / " << vector.x << " " << vector.y
            << " " << vector.z;
        if (bruteHits) {
            ExpectSameHit(brute, fast);
            ++hits;
        }
    }
    // Callers hold this against a minimum, since a comparison in which almost every ray misses
    // would prove little.
    return hits;
}

// Triangles of sizes from 0.05 to 2 scattered through [-10, 10]³.
Mesh RandomMesh(int triangles, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1, 1);
    Mesh mesh;
    for (int i = 0; i < triangles; ++i) {
        const TAffineVector centre{10 * unit(random), 10 * unit(random), 10 * unit(random)};
        // Spreads sizes evenly by ratio rather than by difference: the exponent 0 gives 0.05, 0.5
        // gives about 0.32 and 1 gives 2. Small triangles are therefore as common as large ones.
        const float size = 0.05f * std::pow(40.f, (unit(random) + 1) / 2);
        for (int k = 0; k < 3; ++k) {
            // Taken before the push, so size() is the index of the position about to be added. No
            // two triangles share a position here.
            mesh.Indices.push_back(uint32_t(mesh.Positions.size()));
            mesh.Positions.push_back({centre.x + size * unit(random),
                                      centre.y + size * unit(random),
                                      centre.z + size * unit(random)});
        }
    }
    return mesh;
}

TEST(MeshRayTree, MatchesBruteForceOnRandomMeshes) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Mesh mesh = RandomMesh(3000, seed);
        // Starts reach out to 15 while the centres stay within 10, so rays begin both among the
        // triangles and outside them.
        const int hits = CompareTreeWithBruteForce(mesh, RandomRays(mesh, 15, 3000, seed));
        EXPECT_GT(hits, 1000);
    }
}

// Triangles whose sizes and places shrink by a tenth from one to the next, from 1 down to
// denormal sizes: slabs and barycentric tests over forty orders of magnitude.
TEST(MeshRayTree, MatchesBruteForceAcrossScales) {
    Mesh mesh;
    for (int i = 0; i < 900; ++i) {
        // The last step, i = 899, gives about 7e-42, below the smallest normal float of about
        // 1.2e-38.
        const float x = std::pow(0.9f, float(i));
        for (const TAffineVector& p : {TAffineVector{x, 0, 0}, TAffineVector{x * 1.1f, 0, 0},
                                       TAffineVector{x, x * 0.5f, x * 0.5f}}) {
            mesh.Indices.push_back(uint32_t(mesh.Positions.size()));
            mesh.Positions.push_back(p);
        }
    }
    const int hits = CompareTreeWithBruteForce(mesh, RandomRays(mesh, 1, 2000, 7));
    EXPECT_GT(hits, 100);
}

// A 30 x 30 grid of unit squares in z = 0, each two triangles, stored twice over the same
// positions, all in shuffled order: every grid point and edge is shared, and every triangle
// has a twin with equal hits.
struct Grid {
    static constexpr int kSize = 30;
    Mesh Triangles;

    explicit Grid(uint32_t seed) {
        for (int y = 0; y <= kSize; ++y) {
            // Row by row, the order that Vertex() computes; the two must change together.
            for (int x = 0; x <= kSize; ++x) Triangles.Positions.push_back({float(x), float(y), 0});
        }
        std::vector<std::array<uint32_t, 3>> triangles;
        for (int copy = 0; copy < 2; ++copy) {
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    const uint32_t a = Vertex(x, y), b = Vertex(x + 1, y), c = Vertex(x + 1, y + 1),
                                   d = Vertex(x, y + 1);
                    triangles.push_back({a, b, c});
                    triangles.push_back({a, c, d});
                }
            }
        }
        std::mt19937 random(seed);
        // Moves whole triangles, so each keeps its corner order and normal while the lower index
        // of a pair of twins lands anywhere.
        std::shuffle(triangles.begin(), triangles.end(), random);
        for (const auto& t : triangles)
            Triangles.Indices.insert(Triangles.Indices.end(), t.begin(), t.end());
    }
    // A row has kSize + 1 = 31 points, one more than its squares: Vertex(2, 1) is 33.
    static uint32_t Vertex(int x, int y) { return uint32_t(y * (kSize + 1) + x); }

    // The lowest triangle that has the grid point as a corner.
    int FirstTriangleAt(uint32_t vertex) const {
        // Three indices make a triangle, so a first match at place 10 means triangle 3. Every grid
        // point is a corner of some square, so the search finds one.
        const auto it = std::find(Triangles.Indices.begin(), Triangles.Indices.end(), vertex);
        return int((it - Triangles.Indices.begin()) / 3);
    }
};

TEST(MeshRayTree, GridPointsTakeTheLowestOfTheirTriangles) {
    const Grid grid(11);
    const TTriangleSoup soup = grid.Triangles.Soup();
    const TGLMeshRayTree tree(soup);
    std::mt19937 random(12);
    std::uniform_int_distribution<int> point(0, Grid::kSize), offset(-5, 5);
    for (int i = 0; i < 2000; ++i) {
        const int x = point(random), y = point(random);
        // Even rays fall straight down, odd ones may slant. Start and vector use opposite offsets,
        // so both kinds land on (x, y, 0) at T = 1: with x = 10 and dx = 3 the ray goes from 13 by
        // -3.
        const int dx = i % 2 ? offset(random) : 0, dy = i % 2 ? offset(random) : 0;
        const TAffineVector start{float(x + dx), float(y + dy), 4};
        const TAffineVector vector{float(-dx), float(-dy), -4};
        TMeshRayHit brute{}, fast{};
        ASSERT_TRUE(IntersectTrianglesBruteForce(soup, start, vector, brute));
        ASSERT_TRUE(tree.IntersectRay(start, vector, fast));
        // Exact, as all coordinates are small whole numbers. Up to twelve triangles tie here, six
        // around an inner point and their twins, and only the index decides.
        EXPECT_EQ(brute.T, 1);
        EXPECT_EQ(brute.Triangle, grid.FirstTriangleAt(Grid::Vertex(x, y))) << x << " " << y;
        ExpectSameHit(brute, fast);
    }
}

TEST(MeshRayTree, MatchesBruteForceOnGridTies) {
    const Grid grid(13);
    std::mt19937 random(14);
    // Halved below, this covers -5 to 35 in steps of 0.5, so some rays pass beside the grid, which
    // ends at 0 and 30.
    std::uniform_int_distribution<int> half(-10, 2 * Grid::kSize + 10);
    std::uniform_int_distribution<int> slope(-3, 3);
    std::vector<std::pair<TAffineVector, TAffineVector>> rays;
    // Through grid points, edge middles and square centres, straight down or slanted.
    for (int i = 0; i < 3000; ++i) {
        const TAffineVector target{float(half(random)) / 2, float(half(random)) / 2, 0};
        const TAffineVector vector{float(slope(random)) / 4, float(slope(random)) / 4, -1};
        // Steps back two vectors from the target, so the plane is met at T = 2. Halves and
        // quarters are exact in a float, which keeps the ties real ties.
        rays.push_back({{target.x - 2 * vector.x, target.y - 2 * vector.y, 2}, vector});
    }
    const int hits = CompareTreeWithBruteForce(grid.Triangles, rays);
    // On average about (61 / 81)² of the 3000 targets, roughly 1700, lie on the grid.
    EXPECT_GT(hits, 1500);
}

}  // namespace
}  // namespace kavori::test
