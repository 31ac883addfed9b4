// Bitmaps, PNG images and pictures: pixel formats, drawing, the two file formats written and
// read back, and damaged or misnamed files.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/Graphics.h"

namespace kavori {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Returns a copy of the written bytes, since the stream that owns the memory dies with this call.
Bytes Saved(const TGraphic& graphic) {
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// Feeds bytes to any image type through a memory stream. The tests call it both with a concrete
// type and with a TBitmap reference that may stand for a TPngImage.
template <class TImage>
void Load(TImage& image, const Bytes& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position behind the last byte, so without this step the reader would
    // start at the end and find no data.
    stream.SetPosition(0);
    image.LoadFromStream(stream);
}

// A picture whose every pixel differs from its neighbours: red from x, green from y.
void Paint(TBitmap& bitmap) {
    // The factors keep each channel within its own byte only for small pictures: x may reach 6 (6
    // * 40 = 240) and y may reach 4 (4 * 60 = 240). A larger x would spill into green. Pixel (2,
    // 1) becomes 0x303C50: red 80, green 60, blue 0x30.
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            bitmap.SetPixel(x, y, TColor((x * 40) | ((y * 60) << 8) | 0x300000));
}

// Colours row by row from the top, so pixel (x, y) stands at index y * width + x. Alpha is not
// part of a colour; the tests look at it through ScanLine.
std::vector<TColor> PixelsOf(const TBitmap& bitmap) {
    std::vector<TColor> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.Pixel(x, y));
    return pixels;
}

// Overwrites four bytes in the little-endian order of bitmap headers, low byte first: 66 at offset
// 10 gives 42 00 00 00 in hex. The bytes must already exist, as the function does not grow the
// vector.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Gives each test a folder that is created before it and removed with its contents afterwards. The
// process id in the name keeps test processes running at the same time out of each other's files.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder = fs::temp_directory_path() / ("kavori-pictures-" + std::to_string(getpid()));
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }
    std::string File(const std::string& name) const { return (FFolder / name).string(); }
    void WriteFile(const std::string& name, const Bytes& bytes) const {
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SaveToFile(File(name));
    }

private:
    fs::path FFolder;
};

TEST(Bitmap, EveryPixelFormatSurvivesTheBitmapFile) {
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(testing::Message() << int(format));
        TBitmap original;
        original.Define(format, 7, 3);  // 7 wide: rows need padding in every format
        Paint(original);
        // Gives pixel (2, 1) an alpha of its own: four bytes per pixel, alpha last, so its byte is
        // 4 * 2 + 3 = 11 of the row. Comparing colours alone would not notice a lost alpha.
        if (format == pf32bit) original.ScanLine(1)[4 * 2 + 3] = 77;
        TBitmap loaded;
        Load(loaded, Saved(original));
        EXPECT_EQ(loaded.PixelFormat(), format);
        EXPECT_EQ(loaded.Palette(), original.Palette());
        // The comparison is with what the original holds after painting, not with the painted
        // values, so colours rounded to a small palette by SetPixel do not count as a loss of the
        // file.
        EXPECT_EQ(PixelsOf(loaded), PixelsOf(original));
        if (format == pf32bit) {
            EXPECT_EQ(loaded.ScanLine(1)[4 * 2 + 3], 77);
        }
    }
}

TEST(Bitmap, FileLayoutIsBottomUpWithPaddedRows) {
    TBitmap bitmap;
    bitmap.Define(pf24bit, 3, 2);
    bitmap.SetPixel(0, 1, TColor(0x030201));  // bottom-left: stored first
    Bytes file = Saved(bitmap);
    // A file header of 14 bytes, an info header of 40, and two rows of 3 * 3 = 9 bytes, each
    // padded to a multiple of four, 12: 78 bytes in all.
    ASSERT_EQ(file.size(), 14u + 40u + 2u * 12u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[10], 54);  // pixels right after the headers
    EXPECT_EQ((Bytes{file[54], file[55], file[56]}), (Bytes{3, 2, 1}));  // blue, green, red
}

