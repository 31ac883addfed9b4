/*
 * Stores the size, texture and style settings of a flat rectangle, answers ray tests against it
 * and emits it in immediate mode. The setters go through ChangeStructure, while Assign writes the
 * fields directly and then runs the inherited copy. EmitGeometry works out the texture range
 * first, then either draws the single quad itself or passes that range to EmitTiles. Ray tests are
 * done in local space, where the rectangle lies at z = 0.
 */
#include "objects/GLPlane.h"

#include <cmath>

#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "math/Geometry.h"

namespace kavori {

TPlane::TPlane(TComponent* owner) : TKavoriObject(owner) { FRenderStyle.Include(rsDirectDraw); }

void TPlane::Publish(TPublisher<TPlane>& p) {
    p.Float("Height", &TPlane::Height, &TPlane::SetHeight).AlwaysStored = true;
    p.Float("Width", &TPlane::Width, &TPlane::SetWidth).AlwaysStored = true;
    p.Float("XOffset", &TPlane::XOffset, &TPlane::SetXOffset);
    // The defaults given here for the tiles and the style equal the field initialisers in the
    // header; change both together.
    p.Integer("XTiles", &TPlane::XTiles, &TPlane::SetXTiles, 1);
    p.Float("YOffset", &TPlane::YOffset, &TPlane::SetYOffset);
    p.Integer("YTiles", &TPlane::YTiles, &TPlane::SetYTiles, 1);
    p.Set("Style", &TPlane::Style, &TPlane::SetStyle, cPlaneStyleNames, cDefaultPlaneStyles.Bits());
}

void TPlane::SetWidth(float value) { ChangeStructure(FWidth, value); }
void TPlane::SetHeight(float value) { ChangeStructure(FHeight, value); }
void TPlane::SetXOffset(float value) { ChangeStructure(FXOffset, value); }
void TPlane::SetYOffset(float value) { ChangeStructure(FYOffset, value); }
void TPlane::SetXTiles(uint32_t value) { ChangeStructure(FXTiles, value); }
void TPlane::SetYTiles(uint32_t value) { ChangeStructure(FYTiles, value); }
void TPlane::SetStyle(TPlaneStyles value) { ChangeStructure(FStyle, value); }

void TPlane::Assign(const TPersistent* source) {
    if (const auto* plane = dynamic_cast<const TPlane*>(source)) {
        FWidth = plane->FWidth;
        FHeight = plane->FHeight;
        FXOffset = plane->FXOffset;
        FYOffset = plane->FYOffset;
        FXTiles = plane->FXTiles;
        FYTiles = plane->FYTiles;
        FStyle = plane->FStyle;
    }
    TKavoriObject::Assign(source);
}

TVector TPlane::HalfExtents() {
    const TVector& scale = Scale()->AsVector();
    // The absolute value keeps a negative size from giving a negative extent: a width of -4 at X
    // scale 1.5 gives 3.
    return {std::fabs(FWidth) * 0.5f * scale.x, std::fabs(FHeight) * 0.5f * scale.y, 0, 0};
}

bool TPlane::IntersectRay(const TVector& rayStart, const TVector& rayVector, TVector* hitPoint,
                          TVector* hitNormal) {
    const TVector s = WorldToLocal(rayStart), v = WorldToLocal(rayVector);
    const bool inFront = s.z >= 0;
    // A ray that is parallel to the plane or leads away from it ends here, so v.z is not zero in
    // the division below.
    if (inFront ? v.z >= 0 : v.z <= 0) return false;
    // The signs of s.z and v.z differ, so k is zero or negative and subtracting k * v moves
    // forward: s.z = 2 and v.z = -1 give k = -2, a hit two vectors ahead.
    const float k = s.z / v.z;
    const float x = s.x - k * v.x, y = s.y - k * v.y;
    // A point exactly on an edge still counts as a hit. Neither output has been written yet, so a
    // miss leaves both as they were.
    if (std::fabs(x) > FWidth * 0.5f || std::fabs(y) > FHeight * 0.5f) return false;
    if (hitNormal != nullptr) {
        const TVector direction = WorldDirection();
        *hitNormal = inFront ? direction : VecNegate(direction);
    }
    if (hitPoint != nullptr) *hitPoint = LocalToWorld({x, y, 0, 1});
    return true;
}

void TPlane::EmitGeometry(TRenderContextInfo&) {
    const float hw = FWidth * 0.5f, hh = FHeight * 0.5f;
    // Set once before any glBegin, this stays the current normal for every vertex of the quad or
    // the strips.
    glNormal3fv(&ZAxisVector.x);
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
    if (FStyle.Contains(psTileTexture)) {
        s0 = FXOffset;
        t0 = FYOffset;
        // The offset moves both ends, so the number of repeats is kept: 3 tiles with offset 0.5
        // run from 0.5 to 3.5.
        s1 = float(FXTiles) + FXOffset;
        t1 = float(FYTiles) + FYOffset;
    }
    if (!FStyle.Contains(psSingleQuad)) {
        EmitTiles(s0, t0, s1, t1);
        return;
    }
    // With positive sizes the corners run counter-clockwise seen from +Z, in agreement with the
    // normal. Each texture coordinate must precede its vertex, which takes the current one.
    glBegin(GL_QUADS);
    RoutedTexCoord2f(s1, t1);
    glVertex2f(hw, hh);
    RoutedTexCoord2f(s0, t1);
    glVertex2f(-hw, hh);
    RoutedTexCoord2f(s0, t0);
    glVertex2f(-hw, -hh);
    RoutedTexCoord2f(s1, t0);
    glVertex2f(hw, -hh);
    glEnd();
}

// One strip per row: for each column line the vertex of the row's top edge, then the bottom's.
// Without columns there are no cells, and nothing is drawn.
void TPlane::EmitTiles(float s0, float t0, float s1, float t1) const {
    if (FXTiles == 0) return;
    const float hw = FWidth * 0.5f, hh = FHeight * 0.5f;
    const auto columns = float(FXTiles), rows = float(FYTiles);
    for (uint32_t j = 0; j < FYTiles; ++j) {
        // The top of row j and the bottom of row j + 1 come from the same expression, so
        // neighbouring strips meet without gaps.
        const auto top = float(j + 1), bottom = float(j);
        glBegin(GL_TRIANGLE_STRIP);
        // One more column line than tiles closes the last cell. With 2 tiles and width 1, x takes
        // the values -0.5, 0 and 0.5.
        for (uint32_t i = 0; i <= FXTiles; ++i) {
            const auto column = float(i);
            const float s = s0 + column * (s1 - s0) / columns;
            const float x = column * FWidth / columns - hw;
            RoutedTexCoord2f(s, t0 + top * (t1 - t0) / rows);
            glVertex2f(x, top * FHeight / rows - hh);
            RoutedTexCoord2f(s, t0 + bottom * (t1 - t0) / rows);
            glVertex2f(x, bottom * FHeight / rows - hh);
        }
        glEnd();
    }
}

}  // namespace kavori
