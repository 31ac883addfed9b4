/*
 * Builds a texture and a display list that depends on it, then replays the list and returns one
 * pixel. The list holds only the texture's name, so green comes back only if the drawing context
 * sees both objects; the texture must therefore outlive the list's use.
 */
#include "tests/support/SharedObjects.h"

#include "gl/OpenGL12.h"

namespace kavori::test {

namespace {

void EmitTexturedQuad() {
    const GLfloat corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glBegin(GL_QUADS);
    for (const auto& corner : corners) {
        // Maps positions -1..1 to texture coordinates 0..1: the corner (1, -1) gets (1, 0).
        glTexCoord2f((corner[0] + 1) / 2, (corner[1] + 1) / 2);
        glVertex2f(corner[0], corner[1]);
    }
    glEnd();
}

}  // namespace

void MakeGreenQuad(TGLTextureHandle& texture, TGLListHandle& list) {
    texture.Allocate();
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    const GLubyte green[4] = {0, 255, 0, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glBindTexture(GL_TEXTURE_2D, 0);
    list.Allocate();
    // GL_COMPILE records the commands without drawing; the upload above is outside the list, so a
    // replay relies on the stored texture.
    glNewList(list.Handle(), GL_COMPILE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    EmitTexturedQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glEndList();
}

std::array<uint8_t, 4> DrawListOnRed(const TGLListHandle& list, int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A list name unknown to this context is ignored, which leaves the red background.
    glCallList(list.Handle());
    glFinish();
    std::array<uint8_t, 4> pixel{};
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

}  // namespace kavori::test