TEST(Bitmap, TopDownAndBitFieldFilesRead) {
    TBitmap bitmap;
    bitmap.Define(pf32bit, 1, 2);
    bitmap.SetPixel(0, 0, clRed);
    bitmap.SetPixel(0, 1, clBlue);
    Bytes file = Saved(bitmap);
    // Flip to top-down: negative height, rows swapped.
    Bytes topDown = file;
    // Offset 22 is the height field: 14 bytes of file header plus 8 into the info header. A
    // negative height marks rows stored from the top.
    PutU32(topDown, 22, uint32_t(-2));
    // Each row is a single four-byte pixel, so exchanging bytes 54 to 57 with bytes 58 to 61
    // exchanges the rows. The picture must then read the same as before.
    std::swap_ranges(topDown.begin() + 54, topDown.begin() + 58, topDown.begin() + 58);
    TBitmap loaded;
    Load(loaded, topDown);
    EXPECT_EQ(PixelsOf(loaded), (std::vector<TColor>{clRed, clBlue}));
    // Standard bit fields after a 40-byte header.
    Bytes fields(file.begin(), file.begin() + 54);
    // Compression 3 says that channel masks follow the header. Three masks of four bytes move the
    // pixels from offset 54 to 66, which the next line records.
    PutU32(fields, 30, 3);
    PutU32(fields, 10, 66);
    // The order is fixed by the format: red, green, blue. These masks describe the usual blue,
    // green, red byte order, so the original pixel bytes can follow unchanged.
    for (uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu}) {
        fields.resize(fields.size() + 4);
        PutU32(fields, fields.size() - 4, mask);
    }
    fields.insert(fields.end(), file.begin() + 54, file.end());
    Load(loaded, fields);
    EXPECT_EQ(PixelsOf(loaded), (std::vector<TColor>{clRed, clBlue}));
    // The 12-byte header: 16-bit sizes, a palette of 3-byte entries (blue, green, red): black
    // and red; then the pixels 0 and 1.
    Bytes core{'B', 'M', 36, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,    12,   0, 0, 0,
               2,   0,   1,  0, 1, 0, 1, 0, 0, 0, 0,  0, 0, 0xFF, 0x40, 0, 0, 0};
    // The pixel offset 32 is 14 + 12 + 2 * 3. The pixel byte 0x40 is 01000000 in binary and the
    // top bit is the leftmost pixel, so the row reads 0, 1: black, then red. Three zero bytes pad
    // it to four.
    Load(loaded, core);
    EXPECT_EQ(loaded.PixelFormat(), pf1bit);
    EXPECT_EQ(PixelsOf(loaded), (std::vector<TColor>{clBlack, clRed}));
}

TEST(Bitmap, StretchDrawScalesAndClips) {
    TBitmap source;
    source.Define(pf24bit, 2, 2);
    source.SetPixel(0, 0, clRed);
    source.SetPixel(1, 0, clLime);
    source.SetPixel(0, 1, clBlue);
    source.SetPixel(1, 1, clWhite);
    TBitmap target;
    target.Define(pf24bit, 4, 4);
    // Doubling both sides turns each source pixel into a block of 2 x 2 with no blending: target
    // pixel (3, 1) takes source pixel (1, 0), lime.
    target.StretchDraw({0, 0, 4, 4}, source);
    EXPECT_EQ(PixelsOf(target), (std::vector<TColor>{clRed, clRed, clLime, clLime, clRed, clRed,
                                                     clLime, clLime, clBlue, clBlue, clWhite,
                                                     clWhite, clBlue, clBlue, clWhite, clWhite}));
    TBitmap small;
    small.Define(pf8bit, 2, 2);
    // Source pixel (sx, sy) goes to (sx + 1, sy - 1). Row 0 ends up above the target and column 1
    // to the right of it, which leaves (0, 1), blue, at (1, 0). The other pixels keep the black
    // that Define gave them.
    small.Draw(1, -1, source);  // only the source's bottom-left pixel lands inside
    EXPECT_EQ(PixelsOf(small), (std::vector<TColor>{clBlack, clBlue, clBlack, clBlack}));
}

