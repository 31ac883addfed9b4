// The base of the viewers without a control of their own: a component with a size, a render
// buffer and a camera, which renders when asked rather than when painted, and can copy what it
// rendered into a texture or a picture.
#pragma once

#include <cstdint>

#include "platform/Bitmaps.h"
#include "platform/Components.h"
#include "platform/Export.h"
#include "scene/GLCamera.h"
#include "scene/KavoriBuffer.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLTexture;

class TGLNonVisualViewer : public TComponent {
    KAVORI_CLASS(TGLNonVisualViewer, TComponent)
public:
    explicit TGLNonVisualViewer(TComponent* owner);
    ~TGLNonVisualViewer() override;

    static void Publish(TPublisher<TGLNonVisualViewer>& p);

    TKavoriBuffer* Buffer() const { return FBuffer; }
    // Copies into the owned buffer; a buffer has no copy from another one, so this raises the
    // assignment error and changes nothing.
    void SetBuffer(TKavoriBuffer* value) { FBuffer->Assign(value); }
    // The buffer's camera; the viewer hears of its destruction and lets it go.
    TGLCamera* Camera() const { return FBuffer->Camera(); }
    void SetCamera(TGLCamera* value);
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // A new size (below 1 stored as 1) no longer fits the context, which is dropped.
    void SetWidth(int32_t value);
    void SetHeight(int32_t value);
    // Whether the last capture made the texture's image (true) or updated it (false).
    bool CreateTexture() const { return FCreateTexture; }

    // The buffer's change notice: nothing here, the application decides when to render.
    virtual void BufferChanged(TObject* sender);
    // A setting that needs a new pixel format: the context is dropped.
    virtual void BufferStructureChanged(TObject* sender);
    virtual void Render() = 0;
    // The whole frame into the texture.
    void CaptureToTexture(TGLTexture& texture);
    // A width x height block of the frame into the texture. The first capture into a texture
    // without a name makes its image from the frame's bottom-left block; later ones copy the
    // block at the source position to the destination position of the image. Nothing happens
    // without a context or with an empty block.
    virtual void CaptureToTexture(TGLTexture& texture, int sourceX, int sourceY, int width,
                                  int height, int destinationX, int destinationY);
    // The frame as a 32-bit bitmap of Width x Height, top row first; an empty bitmap when there
    // is no context.
    void CopyFrameTo(TBitmap& bitmap);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // Called while the buffer configures a new context.
    virtual void PrepareContext() {}

private:
    void BufferPrepareContext(TObject*) { PrepareContext(); }

    TKavoriBuffer* FBuffer;
    int32_t FWidth = 256, FHeight = 256;
    bool FCreateTexture = false;
};

}  // namespace kavori
KAVORI_EXPORT_END
