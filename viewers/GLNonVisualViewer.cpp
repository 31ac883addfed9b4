/*
 * Gives viewers without a control their buffer, size and camera, and copies finished frames out of
 * the buffer's context. The constructor routes the buffer's notices to virtual handlers, and a new
 * size takes the structural one, which here drops the context. Both ways of copying a frame need a
 * context left by an earlier render and make it current only while they read.
 */
#include "viewers/GLNonVisualViewer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gl/GLContext.h"
#include "gl/GLStateCache.h"
#include "gl/OpenGL12.h"
#include "gl/XOpenGL.h"
#include "materials/GLTextureObject.h"
#include "platform/ScopeGuards.h"
#include "viewers/BufferEvents.h"

namespace kavori {

namespace {

// The first image of a captured texture, from the frame's bottom-left width x height pixels,
// with the mipmaps its minification filter needs.
void CreateTextureImage(const TGLTexture& texture, GLenum target, GLenum face, int width,
                        int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const GLint internalFormat = texture.InternalFormat();
    const bool mipmapped = texture.MinFilter() != miNearest && texture.MinFilter() != miLinear;
    // Cube map faces, and servers without the SGIS extension, get their mipmaps from GLU, which
    // uploads every level itself.
    if (mipmapped && !(GL_SGIS_generate_mipmap && target == GL_TEXTURE_2D)) {
        gluBuild2DMipmaps(face, internalFormat, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                          pixels.data());
        return;
    }
    // Must come before the upload: the extension builds the smaller levels when level 0 is
    // specified.
    if (mipmapped) glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glTexImage2D(face, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
}

}  // namespace

TGLNonVisualViewer::TGLNonVisualViewer(TComponent* owner)
    : TComponent(owner), FBuffer(new TKavoriBuffer(this)) {
    FBuffer->OnChange = TNotifyEvent(this, &TGLNonVisualViewer::BufferChanged);
    FBuffer->OnStructuralChange = TNotifyEvent(this, &TGLNonVisualViewer::BufferStructureChanged);
    FBuffer->OnPrepareContext = TNotifyEvent(this, &TGLNonVisualViewer::BufferPrepareContext);
}

TGLNonVisualViewer::~TGLNonVisualViewer() { delete FBuffer; }

void TGLNonVisualViewer::Publish(TPublisher<TGLNonVisualViewer>& p) {
    using V = TGLNonVisualViewer;
    p.Component("Camera", &V::Camera, &V::SetCamera);
    p.Integer("Width", &V::Width, &V::SetWidth, 256);
    p.Integer("Height", &V::Height, &V::SetHeight, 256);
    PublishBufferEvent(p, "BeforeRender", &TKavoriBuffer::BeforeRender);
    PublishBufferEvent(p, "PostRender", &TKavoriBuffer::PostRender);
    PublishBufferEvent(p, "AfterRender", &TKavoriBuffer::AfterRender);
    p.Object("Buffer", &V::Buffer, &V::SetBuffer);
}

void TGLNonVisualViewer::SetCamera(TGLCamera* value) {
    // The registration moves with the camera: the old one is released before the buffer changes
    // hands, and the buffer is asked again afterwards, so null registers nothing.
    if (TGLCamera* old = FBuffer->Camera()) old->RemoveFreeNotification(this);
    FBuffer->SetCamera(value);
    if (TGLCamera* taken = FBuffer->Camera()) taken->FreeNotification(this);
}

void TGLNonVisualViewer::SetWidth(int32_t value) {
    if (value == FWidth) return;
    FWidth = std::max(value, 1);
    // Goes through the virtual handler, so a derived viewer can answer a new size in its own way.
    BufferStructureChanged(this);
}

void TGLNonVisualViewer::SetHeight(int32_t value) {
    if (value == FHeight) return;
    FHeight = std::max(value, 1);
    BufferStructureChanged(this);
}

void TGLNonVisualViewer::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Clears the buffer directly instead of through SetCamera, which would call back into the
    // camera being removed.
    if (operation == opRemove && component == FBuffer->Camera()) FBuffer->SetCamera(nullptr);
}

void TGLNonVisualViewer::BufferChanged(TObject*) {}

void TGLNonVisualViewer::BufferStructureChanged(TObject*) { FBuffer->DestroyRenderingContext(); }

void TGLNonVisualViewer::CaptureToTexture(TGLTexture& texture) {
    CaptureToTexture(texture, 0, 0, FWidth, FHeight, 0, 0);
}

void TGLNonVisualViewer::CaptureToTexture(TGLTexture& texture, int sourceX, int sourceY, int width,
                                          int height, int destinationX, int destinationY) {
    TGLContext* context = FBuffer->RenderingContext();
    if (!context || width <= 0 || height <= 0) return;
    TActivation activation(*context);
    const GLenum target = texture.Image()->TextureTarget();
    // Has to be read before AllocateHandle, since the texture owns a name from then on. It also
    // selects between making the image and copying into it below.
    FCreateTexture = !texture.IsHandleAllocated();
    const GLuint name = FCreateTexture ? texture.AllocateHandle() : texture.Handle();
    BindTextureCached(0, target, name);
    // A cube map is written through its first face.
    const GLenum face =
        target == GL_TEXTURE_CUBE_MAP_ARB ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB) : target;
    if (FCreateTexture)
        CreateTextureImage(texture, target, face, width, height);
    else
        glCopyTexSubImage2D(face, 0, destinationX, destinationY, sourceX, sourceY, width, height);
    // A copy outside the image is the caller's business: its errors are not reported.
    DrainGLErrors();
}

void TGLNonVisualViewer::CopyFrameTo(TBitmap& bitmap) {
    TGLContext* context = FBuffer->RenderingContext();
    bitmap.SetPixelFormat(pf32bit);
    if (!context) {
        bitmap.SetSize(0, 0);
        return;
    }
    bitmap.SetSize(FWidth, FHeight);
    const size_t rowBytes = size_t(FWidth) * 4;
    std::vector<uint8_t> pixels(rowBytes * size_t(FHeight));
    {
        // The context is needed only for the read, so the activation ends before the rows are
        // copied.
        TActivation activation(*context);
        // Rows of four-byte pixels are multiples of 4, so this alignment adds no padding and
        // rowBytes is the exact distance between rows.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, FWidth, FHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // OpenGL's rows start at the bottom, the bitmap's at the top.
    for (int y = 0; y < FHeight; ++y)
        std::memcpy(bitmap.ScanLine(FHeight - 1 - y), pixels.data() + rowBytes * size_t(y),
                    rowBytes);
}

}  // namespace kavori