TEST(Bitmap, ResizingKeepsTheSharedAreaAndFormatConversionKeepsColours) {
    TBitmap bitmap;
    bitmap.Define(pf24bit, 3, 3);
    Paint(bitmap);
    std::vector<TColor> before = PixelsOf(bitmap);
    bitmap.SetSize(2, 4);
    // The saved list still counts in rows of the old width 3, so pixel (1, 2) is entry 2 * 3 + 1 =
    // 7. The new row 3 had no source and must be black.
    EXPECT_EQ(bitmap.Pixel(1, 2), before[2 * 3 + 1]);
    EXPECT_EQ(bitmap.Pixel(1, 3), clBlack);
    bitmap.SetPixel(0, 0, clFuchsia);
    bitmap.SetPixelFormat(pf4bit);  // one of the sixteen basic colours survives exactly
    bitmap.SetPixelFormat(pf32bit);
    EXPECT_EQ(bitmap.Pixel(0, 0), clFuchsia);
    // A format without alpha turns opaque when it gains the alpha byte.
    EXPECT_EQ(bitmap.ScanLine(0)[3], 255);
    EXPECT_THROW(bitmap.ScanLine(4), EInvalidGraphic);
    EXPECT_THROW(bitmap.SetSize(70000, 1), EInvalidGraphic);
    EXPECT_THROW(bitmap.SetSize(-1, 1), EInvalidGraphic);
    // Both refused sizes must leave the picture as it was, 2 pixels wide.
    EXPECT_EQ(bitmap.Width(), 2);
}

TEST(PngImage, KeepsColoursAndTransparency) {
    for (TPixelFormat format : {pf24bit, pf32bit, pf8bit}) {
        SCOPED_TRACE(testing::Message() << int(format));
        TPngImage original;
        original.Define(format, 5, 3);
        Paint(original);
        if (format == pf32bit) original.ScanLine(2)[3] = 10;
        TPngImage loaded;
        Load(loaded, Saved(original));
        // Only a picture with alpha comes back in 32 bits. The palette picture returns as 24 bits,
        // with its colours but without its palette.
        EXPECT_EQ(loaded.PixelFormat(), format == pf32bit ? pf32bit : pf24bit);
        EXPECT_EQ(PixelsOf(loaded), PixelsOf(original));
        if (format == pf32bit) {
            EXPECT_EQ(loaded.ScanLine(2)[3], 10);
        }
    }
}

// Files of kinds our own writer does not make (the fuzzer's seeds): grey, two-bit grey, palette
// with a transparent entry, 16 bits per channel, interlaced.
TEST(PngImage, ReadsTheOtherKindsOfFiles) {
    // The seeds are found from this source file's path, two folders up and then down into fuzz, so
    // the test needs the source tree at the place where it was compiled.
    const fs::path seeds =
        fs::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "picture";
    struct Seed {
        const char* Name;
        TPixelFormat Format;
        std::vector<uint8_t> FirstPixel;  // blue, green, red (, alpha)
        TColor LastPixel;
    };
    const Seed files[] = {
        {"gray.png", pf24bit, {0, 0, 0}, TColor(0x404040)},
        {"gray2.png", pf24bit, {0, 0, 0}, TColor(0)},
        {"palette.png", pf32bit, {0, 0, 255, 0x80}, clRed},
        {"rgba16.png", pf32bit, {0x05, 0x03, 0x01, 0x07}, TColor(0x050301)},
        {"interlaced.png", pf24bit, {3, 2, 1}, TColor(0x070809)},
    };
    for (const Seed& seed : files) {
        SCOPED_TRACE(seed.Name);
        TPngImage image;
        ASSERT_NO_THROW(image.LoadFromFile((seeds / seed.Name).string()));
        EXPECT_EQ(image.PixelFormat(), seed.Format);
        const uint8_t* first = image.ScanLine(0);
        // The length of the expected pixel follows the format: three bytes for 24 bits, four with
        // alpha for 32 bits.
        EXPECT_EQ(Bytes(first, first + seed.FirstPixel.size()), seed.FirstPixel);
        EXPECT_EQ(image.Pixel(image.Width() - 1, image.Height() - 1), seed.LastPixel);
    }
}

