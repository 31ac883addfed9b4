/*
 * Converts form descriptions between their text and binary forms and checks the bytes, the error
 * texts and what a reader makes of the result. kCanonical is laid out as the converter itself
 * writes, so a trip through the binary form has to give back the same characters; looser spellings
 * are tested apart, because they come back normalised. Broken text and broken or cut-off binary
 * must both end in EReadError. One test goes further and loads the text into components, for which
 * the test classes are registered first.
 */
#include <gtest/gtest.h>

#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/platform/FormTestClasses.h"

namespace kavori::test {
namespace {

// Every construct of the text form, in the layout the converter writes.
const char* const kCanonical =
    "object Form1: TTestForm\n"
    "  Left = 337\n"
    "  Width = -32769\n"
    "  Caption = 'It''s '#233't'#233#13#10'x'\n"
    "  Ratio = 0.25s\n"
    "  Scale = 1.5\n"
    "  Huge = 1e+300\n"
    "  Odd = -INF\n"
    "  Odder = +NANs\n"
    "  NAN = INF\n"
    "  Align = alClient\n"
    "  Camera = Form1.GLCamera1\n"
    "  Visible = False\n"
    "  Shown = True\n"
    "  Link = nil\n"
    "  Font.Style = []\n"
    "  Options = [toAlpha, toGamma]\n"
    "  Lines = (\n"
    "    'a'\n"
    "    +INF\n"
    "    1\n"
    "    (\n"
    "      2))\n"
    "  Position.Coordinates = {\n"
    "    0000803F0000803F0000803F0000803F}\n"
    "  Data = {}\n"
    "  Items = <\n"
    "    item\n"
    "      Caption = 'one'\n"
    "    end\n"
    "    item\n"
    "    end>\n"
    "  Empty = <>\n"
    "  object Kavori1: TKavori\n"
    "    object Cube1: TCube\n"
    "    end\n"
    "  end\n"
    "  inherited Old: TOld [2]\n"
    "  end\n"
    "  object TAnonymous\n"
    "  end\n"
    "end\n";

TEST(TextForm, TextToBinaryToTextIsStable) {
    std::string binary = ObjectTextToBinary(kCanonical);
    EXPECT_EQ(ObjectBinaryToText(binary), kCanonical);
    EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(binary)), binary);
}

TEST(TextForm, TextGivesTheStreamsBytes) {
    const std::string text =
        "object Form1: TForm1\n"
        "  DepthOfView = 100\n"
        "  SpotCutOff = 180\n"
        "  Caption = 'Form1'\n"
        "  Align = alClient\n"
        "  OldCreateOrder = False\n"
        "  Font.Style = []\n"
        "  Position.Coordinates = {0000803F}\n"
        "end\n";
    // A hex escape takes in all hex digits that follow, so \x05 and Form1 are separate literals:
    // joined, the F would belong to the escape. Strings holding a zero byte need an explicit
    // length, since the conversion from a literal stops at the first zero. 100 fits one signed
    // byte and is written as 02 64; 180 does not and takes two, low byte first: 03 B4 00.
    std::string expected = "TPF0" +
                           std::string(
                               "\x06TForm1\x05"
                               "Form1",
                               13) +
                           "\x0B"
                           "DepthOfView"
                           "\x02\x64" +
                           "\x0A"
                           "SpotCutOff" +
                           std::string("\x03\xB4\x00", 3) +
                           "\x07"
                           "Caption"
                           "\x06\x05"
                           "Form1" +
                           "\x05"
                           "Align"
                           "\x07\x08"
                           "alClient" +
                           "\x0E"
                           "OldCreateOrder"
                           "\x08" +
                           "\x0A"
                           "Font.Style" +
                           std::string("\x0B\x00", 2) +
                           "\x14"
                           "Position.Coordinates" +
                           std::string("\x0A\x04\x00\x00\x00\x00\x00\x80\x3F", 9) +
                           std::string("\x00\x00", 2);
    EXPECT_EQ(ObjectTextToBinary(text), expected);
}

TEST(TextForm, StreamsConvertFromTheirPosition) {
    TStringStream text("junk" + std::string(kCanonical)), binary;
    // Skips the four characters of junk; a converter that rewound the stream would fail on them.
    text.SetPosition(4);
    ObjectTextToBinary(text, binary);
    EXPECT_EQ(binary.DataString(), ObjectTextToBinary(kCanonical));
    TStringStream atEnd("object A: TA\nend\n"), none;
    // At its end the stream has nothing left to read, which counts as empty text and not as
    // success.
    atEnd.Seek(0, soEnd);
    EXPECT_THROW(ObjectTextToBinary(atEnd, none), EReadError);
}

TEST(TextForm, LooserTextIsAccepted) {
    // Upper-case keywords, CR LF line ends, + between string pieces, $ for hexadecimal, free
    // spacing and a last line without a line end are accepted; #65 is the letter A, so the caption
    // becomes abA.
    const std::string text =
        "OBJECT F: TF\r\n"
        "  Caption = 'a' +\r\n"
        "    'b' + #65\r\n"
        "  Hex = $FF\r\n"
        "  Set = [ a,b ]\r\n"
        "  Bin = { 0A 0b\r\n  }\r\n"
        "END";
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(text)),
              "object F: TF\n  Caption = 'abA'\n  Hex = 255\n  Set = [a, b]\n  Bin = {\n    "
              "0A0B}\nend\n");
}

