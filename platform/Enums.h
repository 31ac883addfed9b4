// Enumerations declared from one list together with the names streams write for their members
// and, where OpenGL (or another interface) takes a value per member, with that value: a member
// cannot be added without its name and its value, and a name cannot drift away from its member.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <span>
#include <string_view>

KAVORI_EXPORT_BEGIN
namespace kavori {

// The names of an enumeration's members in value order, as streams write them. A view of a
// table with static storage.
using TEnumNames = std::span<const std::string_view>;

namespace enum_detail {

// True when every name is a bare identifier: a member given an explicit value ("a = 3") would
// break the rule that member n has value n and the name n.
constexpr bool AllIdentifiers(TEnumNames names) {
    for (std::string_view name : names) {
        if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
        for (char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_'))
                return false;
    }
    return true;
}

}  // namespace enum_detail

// True when the value is one of the members of an enumeration declared with KAVORI_ENUM or
// KAVORI_ENUM_MAPPED, and so indexes its tables.
template <class E>
constexpr bool IsMember(E value) requires requires {
    EnumNamesOf(value);
}
{ return static_cast<size_t>(value) < EnumNamesOf(value).size(); }

}  // namespace kavori
KAVORI_EXPORT_END

// KAVORI_PP_FOR_EACH(macro, a, b, c) expands to macro(a) macro(b) macro(c), for up to 85 items:
// each item takes one more rescan, and KAVORI_PP_EXPAND rescans 1 + 4 + 16 + 64 times.
#define KAVORI_PP_PARENS ()
#define KAVORI_PP_EXPAND(...) \
    KAVORI_PP_EXPAND3(KAVORI_PP_EXPAND3(KAVORI_PP_EXPAND3(KAVORI_PP_EXPAND3(__VA_ARGS__))))
#define KAVORI_PP_EXPAND3(...) \
    KAVORI_PP_EXPAND2(KAVORI_PP_EXPAND2(KAVORI_PP_EXPAND2(KAVORI_PP_EXPAND2(__VA_ARGS__))))
#define KAVORI_PP_EXPAND2(...) \
    KAVORI_PP_EXPAND1(KAVORI_PP_EXPAND1(KAVORI_PP_EXPAND1(KAVORI_PP_EXPAND1(__VA_ARGS__))))
#define KAVORI_PP_EXPAND1(...) __VA_ARGS__
#define KAVORI_PP_FOR_EACH(macro, ...) \
    __VA_OPT__(KAVORI_PP_EXPAND(KAVORI_PP_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define KAVORI_PP_FOR_EACH_STEP(macro, first, ...) \
    macro(first) __VA_OPT__(KAVORI_PP_FOR_EACH_AGAIN KAVORI_PP_PARENS(macro, __VA_ARGS__))
#define KAVORI_PP_FOR_EACH_AGAIN() KAVORI_PP_FOR_EACH_STEP

#define KAVORI_ENUM_NAME(member) #member,
#define KAVORI_ENUM_ROW_MEMBER(row) KAVORI_ENUM_MEMBER_OF row
#define KAVORI_ENUM_ROW_NAME(row) KAVORI_ENUM_NAME_OF row
#define KAVORI_ENUM_ROW_VALUE(row) KAVORI_ENUM_VALUE_OF row
#define KAVORI_ENUM_MEMBER_OF(member, ...) member,
#define KAVORI_ENUM_NAME_OF(member, ...) #member,
#define KAVORI_ENUM_VALUE_OF(member, ...) __VA_ARGS__,

// The name table `Names` of the enumeration Type (its members' identifiers in value order),
// and `EnumNamesOf(Type)`, found from the type by argument-dependent lookup (TSet uses it to
// check that the members fit its word).
#define KAVORI_ENUM_NAMES(Type, Names, ...)                             \
    inline constexpr std::string_view Names##Storage[] = {__VA_ARGS__}; \
    inline constexpr ::kavori::TEnumNames Names{Names##Storage};        \
    static_assert(::kavori::enum_detail::AllIdentifiers(Names),         \
                  "members of " #Type " take no explicit values");      \
    constexpr ::kavori::TEnumNames EnumNamesOf(Type) { return Names; }

// Declares `enum Type : Base { members... }` with its name table `Names`, at namespace scope:
//   KAVORI_ENUM(TFogDistance, uint8_t, cFogDistanceNames, fdDefault, fdEyeRadial, fdEyePlane)
#define KAVORI_ENUM(Type, Base, Names, ...) \
    enum Type : Base { __VA_ARGS__ };       \
    KAVORI_ENUM_NAMES(Type, Names, KAVORI_PP_FOR_EACH(KAVORI_ENUM_NAME, __VA_ARGS__))

// Like KAVORI_ENUM, from rows (member, value) that also give the table `Values` of ValueType,
// indexed by member. A value may be a braced initialiser of a structure:
//   KAVORI_ENUM_MAPPED(TPolygonMode, uint8_t, cPolygonModeNames, GLenum, cPolygonModeToGL,
//                      (pmFill, GL_FILL), (pmLines, GL_LINE), (pmPoints, GL_POINT))
#define KAVORI_ENUM_MAPPED(Type, Base, Names, ValueType, Values, ...)                     \
    enum Type : Base { KAVORI_PP_FOR_EACH(KAVORI_ENUM_ROW_MEMBER, __VA_ARGS__) };         \
    KAVORI_ENUM_NAMES(Type, Names, KAVORI_PP_FOR_EACH(KAVORI_ENUM_ROW_NAME, __VA_ARGS__)) \
    inline constexpr ValueType Values[] = {KAVORI_PP_FOR_EACH(KAVORI_ENUM_ROW_VALUE, __VA_ARGS__)};
