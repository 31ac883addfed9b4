// Feeds arbitrary bytes to the bitmap and PNG readers. Data a reader accepts must save and
// read back to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/Graphics.h"

using namespace kavori;

namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    // Bits are rounded up to whole bytes, so a 3-pixel row takes 1 byte at 1 bit per pixel and 9
    // bytes at 24; whatever follows in the scan line is not compared. The 64-bit product keeps a
    // wide row from overflowing int.
    size_t bytes = size_t((int64_t(a.Width()) * a.BitsPerPixel() + 7) / 8);
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), bytes) != 0) return false;
    return true;
}

template <class TImage>
void CheckReader(const uint8_t* data, size_t size) {
    TMemoryStream input;
    input.WriteBuffer(data, int64_t(size));
    input.SetPosition(0);
    TImage image;
    try {
        image.LoadFromStream(input);
    } catch (const EInvalidGraphic&) {
        return;
    }
    if (image.Empty()) return;
    TMemoryStream saved;
    image.SaveToStream(saved);
    saved.SetPosition(0);
    TImage again;
    // This read is outside the try: an exception from it escapes and counts as a failure, because
    // the bytes came from the image's own save.
    again.LoadFromStream(saved);
    if (!SamePixels(image, again)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckReader<TBitmap>(data, size);
    CheckReader<TPngImage>(data, size);
    return 0;
}
