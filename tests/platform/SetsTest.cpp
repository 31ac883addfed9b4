#include <gtest/gtest.h>

#include <cstdint>

#include "platform/Enums.h"
#include "platform/Sets.h"

namespace kavori::test {
namespace {

KAVORI_ENUM(TOctet, uint8_t, cOctetNames, o0, o1, o2, o3, o4, o5, o6, o7)
KAVORI_ENUM(TNonet, uint8_t, cNonetNames, n0, n1, n2, n3, n4, n5, n6, n7, n8)
enum TWide : uint8_t { wLow = 0, wHigh = 63 };

struct TPair {
    int First, Second;
};
KAVORI_ENUM_MAPPED(TShape, uint8_t, cShapeNames, TPair, cShapeValues, (shLine, {1, 2}),
                   (shTriangle, {3, 4}), (shSquare, {5, 6}))

// Bit n stands for member n (the form streams and OpenGL state shadows keep), up to the top bit
// of a narrow word.
TEST(Sets, OperationsKeepEveryOtherBitOfTheWord) {
    using TOctets = TSet<TOctet, uint8_t>;
    TOctets set{o0, o7};
    EXPECT_EQ(set.Bits(), 0x81);
    EXPECT_TRUE(set.Contains(o7));
    EXPECT_FALSE(set.Contains(o6));
    set.Exclude(o0);
    EXPECT_EQ(set.Bits(), 0x80);
    set.Include(o3);
    EXPECT_EQ(set, (TOctets{o3, o7}));

    const TOctets all = TOctets::FromBits(0xFF);
    EXPECT_EQ((all - TOctets{o7}).Bits(), 0x7F);
    EXPECT_EQ((all * TOctets{o1, o7}).Bits(), 0x82);
    EXPECT_EQ((TOctets{o1} + TOctets{o2}).Bits(), 0x06);
    EXPECT_EQ(TOctets({o1, o2}) - TOctets({o2, o3}), TOctets{o1});
    EXPECT_TRUE((TOctets{o1} * TOctets{o2}).Empty());
    EXPECT_TRUE(TOctets{}.Empty());
    EXPECT_FALSE(all.Empty());
}

TEST(Sets, TheDefaultWordHoldsBitSixtyThree) {
    TSet<TWide> set{wHigh};
    EXPECT_EQ(set.Bits(), uint64_t(1) << 63);
    set.Include(wLow);
    set.Exclude(wHigh);
    EXPECT_EQ(set.Bits(), 1u);
}

// Enumerations with a name table must fit the word; others are not checked.
static_assert(set_detail::MembersFit<TOctet, uint8_t>());
static_assert(!set_detail::MembersFit<TNonet, uint8_t>());
static_assert(set_detail::MembersFit<TNonet, uint16_t>());
static_assert(set_detail::MembersFit<TWide, uint8_t>());

// A member with an explicit value would shift the names against the values.
static_assert(enum_detail::AllIdentifiers(cNonetNames));
constexpr std::string_view cExplicit[] = {"a", "b = 3"};
constexpr std::string_view cDigit[] = {"1a"};
constexpr std::string_view cEmpty[] = {""};
static_assert(!enum_detail::AllIdentifiers(cExplicit));
static_assert(!enum_detail::AllIdentifiers(cDigit));
static_assert(!enum_detail::AllIdentifiers(cEmpty));

TEST(Enums, NamesAndValuesFollowTheMembersInOrder) {
    ASSERT_EQ(cShapeNames.size(), 3u);
    EXPECT_EQ(cShapeNames[shLine], "shLine");
    EXPECT_EQ(cShapeNames[shTriangle], "shTriangle");
    EXPECT_EQ(cShapeNames[shSquare], "shSquare");
    EXPECT_EQ(cShapeValues[shTriangle].First, 3);
    EXPECT_EQ(cShapeValues[shSquare].Second, 6);
    EXPECT_EQ(EnumNamesOf(shLine).data(), cShapeNames.data());
    EXPECT_EQ(cOctetNames.back(), "o7");

    EXPECT_TRUE(IsMember(shSquare));
    EXPECT_FALSE(IsMember(TShape(3)));
    EXPECT_FALSE(IsMember(TNonet(255)));
}

}  // namespace
}  // namespace kavori::test
