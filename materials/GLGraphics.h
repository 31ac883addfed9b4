// Unit GLGraphics: the 32-bit RGBA pixel buffer every texture upload passes through. Pictures
// are converted into it row by row, alpha is computed in it, and it scales itself to powers of
// two and hands its pixels to OpenGL, with mipmaps when the minification filter needs them.
#pragma once

#include <cstdint>
#include <vector>

#include "gl/OpenGL12.h"
#include "platform/Enums.h"
#include "platform/Export.h"
#include "platform/Graphics.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Texture minification filters (the texture's MinFilter property) and their OpenGL values.
KAVORI_ENUM_MAPPED(TGLMinFilter, uint8_t, cMinFilterNames, GLint, cMinFilterToGL,
                   (miNearest, GL_NEAREST), (miLinear, GL_LINEAR),
                   (miNearestMipmapNearest, GL_NEAREST_MIPMAP_NEAREST),
                   (miLinearMipmapNearest, GL_LINEAR_MIPMAP_NEAREST),
                   (miNearestMipmapLinear, GL_NEAREST_MIPMAP_LINEAR),
                   (miLinearMipmapLinear, GL_LINEAR_MIPMAP_LINEAR))

// Each 3-byte source pixel (blue, green, red) becomes (red, green, blue, 255); the last pixel
// is read byte by byte, so nothing past the source row is touched.
void PackBgrRowAsRgba(const uint8_t* source, uint8_t* destination, int pixelCount);
// Each 4-byte source pixel (blue, green, red, alpha) becomes (red, green, blue, alpha).
void PackBgraRowAsRgba(const uint8_t* source, uint8_t* destination, int pixelCount);

// Pixels of 4 bytes (red, green, blue, alpha), rows contiguous without padding; row 0 is the
// bottom row of the picture, or its top row when ReverseRowsOnAssign was set for the assign.
class TGLBitmap32 : public TPersistent {
    KAVORI_CLASS(TGLBitmap32, TPersistent)
public:
    TGLBitmap32() = default;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int DataSize() const { return FDataSize; }
    // The width is rounded up to a multiple of 4. Resizing keeps the bytes up to the new size
    // (rows are not rearranged); new bytes are zero. Negative sizes fail an assertion.
    void SetWidth(int width);
    void SetHeight(int height);
    bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }

    bool ReverseRowsOnAssign() const { return FReverseRowsOnAssign; }
    void SetReverseRowsOnAssign(bool value) { FReverseRowsOnAssign = value; }

    uint8_t* Data() { return FData.data(); }
    const uint8_t* Data() const { return FData.data(); }

    // From null (empty), another 32-bit bitmap (a copy) or a graphic (converted).
    void Assign(const TPersistent* source) override;
    // Bitmaps of that pixel format whose width is a multiple of 4 (else an assertion fails).
    void AssignFrom24BitBitmap(const TBitmap& bitmap);
    void AssignFrom32BitBitmap(const TBitmap& bitmap);

    void SetAlphaFromIntensity();
    void SetAlphaFromSqrtIntensity();
    void SetAlphaTransparentForColor(TColor color);
    // The colour of a pixel of this buffer: its first three bytes.
    void SetAlphaTransparentForColor(const uint8_t* pixel);
    void SetAlphaToValue(uint8_t alpha);

    // Sends the pixels to the bound texture of target, scaled to powers of two no larger than
    // GL_MAX_TEXTURE_SIZE; uploadedWidth and uploadedHeight receive that size. One level for
    // miNearest and miLinear, else mipmaps by the driver (GL_SGIS_generate_mipmap, 2-D
    // textures) or by GLU. An empty buffer uploads nothing and leaves the sizes alone.
    void UploadToTexture(GLenum target, TGLMinFilter minFilter, GLint internalFormat,
                         int& uploadedWidth, int& uploadedHeight) const;

private:
    void Resize(int width, int height);
    void AssignFromBitmap(const TBitmap& bitmap, TPixelFormat format,
                          void (*pack)(const uint8_t*, uint8_t*, int));
    void AssignFromGraphic(const TGraphic& graphic);
    void SetAlphaTransparentFor(uint8_t red, uint8_t green, uint8_t blue);

    int FWidth = 0, FHeight = 0, FDataSize = 0;
    bool FReverseRowsOnAssign = false;
    std::vector<uint8_t> FData;
};

}  // namespace kavori
KAVORI_EXPORT_END
