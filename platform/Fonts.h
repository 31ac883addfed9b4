// The font of a form or control: character set, colour, height, face name and style, as form
// descriptions store them ("Font.Charset = DEFAULT_CHARSET", "Font.Color = clWindowText").
#pragma once

#include <cstdint>
#include <string>

#include "platform/Colors.h"
#include "platform/Components.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

using TFontCharset = uint8_t;

inline constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2,
                              MAC_CHARSET = 77, SHIFTJIS_CHARSET = 128, HANGEUL_CHARSET = 129,
                              JOHAB_CHARSET = 130, GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136,
                              GREEK_CHARSET = 161, TURKISH_CHARSET = 162, VIETNAMESE_CHARSET = 163,
                              HEBREW_CHARSET = 177, ARABIC_CHARSET = 178, BALTIC_CHARSET = 186,
                              RUSSIAN_CHARSET = 204, THAI_CHARSET = 222, EASTEUROPE_CHARSET = 238,
                              OEM_CHARSET = 255;

// The character-set names as the identifier map of an integer property.
const TIntIdentMap& CharsetIdents();

KAVORI_ENUM(TFontStyle, uint8_t, kFontStyleNames, fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = TSet<TFontStyle>;

// Height is in pixels: negative for the character height without internal leading (the form
// of stored fonts), positive for the cell height. Size is in points at PixelsPerInch. Every
// change fires OnChange. All published properties are always stored, as forms store them.
class TFont : public TPersistent {
    KAVORI_CLASS(TFont, TPersistent)
public:
    static void Publish(TPublisher<TFont>& p);

    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t value);
    const std::string& Name() const { return FName; }
    void SetName(const std::string& value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles value);
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t value) { FPixelsPerInch = value; }
    // Points, rounded: -Height * 72 / PixelsPerInch; setting it sets a negative Height.
    int32_t Size() const;
    void SetSize(int32_t points);

    void Assign(const TPersistent* source) override;

    TNotifyEvent OnChange;

private:
    void Changed();

    TFontCharset FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    int32_t FHeight = -11;
    std::string FName = "MS Sans Serif";
    TFontStyles FStyle;
    int32_t FPixelsPerInch = 96;
};

}  // namespace kavori
KAVORI_EXPORT_END