// The checksum PNG puts after each chunk, computed bit by bit without a table. The term 0u - (crc
// & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is applied only
// for set bits.
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A valid PNG file whose header claims another size (with a correct checksum).
Bytes PngClaiming(uint32_t width, uint32_t height) {
    TPngImage image;
    image.Define(pf24bit, 2, 2);
    Bytes png = Saved(image);
    // PNG stores its numbers with the high byte first, unlike the bitmap headers that PutU32
    // patches.
    auto big = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    big(png, 16, width);
    big(png, 20, height);
    // The header chunk follows the 8-byte signature: length at 8, type at 12, width at 16, height
    // at 20, checksum at 29. The checksum covers the type and 13 data bytes, 17 in all. With a
    // stale one the file could be refused as corrupt before its size is looked at.
    big(png, 29, Crc32(png.data() + 12, 17));
    return png;
}

// One damaged file and the exact message it must raise. Png chooses the class that reads it, so a
// valid file of the other kind can serve as bad input too.
struct BadInput {
    const char* Name;
    std::function<Bytes()> Make;
    bool Png;
    const char* Message;
};

TEST(PictureReaders, DamagedDataRaisesClearErrors) {
    TBitmap valid;
    valid.Define(pf24bit, 4, 4);
    Bytes bmp = Saved(valid);
    TPngImage validPng;
    validPng.Define(pf24bit, 16, 16);
    Bytes png = Saved(validPng);
    // Makes a case that changes one header field of the valid bitmap. Offsets used below: 10 pixel
    // offset, 14 header size, 18 width, 28 bits per pixel, 30 compression. Both lambdas hold their
    // own copy of the bytes, so the inner one stays usable after the outer call returns.
    auto patched = [bmp](size_t at, uint32_t v) {
        return [bmp, at, v] {
            Bytes b = bmp;
            PutU32(b, at, v);
            return b;
        };
    };
    // The "huge" case passes the size limit but would need 60000 * 3 * 4 = 720000 bytes of pixels,
    // while the file has 48, so it must fail as cut short. "Too large" must fail on the size
    // itself.
    const BadInput cases[] = {
        {"empty", [] { return Bytes{}; }, false,
         "Not a Windows bitmap: the \"BM\" signature is missing"},
        {"png as bitmap", [png] { return png; }, false,
         "Not a Windows bitmap: the \"BM\" signature is missing"},
        {"header cut", [bmp] { return Bytes(bmp.begin(), bmp.begin() + 30); }, false,
         "Bitmap image is not valid: the file is cut short"},
        {"pixels cut", [bmp] { return Bytes(bmp.begin(), bmp.end() - 1); }, false,
         "Bitmap image is not valid: the file is cut short"},
        {"huge", patched(18, 60000), false, "Bitmap image is not valid: the file is cut short"},
        {"too large", patched(18, 0x7FFFFFFF), false, "Picture size 2147483647 x 4 is too large"},
        {"negative width", patched(18, uint32_t(-4)), false,
         "Bitmap image is not valid: the size is negative"},
        {"header size", patched(14, 20), false, "Bitmap header of 20 bytes is not supported"},
        {"16 bits", patched(28, 16), false, "Bitmaps of 16 bits per pixel are not supported"},
        {"run-length", patched(30, 1), false, "Compressed bitmaps are not supported"},
        {"pixel offset", patched(10, 20), false,
         "Bitmap image is not valid: the pixels overlap the headers"},
        {"bitmap as png", [bmp] { return bmp; }, true,
         "Not a PNG image: the PNG signature is missing"},
        {"png cut", [png] { return Bytes(png.begin(), png.begin() + 40); }, true,
         "PNG image is not valid: the file is cut short"},
        {"png huge", [] { return PngClaiming(6000, 6000); }, true,
         "PNG image is not valid: the file is too short for a picture of 6000 x 6000"},
        {"png too large", [] { return PngClaiming(100000, 10); }, true,
         "Picture size 100000 x 10 is too large"},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.Name);
        TBitmap bitmap;
        TPngImage pngImage;
        // TPngImage derives from TBitmap, so one reference serves both; LoadFromStream still runs
        // the reader of the actual class.
        TBitmap& image = bad.Png ? pngImage : bitmap;
        image.Define(pf24bit, 1, 1);
        try {
            Load(image, bad.Make());
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), bad.Message);
        }
        EXPECT_EQ(image.Width(), 1);  // a failed load changes nothing
    }
}

