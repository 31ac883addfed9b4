/*
 * Implements a grouping node without a surface of its own, and the wire cube that can mark it.
 * EmitGeometry hands the node's colour and size to DrawWireCube, which works on GL state alone and
 * needs no node. The extents follow from the cube's size, whereas the barycentre comes from the
 * children.
 */
#include "objects/GLDummyCube.h"

#include <cmath>

#include "gl/OpenGL12.h"
#include "math/Geometry.h"

namespace kavori {

namespace {

// The signs of the half size at the corners of the line strip, then the pairs of the three
// edges it leaves out.
constexpr float kStrip[10][3] = {{1, -1, -1},  {1, 1, -1},  {1, 1, 1},  {1, -1, 1},  {1, -1, -1},
                                 {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}};
// The strip's ten points draw nine edges: four at x = +1, three at x = -1 and two between. These
// pairs add the rest, so no edge is blended twice.
constexpr float kEdges[6][3] = {{1, 1, 1},   {-1, 1, 1}, {-1, -1, -1},
                                {-1, 1, -1}, {1, -1, 1}, {-1, -1, 1}};

template <size_t N>
void EmitCorners(GLenum mode, const float (&corners)[N][3], float h) {
    glBegin(mode);
    for (const auto& c : corners) glVertex3f(c[0] * h, c[1] * h, c[2] * h);
    glEnd();
}

}  // namespace

void DrawWireCube(bool dashed, const TVector& color, float size) {
    // The pushed groups cover the enables, line style, current colour, material and blend function
    // set below. State from another group would need its bit added here, or it would leak to the
    // caller.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT |
                 GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    if (dashed) {
        glEnable(GL_LINE_STIPPLE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The pattern is read from its lowest bit, one pixel per bit: two pixels off, two on.
        glLineStipple(1, 0xCCCC);
    }
    glLineWidth(1);
    ResetMaterialColors();
    // The tracked property is chosen before tracking is enabled, because enabling copies the
    // current colour at once into whatever is selected.
    glColorMaterial(GL_FRONT, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(&color.x);
    const float h = size * 0.5f;
    EmitCorners(GL_LINE_STRIP, kStrip, h);
    EmitCorners(GL_LINES, kEdges, h);
    glPopAttrib();
}

TDummyCube::TDummyCube(TComponent* owner)
    : TGLImmaterialSceneObject(owner), FEdgeColor(std::make_unique<TGLColor>(this, this)) {
    FEdgeColor->InitializeValue(ColorWhite);
    FRenderStyle.Include(rsDirectDraw);
}

TDummyCube::~TDummyCube() = default;

void TDummyCube::Publish(TPublisher<TDummyCube>& p) {
    using D = TDummyCube;
    p.Float("CubeSize", &D::CubeSize, &D::SetCubeSize).AlwaysStored = true;
    p.Object("EdgeColor", &D::EdgeColor, &D::SetEdgeColor);
    p.Boolean("VisibleAtRunTime", &D::VisibleAtRunTime, &D::SetVisibleAtRunTime, false);
}

void TDummyCube::SetCubeSize(float value) { ChangeStructure(FCubeSize, value); }

void TDummyCube::SetEdgeColor(TGLColor* value) {
    // Passing the node's own colour copies nothing but still invalidates the structure.
    if (value != FEdgeColor.get()) FEdgeColor->AsVector() = value->AsVector();
    InvalidateStructure();
}

void TDummyCube::SetVisibleAtRunTime(bool value) { ChangeStructure(FVisibleAtRunTime, value); }

void TDummyCube::Assign(const TPersistent* source) {
    if (const auto* cube = dynamic_cast<const TDummyCube*>(source)) {
        FCubeSize = cube->FCubeSize;
        // Copies the components, not the pointer, as each node owns its colour object.
        FEdgeColor->AsVector() = cube->FEdgeColor->AsVector();
        FVisibleAtRunTime = cube->FVisibleAtRunTime;
        SignalChange(this);
    }
    TGLImmaterialSceneObject::Assign(source);
}

TVector TDummyCube::HalfExtents() {
    return VecScale(Scale()->AsVector(), std::fabs(FCubeSize) * 0.5f);
}

bool TDummyCube::IntersectRay(const TVector&, const TVector&, TVector*, TVector*) { return false; }

TVector TDummyCube::WorldBarycenter() {
    if (Count() == 0) return WorldPosition();
    // w is summed from 0 and divided too, so points with w = 1 average to w = 1: children at x = 0
    // and x = 4 give x = 2. Each child weighs the same, whatever its size.
    TVector sum{0, 0, 0, 0};
    for (int i = 0; i < Count(); ++i) sum = VecAdd(sum, Children(i)->WorldBarycenter());
    const auto n = float(Count());
    return {sum.x / n, sum.y / n, sum.z / n, sum.w / n};
}

void TDummyCube::EmitGeometry(TRenderContextInfo&) {
    if (ComponentState().Contains(csDesigning) || FVisibleAtRunTime)
        DrawWireCube(true, FEdgeColor->AsVector(), FCubeSize);
}

}  // namespace kavori
