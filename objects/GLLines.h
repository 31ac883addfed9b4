// The line primitive: a polyline or a cubic-spline curve through a list of coloured nodes, with
// a marker at each node, and the line attributes it shares (colour, stipple, width, smoothing).
#pragma once

#include <cstdint>
#include <memory>

#include "materials/GLColor.h"
#include "objects/GLLineSplineMode.h"
#include "platform/Export.h"
#include "platform/Sets.h"
#include "scene/GLImmaterialSceneObject.h"
#include "scene/GLNodes.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TLines;

KAVORI_ENUM(TLineNodesAspect, uint8_t, cLineNodesAspectNames, lnaInvisible, lnaAxes, lnaCube,
            lnaDodecahedron)
KAVORI_ENUM(TLinesOption, uint8_t, cLinesOptionNames, loUseNodeColorForLines)
using TLinesOptions = TSet<TLinesOption>;

// The line attributes: LineColor (opaque white), LinePattern (a 16-bit stipple, 65535 solid),
// LineWidth and AntiAliased. Without a material.
class TLineBase : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TLineBase, TGLImmaterialSceneObject)
public:
    explicit TLineBase(TComponent* owner);
    ~TLineBase() override;
    static void Publish(TPublisher<TLineBase>& p);

    TGLColor* LineColor() const { return FLineColor.get(); }
    // Copies the value; always invalidates the structure.
    void SetLineColor(TGLColor* value);
    uint16_t LinePattern() const { return FLinePattern; }
    float LineWidth() const { return FLineWidth; }
    bool AntiAliased() const { return FAntiAliased; }
    // A different value is stored and invalidates the structure.
    void SetLinePattern(uint16_t value);
    void SetLineWidth(float value);
    void SetAntiAliased(bool value);

    // From another line: the line colour's value, the pattern, width and smoothing only (not
    // the placement); from anything else the inherited copy.
    void Assign(const TPersistent* source) override;

protected:
    // Pushes the enable, line, current-colour, lighting and colour-buffer state, then sets the
    // line's: unlit; stippled and blended unless solid; smoothed when AntiAliased; the width;
    // the colour, blended when translucent.
    void ApplyLineStyle() const;
    void RestoreLineStyle() const;

private:
    std::unique_ptr<TGLColor> FLineColor;
    uint16_t FLinePattern = 0xFFFF;
    float FLineWidth = 1;
    bool FAntiAliased = false;
};

// A node of a line, with a colour of its own. Until it is first asked for, the colour is the
// line's NodeColor: a node takes it when it is first used (items are made before they join
// their collection), and so a node read without a colour has the NodeColor read with it. The
// colour is stored only when it differs from the line's NodeColor.
class TGLLinesNode : public TGLNode {
    KAVORI_CLASS(TGLLinesNode, TGLNode)
public:
    using TGLNode::TGLNode;
    ~TGLLinesNode() override;
    static void Publish(TPublisher<TGLLinesNode>& p);

    // A change of the colour is a change of the node, which its collection passes on.
    TGLColor* Color() const;
    // Copies the value.
    void SetColor(TGLColor* value);
    // From another lines node: the colour's value, then the inherited copy of the coordinates.
    void Assign(const TPersistent* source) override;

private:
    const TVector& LineNodeColor() const;
    bool ColorDiffersFromLine() const;
    void ColorChanged(TObject* sender);

    mutable std::unique_ptr<TGLColor> FColor;
};

// The nodes of a line.
class TGLLinesNodes : public TGLNodes {
    KAVORI_CLASS(TGLLinesNodes, TGLNodes)
public:
    explicit TGLLinesNodes(TLines* owner);

    TLines* Lines() const { return FLines; }
    TGLLinesNode* Items(int index) const;
    TGLLinesNode* Add();

private:
    TLines* FLines;
};

// A line strip through the nodes (straight, or along the cubic spline through them with
// Division steps per segment), in the line colour or in the node colours, and a marker at each
// node: axes, a wire cube or a dodecahedron in the node's colour, NodeSize across. Nodes that
// still have the NodeColor follow it when it changes; nodes given a colour of their own keep it.
class TLines : public TLineBase {
    KAVORI_CLASS(TLines, TLineBase)
public:
    explicit TLines(TComponent* owner);
    ~TLines() override;
    static void Publish(TPublisher<TLines>& p);

    TGLLinesNodes* Nodes() const { return FNodes.get(); }
    // Copies the items.
    void SetNodes(TGLLinesNodes* value);
    TGLColor* NodeColor() const { return FNodeColor.get(); }
    // Copies the value; the nodes that had the previous one take it.
    void SetNodeColor(TGLColor* value);
    TLineNodesAspect NodesAspect() const { return FNodesAspect; }
    void SetNodesAspect(TLineNodesAspect value);
    float NodeSize() const { return FNodeSize; }
    // Not above 0: 1.
    void SetNodeSize(float value);
    int32_t Division() const { return FDivision; }
    // Not above 0: 1.
    void SetDivision(int32_t value);
    TLineSplineMode SplineMode() const { return FSplineMode; }
    void SetSplineMode(TLineSplineMode value);
    TLinesOptions Options() const { return FOptions; }
    // Always stores and invalidates.
    void SetOptions(TLinesOptions value);

    // From another line: the node colour, the nodes, the marker, division, spline mode and
    // options; then the line attributes.
    void Assign(const TPersistent* source) override;
    // The largest absolute value of each node component; Scale is not applied.
    TVector HalfExtents() override;
    // Nothing with fewer than two nodes.
    void EmitGeometry(TRenderContextInfo& rci) override;
    // The node colour makes the nodes follow; the nodes rebuild the structure.
    void SignalChange(TObject* sender) override;
    // The node colour read from a stream is the one the nodes follow from now on.
    void Loaded() override;

private:
    void FollowNodeColor();
    void EmitNodeVertices() const;
    void EmitSplineVertices(const TCubicSpline& spline) const;
    void DrawNodeMarker(const TVector& colour, const TGLNode& node) const;

    std::unique_ptr<TGLColor> FNodeColor;
    TVector FPreviousNodeColor;
    std::unique_ptr<TGLLinesNodes> FNodes;
    TLineNodesAspect FNodesAspect = lnaAxes;
    float FNodeSize = 1;
    int32_t FDivision = 10;
    TLineSplineMode FSplineMode = lsmLines;
    TLinesOptions FOptions;
};

}  // namespace kavori
KAVORI_EXPORT_END
