/*
 * Turns the stored normal settings into GLU quadric state and ties a quadric's lifetime to a
 * scope. Derived primitives configure a quadric once, then switch its orientation between faces as
 * needed.
 */
#include "objects/GLQuadricObject.h"

#include "gl/OpenGL12.h"

namespace kavori {

void TQuadricObject::Publish(TPublisher<TQuadricObject>& p) {
    p.Enum("Normals", &TQuadricObject::Normals, &TQuadricObject::SetNormals, cNormalSmoothingNames,
           nsSmooth);
    p.Enum("NormalDirection", &TQuadricObject::NormalDirection, &TQuadricObject::SetNormalDirection,
           cNormalDirectionNames, ndOutside);
}

void TQuadricObject::SetNormals(TNormalSmoothing value) { ChangeStructure(FNormals, value); }

void TQuadricObject::SetNormalDirection(TNormalDirection value) {
    ChangeStructure(FNormalDirection, value);
}

void TQuadricObject::Assign(const TPersistent* source) {
    if (const auto* quadric = dynamic_cast<const TQuadricObject*>(source)) {
        FNormals = quadric->FNormals;
        FNormalDirection = quadric->FNormalDirection;
    }
    TKavoriObject::Assign(source);
}

void TQuadricObject::ConfigureQuadric(GLUquadric* quadric) const {
    // Indexed by TNormalSmoothing, so the entries must follow the order of that enum: nsSmooth,
    // the second value, picks GLU_SMOOTH.
    static constexpr GLenum kNormals[] = {GLU_FLAT, GLU_SMOOTH, GLU_NONE};
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, kNormals[FNormals]);
    OrientQuadricNormal(quadric);
    gluQuadricTexture(quadric, GL_TRUE);
}

void TQuadricObject::OrientQuadricNormal(GLUquadric* quadric) const {
    gluQuadricOrientation(quadric, FNormalDirection == ndOutside ? GLU_OUTSIDE : GLU_INSIDE);
}

void TQuadricObject::OrientQuadricInverted(GLUquadric* quadric) const {
    // The orientation stays set on the quadric, so a face drawn the normal way after an inverted
    // one needs OrientQuadricNormal again.
    gluQuadricOrientation(quadric, FNormalDirection == ndOutside ? GLU_INSIDE : GLU_OUTSIDE);
}

TScopedQuadric::TScopedQuadric() : FQuadric(gluNewQuadric()) {}

TScopedQuadric::~TScopedQuadric() {
    // Copying is deleted in the header, so this is the quadric's one owner and frees it once.
    if (FQuadric) gluDeleteQuadric(FQuadric);
}

}  // namespace kavori
