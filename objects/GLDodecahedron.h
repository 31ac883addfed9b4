// The dodecahedron: twelve flat pentagons, also the node marker of the line primitive.
#pragma once

#include "platform/Export.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// The twelve faces as triangle fans, each with its outward normal, scaled by 0.3 (a
// dodecahedron of circumradius about 0.52); no texture coordinates. Leaves the matrix as found.
void EmitDodecahedron();

class TDodecahedron : public TKavoriObject {
    KAVORI_CLASS(TDodecahedron, TKavoriObject)
public:
    using TKavoriObject::TKavoriObject;
    void EmitGeometry(TRenderContextInfo& rci) override;
};

}  // namespace kavori
KAVORI_EXPORT_END
