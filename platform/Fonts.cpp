/*
 * Holds a font's attributes, publishes them for form descriptions and reports changes. The setters
 * store a new value and then call Changed, which fires OnChange; setting the present value does
 * nothing. Size is not stored but converted from and to Height. One table of character-set names
 * serves both directions of the identifier map.
 */
#include "platform/Fonts.h"

#include <cmath>
#include <string_view>
#include <utility>

namespace kavori {

namespace {

constexpr std::pair<TFontCharset, std::string_view> kCharsetNames[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"},
    {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {MAC_CHARSET, "MAC_CHARSET"},
    {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},
    {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {JOHAB_CHARSET, "JOHAB_CHARSET"},
    {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
    {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"},
    {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"},
    {ARABIC_CHARSET, "ARABIC_CHARSET"},
    {BALTIC_CHARSET, "BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
    {THAI_CHARSET, "THAI_CHARSET"},
    {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
    {OEM_CHARSET, "OEM_CHARSET"},
};

}  // namespace

// Built on the first call and kept until the program ends, so Publish can hand out its address.
const TIntIdentMap& CharsetIdents() {
    static const TIntIdentMap map{[](int64_t value) -> std::optional<std::string> {
                                      for (const auto& [charset, name] : kCharsetNames)
                                          if (charset == value) return std::string(name);
                                      return std::nullopt;
                                  },
                                  [](std::string_view ident) -> std::optional<int64_t> {
                                      for (const auto& [charset, name] : kCharsetNames)
                                          if (SameText(name, ident)) return charset;
                                      return std::nullopt;
                                  }};
    return map;
}

void TFont::Publish(TPublisher<TFont>& p) {
    p.Integer("Charset", &TFont::Charset, &TFont::SetCharset).IdentMap = &CharsetIdents();
    p.Integer("Color", &TFont::Color, &TFont::SetColor).IdentMap = &ColorIdents();
    p.Integer("Height", &TFont::Height, &TFont::SetHeight);
    p.String("Name", &TFont::Name, &TFont::SetName);
    p.Set("Style", &TFont::Style, &TFont::SetStyle, kFontStyleNames).HasDefault = false;
}

// The handler runs inside the setter, after the field has its new value.
void TFont::Changed() { OnChange(this); }

void TFont::SetCharset(TFontCharset value) {
    if (value == FCharset) return;
    FCharset = value;
    Changed();
}

void TFont::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    Changed();
}

void TFont::SetHeight(int32_t value) {
    if (value == FHeight) return;
    FHeight = value;
    Changed();
}

void TFont::SetName(const std::string& value) {
    if (value == FName) return;
    FName = value;
    Changed();
}

void TFont::SetStyle(TFontStyles value) {
    if (value == FStyle) return;
    FStyle = value;
    Changed();
}

// The default Height of -11 at 96 pixels per inch gives 11 * 72 / 96 = 8.25, so 8 points. A
// positive Height gives a negative Size.
int32_t TFont::Size() const {
    return int32_t(std::lround(-double(FHeight) * 72.0 / FPixelsPerInch));
}

// 8 points at 96 pixels per inch are 10.67 pixels, stored as -11, which Size turns back into 8.
void TFont::SetSize(int32_t points) {
    SetHeight(-int32_t(std::lround(double(points) * FPixelsPerInch / 72.0)));
}

// A source that is null or not a font is left to the base class. The fields are copied directly,
// not through the setters, so OnChange fires once, even when nothing differs. The handler and the
// pixels per inch stay the target's own.
void TFont::Assign(const TPersistent* source) {
    auto* font = dynamic_cast<const TFont*>(source);
    if (font == nullptr) return TPersistent::Assign(source);
    FCharset = font->FCharset;
    FColor = font->FColor;
    FHeight = font->FHeight;
    FName = font->FName;
    FStyle = font->FStyle;
    Changed();
}

}  // namespace kavori
