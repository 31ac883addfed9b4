// Byte strings for tests of stream encodings.
#pragma once

#include <initializer_list>
#include <string>

namespace kavori::test {

// The bytes given, as a string.
inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

// A string value of the component stream: tag 6, an 8-bit length, the text.
inline std::string ShortString(const std::string& text) {
    return Bytes({6, int(text.size())}) + text;
}

}  // namespace kavori::test
