/*
 * Converts the primitive values of a component stream between their stored bytes and the forms the
 * engine works with. Doubles are split into sign, exponent and mantissa for the 10-byte format and
 * put together again from these parts. The text checks and the Latin-1 conversion work byte by
 * byte. The functions share no changing state, so they can be called in any order.
 */
#include "platform/Filer.h"

#include <cmath>
#include <cstring>

namespace kavori {

namespace {

constexpr int kExtendedBias = 16383;

// The exponent arrives already biased and must fit in 15 bits, since bit 15 holds the sign.
// Shifting instead of copying memory gives the little-endian order on any host.
void PutExtended(uint8_t bytes[10], bool negative, uint16_t exponent, uint64_t mantissa) {
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(mantissa >> (8 * i));
    auto top = uint16_t(exponent | (negative ? 0x8000 : 0));
    bytes[8] = uint8_t(top);
    bytes[9] = uint8_t(top >> 8);
}

}  // namespace

std::string ValueTypeName(TValueType type) {
    switch (type) {
        case vaNull:
            return "end of list";
        case vaList:
            return "list";
        case vaInt8:
        case vaInt16:
        case vaInt32:
            return "integer";
        case vaExtended:
            return "extended float";
        case vaString:
        case vaLString:
        case vaUTF8String:
            return "string";
        case vaIdent:
            return "identifier";
        case vaFalse:
            return "False";
        case vaTrue:
            return "True";
        case vaBinary:
            return "binary value";
        case vaSet:
            return "set";
        case vaNil:
            return "nil";
        case vaCollection:
            return "collection";
        case vaSingle:
            return "single float";
    }
    return "unknown value type " + std::to_string(int(type));
}

void DoubleToExtended(double value, uint8_t bytes[10]) {
    // Unlike value < 0, signbit also sees the sign of -0.0 and of a NaN.
    bool negative = std::signbit(value);
    if (std::isnan(value)) return PutExtended(bytes, negative, 0x7FFF, 0xC000000000000000ull);
    if (std::isinf(value)) return PutExtended(bytes, negative, 0x7FFF, 0x8000000000000000ull);
    if (value == 0) return PutExtended(bytes, negative, 0, 0);
    int exponent;
    double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
    // 53 significant bits at most: the product is exact and below 2^64.
    auto mantissa = uint64_t(std::ldexp(fraction, 64));
    // frexp splits 1.0 into 0.5 and 1, so the mantissa is 2^63 and the stored exponent 1 - 1 +
    // 16383 = 16383.
    PutExtended(bytes, negative, uint16_t(exponent - 1 + kExtendedBias), mantissa);
}

double ExtendedToDouble(const uint8_t bytes[10]) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
    auto top = uint16_t(bytes[8] | (bytes[9] << 8));
    bool negative = top & 0x8000;
    int exponent = top & 0x7FFF;
    double magnitude;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit integer bit; an infinity has no other mantissa bit set.
        magnitude = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    } else {
        // The mantissa's integer bit is explicit, so denormals and unnormals need no case.
        int e = (exponent == 0 ? 1 : exponent) - kExtendedBias - 63;
        // The mantissa counts as a 64-bit integer, hence the 63 in e: 1.0 is 2^63 scaled by 2^-63.
        magnitude = mantissa == 0 ? 0.0 : std::ldexp(double(mantissa), e);
    }
    return negative ? -magnitude : magnitude;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80           ? 0
                    : (c >> 5) == 0x6  ? 1
                    : (c >> 4) == 0xE  ? 2
                    : (c >> 3) == 0x1E ? 3
                                       : -1;
        if (extra < 0 || text.size() - i <= size_t(extra)) return false;
        // The mask keeps the lead byte's payload: 0x1F with one continuation byte, 0x0F with two,
        // 0x07 with three.
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, such as C0 80, which decodes to 0 and so is below 0x80, as well
        // as surrogates and codes past the end of Unicode.
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            result += ch;
        } else {
            // Latin-1 codes equal the Unicode code points, so two bytes are enough: E9 becomes C3
            // A9.
            result += char(0xC0 | (c >> 6));
            result += char(0x80 | (c & 0x3F));
        }
    }
    return result;
}

}  // namespace kavori
