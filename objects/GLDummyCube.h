// The dummy cube, an invisible grouping node, and the wire cube it shows while it is designed.
#pragma once

#include <memory>

#include "materials/GLColor.h"
#include "platform/Export.h"
#include "scene/GLImmaterialSceneObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The twelve edges of a cube of the given size around the local origin, unlit, in the colour,
// one pixel wide and smoothed; dashed lines are blended. Restores the state it changes.
void DrawWireCube(bool dashed, const TVector& color, float size);

// Groups and transforms its children. It draws nothing at run time unless VisibleAtRunTime is
// set; while its component is designed it shows a dashed wire cube of CubeSize in EdgeColor.
// Rays never hit it.
class TDummyCube : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TDummyCube, TGLImmaterialSceneObject)
public:
    explicit TDummyCube(TComponent* owner);
    ~TDummyCube() override;
    static void Publish(TPublisher<TDummyCube>& p);

    float CubeSize() const { return FCubeSize; }
    void SetCubeSize(float value);
    TGLColor* EdgeColor() const { return FEdgeColor.get(); }
    // Copies the value into the owned colour.
    void SetEdgeColor(TGLColor* value);
    bool VisibleAtRunTime() const { return FVisibleAtRunTime; }
    void SetVisibleAtRunTime(bool value);

    // From another dummy cube: size, edge colour and run-time visibility; then the inherited copy.
    void Assign(const TPersistent* source) override;
    // Scale times half the size, on all four components.
    TVector HalfExtents() override;
    bool IntersectRay(const TVector& rayStart, const TVector& rayVector, TVector* hitPoint,
                      TVector* hitNormal) override;
    // The mean of the children's barycentres; the world position without children.
    TVector WorldBarycenter() override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float FCubeSize = 1;
    std::unique_ptr<TGLColor> FEdgeColor;
    bool FVisibleAtRunTime = false;
};

}  // namespace kavori
KAVORI_EXPORT_END
