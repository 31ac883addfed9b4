// PNG pictures, decoded and encoded by libpng. A PNG image is a bitmap: 32 bits per pixel when
// the file has transparency, 24 otherwise.
#pragma once

#include "platform/Bitmaps.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TPngImage : public TBitmap {
    KAVORI_CLASS(TPngImage, TBitmap)
public:
    // Bad, cut-short or oversized data raises EInvalidGraphic. Before any pixel memory is taken,
    // the size is checked against the platform's largest picture and the file's raw pixel data
    // against what the bytes left in the stream can decompress to.
    void LoadFromStream(TStream& stream) override;
    // Writes RGBA for 32-bit bitmaps and RGB for every other format.
    void SaveToStream(TStream& stream) const override;
};

}  // namespace kavori
KAVORI_EXPORT_END
