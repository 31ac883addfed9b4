#include "objects/GLMeshRayTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kavori {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// A leaf holds at most this many triangles.
constexpr int kLeafSize = 4;
// Centroid bins per axis of the surface-area split.
constexpr int kBinCount = 16;
// Below this depth nodes are split where the surface-area cost is lowest; from it on at the
// median by count, which halves the triangles per level. So no leaf lies deeper than
// kSahDepth + 31 whatever the mesh, and the traversal stack of kMaxDepth entries suffices.
constexpr int kSahDepth = 32;
constexpr int kMaxDepth = 64;
// A ray closer than this cosine to a triangle's plane counts as parallel to it: the hit would
// rest on a determinant that is mostly rounding.
constexpr double kParallelCosine = 1e-9;
// Box intervals are widened by this fraction of their ends so that rounding in the slab test
// never loses a hit the triangle test finds inside the triangle's box.
constexpr float kSlabWidening = 1e-5f;

struct TDouble3 {
    double x, y, z;
};
TDouble3 ToDouble(const TAffineVector& v) { return {v.x, v.y, v.z}; }
TDouble3 Sub(const TDouble3& a, const TDouble3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const TDouble3& a, const TDouble3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TDouble3 Cross(const TDouble3& a, const TDouble3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool IsFinite(const TAffineVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A ray prepared for the slab test: per axis the inverse of the vector's component, or a mark
// that the ray runs parallel to that axis's slabs (a zero component, or one so small that its
// inverse overflows).
struct TRay {
    TAffineVector Start;
    TAffineVector Vector;
    TDouble3 StartD;
    TDouble3 VectorD;
    std::array<float, 3> Inverse;
    std::array<bool, 3> Parallel;
};

TRay PrepareRay(const TAffineVector& start, const TAffineVector& vector) {
    TRay ray{start, vector, ToDouble(start), ToDouble(vector), {}, {}};
    for (int axis = 0; axis < 3; ++axis) {
        ray.Inverse[axis] = 1.0f / vector[axis];
        ray.Parallel[axis] = !std::isfinite(ray.Inverse[axis]);
    }
    return ray;
}

// The parameter interval of the ray inside a box, widened for rounding; empty when Near > Far.
// It only grows with the box, so a node's interval holds those of all its triangles.
struct TSlab {
    float Near, Far;
};

float WidenDown(float t) { return t * (t < 0 ? 1 + kSlabWidening : 1 - kSlabWidening); }
float WidenUp(float t) { return t * (t < 0 ? 1 - kSlabWidening : 1 + kSlabWidening); }

TSlab SlabOf(const TAxisBox& box, const TRay& ray) {
    float near = -kInfinity;
    float far = kInfinity;
    for (int axis = 0; axis < 3; ++axis) {
        const float start = ray.Start[axis];
        if (ray.Parallel[axis]) {
            if (start < box.min[axis] || start > box.max[axis]) return {kInfinity, -kInfinity};
            continue;
        }
        const float t0 = (box.min[axis] - start) * ray.Inverse[axis];
        const float t1 = (box.max[axis] - start) * ray.Inverse[axis];
        near = std::max(near, std::min(t0, t1));
        far = std::min(far, std::max(t0, t1));
    }
    return {WidenDown(near), WidenUp(far)};
}

// Whether a box can hold a hit that beats (or ties) bestT.
bool MayHit(const TSlab& slab, float bestT) {
    return slab.Near <= slab.Far && slab.Far >= 0 && slab.Near <= bestT;
}

// The three corners of triangle i; false when an index lies outside the positions or a corner
// is not finite.
bool ReadTriangle(const TTriangleSoup& soup, int i, std::array<TAffineVector, 3>& corners) {
    for (int k = 0; k < 3; ++k) {
        const uint32_t index = soup.Indices[3 * size_t(i) + size_t(k)];
        if (index >= uint32_t(std::max(soup.PositionCount, 0))) return false;
        corners[k] = soup.Positions[index];
        if (!IsFinite(corners[k])) return false;
    }
    return true;
}

TAxisBox BoxOf(const std::array<TAffineVector, 3>& corners) {
    TAxisBox box{corners[0], corners[0]};
    BoxIncludePoint(box, corners[1]);
    BoxIncludePoint(box, corners[2]);
    return box;
}

TDouble3 RawNormal(const std::array<TAffineVector, 3>& corners) {
    const TDouble3 v0 = ToDouble(corners[0]);
    return Cross(Sub(ToDouble(corners[1]), v0), Sub(ToDouble(corners[2]), v0));
}

bool HasArea(const std::array<TAffineVector, 3>& corners) {
    const TDouble3 n = RawNormal(corners);
    return Dot(n, n) > 0;
}

// The ray parameter where the ray meets the triangle (edges and corners included), in double
// precision. A hit must also lie in the slab interval of the triangle's box: the same test the
// tree prunes with, so that tree and brute force agree on every hit.
bool HitTriangle(const std::array<TAffineVector, 3>& corners, const TRay& ray, float& t) {
    const TSlab slab = SlabOf(BoxOf(corners), ray);
    if (!MayHit(slab, kInfinity)) return false;
    const TDouble3 v0 = ToDouble(corners[0]);
    const TDouble3 e1 = Sub(ToDouble(corners[1]), v0);
    const TDouble3 e2 = Sub(ToDouble(corners[2]), v0);
    const TDouble3 n = Cross(e1, e2);
    const double areaSquared = Dot(n, n);
    if (!(areaSquared > 0)) return false;
    const TDouble3 p = Cross(ray.VectorD, e2);
    const double det = Dot(e1, p);
    const double scale = std::sqrt(areaSquared * Dot(ray.VectorD, ray.VectorD));
    if (!(std::abs(det) > kParallelCosine * scale)) return false;
    const double inverse = 1 / det;
    const TDouble3 s = Sub(ray.StartD, v0);
    const double u = Dot(s, p) * inverse;
    if (u < 0 || u > 1) return false;
    const TDouble3 q = Cross(s, e1);
    const double v = Dot(ray.VectorD, q) * inverse;
    if (v < 0 || u + v > 1) return false;
    const double tDouble = Dot(e2, q) * inverse;
    if (!(tDouble >= 0)) return false;
    t = float(tDouble);
    return t <= std::numeric_limits<float>::max() && t >= slab.Near && t <= slab.Far;
}

bool TestTriangle(const TTriangleSoup& soup, int i, const TRay& ray, float& t) {
    std::array<TAffineVector, 3> corners{};
    return ReadTriangle(soup, i, corners) && HitTriangle(corners, ray, t);
}

// The best hit so far: the smallest T, on equal T the lowest triangle index.
struct TBest {
    float T = kInfinity;
    int Triangle = -1;

    void Offer(int triangle, float t) {
        if (t < T || (t == T && triangle < Triangle)) {
            T = t;
            Triangle = triangle;
        }
    }
};

void FillHit(const TTriangleSoup& soup, const TRay& ray, const TBest& best, TMeshRayHit& hit) {
    std::array<TAffineVector, 3> corners{};
    ReadTriangle(soup, best.Triangle, corners);
    TDouble3 n = RawNormal(corners);
    const double length = std::sqrt(Dot(n, n));
    const double facing = Dot(n, ray.VectorD) > 0 ? -1 / length : 1 / length;
    n = {n.x * facing, n.y * facing, n.z * facing};
    hit.T = best.T;
    hit.Triangle = best.Triangle;
    hit.Point = {ray.Start.x + best.T * ray.Vector.x, ray.Start.y + best.T * ray.Vector.y,
                 ray.Start.z + best.T * ray.Vector.z};
    hit.Normal = {float(n.x), float(n.y), float(n.z)};
}

bool IsUsableRay(const TAffineVector& start, const TAffineVector& vector) {
    return IsFinite(start) && IsFinite(vector);
}

// Half the surface area of a box, in double precision so wide boxes do not overflow.
double HalfArea(const TAxisBox& box) {
    const double dx = double(box.max.x) - box.min.x;
    const double dy = double(box.max.y) - box.min.y;
    const double dz = double(box.max.z) - box.min.z;
    return dx * dy + dy * dz + dz * dx;
}

}  // namespace

bool IntersectTrianglesBruteForce(const TTriangleSoup& soup, const TAffineVector& rayStart,
                                  const TAffineVector& rayVector, TMeshRayHit& hit) {
    if (!IsUsableRay(rayStart, rayVector)) return false;
    const TRay ray = PrepareRay(rayStart, rayVector);
    TBest best;
    float t = 0;
    for (int i = 0; i < soup.TriangleCount; ++i) {
        if (TestTriangle(soup, i, ray, t)) best.Offer(i, t);
    }
    if (best.Triangle < 0) return false;
    FillHit(soup, ray, best, hit);
    return true;
}

namespace {

// The build's view of the triangles: boxes and centroids by triangle index.
struct TBuildInput {
    std::vector<TAxisBox> Boxes;
    std::vector<TAffineVector> Centroids;
};

// The centroid bin of a triangle along one axis of a node's centroid bounds.
struct TBinning {
    int Axis;
    float Min;
    double Scale;

    int BinOf(const TAffineVector& centroid) const {
        const double position = (double(centroid[Axis]) - Min) * Scale;
        return int(std::clamp(position, 0.0, double(kBinCount - 1)));
    }
};

// The triangles and bounds of the bins swept so far.
struct TBinSweep {
    int Count = 0;
    TAxisBox Box{};

    void Add(int count, const TAxisBox& box) {
        if (count == 0) return;
        if (Count == 0) {
            Box = box;
        } else {
            BoxUnion(Box, box);
        }
        Count += count;
    }
};

struct TSplit {
    TBinning Binning;
    int FirstRightBin;
};

// The binned split of lowest surface-area cost over the three axes; false when the centroids
// cannot be separated into two non-empty bin ranges.
bool FindSahSplit(const TBuildInput& input, const int32_t* first, const int32_t* last,
                  const TAxisBox& centroidBounds, TSplit& split) {
    double bestCost = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = double(centroidBounds.max[axis]) - centroidBounds.min[axis];
        if (!(extent > 0)) continue;
        const TBinning binning{axis, centroidBounds.min[axis], kBinCount / extent};
        std::array<int, kBinCount> counts{};
        std::array<TAxisBox, kBinCount> boxes{};
        for (const int32_t* it = first; it != last; ++it) {
            const int bin = binning.BinOf(input.Centroids[size_t(*it)]);
            const TAxisBox& box = input.Boxes[size_t(*it)];
            if (counts[bin]++ == 0) {
                boxes[bin] = box;
            } else {
                BoxUnion(boxes[bin], box);
            }
        }
        // Costs of the left sides, swept from the left; then the right sides from the right.
        // Costs of the left sides, swept from the left (-1: empty); then the right sides.
        std::array<double, kBinCount> leftCost{};
        TBinSweep sweep;
        for (int bin = 0; bin + 1 < kBinCount; ++bin) {
            sweep.Add(counts[bin], boxes[bin]);
            leftCost[bin] = sweep.Count == 0 ? -1 : sweep.Count * HalfArea(sweep.Box);
        }
        sweep = {};
        for (int bin = kBinCount - 1; bin > 0; --bin) {
            sweep.Add(counts[bin], boxes[bin]);
            if (sweep.Count == 0 || leftCost[bin - 1] < 0) continue;
            const double cost = leftCost[bin - 1] + sweep.Count * HalfArea(sweep.Box);
            if (cost < bestCost) {
                bestCost = cost;
                split = {binning, bin};
            }
        }
    }
    return bestCost < std::numeric_limits<double>::infinity();
}

// Reorders the range at the median by count along the widest axis of the centroid bounds;
// returns the middle. Ties are broken by triangle index so the build is deterministic.
int32_t* SplitAtMedian(const TBuildInput& input, int32_t* first, int32_t* last,
                       const TAxisBox& centroidBounds) {
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (double(centroidBounds.max[k]) - centroidBounds.min[k] >
            double(centroidBounds.max[axis]) - centroidBounds.min[axis]) {
            axis = k;
        }
    }
    int32_t* middle = first + (last - first) / 2;
    std::nth_element(first, middle, last, [&](int32_t a, int32_t b) {
        const float ca = input.Centroids[size_t(a)][axis];
        const float cb = input.Centroids[size_t(b)][axis];
        return ca < cb || (ca == cb && a < b);
    });
    return middle;
}

}  // namespace

