/*
 * Draws a camera-facing rectangle whose corners are worked out anew at each emission. The setters
 * only store a value and signal a change; EmitGeometry reads the current model-view matrix,
 * derives two corner vectors from it and emits them and their opposites through EmitCorner.
 */
#include "objects/GLSprite.h"

#include <algorithm>

#include "gl/GLStateCache.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "math/Geometry.h"

namespace kavori {

namespace {

void EmitCorner(float s, float t, const TAffineVector& v) {
    RoutedTexCoord2f(s, t);
    glVertex3f(v.x, v.y, v.z);
}

}  // namespace

TSprite::TSprite(TComponent* owner) : TKavoriObject(owner) {
    // The corners depend on the matrix of the moment, which a compiled list would freeze.
    FRenderStyle.Include(rsDirectDraw);
    FRenderStyle.Include(rsNoCulling);
}

void TSprite::Publish(TPublisher<TSprite>& p) {
    p.Float("AlphaChannel", &TSprite::AlphaChannel, &TSprite::SetAlphaChannel, 1);
    p.Float("Height", &TSprite::Height, &TSprite::SetHeight).AlwaysStored = true;
    p.Boolean("NoZWrite", &TSprite::NoZWrite, &TSprite::SetNoZWrite);
    p.Float("Rotation", &TSprite::Rotation, &TSprite::SetRotation);
    p.Float("Width", &TSprite::Width, &TSprite::SetWidth).AlwaysStored = true;
}

void TSprite::Change(float& field, float value) {
    if (field == value) return;
    field = value;
    SignalChange(this);
}

// Clamping comes before the comparison, so 1.5 on a sprite already at 1 does not repaint.
void TSprite::SetAlphaChannel(float value) { Change(FAlphaChannel, std::clamp(value, 0.0f, 1.0f)); }

void TSprite::SetNoZWrite(bool value) {
    FNoZWrite = value;
    SignalChange(this);
}

void TSprite::Assign(const TPersistent* source) {
    if (const auto* sprite = dynamic_cast<const TSprite*>(source)) {
        FWidth = sprite->FWidth;
        FHeight = sprite->FHeight;
        FRotation = sprite->FRotation;
        FAlphaChannel = sprite->FAlphaChannel;
        FNoZWrite = sprite->FNoZWrite;
    }
    TKavoriObject::Assign(source);
}

// The camera's right and up axes in object space are the first two rows of the model-view
// matrix; their corners span the rectangle in the plane facing the viewer.
void TSprite::EmitGeometry(TRenderContextInfo&) {
    if (FAlphaChannel != 1) ApplyMaterialAlpha(GL_FRONT, FAlphaChannel);
    if (FNoZWrite) glDepthMask(GL_FALSE);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // OpenGL returns the matrix column by column, so a row is every fourth element.
    TAffineVector vx{m[0], m[4], m[8]}, vy{m[1], m[5], m[9]};
    // Dividing by the length takes the matrix's scale out of the axis; otherwise it would count
    // twice, as the corners pass through the same matrix.
    VecScaleInPlace(vx, FWidth * 0.5f / VecLength(vx));
    VecScaleInPlace(vy, FHeight * 0.5f / VecLength(vy));
    // The upper right and upper left corners: unrotated, Width 2 and Height 1 under an identity
    // matrix give (1, 0.5, 0) and (-1, 0.5, 0).
    TAffineVector u1 = VecAdd(vx, vy), u2 = VecSub(vy, vx);
    if (FRotation != 0) {
        float s = 0, c = 1;
        SineCosine(DegToRad(FRotation), s, c);
        // Kept apart from u1, whose old value the next line still needs.
        const TAffineVector r1 = VecAdd(VecScale(u1, c), VecScale(u2, s));
        u2 = VecSub(VecScale(u2, c), VecScale(u1, s));
        u1 = r1;
    }
    glBegin(GL_QUADS);
    EmitCorner(1, 1, u1);
    EmitCorner(0, 1, u2);
    EmitCorner(0, 0, VecScale(u1, -1));
    EmitCorner(1, 0, VecScale(u2, -1));
    glEnd();
    // Without this, whatever is drawn next would leave no depth either.
    if (FNoZWrite) glDepthMask(GL_TRUE);
}

}  // namespace kavori
