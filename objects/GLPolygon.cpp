/*
 * Keeps a contour of nodes with its smoothing settings and fills it as a top face, a bottom face
 * or both. The base owns the nodes and invalidates the structure when they report a change through
 * SignalChange. TPolygon adds the choice of faces and passes the drawing to the nodes'
 * tessellation, with a shared normal when the contour has one.
 */
#include "objects/GLPolygon.h"

#include <algorithm>

#include "math/Geometry.h"

namespace kavori {

// ---- TPolygonBase ------------------------------------------------------------------------------

TPolygonBase::TPolygonBase(TComponent* owner)
    : TKavoriObject(owner), FNodes(std::make_unique<TGLNodes>(this)) {}

TPolygonBase::~TPolygonBase() = default;

void TPolygonBase::Publish(TPublisher<TPolygonBase>& p) {
    p.Object("Nodes", &TPolygonBase::Nodes, &TPolygonBase::SetNodes);
    p.Integer("Division", &TPolygonBase::Division, &TPolygonBase::SetDivision, 10);
    p.Enum("SplineMode", &TPolygonBase::SplineMode, &TPolygonBase::SetSplineMode,
           cLineSplineModeNames, lsmLines);
}

void TPolygonBase::SetNodes(TGLNodes* value) {
    FNodes->Assign(value);
    InvalidateStructure();
}

void TPolygonBase::SetDivision(int32_t value) {
    // Clamped before the comparison, so setting -5 when the division is already 1 changes nothing.
    value = std::max(value, 1);
    if (value == FDivision) return;
    FDivision = value;
    InvalidateStructure();
}

void TPolygonBase::SetSplineMode(TLineSplineMode value) { ChangeStructure(FSplineMode, value); }

void TPolygonBase::Assign(const TPersistent* source) {
    const auto* polygon = dynamic_cast<const TPolygonBase*>(source);
    if (polygon == nullptr) {
        TKavoriObject::Assign(source);
        return;
    }
    FNodes->Assign(polygon->FNodes.get());
    FDivision = polygon->FDivision;
    FSplineMode = polygon->FSplineMode;
    InvalidateStructure();
}

void TPolygonBase::SignalChange(TObject* sender) {
    // Only signals from the object's own nodes invalidate here; every signal still goes on to the
    // inherited handler.
    if (sender == FNodes.get()) InvalidateStructure();
    TKavoriObject::SignalChange(sender);
}

// ---- TPolygon ----------------------------------------------------------------------------------

void TPolygon::Publish(TPublisher<TPolygon>& p) {
    p.Set("Parts", &TPolygon::Parts, &TPolygon::SetParts, cPolygonPartNames,
          cAllPolygonParts.Bits());
}

void TPolygon::SetParts(TPolygonParts value) { ChangeStructure(FParts, value); }

void TPolygon::Assign(const TPersistent* source) {
    // FParts is written without ChangeStructure because the base copy that follows invalidates the
    // structure for any polygon source.
    if (const auto* polygon = dynamic_cast<const TPolygon*>(source)) FParts = polygon->FParts;
    TPolygonBase::Assign(source);
}

void TPolygon::EmitGeometry(TRenderContextInfo&) {
    if (Nodes()->Count() < 2) return;
    TAffineVector normal = Nodes()->ContourNormal();
    const TAffineVector* given = VecIsNull(normal) ? nullptr : &normal;
    // Division counts only for cubic splines; every other mode uses one step per segment.
    const int divisions = SplineMode() == lsmCubicSpline ? Division() : 1;
    if (FParts.Contains(ppTop)) Nodes()->DrawTessellatedPolygon(true, given, divisions, false);
    if (FParts.Contains(ppBottom)) {
        // The pointer given refers to normal, so negating it in place also changes what the second
        // call receives: (0, 0, 1) becomes (0, 0, -1). The top must therefore be drawn first.
        // Without a normal, given stays null.
        VecNegateInPlace(normal);
        Nodes()->DrawTessellatedPolygon(true, given, divisions, true);
    }
}

}  // namespace kavori