TGLMeshRayTree::TGLMeshRayTree(const TTriangleSoup& soup) : FSoup(soup) {
    const int count = std::max(soup.TriangleCount, 0);
    TBuildInput input{std::vector<TAxisBox>(size_t(count)),
                      std::vector<TAffineVector>(size_t(count))};
    std::array<TAffineVector, 3> corners{};
    for (int i = 0; i < count; ++i) {
        // Triangles that can never hit are left out of the tree.
        if (!ReadTriangle(soup, i, corners) || !HasArea(corners)) continue;
        const TAxisBox box = BoxOf(corners);
        input.Boxes[size_t(i)] = box;
        input.Centroids[size_t(i)] = {(box.min.x + box.max.x) * 0.5f,
                                      (box.min.y + box.max.y) * 0.5f,
                                      (box.min.z + box.max.z) * 0.5f};
        FOrder.push_back(i);
    }
    if (FOrder.empty()) return;

    struct TWork {
        int32_t Node, Begin, End, Depth;
    };
    std::vector<TWork> work{{0, 0, int32_t(FOrder.size()), 0}};
    FNodes.reserve(2 * FOrder.size() / kLeafSize + 1);
    FNodes.push_back({});
    while (!work.empty()) {
        const TWork item = work.back();
        work.pop_back();
        int32_t* first = FOrder.data() + item.Begin;
        int32_t* last = FOrder.data() + item.End;
        TAxisBox box = input.Boxes[size_t(*first)];
        TAxisBox centroidBounds{input.Centroids[size_t(*first)], input.Centroids[size_t(*first)]};
        for (const int32_t* it = first + 1; it != last; ++it) {
            BoxUnion(box, input.Boxes[size_t(*it)]);
            BoxIncludePoint(centroidBounds, input.Centroids[size_t(*it)]);
        }
        FNodes[size_t(item.Node)].Box = box;
        if (item.End - item.Begin <= kLeafSize) {
            FNodes[size_t(item.Node)].First = item.Begin;
            FNodes[size_t(item.Node)].Count = item.End - item.Begin;
            continue;
        }
        TSplit split{};
        int32_t* middle = nullptr;
        if (item.Depth < kSahDepth && FindSahSplit(input, first, last, centroidBounds, split)) {
            middle = std::partition(first, last, [&](int32_t i) {
                return split.Binning.BinOf(input.Centroids[size_t(i)]) < split.FirstRightBin;
            });
        } else {
            middle = SplitAtMedian(input, first, last, centroidBounds);
        }
        const auto left = int32_t(FNodes.size());
        FNodes[size_t(item.Node)].First = left;
        FNodes[size_t(item.Node)].Count = 0;
        FNodes.push_back({});
        FNodes.push_back({});
        const auto mid = int32_t(middle - FOrder.data());
        work.push_back({left, item.Begin, mid, item.Depth + 1});
        work.push_back({left + 1, mid, item.End, item.Depth + 1});
    }
}

