/*
 * Checks on offscreen contexts what becomes of an OpenGL buffer when its handle is released or its
 * owning context is destroyed. Each test allocates and fills the buffer in one context, then asks
 * another that shares objects with it, through glIsBufferARB, whether the name still exists. Those
 * queries need a current context, so each stands between an activation and a deactivation.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gl/GLContext.h"
#include "gl/GLLinuxContext.h"
#include "gl/OpenGL12.h"
#include "tests/support/TestDisplay.h"

namespace kavori::test {
namespace {

// A buffer object exists once it has been bound; it holds a few bytes.
GLuint FilledBuffer(TGLBufferObjectHandle& buffer) {
    buffer.Allocate();
    const float data[3] = {1, 2, 3};
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer.Handle());
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof data, data, GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return buffer.Handle();
}

TEST(GLBufferObjectHandle, ReleaseDeletesTheBufferInItsOwnContext) {
    TGLLinuxContext owner, current;
    owner.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    current.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    TGLBufferObjectHandle buffer;
    owner.Activate();
    ASSERT_TRUE(GL_ARB_vertex_buffer_object);
    const GLuint name = FilledBuffer(buffer);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(glIsBufferARB(name), GL_TRUE);
    owner.Deactivate();
    current.Activate();  // shares through the display's root
    EXPECT_EQ(glIsBufferARB(name), GL_TRUE);
    buffer.Release();  // activates its owner for the while
    EXPECT_EQ(CurrentContext(), &current);
    EXPECT_EQ(buffer.Handle(), 0u);
    EXPECT_EQ(glIsBufferARB(name), GL_FALSE);
    current.Deactivate();
}

TEST(GLBufferObjectHandle, GoesToTheSharerThenWithTheLastContext) {
    TGLLinuxContext first, second, witness;
    first.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    second.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    witness.CreateOffscreen({TestXDisplay(), 0}, 8, 8);
    // Only these two are grouped explicitly, so the handle has one heir; the witness stays out of
    // the group and must not inherit it.
    first.ShareListsWith(&second);
    TGLBufferObjectHandle buffer;
    first.Activate();
    const GLuint name = FilledBuffer(buffer);
    first.Deactivate();

    first.DestroyGLContext();
    EXPECT_EQ(buffer.OwnerContext(), &second);
    EXPECT_EQ(buffer.Handle(), name);
    second.Activate();
    EXPECT_EQ(glIsBufferARB(name), GL_TRUE);
    second.Deactivate();

    // No sharer is left to take the handle over, so this destruction deletes the buffer and clears
    // both the handle and its owner.
    second.DestroyGLContext();
    EXPECT_EQ(buffer.Handle(), 0u);
    EXPECT_EQ(buffer.OwnerContext(), nullptr);
    witness.Activate();
    EXPECT_EQ(glIsBufferARB(name), GL_FALSE);
    witness.Deactivate();
}

}  // namespace
}  // namespace kavori::test