TEST(TextForm, BadTextNamesTheLine) {
    struct TCase {
        std::string Text;
        std::string Message;
    };
    const TCase cases[] = {
        {"", "'object' expected on line 1"},
        {"object A: TA\n  X = 'open\nend\n", "Unterminated string on line 2"},
        {"object A: TA\n  X = \nend\n", "'object' expected on line 4"},
        {"object A: TA\n  X = 99999999999\nend\n", "Integer out of range on line 2"},
        {"object A: TA\n  X = {0G}\nend\n", "Invalid binary value on line 2"},
        {"object A: TA\n  X = {0}\nend\n", "Odd number of hexadecimal digits"},
        {"object A: TA\n  X = <foo>\nend\n", "'item' expected on line 2"},
        {"object A: TA\n  X = [a b]\nend\n", "',' expected on line 2"},
        {"object A: TA\n  X = #55296\nend\n", "Invalid character code"},
        {"object A: TA\n  X = 1.5x\nend\n", "Invalid number"},
        {"object A: TA\n  X ? 1\nend\n", "Unexpected character #63 on line 2"},
        {"object A: TA\nend\nextra", "Text after the end of the form on line 3"},
        {"object A: TA\n  object B: TB\n", "'object' expected"},
        {std::string(100, '('), "'object' expected"},
        {"object A: T" + std::string(239, 'a') + "\nend\n", "Class name too long"},
    };
    for (const TCase& c : cases) {
        try {
            ObjectTextToBinary(c.Text);
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
        }
    }
    // The brackets balance, so it is the depth of 100 lists that is refused.
    std::string deep =
        "object A: TA\n  X = " + std::string(100, '(') + std::string(100, ')') + "\nend\n";
    EXPECT_THROW(ObjectTextToBinary(deep), EReadError);
}

// Values longer than the converters' and the reader's buffers, with quotes and character
// codes inside, convert both ways and read into a component unchanged.
TEST(TextForm, LongValuesConvertBothWaysAndRead) {
    RegisterTestClasses();
    std::string caption(200000, 'x');
    caption[5] = '\'';
    caption[100000] = '\t';
    // Two bytes replace two, so the length stays 200000; together they form one UTF-8 character.
    caption.replace(150000, 2, "\xC3\xA9");
    TTestForm form(nullptr);
    form.SetName("Form1");
    auto* first = new TTestComponent(&form);
    first->SetName("First");
    first->SetCaption(caption);
    const std::string text = ComponentToText(&form);
    const std::string binary = ObjectTextToBinary(text);
    EXPECT_EQ(ObjectBinaryToText(binary), text);
    TTestForm back(nullptr);
    ReadComponentFromText(text, &back);
    EXPECT_EQ(As<TTestComponent>(back.FindComponent("First"))->Caption(), caption);
    std::string data = "object A: TA\n  Data = {";
    for (int line = 0; line < 300; ++line) {
        data += "\n    ";
        // The layout has to match the converter's own, 32 bytes to a line in upper-case digits, or
        // the texts would differ; 300 lines give 9600 bytes.
        for (int i = 0; i < 32; ++i) data += Format("%.2X", (line * 32 + i) % 256);
    }
    data += "}\n  After = 1\nend\n";
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(data)), data);
}

TEST(TextForm, StreamOffsetsMapToTheLinesThatGaveThem) {
    const std::string text =
        "object Form1: TTestForm\n"
        "  Top = 1\n"
        "  object First: TTestComponent\n"
        "    Caption = 'a' +\n"
        "      'b'\n"
        "  end\n"
        "end\n";
    // Signature and root header 0..19, "Top" 20..23 and its value 24..25, the root's end of
    // properties 26, First's header 27..47, "Caption" 48..55 and its value from 56.
    const std::pair<int64_t, int> cases[] = {{0, 1},  {19, 1}, {20, 2}, {25, 2},  {26, 3},
                                             {27, 3}, {56, 4}, {58, 4}, {1000, 7}};
    for (auto [offset, line] : cases)
        EXPECT_EQ(TextLineOfStreamOffset(text, offset), line) << offset;
}

TEST(TextForm, AFailedConversionKeepsTheTextBeforeTheError) {
    std::string binary = ObjectTextToBinary(kCanonical);
    TStringStream input(binary.substr(0, binary.size() - 40)), output;
    EXPECT_THROW(ObjectBinaryToText(input, output), EReadError);
    EXPECT_GT(output.Size(), 0);
    // The output must be an exact prefix of the full text, with nothing written past the point of
    // failure.
    EXPECT_EQ(std::string(kCanonical).substr(0, size_t(output.Size())), output.DataString());
}

TEST(TextForm, BadBinaryIsAReadError) {
    std::string binary = ObjectTextToBinary(kCanonical);
    // Every shorter prefix fails, the empty one and the one lacking just the last zero byte
    // included, so the closing marks are required.
    for (size_t length = 0; length < binary.size(); ++length)
        EXPECT_THROW(ObjectBinaryToText(binary.substr(0, length)), EReadError) << length;
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes inside the string. The property name holds a space, which
    // no identifier may.
    std::string badName =
        "TPF0\x02TA\x01"
        "A\x03"
        "a b\x02\x01\x00\x00"s;
    EXPECT_THROW(ObjectBinaryToText(badName), EReadError);
    std::string badType =
        "TPF0\x02TA\x01"
        "A\x01"
        "a\x63\x00\x00"s;
    EXPECT_THROW(ObjectBinaryToText(badType), EReadError);
}

}  // namespace
}  // namespace kavori::test
