/*
 * Draws a strip of straight segments or a cubic spline through a list of coloured nodes, then a
 * marker at each node, with fixed-function OpenGL calls. EmitGeometry leads the drawing: the strip
 * goes between ApplyLineStyle and RestoreLineStyle, the markers between an attribute push and pop
 * of their own. A node makes its colour on first use from the line's NodeColor, and the line
 * remembers the previous NodeColor to tell which nodes still follow it. Changes of the node colour
 * and of the node list come back to the line through SignalChange.
 */
#include "objects/GLLines.h"

#include <algorithm>
#include <cmath>

#include "gl/GLStateCache.h"
#include "gl/OpenGL12.h"
#include "math/Geometry.h"
#include "objects/GLDodecahedron.h"
#include "objects/GLDummyCube.h"
#include "platform/ScopeGuards.h"
#include "scene/GLBaseSceneObject.h"

namespace kavori {

namespace {

constexpr uint16_t kSolidPattern = 0xFFFF;
// As a stipple, read from the low bit up, this is two pixels off, then two on, repeated.
constexpr uint16_t kAxesPattern = 0xCCCC;

// The dodecahedron marker's material, apart from the diffuse node colour.
constexpr TVector kMarkerEmission{0, 0, 0, 1};
constexpr TVector kMarkerAmbient{0.2f, 0.2f, 0.2f, 1};
constexpr TVector kMarkerSpecular{0, 0, 0, 1};

// Saves nothing itself: the blend flag goes back with the attribute group the caller has pushed.
void EnableAlphaBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

// ---- TLineBase ---------------------------------------------------------------------------------

TLineBase::TLineBase(TComponent* owner)
    : TGLImmaterialSceneObject(owner), FLineColor(std::make_unique<TGLColor>(this, this)) {
    FLineColor->InitializeValue(ColorWhite);
}

TLineBase::~TLineBase() = default;

// The last argument of the integer, float and boolean entries repeats the initial value of the
// field in the class; change the two together.
void TLineBase::Publish(TPublisher<TLineBase>& p) {
    p.Object("LineColor", &TLineBase::LineColor, &TLineBase::SetLineColor);
    p.Integer("LinePattern", &TLineBase::LinePattern, &TLineBase::SetLinePattern, kSolidPattern);
    p.Float("LineWidth", &TLineBase::LineWidth, &TLineBase::SetLineWidth, 1);
    p.Boolean("AntiAliased", &TLineBase::AntiAliased, &TLineBase::SetAntiAliased, false);
}

void TLineBase::SetLineColor(TGLColor* value) {
    // A write through the reference gives no notice, so the structure is invalidated by hand.
    FLineColor->AsVector() = value->AsVector();
    InvalidateStructure();
}

void TLineBase::SetLinePattern(uint16_t value) { ChangeStructure(FLinePattern, value); }

void TLineBase::SetLineWidth(float value) { ChangeStructure(FLineWidth, value); }

void TLineBase::SetAntiAliased(bool value) { ChangeStructure(FAntiAliased, value); }

void TLineBase::Assign(const TPersistent* source) {
    const auto* line = dynamic_cast<const TLineBase*>(source);
    if (line == nullptr) {
        TGLImmaterialSceneObject::Assign(source);
        return;
    }
    // The fields are written directly instead of through the setters, and the single invalidation
    // at the end covers all four.
    FLineColor->AsVector() = line->FLineColor->AsVector();
    FLinePattern = line->FLinePattern;
    FLineWidth = line->FLineWidth;
    FAntiAliased = line->FAntiAliased;
    InvalidateStructure();
}

void TLineBase::ApplyLineStyle() const {
    // The current-colour group brings back glColor and the colour-buffer group the blend function.
    // Each call needs one RestoreLineStyle after it, or the attribute stack grows with every
    // drawing.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT |
                 GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    if (FLinePattern != kSolidPattern) {
        glEnable(GL_LINE_STIPPLE);
        EnableAlphaBlending();
        glLineStipple(1, FLinePattern);
    }
    if (FAntiAliased)
        glEnable(GL_LINE_SMOOTH);
    else
        glDisable(GL_LINE_SMOOTH);
    glLineWidth(FLineWidth);
    const TVector& colour = FLineColor->AsVector();
    // An alpha of exactly 1 takes the three-component call, which sets the current alpha to 1;
    // with 0.5 the alpha is passed on and blending is switched on.
    if (colour.w != 1) {
        EnableAlphaBlending();
        glColor4fv(&colour.x);
    } else {
        glColor3fv(&colour.x);
    }
}

void TLineBase::RestoreLineStyle() const { glPopAttrib(); }

// ---- TGLLinesNode ------------------------------------------------------------------------------

TGLLinesNode::~TGLLinesNode() = default;

void TGLLinesNode::Publish(TPublisher<TGLLinesNode>& p) {
    p.Object("Color", &TGLLinesNode::Color, &TGLLinesNode::SetColor).Stored = [](const TObject* o) {
        return static_cast<const TGLLinesNode*>(o)->ColorDiffersFromLine();
    };
}

// The method is const for its readers but creates the colour on demand, hence the mutable field
// and the cast for the owner and the notification. Once made, the colour no longer looks at the
// line by itself; FollowNodeColor has to update it.
TGLColor* TGLLinesNode::Color() const {
    if (!FColor) {
        auto* self = const_cast<TGLLinesNode*>(this);
        FColor = std::make_unique<TGLColor>(self, LineNodeColor(),
                                            TNotifyEvent(self, &TGLLinesNode::ColorChanged));
    }
    return FColor.get();
}

void TGLLinesNode::SetColor(TGLColor* value) { Color()->SetColor(value->AsVector()); }

void TGLLinesNode::Assign(const TPersistent* source) {
    // Reading the source's colour creates it there if it was never used, from the source's own
    // line. The copy thus gets the colour the source shows, not the NodeColor of the line this
    // node belongs to.
    if (const auto* node = dynamic_cast<const TGLLinesNode*>(source))
        Color()->SetColor(node->Color()->AsVector());
    TGLNode::Assign(source);
}

// Opaque blue, the NodeColor of a new line, for a node outside any line.
const TVector& TGLLinesNode::LineNodeColor() const {
    const auto* nodes = dynamic_cast<const TGLLinesNodes*>(Collection());
    return nodes != nullptr ? nodes->Lines()->NodeColor()->AsVector() : ColorBlue;
}

// Asks through Color(), so a colour never used before is created here; it then equals the line's
// and is not stored.
bool TGLLinesNode::ColorDiffersFromLine() const {
    return !VecEqual(Color()->AsVector(), LineNodeColor());
}

void TGLLinesNode::ColorChanged(TObject*) { Changed(false); }

// ---- TGLLinesNodes -----------------------------------------------------------------------------

TGLLinesNodes::TGLLinesNodes(TLines* owner)
    : TGLNodes(owner, TGLLinesNode::StaticClass()), FLines(owner) {}

// The cast fits because the constructor names TGLLinesNode to the base as the class of its items.
TGLLinesNode* TGLLinesNodes::Items(int index) const {
    return As<TGLLinesNode>(TGLNodes::Items(index));
}

TGLLinesNode* TGLLinesNodes::Add() { return As<TGLLinesNode>(TGLNodes::Add()); }

// ---- TLines ------------------------------------------------------------------------------------

TLines::TLines(TComponent* owner)
    : TLineBase(owner),
      FNodeColor(std::make_unique<TGLColor>(this, this)),
      FPreviousNodeColor(ColorBlue),
      FNodes(std::make_unique<TGLLinesNodes>(this)) {
    // Must match the initial FPreviousNodeColor: if they differed, the first change of NodeColor
    // would find no node that still has the old colour.
    FNodeColor->InitializeValue(ColorBlue);
    // Compiled cube and dodecahedron markers set material colours behind the state shadows.
    FRenderStyle.Include(rsResetsStateCache);
}

TLines::~TLines() = default;

void TLines::Publish(TPublisher<TLines>& p) {
    p.Object("Nodes", &TLines::Nodes, &TLines::SetNodes);
    p.Object("NodeColor", &TLines::NodeColor, &TLines::SetNodeColor);
    p.Enum("NodesAspect", &TLines::NodesAspect, &TLines::SetNodesAspect, cLineNodesAspectNames,
           lnaAxes);
    p.Float("NodeSize", &TLines::NodeSize, &TLines::SetNodeSize, 1);
    p.Integer("Division", &TLines::Division, &TLines::SetDivision, 10);
    p.Enum("SplineMode", &TLines::SplineMode, &TLines::SetSplineMode, cLineSplineModeNames,
           lsmLines);
    p.Set("Options", &TLines::Options, &TLines::SetOptions, cLinesOptionNames).HasDefault = false;
}

void TLines::SetNodes(TGLLinesNodes* value) { FNodes->Assign(value); }

// Uses Assign, unlike SetLineColor, because the change has to reach SignalChange for the nodes to
// follow it.
void TLines::SetNodeColor(TGLColor* value) { FNodeColor->Assign(value); }

void TLines::SetNodesAspect(TLineNodesAspect value) { ChangeStructure(FNodesAspect, value); }

void TLines::SetNodeSize(float value) {
    // Replaced before the comparison, so setting -2 on a line of size 1 changes nothing.
    if (value <= 0) value = 1;
    if (value == FNodeSize) return;
    FNodeSize = value;
    InvalidateStructure();
}

void TLines::SetDivision(int32_t value) {
    // EmitSplineVertices divides by this value and takes remainders by it, so it must not reach 0.
    value = std::max(value, 1);
    if (value == FDivision) return;
    FDivision = value;
    InvalidateStructure();
}

void TLines::SetSplineMode(TLineSplineMode value) { ChangeStructure(FSplineMode, value); }

void TLines::SetOptions(TLinesOptions value) {
    FOptions = value;
    InvalidateStructure();
}

// Senders are told apart by address. The nodes are recoloured before the inherited handling runs,
// which every sender gets, known or not.
void TLines::SignalChange(TObject* sender) {
    if (sender == FNodeColor.get())
        FollowNodeColor();
    else if (sender == FNodes.get())
        InvalidateStructure();
    TLineBase::SignalChange(sender);
}

// The nodes that still have the previous node colour take the new one, with one notice.
void TLines::FollowNodeColor() {
    const TVector& colour = FNodeColor->AsVector();
    {
        TUpdateBracket update(*FNodes);
        for (int i = 0; i < FNodes->Count(); ++i) {
            // A node without a colour yet makes one here from NodeColor, which already has the new
            // value, so it is right whether or not the comparison matches.
            TGLColor* nodeColour = FNodes->Items(i)->Color();
            if (VecEqual(nodeColour->AsVector(), FPreviousNodeColor)) nodeColour->SetColor(colour);
        }
    }
    // With nodes red, blue, blue and a change from blue to green, the nodes become red, green,
    // green and green is remembered for the next change. Only values are compared, so a node set
    // by hand to the NodeColor follows too.
    FPreviousNodeColor = colour;
}

void TLines::Loaded() {
    TLineBase::Loaded();
    FPreviousNodeColor = FNodeColor->AsVector();
}

// The node colour goes first and without following: the copied nodes bring their own colours.
void TLines::Assign(const TPersistent* source) {
    if (const auto* lines = dynamic_cast<const TLines*>(source)) {
        FNodeColor->AsVector() = lines->FNodeColor->AsVector();
        FPreviousNodeColor = FNodeColor->AsVector();
        FNodes->Assign(lines->FNodes.get());
        FNodesAspect = lines->FNodesAspect;
        FNodeSize = lines->FNodeSize;
        FDivision = lines->FDivision;
        FSplineMode = lines->FSplineMode;
        FOptions = lines->FOptions;
    }
    // Also invalidates the structure for the fields written directly above. A source that is a
    // TLineBase but not a TLines gives only its line attributes, and the nodes here stay.
    TLineBase::Assign(source);
}

// The box is symmetric about the local origin: nodes (-3, 1, 0) and (2, -4, 0) give (3, 4, 0).
// Without nodes it is zero.
TVector TLines::HalfExtents() {
    TVector extents{0, 0, 0, 0};
    for (int i = 0; i < FNodes->Count(); ++i) {
        const TVector& v = FNodes->Items(i)->AsVector();
        extents = {std::max(extents.x, std::fabs(v.x)), std::max(extents.y, std::fabs(v.y)),
                   std::max(extents.z, std::fabs(v.z)), std::max(extents.w, std::fabs(v.w))};
    }
    return extents;
}

void TLines::EmitGeometry(TRenderContextInfo&) {
    // This leaves out the markers as well: a single node shows nothing.
    if (FNodes->Count() < 2) return;
    // Made before any state is pushed, so that a failure leaves none behind.
    std::unique_ptr<TCubicSpline> spline;
    // With a division of 1 the curve would be evaluated at the nodes alone, which is the straight
    // strip, so no spline is built.
    if (FDivision > 1 && FSplineMode == lsmCubicSpline) spline = FNodes->BuildSpline();
    ApplyLineStyle();
    // OpenGL takes only vertex data calls such as glColor and glVertex up to glEnd, so the whole
    // line style has to be set before this.
    glBegin(GL_LINE_STRIP);
    if (spline)
        EmitSplineVertices(*spline);
    else
        EmitNodeVertices();
    glEnd();
    RestoreLineStyle();
    if (FNodesAspect == lnaInvisible) return;
    glPushAttrib(GL_ENABLE_BIT);
    EnableAlphaBlending();
    // A compiled list must set every marker colour, whatever the shadows say while it compiles.
    if (FNodesAspect == lnaDodecahedron) ResetMaterialColors();
    for (int i = 0; i < FNodes->Count(); ++i) {
        const TGLLinesNode& node = *FNodes->Items(i);
        DrawNodeMarker(node.Color()->AsVector(), node);
    }
    glPopAttrib();
}

void TLines::EmitNodeVertices() const {
    const bool nodeColours = FOptions.Contains(loUseNodeColorForLines);
    for (int i = 0; i < FNodes->Count(); ++i) {
        const TGLLinesNode& node = *FNodes->Items(i);
        // Without node colours, the colour ApplyLineStyle set stays current for the whole strip.
        if (nodeColours) glColor4fv(&node.Color()->AsVector().x);
        glVertex3f(node.X(), node.Y(), node.Z());
    }
}

// Division steps per segment; the colour of a step between two nodes is blended from theirs.
void TLines::EmitSplineVertices(const TCubicSpline& spline) const {
    const bool nodeColours = FOptions.Contains(loUseNodeColorForLines);
    const int last = FNodes->Count() - 1;
    const float step = 1.0f / float(FDivision);
    // The end is included so that the last node is reached: 3 nodes with a division of 10 give i
    // from 0 to 20, 21 vertices.
    for (int i = 0; i <= last * FDivision; ++i) {
        if (nodeColours) {
            // With a division of 10, i = 15 gives k = 1 and a blend of 0.5 between nodes 1 and 2.
            // At i = 20, k is the last node and has no successor, so its colour is taken
            // unblended.
            const int k = i / FDivision;
            const TVector colour = k < last ? VecLerp(FNodes->Items(k)->Color()->AsVector(),
                                                      FNodes->Items(k + 1)->Color()->AsVector(),
                                                      float(i % FDivision) * step)
                                            : FNodes->Items(last)->Color()->AsVector();
            glColor4fv(&colour.x);
        }
        float x = 0, y = 0, z = 0;
        // The spline parameter counts nodes: it runs from 0 to last, and 1.5 lies between nodes 1
        // and 2.
        spline.EvaluateXYZ(float(i) * step, x, y, z);
        glVertex3f(x, y, z);
    }
}

void TLines::DrawNodeMarker(const TVector& colour, const TGLNode& node) const {
    // Keeps this node's translation from adding to that of the next marker.
    glPushMatrix();
    glTranslatef(node.X(), node.Y(), node.Z());
    switch (FNodesAspect) {
        case lnaAxes:
            // The axes are not given the node's colour; only the cube and the dodecahedron are.
            DrawAxes(kAxesPattern, FNodeSize * 0.5f);
            break;
        case lnaCube:
            DrawWireCube(false, colour, FNodeSize);
            break;
        case lnaDodecahedron: {
            const bool scaled = FNodeSize != 1;
            if (scaled) {
                glPushMatrix();
                glScalef(FNodeSize, FNodeSize, FNodeSize);
            }
            ApplyMaterialColors(GL_FRONT, &kMarkerEmission.x, &kMarkerAmbient.x, &colour.x,
                                &kMarkerSpecular.x, 0);
            EmitDodecahedron();
            if (scaled) glPopMatrix();
            break;
        }
        case lnaInvisible:
            break;
    }
    glPopMatrix();
}

}  // namespace kavori
