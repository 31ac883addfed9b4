/*
 * Turns a Windows bitmap stream into a TBitmap and back. Reading follows the stream's order: the
 * headers fill a TBmpLayout, the palette comes next, and the offsets and sizes are checked against
 * the bytes left before the bitmap is defined and its rows are read straight into the scan lines.
 * Offsets count from the stream position at entry, so a bitmap may sit inside a larger stream.
 * Writing builds both headers in one buffer and then sends the palette and rows as they lie in
 * memory.
 */
#include "platform/BmpFormat.h"

#include <array>
#include <climits>
#include <cstring>

namespace kavori {

namespace {

constexpr uint32_t cRgb = 0, cBitFields = 3;
constexpr int cFileHeaderSize = 14, cInfoHeaderSize = 40, cCoreHeaderSize = 12,
              cLargestHeaderSize = 124;

// Assembles the value byte by byte, low byte first, so the result depends on neither the host's
// byte order nor the alignment of p.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

[[noreturn]] void Invalid(std::string_view why) {
    throw EInvalidGraphic("Bitmap image is not valid: " + std::string(why));
}

void ReadExactly(TStream& stream, void* buffer, int64_t count) {
    if (stream.Read(buffer, count) != count) Invalid("the file is cut short");
}

// What the headers say about the pixels.
struct TBmpLayout {
    int Width = 0, Height = 0;
    bool TopDown = false;
    int BitsPerPixel = 0;
    uint32_t Compression = cRgb;
    // Stays 0 for direct colour, which makes ReadPalette read nothing and return an empty palette.
    int64_t PaletteCount = 0;
    int PaletteEntrySize = 4;
    int64_t PixelOffset = 0;
};

TPixelFormat FormatOf(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return pf1bit;
        case 4:
            return pf4bit;
        case 8:
            return pf8bit;
        case 24:
            return pf24bit;
        case 32:
            return pf32bit;
        default:
            throw EInvalidGraphic(
                Format("Bitmaps of %d bits per pixel are not supported", bitsPerPixel));
    }
}

void ParseCoreHeader(const uint8_t* h, TBmpLayout& layout) {
    layout.Width = U16(h + 4);
    layout.Height = U16(h + 6);
    if (U16(h + 8) != 1) Invalid("the plane count is not 1");
    layout.BitsPerPixel = U16(h + 10);
    layout.PaletteEntrySize = 3;
    layout.PaletteCount = layout.BitsPerPixel <= 8 ? int64_t(1) << layout.BitsPerPixel : 0;
}

void ParseInfoHeader(const uint8_t* h, TBmpLayout& layout) {
    auto width = int32_t(U32(h + 4)), height = int32_t(U32(h + 8));
    // INT_MIN is refused because it has no positive int counterpart, so the negation below would
    // overflow. Any other negative height means top-down rows: -5 gives 5 rows with TopDown set.
    if (width < 0 || height == INT_MIN) Invalid("the size is negative");
    layout.Width = width;
    layout.TopDown = height < 0;
    layout.Height = height < 0 ? -height : height;
    if (U16(h + 12) != 1) Invalid("the plane count is not 1");
    layout.BitsPerPixel = U16(h + 14);
    layout.Compression = U32(h + 16);
    uint32_t used = U32(h + 32);
    // A count of 0 stands for the full palette: at 4 bits, 0 gives 16 entries and 17 is refused.
    // For direct colour the count is ignored, and any colour table in the file is passed over when
    // the reader seeks to the pixels.
    if (layout.BitsPerPixel <= 8) {
        int64_t most = int64_t(1) << layout.BitsPerPixel;
        if (used > most) Invalid("the palette has more colours than the pixels can index");
        layout.PaletteCount = used ? used : most;
    }
}

// The standard masks of a 32-bit file with bit fields (blue, green, red in the low bytes).
void CheckBitFields(const uint8_t* masks) {
    if (U32(masks) != 0x00FF0000 || U32(masks + 4) != 0x0000FF00 || U32(masks + 8) != 0x000000FF)
        throw EInvalidGraphic("Bitmaps with other than 8-bit colour fields are not supported");
}

// Reads the headers (and the bit-field masks); returns the bytes consumed from the start.
int64_t ReadHeaders(TStream& stream, TBmpLayout& layout) {
    uint8_t file[cFileHeaderSize];
    if (stream.Read(file, cFileHeaderSize) != cFileHeaderSize || file[0] != 'B' || file[1] != 'M')
        throw EInvalidGraphic("Not a Windows bitmap: the \"BM\" signature is missing");
    layout.PixelOffset = U32(file + 10);
    std::array<uint8_t, cLargestHeaderSize> header{};
    // The size field is read first because it decides how much follows. It stays at the front of
    // the buffer, so the parsers' offsets count from the start of the header.
    ReadExactly(stream, header.data(), 4);
    uint32_t size = U32(header.data());
    // The upper limit also keeps the next read inside the fixed array.
    if (size != cCoreHeaderSize && (size < cInfoHeaderSize || size > cLargestHeaderSize))
        throw EInvalidGraphic(Format("Bitmap header of %u bytes is not supported", size));
    ReadExactly(stream, header.data() + 4, size - 4);
    int64_t consumed = cFileHeaderSize + size;
    if (size == cCoreHeaderSize)
        ParseCoreHeader(header.data(), layout);
    else
        ParseInfoHeader(header.data(), layout);
    // Called only for its exception on an unsupported depth; the result is dropped.
    FormatOf(layout.BitsPerPixel);
    if (layout.Compression == cBitFields && layout.BitsPerPixel == 32) {
        // After a 40-byte header the three masks follow as 12 extra bytes, which count as
        // consumed. From 52 bytes on they are already part of the header, at the same offset 40.
        if (size < cInfoHeaderSize + 12) {
            ReadExactly(stream, header.data() + cInfoHeaderSize, 12);
            consumed += 12;
        }
        CheckBitFields(header.data() + cInfoHeaderSize);
    } else if (layout.Compression != cRgb) {
        throw EInvalidGraphic("Compressed bitmaps are not supported");
    }
    return consumed;
}

std::vector<TPaletteEntry> ReadPalette(TStream& stream, const TBmpLayout& layout) {
    std::vector<uint8_t> bytes(size_t(layout.PaletteCount * layout.PaletteEntrySize));
    ReadExactly(stream, bytes.data(), int64_t(bytes.size()));
    std::vector<TPaletteEntry> palette;
    // Entries are 3 or 4 bytes wide; the fourth byte, if there is one, is skipped and Reserved is
    // set to 0.
    for (size_t i = 0; i < bytes.size(); i += size_t(layout.PaletteEntrySize))
        palette.push_back({bytes[i], bytes[i + 1], bytes[i + 2], 0});
    return palette;
}

}  // namespace

