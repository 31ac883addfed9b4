// The 32-bit upload buffer: sizes, row order and conversion from pictures, the alpha
// operations, and uploads (recorded, and real on Mesa).
#include <gtest/gtest.h>

#include "materials/GLGraphics.h"
#include "scene/GLMisc.h"
#include "tests/materials/MaterialsFixtures.h"
#include "tests/support/GLRecorder.h"

namespace kavori {
namespace {

using Calls = std::vector<std::string>;
using Pixel = std::vector<uint8_t>;

// Returns the four bytes at column x of a stored row. Row 0 is the first row in memory, so whether
// it is the picture's top or bottom depends on how the bitmap was filled. Rows follow each other
// without padding: in a bitmap 4 wide, pixel (3, 1) starts at byte (1 * 4 + 3) * 4 = 28. Nothing
// checks the range.
Pixel PixelAt(const TGLBitmap32& bitmap, int x, int row) {
    const uint8_t* p = bitmap.Data() + (size_t(row) * size_t(bitmap.Width()) + size_t(x)) * 4;
    return Pixel(p, p + 4);
}

// A 4 x 2 picture: top row red, bottom row blue.
TBitmap TwoRows(TPixelFormat format) {
    TBitmap bitmap;
    test::FillBitmap(bitmap, 4, 2, clBlue, format);
    for (int x = 0; x < 4; ++x) bitmap.SetPixel(x, 0, clRed);
    return bitmap;
}

TEST(GLBitmap32, WidthRoundsUpToFourAndNegativeSizesFail) {
    // Pairs of requested and stored width. Asking for 5 stores 8, so with a height of 2 the buffer
    // holds 8 * 2 * 4 = 64 bytes. Zero stays zero instead of becoming 4.
    const std::pair<int, int> widths[] = {{1, 4}, {5, 8}, {256, 256}, {0, 0}};
    for (auto [asked, stored] : widths) {
        TGLBitmap32 bitmap;
        bitmap.SetHeight(2);
        bitmap.SetWidth(asked);
        EXPECT_EQ(bitmap.Width(), stored);
        EXPECT_EQ(bitmap.DataSize(), stored * 2 * 4);
    }
    TGLBitmap32 bitmap;
    EXPECT_TRUE(bitmap.IsEmpty());
    try {
        bitmap.SetWidth(-1);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        // Only the start of the message is compared, because the number that follows it moves
        // whenever the source is edited.
        EXPECT_TRUE(
            std::string_view(e.Message()).starts_with("Assertion failure (GLGraphics, line "))
            << e.Message();
    }
    EXPECT_THROW(bitmap.SetHeight(-1), EAssertionFailed);
    EXPECT_THROW(bitmap.SetHeight(70000), EInvalidGraphic);  // beyond any picture: refused
}

TEST(GLBitmap32, PicturesArriveInOpenGLRowOrder) {
    // Every format must end as the same RGBA bytes, although each reaches them from a different
    // pixel layout.
    for (TPixelFormat format : {pf24bit, pf32bit, pf8bit}) {
        SCOPED_TRACE(testing::Message() << int(format));
        TBitmap picture = TwoRows(format);
        TGLBitmap32 bitmap;
        bitmap.Assign(&picture);
        ASSERT_EQ(bitmap.Width(), 4);
        EXPECT_EQ(PixelAt(bitmap, 0, 0), (Pixel{0, 0, 255, 255}));  // the bottom row first
        EXPECT_EQ(PixelAt(bitmap, 3, 1), (Pixel{255, 0, 0, 255}));
        // The flag acts during Assign, so the picture is assigned again. The first stored row is
        // now the picture's top row, which is red.
        bitmap.SetReverseRowsOnAssign(true);
        bitmap.Assign(&picture);
        EXPECT_EQ(PixelAt(bitmap, 0, 0), (Pixel{255, 0, 0, 255}));
    }
}

TEST(GLBitmap32, ConvertersAndOtherSources) {
    const uint8_t bgr[] = {10, 20, 30, 40, 50, 60};
    uint8_t rgba[8] = {};
    // The count is in pixels: 2 reads six bytes and writes eight. Red and blue change places and
    // the missing alpha becomes 255.
    PackBgrRowAsRgba(bgr, rgba, 2);
    EXPECT_EQ(Pixel(rgba, rgba + 8), (Pixel{30, 20, 10, 255, 60, 50, 40, 255}));
    const uint8_t bgra[] = {1, 2, 3, 4};
    // One pixel overwrites just the first four bytes of the array, so only those are compared. The
    // fourth source byte is kept as alpha.
    PackBgraRowAsRgba(bgra, rgba, 1);
    EXPECT_EQ(Pixel(rgba, rgba + 4), (Pixel{3, 2, 1, 4}));

    TBitmap alpha = TwoRows(pf32bit);
    // Byte 3 of a 32-bit row is its first pixel's alpha. The lower scan line becomes stored row 0,
    // so the 9 must turn up there and must not be replaced by 255.
    alpha.ScanLine(1)[3] = 9;  // bottom-left pixel
    TGLBitmap32 bitmap;
    bitmap.Assign(&alpha);
    EXPECT_EQ(PixelAt(bitmap, 0, 0)[3], 9);

    TBitmap odd;
    test::FillBitmap(odd, 30, 30, clLime);
    odd.SetPixel(29, 29, clRed);
    bitmap.Assign(&odd);  // stretched to a width of 32
    EXPECT_EQ(bitmap.Width(), 32);
    EXPECT_EQ(bitmap.Height(), 30);
    // Stored row 0 is the picture's bottom row, where the red pixel is. Stretching 30 columns to
    // 32 moves column 29 to the last column, 31. Had the row been padded instead, red would still
    // be at column 29, which the next check finds lime.
    EXPECT_EQ(PixelAt(bitmap, 31, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(bitmap, 29, 0), (Pixel{0, 255, 0, 255}));

    TBitmap oneRow;
    test::FillBitmap(oneRow, 4, 1, clWhite);
    bitmap.Assign(&oneRow);
    EXPECT_EQ(bitmap.DataSize(), 16);
    EXPECT_EQ(PixelAt(bitmap, 3, 0), (Pixel{255, 255, 255, 255}));

    TGLBitmap32 copy;
    copy.Assign(&bitmap);
    EXPECT_EQ(PixelAt(copy, 3, 0), PixelAt(bitmap, 3, 0));
    // Assigning null empties the bitmap without an error, and the object can be filled again
    // afterwards.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.DataSize(), 0);
    copy.Assign(&oneRow);
    EXPECT_EQ(copy.DataSize(), 16);
    TPicture picture;  // not a graphic
    EXPECT_THROW(copy.Assign(&picture), EConvertError);
    // The direct converters assert on input that Assign adapts: both of these pictures went
    // through Assign above without an error.
    EXPECT_THROW(copy.AssignFrom32BitBitmap(oneRow), EAssertionFailed);
    EXPECT_THROW(copy.AssignFrom24BitBitmap(odd), EAssertionFailed);
}

TEST(GLBitmap32, AlphaOperations) {
    struct Case {
        const char* Name;
        void (*Operation)(TGLBitmap32&);
        Pixel Rgb;
        uint8_t Alpha;
    };
    // Intensity is the mean of the three colours: (30 + 60 + 91) / 3 gives 60. The root works on
    // the alpha already present, scaled to the byte range: for 1 it is sqrt(1 * 255) = 15.97, cut
    // to 15, and for 255 it stays 255. TColor holds red in its low byte, so 0x030201 matches the
    // pixel {1, 2, 3}. The pointer case passes the second pixel, whose red is 200, so the pixels
    // checked below do not match it and become opaque.
    const Case cases[] = {
        {"intensity", [](TGLBitmap32& b) { b.SetAlphaFromIntensity(); }, {30, 60, 91}, 60},
        {"sqrt of white",
         [](TGLBitmap32& b) { b.SetAlphaFromIntensity(), b.SetAlphaFromSqrtIntensity(); },
         {255, 255, 255},
         255},
        {"sqrt of 1",
         [](TGLBitmap32& b) { b.SetAlphaFromIntensity(), b.SetAlphaFromSqrtIntensity(); },
         {1, 1, 1},
         15},
        {"black is transparent",
         [](TGLBitmap32& b) { b.SetAlphaTransparentForColor(clBlack); },
         {0, 0, 0},
         0},
        {"almost black is not",
         [](TGLBitmap32& b) { b.SetAlphaTransparentForColor(clBlack); },
         {0, 0, 1},
         255},
        {"named colour",
         [](TGLBitmap32& b) { b.SetAlphaTransparentForColor(TColor(0x030201)); },
         {1, 2, 3},
         0},
        {"first pixel's colour",
         [](TGLBitmap32& b) { b.SetAlphaTransparentForColor(b.Data() + 4); },
         {7, 7, 7},
         255},
        {"value", [](TGLBitmap32& b) { b.SetAlphaToValue(128); }, {9, 9, 9}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGLBitmap32 bitmap;
        bitmap.SetWidth(4);
        bitmap.SetHeight(1);
        for (int i = 0; i < 16; i += 4) {
            std::copy(c.Rgb.begin(), c.Rgb.end(), bitmap.Data() + i);
            // The starting alpha of 1 is expected by no case, so an operation that leaves alpha
            // alone cannot pass.
            bitmap.Data()[i + 3] = 1;
        }
        bitmap.Data()[4] = 200;  // the second pixel differs
        c.Operation(bitmap);
        // Bytes 3 and 15 are the alphas of the first and last of the four pixels, so a loop that
        // stops early is noticed.
        EXPECT_EQ(bitmap.Data()[3], c.Alpha);
        EXPECT_EQ(bitmap.Data()[15], c.Alpha);
        EXPECT_EQ((Pixel{bitmap.Data()[0], bitmap.Data()[1], bitmap.Data()[2]}),
                  c.Rgb);  // colours untouched
    }
}

// The pixels are left unset, so users of this helper compare calls and sizes, not image content.
// The widths passed here are multiples of four and are stored unrounded.
TGLBitmap32 Sized(int width, int height) {
    TGLBitmap32 bitmap;
    bitmap.SetWidth(width);
    bitmap.SetHeight(height);
    return bitmap;
}

TEST(GLBitmap32, UploadCallsByFilterAndSize) {
    struct Case {
        const char* Name;
        int Width, Height;
        TGLMinFilter Filter;
        bool DriverMipmaps;
        Calls Expected;
    };
    const Case cases[] = {
        {"power of two, one level",
         64,
         32,
         miLinear,
         true,
         {"glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)"}},
        {"scaled, one level",
         100,
         50,
         miNearest,
         false,
         {"gluScaleImage(GL_RGBA, 100, 50, GL_UNSIGNED_BYTE, ptr, 128, 64, GL_UNSIGNED_BYTE, ptr)",
          "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)"}},
        {"driver mipmaps",
         64,
         64,
         miLinearMipmapLinear,
         true,
         {"glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1)",
          "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)"}},
        {"GLU mipmaps",
         64,
         64,
         miNearestMipmapNearest,
         false,
         {"gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, ptr)"}},
    };
    // The flag is global and is put back after the loop, so that later tests see the driver's own
    // answer.
    bool saved = GL_SGIS_generate_mipmap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // For a filter with mipmaps the flag chooses between the driver's generation and GLU's.
        // The first case sets it with a plain linear filter, where it must have no effect.
        GL_SGIS_generate_mipmap = c.DriverMipmaps;
        TGLBitmap32 bitmap = Sized(c.Width, c.Height);
        test::GLRecorder recorder;
        int width = -1, height = -1;
        bitmap.UploadToTexture(GL_TEXTURE_2D, c.Filter, GL_RGBA, width, height);
        // The texture size limit is asked for before each upload, even when the size needs no
        // change.
        Calls expected{"glGetIntegerv(GL_MAX_TEXTURE_SIZE, ptr)"};
        expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
        EXPECT_EQ(recorder.Calls(), expected);
        EXPECT_EQ(width, NextPowerOfTwo(c.Width));
    }
    GL_SGIS_generate_mipmap = saved;
    test::GLRecorder recorder;
    int width = -1, height = -1;
    // An empty bitmap returns before any OpenGL call, even the size query, and leaves the output
    // sizes at -1.
    TGLBitmap32().UploadToTexture(GL_TEXTURE_2D, miLinear, GL_RGBA, width, height);
    EXPECT_EQ(recorder.Calls(), Calls{});
    EXPECT_EQ(width, -1);
}

// Holds the real function while the replacement is installed. An OpenGL entry point is a plain
// function pointer and cannot carry state, so the variable sits outside the test.
PFN_glGetIntegerv gRealGetIntegerv;
void GetIntegervWithSmallLimit(GLenum name, GLint* value) {
    if (name == GL_MAX_TEXTURE_SIZE)
        *value = 256;
    else
        gRealGetIntegerv(name, value);
}

class GLBitmap32Upload : public test::MesaContext {};

TEST_F(GLBitmap32Upload, ScalesToPowersOfTwoWithinTheDriversLimit) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    int width = 0, height = 0;
    Sized(100, 50).UploadToTexture(GL_TEXTURE_2D, miLinear, GL_RGBA, width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(128, 64));
    EXPECT_EQ(test::TextureSize(GL_TEXTURE_2D), std::make_pair(128, 64));
    gRealGetIntegerv = glGetIntegerv;
    glGetIntegerv = GetIntegervWithSmallLimit;
    // 300 would round up to 512, which is above the reported limit of 256, so both sides end at
    // 256.
    Sized(300, 300).UploadToTexture(GL_TEXTURE_2D, miLinearMipmapLinear, GL_RGBA, width, height);
    glGetIntegerv = gRealGetIntegerv;
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(256, 256));
    EXPECT_EQ(test::TextureSize(GL_TEXTURE_2D), std::make_pair(256, 256));
    GLint levels = 0;
    // 256 halved eight times is 1, so level 8 is the last one. The variable receives that level's
    // width, not a number of levels.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &levels);
    EXPECT_EQ(levels, 1);  // a full mipmap chain down to 1 x 1
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &name);
}

}  // namespace
}  // namespace kavori
