/*
 * Draws an arrow from a shaft and up to two cone heads, and computes the box around them.
 * HeadOverlap turns the stacking style into the factor by which both the box and the drawing place
 * the heads, so the two must change together. The pieces share one quadric and leave its
 * orientation changed; EmitTopArrow sets none before its cone, so it has to come first.
 */
#include "objects/GLArrowLine.h"

#include <algorithm>
#include <cmath>

#include "gl/OpenGL12.h"

namespace kavori {

// Equals the initial FTopRadius, so a new arrow has a shaft of even thickness.
TArrowLine::TArrowLine(TComponent* owner) : TCylinderBase(owner) { SetBottomRadius(0.1f); }

void TArrowLine::Publish(TPublisher<TArrowLine>& p) {
    using A = TArrowLine;
    p.Float("TopRadius", &A::TopRadius, &A::SetTopRadius).AlwaysStored = true;
    p.Float("TopArrowHeadHeight", &A::TopArrowHeadHeight, &A::SetTopArrowHeadHeight).AlwaysStored =
        true;
    p.Float("TopArrowHeadRadius", &A::TopArrowHeadRadius, &A::SetTopArrowHeadRadius).AlwaysStored =
        true;
    p.Float("BottomArrowHeadHeight", &A::BottomArrowHeadHeight, &A::SetBottomArrowHeadHeight)
        .AlwaysStored = true;
    p.Float("BottomArrowHeadRadius", &A::BottomArrowHeadRadius, &A::SetBottomArrowHeadRadius)
        .AlwaysStored = true;
    p.Enum("HeadStackingStyle", &A::HeadStackingStyle, &A::SetHeadStackingStyle,
           cArrowHeadStackingStyleNames, ahssStacked);
    p.Set("Parts", &A::Parts, &A::SetParts, cArrowLinePartNames, cDefaultArrowLineParts.Bits());
}

void TArrowLine::Assign(const TPersistent* source) {
    if (const auto* arrow = dynamic_cast<const TArrowLine*>(source)) {
        FTopRadius = arrow->FTopRadius;
        FTopArrowHeadHeight = arrow->FTopArrowHeadHeight;
        FTopArrowHeadRadius = arrow->FTopArrowHeadRadius;
        FBottomArrowHeadHeight = arrow->FBottomArrowHeadHeight;
        FBottomArrowHeadRadius = arrow->FBottomArrowHeadRadius;
        FHeadStackingStyle = arrow->FHeadStackingStyle;
        FParts = arrow->FParts;
    }
    TCylinderBase::Assign(source);
}

float TArrowLine::HeadOverlap() const {
    static constexpr float kOverlap[] = {0, 0.5f, 1};
    // Indexed by the style's value, so the table must follow the order of the enumerators.
    return kOverlap[FHeadStackingStyle];
}

// A head's base sits at Height/2 - overlap·headHeight from the centre, its apex headHeight
// further out.
TVector TArrowLine::HalfExtents() {
    const float halfHeight = Height() * 0.5f, f = HeadOverlap();
    float radius = 0, halfLength = 0;
    // Absolute values are needed because a tall head can put its base past the centre: with Height
    // 1, a head of 2 and a factor of 1, base is 0.5 - 2 = -1.5.
    auto include = [&](float r, float z) {
        radius = std::max(radius, std::fabs(r));
        halfLength = std::max(halfLength, std::fabs(z));
    };
    if (FParts.Contains(alLine)) {
        include(FTopRadius, halfHeight);
        include(BottomRadius(), halfHeight);
    }
    auto includeHead = [&](float headHeight, float headRadius) {
        // With Height 1 and a head of 0.5, base and apex lie at 0.5 and 1 when stacked, 0.25 and
        // 0.75 when centred, 0 and 0.5 when included.
        const float base = halfHeight - headHeight * f;
        include(headRadius, base);
        include(headRadius, base + headHeight);
    };
    if (FParts.Contains(alTopArrow)) includeHead(FTopArrowHeadHeight, FTopArrowHeadRadius);
    if (FParts.Contains(alBottomArrow)) includeHead(FBottomArrowHeadHeight, FBottomArrowHeadRadius);
    const TVector& scale = Scale()->AsVector();
    // The box is symmetric about the origin, so a head at one end enlarges it at both.
    return {radius * scale.x, radius * scale.y, halfLength * scale.z, 0};
}

void TArrowLine::EmitGeometry(TRenderContextInfo&) {
    const TScopedQuadric quadric;
    if (!quadric) return;
    GLUquadric* q = quadric.Get();
    ConfigureQuadric(q);
    const float f = HeadOverlap();
    float length = Height(), start = -Height() * 0.5f;
    if (FParts.Contains(alTopArrow)) {
        length -= FTopArrowHeadHeight * f;
        EmitTopArrow(q);
    }
    if (FParts.Contains(alBottomArrow)) {
        length -= FBottomArrowHeadHeight * f;
        // Only the bottom head moves the start: Height 3 with two included heads of 0.5 gives
        // start -1 and length 2, so the shaft ends at 1.
        start += FBottomArrowHeadHeight * f;
        EmitBottomArrow(q);
    }
    // Heads within the Height can use it up, which leaves no shaft to draw.
    if (length > 0 && FParts.Contains(alLine)) EmitShaft(q, start, length);
}

// The head's base closes around the shaft when there is one, else it is a full disk.
void TArrowLine::EmitTopArrow(GLUquadric* q) const {
    glPushMatrix();
    glTranslatef(0, 0, Height() * 0.5f - FTopArrowHeadHeight * HeadOverlap());
    gluCylinder(q, FTopArrowHeadRadius, 0, FTopArrowHeadHeight, Slices(), Stacks());
    OrientQuadricInverted(q);
    gluDisk(q, FParts.Contains(alLine) ? FTopRadius : 0, FTopArrowHeadRadius, Slices(), Loops());
    glPopMatrix();
}

// The top arrow's drawing turned half round about X.
void TArrowLine::EmitBottomArrow(GLUquadric* q) const {
    glPushMatrix();
    glRotatef(180, 1, 0, 0);
    glTranslatef(0, 0, Height() * 0.5f - FBottomArrowHeadHeight * HeadOverlap());
    // EmitTopArrow may have left the quadric inverted.
    OrientQuadricNormal(q);
    gluCylinder(q, FBottomArrowHeadRadius, 0, FBottomArrowHeadHeight, Slices(), Stacks());
    OrientQuadricInverted(q);
    gluDisk(q, FParts.Contains(alLine) ? BottomRadius() : 0, FBottomArrowHeadRadius, Slices(),
            Loops());
    glPopMatrix();
}

// The shaft from start along +Z, closed by a disk at each end that has no head.
void TArrowLine::EmitShaft(GLUquadric* q, float start, float length) const {
    glPushMatrix();
    glTranslatef(0, 0, start);
    OrientQuadricNormal(q);
    // The radii apply at the shortened ends, so the shaft meets a head exactly at the hole in its
    // base disk.
    gluCylinder(q, BottomRadius(), FTopRadius, length, Slices(), Stacks());
    if (!FParts.Contains(alTopArrow)) {
        glPushMatrix();
        glTranslatef(0, 0, length);
        gluDisk(q, 0, FTopRadius, Slices(), Loops());
        glPopMatrix();
    }
    if (!FParts.Contains(alBottomArrow)) {
        OrientQuadricInverted(q);
        gluDisk(q, 0, BottomRadius(), Slices(), Loops());
    }
    glPopMatrix();
}

}  // namespace kavori
