// Graphics and bitmaps of the platform: the abstract graphic (a picture that can be loaded,
// saved and drawn into a bitmap) and the device-independent bitmap with its pixel formats,
// palettes, scan lines and stretched drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Picture data that cannot be read, an unsupported format or an impossible size.
KAVORI_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

// Bits per pixel of a bitmap: indexed through a palette (1, 4, 8) or direct (24: blue, green,
// red; 32: blue, green, red, alpha).
enum TPixelFormat : uint8_t { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

struct TPaletteEntry {
    uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
    bool operator==(const TPaletteEntry&) const = default;
};

// The largest picture the platform accepts, in pixels (256 MiB at 32 bits per pixel), and the
// largest side.
inline constexpr int64_t cMaxGraphicPixels = int64_t(1) << 26;
inline constexpr int cMaxGraphicSide = 65535;

// Raises EInvalidGraphic unless width x height is a size a graphic may have.
void CheckGraphicSize(int64_t width, int64_t height);

class TBitmap;

class TGraphic : public TPersistent {
    KAVORI_CLASS(TGraphic, TPersistent)
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    // Draws the whole graphic stretched into the rectangle of the target (clipped to it).
    virtual void DrawInto(TBitmap& target, const TRect& rect) const = 0;
    // Reads and writes the graphic in its own file format. Bad data raises EInvalidGraphic.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    TNotifyEvent OnChange;

protected:
    void Changed() { OnChange(this); }
};

using TGraphicClass = TClass;

class TBitmap : public TGraphic {
    KAVORI_CLASS(TBitmap, TGraphic)
public:
    TBitmap() = default;

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    // Resizing keeps the pixels of the area both sizes share; new pixels are zero.
    void SetWidth(int width) { SetSize(width, FHeight); }
    void SetHeight(int height) { SetSize(FWidth, height); }
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels; indexed formats map each colour to the nearest palette entry.
    void SetPixelFormat(TPixelFormat format);
    int BitsPerPixel() const;
    // Bytes per scan line: rows are padded to whole 32-bit words.
    int RowStride() const;

    // Row y of the picture, 0 being the top; an index outside raises EInvalidGraphic.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;

    // Indexed formats: 2, 16 or 256 entries; a new bitmap of such a format gets a default
    // palette (black and white; the sixteen basic colours; a 6 x 6 x 6 cube and greys).
    const std::vector<TPaletteEntry>& Palette() const { return FPalette; }
    void SetPalette(const std::vector<TPaletteEntry>& palette);

    // A pixel as a colour value (0x00BBGGRR); writing to an indexed bitmap stores the nearest
    // palette entry, writing to a 32-bit one makes the pixel opaque.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    void Draw(int x, int y, const TGraphic& graphic);
    void StretchDraw(const TRect& rect, const TGraphic& graphic);
    void DrawInto(TBitmap& target, const TRect& rect) const override;

    // From another bitmap (a copy of format, palette and pixels) or null (empty).
    void Assign(const TPersistent* source) override;
    // Windows bitmap files.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    // Gives the bitmap a new format and size with zeroed pixels, without a change notice;
    // the picture readers fill it afterwards.
    void Define(TPixelFormat format, int width, int height);

private:
    uint8_t* Row(int y) { return FPixels.data() + size_t(y) * size_t(RowStride()); }
    const uint8_t* Row(int y) const { return FPixels.data() + size_t(y) * size_t(RowStride()); }
    int PaletteIndex(int x, int y) const;
    uint8_t NearestPaletteIndex(TColor color) const;

    TPixelFormat FPixelFormat = pf24bit;
    int FWidth = 0, FHeight = 0;
    std::vector<TPaletteEntry> FPalette;
    std::vector<uint8_t> FPixels;
};

}  // namespace kavori
KAVORI_EXPORT_END
