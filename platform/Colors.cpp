#include "platform/Colors.h"

#include <array>
#include <utility>

#include "platform/TypInfo.h"

namespace kavori {

namespace {

// The theme: 0x00BBGGRR per system colour index (the classic light grey desktop theme).
constexpr std::array<int32_t, 25> kSystemColors = {
    0xC8C8C8,  // scroll bar
    0xA56E3A,  // desktop background
    0x6A240A,  // active caption
    0x808080,  // inactive caption
    0xC8D0D4,  // menu
    0xFFFFFF,  // window
    0x000000,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0xFFFFFF,  // caption text
    0xC8D0D4,  // active border
    0xC8D0D4,  // inactive border
    0x808080,  // application work space
    0x6A240A,  // highlight
    0xFFFFFF,  // highlight text
    0xC8D0D4,  // button face: RGB (212, 208, 200)
    0x808080,  // button shadow
    0x808080,  // grey text
    0x000000,  // button text
    0xC8D0D4,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x404040,  // 3-D dark shadow
    0xC8D0D4,  // 3-D light
    0x000000,  // tooltip text
    0xE1FFFF,  // tooltip background
};

constexpr std::pair<TColor, std::string_view> kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

}  // namespace

int32_t ColorToRGB(TColor color) {
    if ((color & clSystemColor) != clSystemColor) return color;
    const uint32_t index = uint32_t(color) & 0xFF;
    return index < kSystemColors.size() ? kSystemColors[index] : 0;
}

std::optional<std::string> ColorToIdent(TColor color) {
    for (const auto& [value, name] : kColorNames)
        if (value == color) return std::string(name);
    return std::nullopt;
}

std::optional<TColor> IdentToColor(std::string_view ident) {
    for (const auto& [value, name] : kColorNames) {
        if (name.size() != ident.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = (name[i] | 0x20) == (ident[i] | 0x20);
        if (same) return value;
    }
    return std::nullopt;
}

const TIntIdentMap& ColorIdents() {
    static const TIntIdentMap map{
        [](int64_t value) -> std::optional<std::string> {
            return std::in_range<TColor>(value) ? ColorToIdent(TColor(value)) : std::nullopt;
        },
        [](std::string_view ident) -> std::optional<int64_t> {
            if (std::optional<TColor> color = IdentToColor(ident)) return *color;
            return std::nullopt;
        }};
    return map;
}

}  // namespace kavori
