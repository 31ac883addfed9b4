// The teapot: the classic teapot evaluated from its Bezier patches.
#pragma once

#include "platform/Export.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The teapot standing on its bottom, the spout towards +X and the handle towards -X, about
// 1 unit long and 0.47 high, from y = -0.25 to 0.22. Every patch is evaluated on a grid of
// GridResolution x GridResolution quads with automatic normals and texture coordinates from
// (0, 0) to (1, 1). The geometry is compiled into the display list.
class TTeapot : public TKavoriObject {
    KAVORI_CLASS(TTeapot, TKavoriObject)
public:
    using TKavoriObject::TKavoriObject;

    // Not a published property: the teapot stores none.
    int GridResolution() const { return FGridResolution; }
    // A different value is stored and invalidates the structure; a value below 2 is raised to 2
    // when the teapot is drawn.
    void SetGridResolution(int value);

    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    int FGridResolution = 5;
};

}  // namespace kavori
KAVORI_EXPORT_END
