/*
 * Turns pictures into one contiguous RGBA byte buffer, rewrites its alpha bytes and sends the
 * result to OpenGL. Assign chooses the route by the source's type: a plain copy, a direct row
 * conversion, or a detour through a temporary 24-bit bitmap. Both conversions end in
 * AssignFromBitmap, which sizes the buffer and then packs it line by line. The alpha methods
 * derive from or compare the colour bytes already stored, so they belong after an assign, which
 * overwrites alpha, and before the upload, which leaves the buffer itself unchanged.
 */
#include "materials/GLGraphics.h"

#include <algorithm>

#include "gl/GLCrossPlatform.h"
#include "gl/GLStateCache.h"
#include "persistence/GLUpdateAble.h"

namespace kavori {

namespace {

constexpr std::string_view cUnit = "GLGraphics";

// Integer division drops the remainder: 5 gives 8 / 4 * 4 = 8, while 8 gives 11 / 4 * 4 = 8 and 0
// stays 0.
int RoundUpToFour(int n) { return (n + 3) / 4 * 4; }

}  // namespace

void PackBgrRowAsRgba(const uint8_t* source, uint8_t* destination, int pixelCount) {
    for (int i = 0; i < pixelCount; ++i, source += 3, destination += 4) {
        destination[0] = source[2];
        destination[1] = source[1];
        destination[2] = source[0];
        destination[3] = 255;
    }
}

// Source and destination must not be the same row: the first write would replace the blue byte
// before it is read for destination[2].
void PackBgraRowAsRgba(const uint8_t* source, uint8_t* destination, int pixelCount) {
    for (int i = 0; i < pixelCount; ++i, source += 4, destination += 4) {
        destination[0] = source[2];
        destination[1] = source[1];
        destination[2] = source[0];
        destination[3] = source[3];
    }
}

// The data size is width x height x 4 in a signed 32-bit value; sizes beyond what a picture
// may have are refused rather than left to overflow.
void TGLBitmap32::Resize(int width, int height) {
    Assert(width >= 0 && height >= 0, cUnit);
    // Has to come before the multiplication below, which is done in int.
    CheckGraphicSize(width, height);
    FWidth = width;
    FHeight = height;
    FDataSize = width * height * 4;
    FData.resize(size_t(FDataSize));
}

void TGLBitmap32::SetWidth(int width) {
    Assert(width >= 0, cUnit);
    width = RoundUpToFour(width);
    // Compared after rounding, so asking for 6 on a buffer 8 wide changes nothing.
    if (width != FWidth) Resize(width, FHeight);
}

void TGLBitmap32::SetHeight(int height) {
    Assert(height >= 0, cUnit);
    if (height != FHeight) Resize(FWidth, height);
}

void TGLBitmap32::Assign(const TPersistent* source) {
    if (source == nullptr) {
        FWidth = FHeight = FDataSize = 0;
        FData = {};
    } else if (auto* other = dynamic_cast<const TGLBitmap32*>(source)) {
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FDataSize = other->FDataSize;
        // The row order flag is not copied; it keeps steering this buffer's own later conversions.
        FData = other->FData;
    } else if (auto* bitmap = dynamic_cast<const TBitmap*>(source);
               bitmap && bitmap->Width() % 4 == 0 && bitmap->PixelFormat() == pf24bit) {
        AssignFrom24BitBitmap(*bitmap);
    } else if (bitmap && bitmap->Width() % 4 == 0 && bitmap->PixelFormat() == pf32bit) {
        AssignFrom32BitBitmap(*bitmap);
    } else if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        // Also takes bitmaps that missed the two direct routes because of their width or pixel
        // format.
        AssignFromGraphic(*graphic);
    } else {
        TPersistent::Assign(source);
    }
}

// Other graphics are first drawn into a 24-bit bitmap whose width is a multiple of 4, the
// graphic being stretched over it when its own width is not.
void TGLBitmap32::AssignFromGraphic(const TGraphic& graphic) {
    TBitmap temporary;
    // Passing through 24 bits loses any alpha of the source: every pixel ends up with 255.
    temporary.Define(pf24bit, RoundUpToFour(graphic.Width()), graphic.Height());
    if (temporary.Width() == graphic.Width())
        temporary.Draw(0, 0, graphic);
    else
        temporary.StretchDraw({0, 0, temporary.Width(), temporary.Height()}, graphic);
    AssignFrom24BitBitmap(temporary);
}

