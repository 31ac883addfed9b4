/*
 * Draws a cone from a GLU cylinder whose far radius is 0 and a disk for its base, and computes the
 * box around it. The sides come first, as the base then inverts the shared quadric.
 */
#include "objects/GLCone.h"

#include <cmath>

#include "gl/OpenGL12.h"

namespace kavori {

void TCone::Publish(TPublisher<TCone>& p) {
    p.Set("Parts", &TCone::Parts, &TCone::SetParts, cConePartNames, cAllConeParts.Bits());
}

void TCone::Assign(const TPersistent* source) {
    if (const auto* cone = dynamic_cast<const TCone*>(source)) FParts = cone->FParts;
    TCylinderBase::Assign(source);
}

TVector TCone::HalfExtents() {
    const TVector& scale = Scale()->AsVector();
    // A negative radius gives the same box as its positive value.
    const float radius = std::fabs(BottomRadius());
    return {radius * scale.x, Height() * 0.5f * scale.y, radius * scale.z, 0};
}

// GLU builds along its +Z axis, turned here to local +Y.
void TCone::EmitGeometry(TRenderContextInfo&) {
    const TScopedQuadric quadric;
    if (!quadric) return;
    GLUquadric* q = quadric.Get();
    ConfigureQuadric(q);
    glPushMatrix();
    glRotated(-90, 1, 0, 0);
    // With a Height of 2 the base lies at -1 and the apex at 1.
    glTranslatef(0, 0, -Height() * 0.5f);
    if (FParts.Contains(coSides)) gluCylinder(q, BottomRadius(), 0, Height(), Slices(), Stacks());
    if (FParts.Contains(coBottom)) {
        OrientQuadricInverted(q);
        gluDisk(q, 0, BottomRadius(), Slices(), Loops());
    }
    glPopMatrix();
}

}  // namespace kavori
