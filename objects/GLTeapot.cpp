#include "objects/GLTeapot.h"

#include "gl/GLStateCache.h"
#include "gl/OpenGL12.h"
#include "objects/GLTeapotData.h"

namespace kavori {

namespace {

// One patch as glMap2f reads it: 4 x 4 points of 3 singles, the column (u) varying fastest.
using TPatch = float[4][4][3];

// The control points of group, mirrored in x and/or y. A single mirror also reverses the columns,
// so that the copy keeps the winding (and the front side) of the original; both mirrors together
// are a half turn, which keeps it anyway.
void BuildPatch(const uint8_t (&group)[16], bool mirrorX, bool mirrorY, TPatch& patch) {
    const bool reversed = mirrorX != mirrorY;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const TAffineVector& p =
                cTeapotControlPoints[group[4 * row + (reversed ? 3 - column : column)]];
            patch[row][column][0] = mirrorX ? -p.x : p.x;
            patch[row][column][1] = mirrorY ? -p.y : p.y;
            patch[row][column][2] = p.z;
        }
}

void EvaluatePatch(const TPatch& patch, int grid) {
    glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, &patch[0][0][0]);
    glEvalMesh2(GL_FILL, 0, grid, 0, grid);
}

constexpr GLfloat kTextureControlPoints[2][2][2] = {{{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}};

}  // namespace

void TTeapot::SetGridResolution(int value) { ChangeStructure(FGridResolution, value); }

void TTeapot::EmitGeometry(TRenderContextInfo&) {
    if (FGridResolution < 2) FGridResolution = 2;
    const int grid = FGridResolution;
    glPushMatrix();
    glTranslatef(0, -0.25f, 0);
    glRotatef(-90, 1, 0, 0);
    glScalef(0.15f, 0.15f, 0.15f);
    glPushAttrib(GL_EVAL_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
    // The patches are wound clockwise seen from outside.
    FlipFrontFace();
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_MAP2_VERTEX_3);
    glEnable(GL_MAP2_TEXTURE_COORD_2);
    TPatch patch;
    for (int i = 0; i < cTeapotPatchCount; ++i) {
        const uint8_t(&group)[16] = cTeapotPatches[i];
        glMapGrid2f(grid, 0, 1, grid, 0, 1);
        glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 2, 0, 1, 4, 2, &kTextureControlPoints[0][0][0]);
        BuildPatch(group, false, false, patch);
        EvaluatePatch(patch, grid);
        BuildPatch(group, false, true, patch);
        EvaluatePatch(patch, grid);
        if (i >= cTeapotRevolvedPatchCount) continue;
        BuildPatch(group, true, false, patch);
        EvaluatePatch(patch, grid);
        BuildPatch(group, true, true, patch);
        EvaluatePatch(patch, grid);
    }
    FlipFrontFace();
    glPopAttrib();
    glPopMatrix();
}

}  // namespace kavori