void TGLBitmap32::AssignFromBitmap(const TBitmap& bitmap, TPixelFormat format,
                                   void (*pack)(const uint8_t*, uint8_t*, int)) {
    Assert(bitmap.PixelFormat() == format, cUnit);
    Assert(bitmap.Width() % 4 == 0, cUnit);
    Resize(bitmap.Width(), bitmap.Height());
    size_t rowBytes = size_t(FWidth) * 4;
    for (int line = 0; line < FHeight; ++line) {
        int row = FReverseRowsOnAssign ? line : FHeight - 1 - line;
        pack(bitmap.ScanLine(line), FData.data() + size_t(row) * rowBytes, FWidth);
    }
}

void TGLBitmap32::AssignFrom24BitBitmap(const TBitmap& bitmap) {
    AssignFromBitmap(bitmap, pf24bit, PackBgrRowAsRgba);
}

void TGLBitmap32::AssignFrom32BitBitmap(const TBitmap& bitmap) {
    AssignFromBitmap(bitmap, pf32bit, PackBgraRowAsRgba);
}

// The sum is formed in int, so it can reach 765 without wrapping; 30, 60 and 90 give 60.
void TGLBitmap32::SetAlphaFromIntensity() {
    for (int i = 0; i < FDataSize; i += 4)
        FData[i + 3] = uint8_t((FData[i] + FData[i + 1] + FData[i + 2]) / 3);
}

void TGLBitmap32::SetAlphaFromSqrtIntensity() {
    const uint8_t* table = SqrtByteTable();
    for (int i = 0; i < FDataSize; i += 4)
        FData[i + 3] = table[(FData[i] + FData[i + 1] + FData[i + 2]) / 3];
}

// Only an exact match of all three bytes becomes transparent; every other pixel is set to 255,
// whatever alpha it had.
void TGLBitmap32::SetAlphaTransparentFor(uint8_t red, uint8_t green, uint8_t blue) {
    for (int i = 0; i < FDataSize; i += 4)
        FData[i + 3] = FData[i] == red && FData[i + 1] == green && FData[i + 2] == blue ? 0 : 255;
}

void TGLBitmap32::SetAlphaTransparentForColor(TColor color) {
    auto ref = TColorRef(color);
    SetAlphaTransparentFor(RedByte(ref), GreenByte(ref), BlueByte(ref));
}

void TGLBitmap32::SetAlphaTransparentForColor(const uint8_t* pixel) {
    SetAlphaTransparentFor(pixel[0], pixel[1], pixel[2]);
}

void TGLBitmap32::SetAlphaToValue(uint8_t alpha) {
    for (int i = 0; i < FDataSize; i += 4) FData[i + 3] = alpha;
}

void TGLBitmap32::UploadToTexture(GLenum target, TGLMinFilter minFilter, GLint internalFormat,
                                  int& uploadedWidth, int& uploadedHeight) const {
    if (FDataSize <= 0) return;
    int w = NextPowerOfTwo(FWidth), h = NextPowerOfTwo(FHeight);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The limit stays 0 if the query writes nothing; clamping to it would then leave no picture.
    if (maxSize > 0) {
        w = std::min(w, maxSize);
        h = std::min(h, maxSize);
    }
    uploadedWidth = w;
    uploadedHeight = h;
    // Declared outside the branch because pixels may point into it until the upload is done.
    std::vector<uint8_t> scaled;
    const uint8_t* pixels = FData.data();
    if (w != FWidth || h != FHeight) {
        scaled.resize(size_t(w) * size_t(h) * 4);
        gluScaleImage(GL_RGBA, FWidth, FHeight, GL_UNSIGNED_BYTE, FData.data(), w, h,
                      GL_UNSIGNED_BYTE, scaled.data());
        pixels = scaled.data();
    }
    if (minFilter == miNearest || minFilter == miLinear) {
        glTexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else if (GL_SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
        // Must precede the upload: the driver builds the smaller levels when level 0 is specified.
        glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        glTexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        gluBuild2DMipmaps(target, internalFormat, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
}

}  // namespace kavori
