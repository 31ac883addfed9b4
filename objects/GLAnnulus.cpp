/*
 * Draws a thick-walled tube from GLU cylinders and ring disks, one for each selected part. Drawing
 * combines the radii and the part set kept here with the inherited height, bottom radius and
 * subdivision counts. One quadric serves all parts, so those with the normal orientation are drawn
 * before it is inverted.
 */
#include "objects/GLAnnulus.h"

#include <algorithm>
#include <cmath>

#include "gl/OpenGL12.h"

namespace kavori {

void TAnnulus::Publish(TPublisher<TAnnulus>& p) {
    using A = TAnnulus;
    p.Float("BottomInnerRadius", &A::BottomInnerRadius, &A::SetBottomInnerRadius).AlwaysStored =
        true;
    p.Float("TopInnerRadius", &A::TopInnerRadius, &A::SetTopInnerRadius).AlwaysStored = true;
    p.Float("TopRadius", &A::TopRadius, &A::SetTopRadius).AlwaysStored = true;
    p.Set("Parts", &A::Parts, &A::SetParts, cAnnulusPartNames, cAllAnnulusParts.Bits());
}

// Copies the fields directly, without the setters' ChangeStructure; the inherited copy runs for
// any source, annulus or not.
void TAnnulus::Assign(const TPersistent* source) {
    if (const auto* annulus = dynamic_cast<const TAnnulus*>(source)) {
        FBottomInnerRadius = annulus->FBottomInnerRadius;
        FTopInnerRadius = annulus->FTopInnerRadius;
        FTopRadius = annulus->FTopRadius;
        FParts = annulus->FParts;
    }
    TCylinderBase::Assign(source);
}

TVector TAnnulus::HalfExtents() { return TubeHalfExtents(FTopRadius); }

// GLU builds along its +Z axis, turned here to local +Y; the faces that look into the tube or
// down its axis are oriented the other way.
void TAnnulus::EmitGeometry(TRenderContextInfo&) {
    const TScopedQuadric quadric;
    if (!quadric) return;
    GLUquadric* q = quadric.Get();
    ConfigureQuadric(q);
    glPushMatrix();
    glRotatef(-90, 1, 0, 0);
    // With a Height of 2 the tube runs from -1 to 1 along the turned axis.
    glTranslatef(0, 0, -Height() * 0.5f);
    if (FParts.Contains(anOuterSides))
        gluCylinder(q, BottomRadius(), FTopRadius, Height(), Slices(), Stacks());
    if (FParts.Contains(anTop)) {
        glPushMatrix();
        glTranslatef(0, 0, Height());
        gluDisk(q, FTopInnerRadius, FTopRadius, Slices(), Loops());
        glPopMatrix();
    }
    // Nothing drawn after this needs the normal orientation, so it is not set back.
    if (FParts.Contains(anBottom) || FParts.Contains(anInnerSides)) {
        OrientQuadricInverted(q);
        if (FParts.Contains(anBottom))
            gluDisk(q, FBottomInnerRadius, BottomRadius(), Slices(), Loops());
        if (FParts.Contains(anInnerSides))
            gluCylinder(q, FBottomInnerRadius, FTopInnerRadius, Height(), Slices(), Stacks());
    }
    glPopMatrix();
}

}  // namespace kavori
