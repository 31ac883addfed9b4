/*
 * Copies a window's pixels from the X server into a plain array of 8-bit RGB values and can write
 * such an array as a PNG. The capture converts through the image's channel masks, so the
 * comparison and the PNG writer need not know the visual's layout.
 */
#include "tests/support/WindowCapture.h"

#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace kavori::test {

namespace {

// The value of a channel whose bits the mask selects, scaled to 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // An empty mask has no set bit for the loop below to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    // Scales the channel's largest value to 255: with mask 0xF800 the shift is 11 and max is 31,
    // so pixel 0x8000 gives 16 * 255 / 31 = 131.
    return uint32_t(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

size_t WindowPixels::CountOther(uint32_t rgb) const {
    size_t count = 0;
    // Compares all 32 bits, so rgb must have a zero top byte, as captured pixels do.
    for (uint32_t pixel : Pixels) count += pixel != rgb;
    return count;
}

WindowPixels CaptureWindow(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        throw std::runtime_error("not a window");
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("XGetImage failed");
    WindowPixels result;
    result.Width = attributes.width;
    result.Height = attributes.height;
    result.Pixels.reserve(size_t(result.Width) * size_t(result.Height));
    for (int y = 0; y < result.Height; ++y)
        for (int x = 0; x < result.Width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            result.Pixels.push_back(Channel(pixel, image->red_mask) << 16 |
                                    Channel(pixel, image->green_mask) << 8 |
                                    Channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return result;
}

std::string SavePng(const WindowPixels& image, const std::string& name) {
    const std::string fileName = name + ".png";
    FILE* volatile file = std::fopen(fileName.c_str(), "wb");  // read again after a libpng error
    if (!file) return {};
    std::vector<png_byte> row(size_t(image.Width) *
                              3);  // before the jump target, so it stays valid
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in any later call jumps back here with a nonzero result and takes the cleanup
    // path, which returns an empty name. The test of info comes first because png may be null.
    // Neither pointer is changed after setjmp, so both are still valid after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return {};
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.Width), png_uint_32(image.Height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const uint32_t pixel = image.At(x, y);
            // The casts keep the low 8 bits: 0x00112233 becomes the bytes 0x11, 0x22, 0x33.
            row[size_t(x) * 3] = png_byte(pixel >> 16);
            row[size_t(x) * 3 + 1] = png_byte(pixel >> 8);
            row[size_t(x) * 3 + 2] = png_byte(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return fileName;
}

}  // namespace kavori::test
