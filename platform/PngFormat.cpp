/*
 * Decodes and encodes PNG streams through libpng, with a bitmap holding the pixels on both sides.
 * Loading runs in a fixed order: signature, chunks before the pixels, size checks, conversion
 * setup, bitmap allocation, rows, and last the assignment to the image itself. Saving copies the
 * image to a temporary bitmap of 24 or 32 bits and writes that. The callbacks share one TPngIo
 * with the method that started the work. A libpng error leaves its text there and jumps back to
 * the helper that made the call; the helper returns false and the method throws.
 */
#include "platform/PngFormat.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace kavori {

namespace {

// Deflate cannot expand data by more than about 1032 to 1: a file whose pixel data, at its own
// bit depth and channel count, could not come out of the bytes left in the stream is refused
// before the picture's memory is taken.
constexpr int64_t cMostInflation = 1032;
constexpr int64_t cSignatureSize = 8;

// The state libpng's callbacks share. Errors end in a jump back to the function that called
// libpng; those functions hold nothing with a destructor, so the jump skips none.
struct TPngIo {
    TStream* Stream = nullptr;
    char Error[256] = "";
};

// The state travels as libpng's error pointer, so the read and write callbacks reach the same
// object as OnError does.
TPngIo& IoOf(png_structp png) { return *static_cast<TPngIo*>(png_get_error_ptr(png)); }

// Must not return, as libpng does not expect to go on after an error. The jump lands in the latest
// setjmp, so each helper sets its own before its first libpng call: the buffer of a helper that
// has returned is no longer valid.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    std::snprintf(IoOf(png).Error, sizeof IoOf(png).Error, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep data, size_t length) {
    bool complete = false;
    // An exception must not unwind through libpng's C code, so it ends here and becomes a flag.
    // The png_error call stands outside the handler, because its jump would otherwise leave a
    // caught exception unfinished.
    try {
        complete = IoOf(png).Stream->Read(data, int64_t(length)) == int64_t(length);
    } catch (const Exception&) {
    }
    if (!complete) png_error(png, "the file is cut short");
}

void OnWrite(png_structp png, png_bytep data, size_t length) {
    bool complete = false;
    try {
        complete = IoOf(png).Stream->Write(data, int64_t(length)) == int64_t(length);
    } catch (const Exception&) {
    }
    if (!complete) png_error(png, "the stream does not take the bytes");
}

// Empty but not null: given null, libpng would use its own flush, which takes the io pointer for a
// C file.
void OnFlush(png_structp) {}

[[noreturn]] void Invalid(std::string_view why) {
    throw EInvalidGraphic("PNG image is not valid: " + std::string(why));
}

struct TPngHeader {
    png_uint_32 Width = 0, Height = 0;
    bool Alpha = false;
    size_t RowBytes = 0;
};

// Reads the chunks before the pixels; libpng allocates nothing sized by the picture yet.
bool ReadInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    return true;
}

// The bytes the file's compressed pixel data inflates to: every row of every interlace pass,
// a filter byte and the pixels at the file's bit depth and channel count.
int64_t RawImageBytes(png_structp png, png_infop info) {
    // Has to run before SetUpConversion, after which the info describes converted pixels and not
    // those of the file. At 1 bit per pixel a row of 10 columns takes 1 + (10 + 7) / 8 = 3 bytes.
    const int64_t bitsPerPixel =
        int64_t(png_get_bit_depth(png, info)) * png_get_channels(png, info);
    auto rowBytes = [bitsPerPixel](int64_t columns) {
        return columns > 0 ? 1 + (columns * bitsPerPixel + 7) / 8 : 0;
    };
    const png_uint_32 width = png_get_image_width(png, info),
                      height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE)
        return int64_t(height) * rowBytes(width);
    int64_t total = 0;
    // A pass without columns counts nothing, not even filter bytes. An 8 x 8 picture with 8 bits
    // per pixel gives 2 + 2 + 3 + 6 + 10 + 20 + 36 = 79 bytes, against 72 when it is not
    // interlaced.
    for (int pass = 0; pass < 7; ++pass)
        total += int64_t(PNG_PASS_ROWS(height, pass)) * rowBytes(PNG_PASS_COLS(width, pass));
    return total;
}

