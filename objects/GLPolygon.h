// The polygon primitive: the contour of its nodes filled as one, possibly concave or
// self-intersecting, polygon through the GLU tessellator, optionally smoothed by a spline.
#pragma once

#include <cstdint>
#include <memory>

#include "objects/GLLineSplineMode.h"
#include "platform/Export.h"
#include "platform/Sets.h"
#include "scene/GLNodes.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_ENUM(TPolygonPart, uint8_t, cPolygonPartNames, ppTop, ppBottom)
using TPolygonParts = TSet<TPolygonPart>;

inline constexpr TPolygonParts cAllPolygonParts{ppTop, ppBottom};

// A material object with a contour of nodes, Division spline steps per segment and the spline
// mode. A change of the nodes rebuilds the structure.
class TPolygonBase : public TKavoriObject {
    KAVORI_CLASS(TPolygonBase, TKavoriObject)
public:
    explicit TPolygonBase(TComponent* owner);
    ~TPolygonBase() override;
    static void Publish(TPublisher<TPolygonBase>& p);

    TGLNodes* Nodes() const { return FNodes.get(); }
    // Copies the items.
    void SetNodes(TGLNodes* value);
    int32_t Division() const { return FDivision; }
    // Not above 0: 1.
    void SetDivision(int32_t value);
    TLineSplineMode SplineMode() const { return FSplineMode; }
    void SetSplineMode(TLineSplineMode value);

    // From another polygon: the nodes, division and spline mode only; from anything else the
    // inherited copy.
    void Assign(const TPersistent* source) override;
    void SignalChange(TObject* sender) override;

private:
    std::unique_ptr<TGLNodes> FNodes;
    int32_t FDivision = 10;
    TLineSplineMode FSplineMode = lsmLines;
};

// The filled contour, seen from either side: the top face with the contour's normal, the
// bottom face wound the other way with the opposite normal. Texture coordinates are the nodes'
// X and Y.
class TPolygon : public TPolygonBase {
    KAVORI_CLASS(TPolygon, TPolygonBase)
public:
    using TPolygonBase::TPolygonBase;
    static void Publish(TPublisher<TPolygon>& p);

    TPolygonParts Parts() const { return FParts; }
    void SetParts(TPolygonParts value);

    // Parts, then the polygon's copy.
    void Assign(const TPersistent* source) override;
    // Nothing with fewer than two nodes. Nodes whose first three are collinear give no normal:
    // the tessellator then finds the plane itself.
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    TPolygonParts FParts = cAllPolygonParts;
};

}  // namespace kavori
KAVORI_EXPORT_END
