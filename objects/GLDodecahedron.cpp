/*
 * Draws a regular dodecahedron in immediate mode from constant corner and face tables, working out
 * one flat normal per pentagon. The drawing sits in a free function that needs no object, and the
 * scene class merely forwards to it.
 */
#include "objects/GLDodecahedron.h"

#include "gl/OpenGL12.h"
#include "math/Geometry.h"

namespace kavori {

namespace {

// The golden ratio and its reciprocal put all twenty corners at one distance from the origin:
// 2.618 + 0.382 = 3 = 1 + 1 + 1, the squared radius.
constexpr float kPhi = 1.618034f, kInvPhi = 0.618034f;

constexpr TAffineVector kVertices[20] = {
    {-kPhi, 0, kInvPhi}, {-kPhi, 0, -kInvPhi}, {kPhi, 0, -kInvPhi}, {kPhi, 0, kInvPhi},
    {kInvPhi, -kPhi, 0}, {-kInvPhi, -kPhi, 0}, {-kInvPhi, kPhi, 0}, {kInvPhi, kPhi, 0},
    {0, kInvPhi, -kPhi}, {0, -kInvPhi, -kPhi}, {0, -kInvPhi, kPhi}, {0, kInvPhi, kPhi},
    {-1, -1, 1},         {-1, -1, -1},         {1, -1, -1},         {1, -1, 1},
    {-1, 1, 1},          {-1, 1, -1},          {1, 1, -1},          {1, 1, 1}};

// Vertex indices of each pentagon, counter-clockwise seen from outside.
constexpr int kFaces[12][5] = {{0, 12, 10, 11, 16}, {1, 17, 8, 9, 13},  {2, 14, 9, 8, 18},
                               {3, 19, 11, 10, 15}, {4, 14, 2, 3, 15},  {5, 12, 0, 1, 13},
                               {6, 17, 1, 0, 16},   {7, 19, 3, 2, 18},  {8, 17, 6, 7, 18},
                               {9, 14, 4, 5, 13},   {10, 12, 5, 4, 15}, {11, 19, 7, 6, 16}};

}  // namespace

void EmitDodecahedron() {
    glPushMatrix();
    glScalef(0.3f, 0.3f, 0.3f);
    for (const auto& face : kFaces) {
        // The operand order matters: with counter-clockwise corners this product points outward,
        // and swapping the two edges would turn it inward.
        const TAffineVector normal =
            VecNormalize(VecCross(VecSub(kVertices[face[2]], kVertices[face[1]]),
                                  VecSub(kVertices[face[0]], kVertices[face[1]])));
        glBegin(GL_TRIANGLE_FAN);
        glNormal3fv(&normal.x);
        for (int index : face) glVertex3fv(&kVertices[index].x);
        glEnd();
    }
    glPopMatrix();
}

void TDodecahedron::EmitGeometry(TRenderContextInfo&) { EmitDodecahedron(); }

}  // namespace kavori