bool TGLMeshRayTree::IntersectRay(const TAffineVector& rayStart, const TAffineVector& rayVector,
                                  TMeshRayHit& hit) const {
    if (FNodes.empty() || !IsUsableRay(rayStart, rayVector)) return false;
    const TRay ray = PrepareRay(rayStart, rayVector);
    TBest best;
    const TSlab rootSlab = SlabOf(FNodes[0].Box, ray);
    if (!MayHit(rootSlab, best.T)) return false;

    struct TPending {
        int32_t Node;
        float Near;
    };
    std::array<TPending, kMaxDepth> stack{};
    int depth = 0;
    int32_t node = 0;
    float t = 0;
    while (true) {
        const TNode& current = FNodes[size_t(node)];
        if (current.Count > 0) {
            for (int32_t k = current.First; k < current.First + current.Count; ++k) {
                const int32_t triangle = FOrder[size_t(k)];
                if (TestTriangle(FSoup, triangle, ray, t)) best.Offer(triangle, t);
            }
        } else {
            const TSlab left = SlabOf(FNodes[size_t(current.First)].Box, ray);
            const TSlab right = SlabOf(FNodes[size_t(current.First) + 1].Box, ray);
            const bool hitsLeft = MayHit(left, best.T);
            const bool hitsRight = MayHit(right, best.T);
            if (hitsLeft && hitsRight) {
                const bool leftFirst = left.Near <= right.Near;
                stack[size_t(depth++)] = leftFirst ? TPending{current.First + 1, right.Near}
                                                   : TPending{current.First, left.Near};
                node = leftFirst ? current.First : current.First + 1;
                continue;
            }
            if (hitsLeft || hitsRight) {
                node = hitsLeft ? current.First : current.First + 1;
                continue;
            }
        }
        // The next pending node that may still hold a hit no worse than the best.
        while (depth > 0 && stack[size_t(depth - 1)].Near > best.T) --depth;
        if (depth == 0) break;
        node = stack[size_t(--depth)].Node;
    }
    if (best.Triangle < 0) return false;
    FillHit(FSoup, ray, best, hit);
    return true;
}

}  // namespace kavori
