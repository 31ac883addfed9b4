// Exact ray tests against a triangle soup: brute force over every triangle, or through a
// bounding-volume hierarchy built once over the triangles, which gives the same nearest hit.
#pragma once

#include <cstdint>
#include <vector>

#include "math/GeometryBB.h"
#include "math/VectorTypes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The nearest hit of a ray: its parameter along the ray (start + T * vector), the triangle
// (index into the triangles given), the point and the triangle's unit geometric normal, turned
// to face the ray's start.
struct TMeshRayHit {
    float T = 0;
    int Triangle = -1;
    TAffineVector Point{};
    TAffineVector Normal{};
};

// Triangles by three vertex indices into a position array. Degenerate triangles never hit:
// those without area, with a corner that is not finite or with an index outside the positions.
struct TTriangleSoup {
    const TAffineVector* Positions = nullptr;
    int PositionCount = 0;
    const uint32_t* Indices = nullptr;
    int TriangleCount = 0;
};

// The nearest hit with T >= 0 over all triangles (edges and corners included); false when none,
// and hit is then left as it was. A ray that lies in a triangle's plane, a zero vector and a
// start or vector that is not finite never hit.
bool IntersectTrianglesBruteForce(const TTriangleSoup& soup, const TAffineVector& rayStart,
                                  const TAffineVector& rayVector, TMeshRayHit& hit);

// A bounding-volume hierarchy over the triangles of a soup, which must outlive it unchanged.
class TGLMeshRayTree {
public:
    explicit TGLMeshRayTree(const TTriangleSoup& soup);

    // The same hit as IntersectTrianglesBruteForce (the smallest T; on equal T the lowest
    // triangle index).
    bool IntersectRay(const TAffineVector& rayStart, const TAffineVector& rayVector,
                      TMeshRayHit& hit) const;
    int NodeCount() const { return int(FNodes.size()); }

private:
    struct TNode {
        TAxisBox Box;
        int32_t First;  // first entry of FOrder (leaf) or the left child (inner node)
        int32_t Count;  // triangles of a leaf; 0 for an inner node (the right child is First + 1)
    };
    TTriangleSoup FSoup;
    std::vector<TNode> FNodes;
    std::vector<int32_t> FOrder;  // triangle indices, grouped by leaf
};

// Meshes with more triangles than this are tested through a tree.
inline constexpr int cMeshRayTreeThreshold = 256;

}  // namespace kavori
KAVORI_EXPORT_END
