/*
 * Stores pixels in rows padded to 32 bits, as palette indexes up to 8 bits per pixel and as blue,
 * green, red bytes above that. Pixel and SetPixel translate between this storage and TColor, and
 * format conversion and drawing go through them. Define sets format, size, default palette and
 * zeroed pixels together, without calling Changed, which is left to its callers. Resizing,
 * converting and loading keep the old pixels until the new storage or image has been obtained.
 */
#include "platform/Bitmaps.h"

#include <algorithm>
#include <cstring>

#include "platform/BmpFormat.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

// Indexed by TPixelFormat, so the entries must follow the order of that enumeration.
constexpr int cBitsPerPixel[] = {1, 4, 8, 24, 32};

// TColor keeps red in the low byte, while an entry starts with blue: 0x0000FF, pure red, becomes
// {0, 0, 255, 0}.
TPaletteEntry Entry(TColor color) {
    return {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), 0};
}

TColor EntryColor(const TPaletteEntry& e) {
    return TColor(e.Red | (e.Green << 8) | (e.Blue << 16));
}

std::vector<TPaletteEntry> DefaultPalette(TPixelFormat format) {
    if (format == pf1bit) return {Entry(clBlack), Entry(clWhite)};
    if (format == pf4bit) {
        std::vector<TPaletteEntry> basic;
        for (TColor c : {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray,
                         clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite})
            basic.push_back(Entry(c));
        return basic;
    }
    if (format != pf8bit) return {};
    // A 6 x 6 x 6 colour cube with steps of 51, from 0 to 255. Blue varies fastest, so levels r,
    // g, b are at index 36r + 6g + b.
    std::vector<TPaletteEntry> cube;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                cube.push_back({uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0});
    // The cube takes 216 entries; the remaining 40 are greys from 8 to 242 in steps of 6.
    for (int i = 0; cube.size() < 256; ++i) {
        auto v = uint8_t(8 + i * 6);
        cube.push_back({v, v, v, 0});
    }
    return cube;
}

// The squared distance orders colours as the distance itself would, without a root. Its maximum, 3
// * 255 * 255 = 195075, fits an int.
int ColorDistance(TColor a, const TPaletteEntry& e) {
    int dr = (a & 0xFF) - e.Red, dg = ((a >> 8) & 0xFF) - e.Green, db = ((a >> 16) & 0xFF) - e.Blue;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

void CheckGraphicSize(int64_t width, int64_t height) {
    if (width < 0 || height < 0)
        throw EInvalidGraphic(Format("Invalid picture size %d x %d", width, height));
    // The sides are tested first, so the product is only formed from values within the side limit.
    // Zero sizes pass.
    if (width > cMaxGraphicSide || height > cMaxGraphicSide || width * height > cMaxGraphicPixels)
        throw EInvalidGraphic(Format("Picture size %d x %d is too large", width, height));
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) const {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

int TBitmap::BitsPerPixel() const { return cBitsPerPixel[FPixelFormat]; }

// Rounds the bits up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32
// * 4 gives 32 bytes.
int TBitmap::RowStride() const { return int((int64_t(FWidth) * BitsPerPixel() + 31) / 32 * 4); }

void TBitmap::Define(TPixelFormat format, int width, int height) {
    // Both checks come before the first assignment, so a refused format or size leaves the bitmap
    // as it was.
    if (format > pf32bit) throw EInvalidGraphic("Unsupported pixel format");
    CheckGraphicSize(width, height);
    FPixelFormat = format;
    FWidth = width;
    FHeight = height;
    FPalette = DefaultPalette(format);
    FPixels.assign(size_t(RowStride()) * size_t(height), 0);
}

void TBitmap::SetSize(int width, int height) {
    if (width == FWidth && height == FHeight) return;
    TBitmap old;
    old.FPixelFormat = FPixelFormat;
    // The old size and pixels move into a temporary, from which they are copied below. If Define
    // refuses the new size, the guard swaps them back.
    std::swap(old.FWidth, FWidth);
    std::swap(old.FHeight, FHeight);
    std::swap(old.FPixels, FPixels);
    // Define installs the default palette, so the current one is saved and put back; the copied
    // indexes would otherwise show other colours.
    std::vector<TPaletteEntry> palette = FPalette;
    TExitAction giveBack([&]() noexcept {
        std::swap(old.FWidth, FWidth);
        std::swap(old.FHeight, FHeight);
        std::swap(old.FPixels, FPixels);
    });
    Define(FPixelFormat, width, height);
    giveBack.Dismiss();
    FPalette = palette;
    // Rounded up so that a partly used last byte is copied too: 10 pixels of 1 bit need 2 bytes.
    // Rows and columns beyond the old size stay zero.
    auto bytes = size_t((int64_t(std::min(width, old.FWidth)) * BitsPerPixel() + 7) / 8);
    for (int y = 0; y < std::min(height, old.FHeight); ++y) std::memcpy(Row(y), old.Row(y), bytes);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == FPixelFormat) return;
    // Converting in a separate bitmap leaves this one intact if Define throws. Indexed targets get
    // the nearest colours of the default palette, and a 32-bit target gets alpha 255 throughout.
    TBitmap converted;
    converted.Define(format, FWidth, FHeight);
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) converted.SetPixel(x, y, Pixel(x, y));
    FPixelFormat = format;
    FPalette = std::move(converted.FPalette);
    FPixels = std::move(converted.FPixels);
    Changed();
}

uint8_t* TBitmap::ScanLine(int y) {
    if (y < 0 || y >= FHeight) throw EInvalidGraphic("Scan line index out of range");
    return Row(y);
}

const uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