void ReadBmp(TStream& stream, TBitmap& bitmap) {
    int64_t start = stream.Position(), available = stream.Size() - start;
    TBmpLayout layout;
    int64_t consumed = ReadHeaders(stream, layout);
    CheckGraphicSize(layout.Width, layout.Height);
    // The palette is at most 256 entries, read before anything large is allocated.
    if (consumed + layout.PaletteCount * layout.PaletteEntrySize > available)
        Invalid("the file is cut short");
    std::vector<TPaletteEntry> palette = ReadPalette(stream, layout);
    consumed += layout.PaletteCount * layout.PaletteEntrySize;
    // Rounds a row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes. This must agree with the bitmap's RowStride, since rows are read
    // directly into its memory.
    int64_t stride = (int64_t(layout.Width) * layout.BitsPerPixel + 31) / 32 * 4;
    // A gap between the headers and the pixels is allowed and is skipped by the seek below.
    if (layout.PixelOffset < consumed) Invalid("the pixels overlap the headers");
    if (layout.PixelOffset + stride * layout.Height > available) Invalid("the file is cut short");
    stream.SetPosition(start + layout.PixelOffset);
    bitmap.Define(FormatOf(layout.BitsPerPixel), layout.Width, layout.Height);
    // Comes after Define, so that the file's colours replace the default palette of a new indexed
    // bitmap.
    if (!palette.empty()) bitmap.SetPalette(palette);
    for (int row = 0; row < layout.Height; ++row)
        ReadExactly(stream, bitmap.ScanLine(layout.TopDown ? row : layout.Height - 1 - row),
                    stride);
}

void WriteBmp(TStream& stream, const TBitmap& bitmap) {
    const std::vector<TPaletteEntry>& palette = bitmap.Palette();
    auto stride = uint32_t(bitmap.RowStride()), height = uint32_t(bitmap.Height());
    // With 256 palette entries the pixels start at 14 + 40 + 1024 = 1078; without a palette they
    // start at 54.
    uint32_t offset = cFileHeaderSize + cInfoHeaderSize + uint32_t(palette.size()) * 4;
    // The remaining bytes start as zero, so the compression field already holds cRgb and is not
    // written below.
    uint8_t header[cFileHeaderSize + cInfoHeaderSize] = {'B', 'M'};
    PutU32(header + 2, offset + stride * height);
    PutU32(header + 10, offset);
    uint8_t* info = header + cFileHeaderSize;
    PutU32(info, cInfoHeaderSize);
    PutU32(info + 4, uint32_t(bitmap.Width()));
    // A positive height declares bottom-up rows, so the last loop has to run from the bottom row
    // to the top.
    PutU32(info + 8, height);
    PutU16(info + 12, 1);
    PutU16(info + 14, uint32_t(bitmap.BitsPerPixel()));
    PutU32(info + 20, stride * height);
    PutU32(info + 24, 2835);  // 72 dots per inch, in dots per metre
    PutU32(info + 28, 2835);
    PutU32(info + 32, uint32_t(palette.size()));
    stream.WriteBuffer(header, sizeof header);
    // Relies on TPaletteEntry being exactly four bytes in the file's order of blue, green, red,
    // reserved.
    for (const TPaletteEntry& entry : palette) stream.WriteBuffer(&entry, 4);
    for (int row = bitmap.Height() - 1; row >= 0; --row)
        stream.WriteBuffer(bitmap.ScanLine(row), stride);
}

}  // namespace kavori