// The largest amount of memory the process has held so far, in bytes.
int64_t PeakMemory() {
    // Linux reports ru_maxrss in units of 1024 bytes. It is a high-water mark that does not fall
    // when memory is freed, so the difference of two readings is the growth beyond the earlier
    // peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024;
}

// Headers claiming far more pixels than their few bytes of data hold: one past the platform's
// largest picture, one within it whose data would have to inflate 100000-fold.
TEST(PictureReaders, PngBombsAreRefusedBeforeTheirMemoryIsTaken) {
    const struct {
        uint32_t Side;
        const char* Message;
    } bombs[] = {
        {100000, "Picture size 100000 x 100000 is too large"},
        {8000, "PNG image is not valid: the file is too short for a picture of 8000 x 8000"},
    };
    const int64_t peakBefore = PeakMemory();
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.Side);
        TPngImage image;
        try {
            Load(image, PngClaiming(bomb.Side, bomb.Side));
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), bomb.Message);
        }
        EXPECT_TRUE(image.Empty());
    }
    EXPECT_LT(PeakMemory() - peakBefore, int64_t(64) << 20);  // 8000 x 8000 alone is 183 MiB
}

// The write callback for libpng, which hands over the file in pieces; each is added to the vector
// given to png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, size_t length) {
    auto* file = static_cast<Bytes*>(png_get_io_ptr(png));
    file->insert(file->end(), data, data + length);
}

// Memory needs no flushing, but the callback must be given: for a null one libpng falls back to
// its default, which takes the io pointer for a C FILE.
void NoFlush(png_structp) {}

