// The base of the round primitives: a material-bearing scene object with the settings of its
// normals, and the GLU quadric that the primitives drawn by GLU emit their shapes with.
#pragma once

#include <cstdint>

#include "gl/GLTypes.h"
#include "objects/GLNormalDirection.h"
#include "platform/Export.h"
#include "scene/KavoriObject.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// How normals are generated: one per face, one per vertex, or none.
KAVORI_ENUM(TNormalSmoothing, uint8_t, cNormalSmoothingNames, nsFlat, nsSmooth, nsNone)

class TQuadricObject : public TKavoriObject {
    KAVORI_CLASS(TQuadricObject, TKavoriObject)
public:
    using TKavoriObject::TKavoriObject;
    static void Publish(TPublisher<TQuadricObject>& p);

    TNormalSmoothing Normals() const { return FNormals; }
    void SetNormals(TNormalSmoothing value);
    TNormalDirection NormalDirection() const { return FNormalDirection; }
    void SetNormalDirection(TNormalDirection value);

    // From another quadric object: the two normal settings; then the inherited copy.
    void Assign(const TPersistent* source) override;

protected:
    // Filled, textured, with the normals and orientation of the settings.
    void ConfigureQuadric(GLUquadric* quadric) const;
    // Normals pointing the way NormalDirection says.
    void OrientQuadricNormal(GLUquadric* quadric) const;
    // The opposite way: for the faces that look down the axis (bottoms, inner sides).
    void OrientQuadricInverted(GLUquadric* quadric) const;

private:
    TNormalSmoothing FNormals = nsSmooth;
    TNormalDirection FNormalDirection = ndOutside;
};

// A GLU quadric for the length of one emission, configured from the object's settings and
// freed at the end of the scope. Without one (GLU out of memory) nothing is drawn.
class TScopedQuadric {
public:
    TScopedQuadric();
    ~TScopedQuadric();
    TScopedQuadric(const TScopedQuadric&) = delete;
    TScopedQuadric& operator=(const TScopedQuadric&) = delete;

    GLUquadric* Get() const { return FQuadric; }
    explicit operator bool() const { return FQuadric != nullptr; }

private:
    GLUquadric* FQuadric;
};

}  // namespace kavori
KAVORI_EXPORT_END