void TBitmap::SetPalette(const std::vector<TPaletteEntry>& palette) {
    if (FPixelFormat > pf8bit)
        throw EInvalidGraphic("A bitmap of this pixel format has no palette");
    // The palette always gets exactly 2^bits entries, 16 for pf4bit: missing ones are zero,
    // surplus ones are dropped. Every index a pixel can hold therefore has an entry. The pixels
    // keep their indexes, so their colours change with the palette.
    size_t size = size_t(1) << BitsPerPixel();
    FPalette.assign(size, TPaletteEntry{});
    std::copy_n(palette.begin(), std::min(size, palette.size()), FPalette.begin());
    Changed();
}

// The leftmost pixel is in the highest bits: at 1 bit, x = 10 is bit 5 of byte 1; at 4 bits, x = 5
// is the low half of byte 2. Coordinates are not checked here; Pixel does that first.
int TBitmap::PaletteIndex(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (FPixelFormat) {
        case pf1bit:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case pf4bit:
            return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        default:
            return row[x];
    }
}

// Of equally near entries the lowest index wins, as min_element returns the first minimum.
uint8_t TBitmap::NearestPaletteIndex(TColor color) const {
    auto nearest =
        std::min_element(FPalette.begin(), FPalette.end(), [color](const auto& a, const auto& b) {
            return ColorDistance(color, a) < ColorDistance(color, b);
        });
    return uint8_t(nearest - FPalette.begin());
}

TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clBlack;
    if (FPixelFormat <= pf8bit) return EntryColor(FPalette[size_t(PaletteIndex(x, y))]);
    const uint8_t* p = Row(y) + size_t(x) * size_t(BitsPerPixel() / 8);
    return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    // System colours have to become plain RGB first, because the code below takes the value apart
    // into its components.
    color = ColorToRGB(color);
    uint8_t* row = Row(y);
    switch (FPixelFormat) {
        case pf1bit: {
            auto bit = uint8_t(0x80 >> (x % 8));
            row[x / 8] = uint8_t(NearestPaletteIndex(color) ? row[x / 8] | bit : row[x / 8] & ~bit);
            return;
        }
        case pf4bit: {
            int shift = x % 2 ? 0 : 4;
            // Clears only this pixel's half of the byte before inserting the index: 0xAB with
            // index 3 at an even x becomes 0x3B.
            row[x / 2] =
                uint8_t((row[x / 2] & ~(0xF << shift)) | (NearestPaletteIndex(color) << shift));
            return;
        }
        case pf8bit:
            row[x] = NearestPaletteIndex(color);
            return;
        default: {
            uint8_t* p = row + size_t(x) * size_t(BitsPerPixel() / 8);
            p[0] = uint8_t(color >> 16);
            p[1] = uint8_t(color >> 8);
            p[2] = uint8_t(color);
            // TColor carries no alpha here, so a pixel set by colour becomes opaque.
            if (FPixelFormat == pf32bit) p[3] = 255;
        }
    }
}

void TBitmap::Draw(int x, int y, const TGraphic& graphic) {
    StretchDraw({x, y, x + graphic.Width(), y + graphic.Height()}, graphic);
}

void TBitmap::StretchDraw(const TRect& rect, const TGraphic& graphic) {
    // The graphic paints itself, so each kind of graphic supplies its own DrawInto; the change is
    // announced once, after all pixels are set.
    graphic.DrawInto(*this, rect);
    Changed();
}

// Nearest-neighbour sampling of this bitmap into the target rectangle; 32-bit sources carry
// their alpha into 32-bit targets.
void TBitmap::DrawInto(TBitmap& target, const TRect& rect) const {
    if (Empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
    bool copyAlpha = FPixelFormat == pf32bit && target.FPixelFormat == pf32bit;
    // Only the loop bounds are clipped. Source positions are still measured from the unclipped
    // rectangle, so a partly hidden image is cut off, not squeezed.
    int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, target.FHeight);
    int left = std::max(rect.Left, 0), right = std::min(rect.Right, target.FWidth);
    for (int ty = top; ty < bottom; ++ty) {
        // Two source rows drawn 4 high are taken as 0, 0, 1, 1. The 64-bit product avoids overflow
        // with large rectangles.
        int sy = int(int64_t(ty - rect.Top) * FHeight / rect.Height());
        for (int tx = left; tx < right; ++tx) {
            int sx = int(int64_t(tx - rect.Left) * FWidth / rect.Width());
            target.SetPixel(tx, ty, Pixel(sx, sy));
            // Has to follow SetPixel, which has just set the target's alpha to 255.
            if (copyAlpha) target.Row(ty)[tx * 4 + 3] = Row(sy)[sx * 4 + 3];
        }
    }
}

void TBitmap::Assign(const TPersistent* source) {
    if (source == nullptr) {
        // Null leaves an empty 24-bit bitmap.
        Define(pf24bit, 0, 0);
        Changed();
    } else if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        if (bitmap == this) return;
        FPixelFormat = bitmap->FPixelFormat;
        FWidth = bitmap->FWidth;
        FHeight = bitmap->FHeight;
        FPalette = bitmap->FPalette;
        FPixels = bitmap->FPixels;
        Changed();
    } else {
        TGraphic::Assign(source);
    }
}

void TBitmap::LoadFromStream(TStream& stream) {
    // Reading into a temporary keeps the present image if ReadBmp throws; Assign then copies the
    // result and calls Changed.
    TBitmap loaded;
    ReadBmp(stream, loaded);
    Assign(&loaded);
}

void TBitmap::SaveToStream(TStream& stream) const { WriteBmp(stream, *this); }

}  // namespace kavori