// Encodes grey rows with libpng at its best compression; false when libpng fails.
bool EncodeGrey(Bytes& file, uint32_t width, int bitDepth, bool interlaced,
                std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in any libpng call below jumps back to this setjmp with a nonzero result, so one
    // branch frees both structures. The null test comes first because png_jmpbuf needs a valid
    // structure.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, AppendToBytes, NoFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, png_uint_32(rows.size()), bitDepth, PNG_COLOR_TYPE_GRAY,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A black grey-scale PNG with one white pixel, encoded by libpng.
Bytes BlackPngWithWhitePixel(uint32_t width, uint32_t height, int bitDepth, bool interlaced,
                             uint32_t whiteX, uint32_t whiteY) {
    // Samples are packed, and a row is rounded up to whole bytes: 2000 pixels of 1 bit take 250
    // bytes.
    Bytes black((size_t(width) * size_t(bitDepth) + 7) / 8, 0), marked = black;
    // Sets all bits of one sample, the leftmost pixel being the top bit. With 1 bit and x = 1993
    // that is bit 1 of byte 249, mask 0x40; with 8 bits a whole byte becomes 0xFF.
    const size_t firstBit = size_t(whiteX) * size_t(bitDepth);
    for (size_t bit = firstBit; bit < firstBit + size_t(bitDepth); ++bit)
        marked[bit / 8] |= uint8_t(0x80u >> (bit % 8));
    // All rows point to one shared black buffer except the marked one, so the source takes two
    // rows of memory whatever the height. Both buffers must live until the encoder returns.
    std::vector<png_bytep> rows(height, black.data());
    rows[whiteY] = marked.data();
    Bytes file;
    EXPECT_TRUE(EncodeGrey(file, width, bitDepth, interlaced, rows));
    return file;
}

// Plain areas compress far beyond the size of their pixels once expanded to 24 bits; the
// reader takes what libpng decodes.
TEST_F(PictureFiles, WellCompressedPngsAreRead) {
    const struct {
        uint32_t Side;
        int BitDepth;
        bool Interlaced;
    } files[] = {{2000, 1, false}, {1024, 8, false}, {1024, 8, true}};
    for (const auto& f : files) {
        SCOPED_TRACE(testing::Message() << f.Side << " x " << f.Side << ", " << f.BitDepth
                                        << " bits" << (f.Interlaced ? ", interlaced" : ""));
        const uint32_t whiteX = f.Side - 7, whiteY = f.Side / 3;
        const Bytes png =
            BlackPngWithWhitePixel(f.Side, f.Side, f.BitDepth, f.Interlaced, whiteX, whiteY);
        // Deflate expands at most about 1032 to 1. For side 2000 the 24-bit pixels take 12000000
        // bytes, so the file must be under about 11628: a reader that judged the file length by
        // the expanded size would wrongly refuse it.
        EXPECT_LT(png.size() * 1032,
                  size_t(f.Side) * f.Side * 3);  // smaller than its 24-bit pixels allow
        WriteFile("plain.png", png);
        TPicture picture;
        ASSERT_NO_THROW(picture.LoadFromFile(File("plain.png")));
        EXPECT_EQ(picture.Width(), int(f.Side));
        EXPECT_EQ(picture.Height(), int(f.Side));
        EXPECT_EQ(picture.Bitmap().Pixel(int(whiteX), int(whiteY)), clWhite);
        // The black neighbour shows that the white pixel is exactly where it was put, not smeared
        // or shifted by unpacking or interlacing.
        EXPECT_EQ(picture.Bitmap().Pixel(int(whiteX) - 1, int(whiteY)), clBlack);
        EXPECT_EQ(picture.Bitmap().Pixel(int(f.Side) - 1, int(f.Side) - 1), clBlack);
    }
}

TEST_F(PictureFiles, PictureLoadsAndSavesByExtension) {
    TPicture picture;
    int changes = 0;
    struct Counter : TObject {
        int* Count;
        void Changed(TObject*) { ++*Count; }
    } counter;
    counter.Count = &changes;
    picture.OnChange = TNotifyEvent(&counter, &Counter::Changed);
    picture.Bitmap().Define(pf24bit, 3, 2);
    Paint(picture.Bitmap());
    // The capital extension checks that the format is chosen without regard to case.
    picture.SaveToFile(File("a.PNG"));
    picture.SaveToFile(File("a.bmp"));
    TPicture png, bmp;
    png.LoadFromFile(File("a.PNG"));
    bmp.LoadFromFile(File("a.bmp"));
    EXPECT_TRUE(Is<TPngImage>(png.Graphic()));
    // A PNG image also counts as a TBitmap, so the bitmap case has to rule out the derived class
    // as well.
    EXPECT_TRUE(Is<TBitmap>(bmp.Graphic()) && !Is<TPngImage>(bmp.Graphic()));
    EXPECT_EQ(PixelsOf(png.Bitmap()), PixelsOf(picture.Bitmap()));
    EXPECT_EQ(PixelsOf(bmp.Bitmap()), PixelsOf(picture.Bitmap()));
    changes = 0;
    picture.LoadFromFile(File("a.bmp"));
    picture.Bitmap().SetPixel(0, 0, clRed);  // pixel writes are not change notices
    picture.Bitmap().SetSize(1, 1);
    // One notice comes from the load and one from SetSize.
    EXPECT_EQ(changes, 2);
}

TEST_F(PictureFiles, MisnamedAndUnknownFilesAreRefused) {
    TPicture picture;
    picture.Bitmap().Define(pf24bit, 2, 2);
    picture.SaveToFile(File("real.png"));
    fs::copy_file(File("real.png"), File("fake.bmp"));
    TPicture loaded;
    try {
        loaded.LoadFromFile(File("fake.bmp"));
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Cannot load picture \"" + File("fake.bmp") +
                                   "\": Not a Windows bitmap: the \"BM\" signature is missing");
    }
    // A failed load into an empty picture must not leave a half-made graphic behind.
    EXPECT_EQ(loaded.Graphic(), nullptr);
    try {
        // No such file exists, so this message also shows that the extension is judged before the
        // file is opened.
        loaded.LoadFromFile(File("real.gif"));
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Unknown picture file extension (.gif)");
    }
    EXPECT_THROW(loaded.LoadFromFile(File("missing.png")), EFOpenError);
}

}  // namespace
}  // namespace kavori
