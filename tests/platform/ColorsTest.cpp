/*
 * Checks that system colors resolve to RGB values, plain ones pass through unchanged, and names
 * convert both ways.
 */
#include <gtest/gtest.h>

#include "platform/Colors.h"

namespace kavori {
namespace {

TEST(Colors, SystemColorsResolveThroughTheTheme) {
    EXPECT_EQ(clBtnFace, TColor(0xFF00000F));
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xC8D0D4);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
    // Index 200 must give 0 and not raise.
    EXPECT_EQ(ColorToRGB(SystemColor(TSystemColorIndex(200))), 0);
}

TEST(Colors, NamesRoundTripAndMatchWithoutCase) {
    for (TColor color : {clBtnFace, clWindowText, clRed, clWhite, clNone}) {
        const auto name = ColorToIdent(color);
        // Stops the test before an empty name is dereferenced below.
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(IdentToColor(*name), color);
    }
    EXPECT_EQ(ColorToIdent(clBtnFace), "clBtnFace");
    EXPECT_EQ(IdentToColor("CLBTNFACE"), clBtnFace);
    EXPECT_FALSE(ColorToIdent(0x123456).has_value());
    EXPECT_FALSE(IdentToColor("clNoSuchColour").has_value());
}

}  // namespace
}  // namespace kavori
