// Windows bitmap files: 1, 4, 8, 24 and 32 bits per pixel, uncompressed (32-bit files may
// declare the standard bit fields), bottom-up or top-down. Written bottom-up with a 40-byte
// header.
#pragma once

#include "platform/Bitmaps.h"
#include "platform/Export.h"
#include "platform/Streams.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Reads one bitmap file from the stream's position into the bitmap. A stream that is not a
// bitmap, is cut short, is inconsistent or declares an impossible size raises EInvalidGraphic;
// the pixel memory is only taken once the stream is known to hold all the pixels.
void ReadBmp(TStream& stream, TBitmap& bitmap);
void WriteBmp(TStream& stream, const TBitmap& bitmap);

}  // namespace kavori
KAVORI_EXPORT_END