// Sets the conversion to 8-bit blue, green, red (and alpha when the file has transparency).
bool SetUpConversion(png_structp png, png_infop info, TPngHeader& header) {
    if (setjmp(png_jmpbuf(png))) return false;
    int colorType = png_get_color_type(png, info);
    // Transparency can also come from a tRNS chunk without an alpha channel; the expansion below
    // turns it into one, so it counts as alpha here.
    header.Alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // From here on the getters describe the converted rows: 10 columns of 16-bit RGB are 60 bytes
    // in the file but 30 in RowBytes.
    png_read_update_info(png, info);
    header.Width = png_get_image_width(png, info);
    header.Height = png_get_image_height(png, info);
    header.RowBytes = png_get_rowbytes(png, info);
    return true;
}

// The row pointers belong to the caller, so a jump out of libpng passes over no vector.
bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

bool WriteImage(png_structp png, png_infop info, const TPngHeader& header, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, header.Width, header.Height, 8,
                 header.Alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

std::vector<png_bytep> RowPointers(TBitmap& bitmap) {
    std::vector<png_bytep> rows;
    rows.reserve(size_t(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y) rows.push_back(bitmap.ScanLine(y));
    return rows;
}

struct TReadStruct {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TReadStruct() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

struct TWriteStruct {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TWriteStruct() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

void CheckSignature(TStream& stream) {
    png_byte signature[cSignatureSize];
    if (stream.Read(signature, cSignatureSize) != cSignatureSize ||
        png_sig_cmp(signature, 0, cSignatureSize) != 0)
        throw EInvalidGraphic("Not a PNG image: the PNG signature is missing");
}

}  // namespace

void TPngImage::LoadFromStream(TStream& stream) {
    // Taken before the signature is consumed, so the limit below counts those 8 bytes too.
    int64_t available = stream.Size() - stream.Position();
    CheckSignature(stream);
    TPngIo io{&stream};
    TReadStruct read;
    read.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (read.Png) read.Info = png_create_info_struct(read.Png);
    // One test covers both allocations, since Info stays null when Png could not be made.
    if (!read.Info) throw EInvalidGraphic("Out of memory for a PNG decoder");
    png_set_read_fn(read.Png, &io, OnRead);
    png_set_sig_bytes(read.Png, cSignatureSize);
    // Limits what a single chunk may make libpng allocate to 8 MiB.
    png_set_chunk_malloc_max(read.Png, 8 << 20);
    if (!ReadInfo(read.Png, read.Info)) Invalid(io.Error);
    const png_uint_32 width = png_get_image_width(read.Png, read.Info);
    const png_uint_32 height = png_get_image_height(read.Png, read.Info);
    CheckGraphicSize(width, height);
    // With 100 bytes available the limit is 103,200. A 200 x 200 RGB picture needs 200 * 601 =
    // 120,200 raw bytes and is refused.
    if (RawImageBytes(read.Png, read.Info) > available * cMostInflation)
        Invalid(Format("the file is too short for a picture of %u x %u", width, height));
    TPngHeader header;
    if (!SetUpConversion(read.Png, read.Info, header)) Invalid(io.Error);
    TBitmap decoded;
    decoded.Define(header.Alpha ? pf32bit : pf24bit, int(header.Width), int(header.Height));
    // libpng writes RowBytes bytes through each row pointer, so a longer row would run past its
    // scan line.
    if (header.RowBytes > size_t(decoded.RowStride())) Invalid("unexpected row size");
    std::vector<png_bytep> rows = RowPointers(decoded);
    if (!ReadRows(read.Png, rows.data())) Invalid(io.Error);
    // Reached only when every row was decoded, so a failed load leaves the image's earlier content
    // in place.
    Assign(&decoded);
}

void TPngImage::SaveToStream(TStream& stream) const {
    if (Empty()) throw EInvalidGraphic("An empty picture cannot be saved as PNG");
    TBitmap source;
    source.Assign(this);
    // The conversion works on the copy; the image being saved keeps its own pixel format.
    if (source.PixelFormat() != pf32bit) source.SetPixelFormat(pf24bit);
    TPngIo io{&stream};
    TWriteStruct write;
    write.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (write.Png) write.Info = png_create_info_struct(write.Png);
    if (!write.Info) throw EInvalidGraphic("Out of memory for a PNG encoder");
    png_set_write_fn(write.Png, &io, OnWrite, OnFlush);
    TPngHeader header{png_uint_32(Width()), png_uint_32(Height()), source.PixelFormat() == pf32bit,
                      0};
    std::vector<png_bytep> rows = RowPointers(source);
    if (!WriteImage(write.Png, write.Info, header, rows.data()))
        throw EWriteError("Cannot write the PNG image: " + std::string(io.Error));
}

}  // namespace kavori
