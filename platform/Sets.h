// Sets of the members of an enumeration, the one bit-set value type of the engine.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>

KAVORI_EXPORT_BEGIN
namespace kavori {

namespace set_detail {

// An enumeration declared with KAVORI_ENUM must fit its members into the storage word; one
// declared otherwise is not checked.
template <class E, class Word>
constexpr bool MembersFit() {
    if constexpr (requires { EnumNamesOf(E{}); })
        return EnumNamesOf(E{}).size() <= std::numeric_limits<Word>::digits;
    else
        return true;
}

}  // namespace set_detail

// A set of the members of an enumeration, bit n standing for the member of value n, held in
// one unsigned word: 64 bits unless a stored or OpenGL-facing format fixes a narrower one.
template <class E, class Word = uint64_t>
class TSet {
    static_assert(std::is_enum_v<E> && std::is_unsigned_v<Word>);
    static_assert(set_detail::MembersFit<E, Word>(), "the members do not fit into the set's word");

public:
    using TBits = Word;

    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E m : members) Include(m);
    }
    static constexpr TSet FromBits(Word bits) {
        TSet s;
        s.FBits = bits;
        return s;
    }
    constexpr Word Bits() const { return FBits; }
    constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr void Include(E m) { FBits |= Bit(m); }
    constexpr void Exclude(E m) { FBits &= Word(~Bit(m)); }
    constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
    constexpr TSet operator-(TSet o) const { return FromBits(FBits & Word(~o.FBits)); }
    constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr Word Bit(E m) { return Word(Word(1) << unsigned(m)); }

    Word FBits = 0;
};

}  // namespace kavori
KAVORI_EXPORT_END
