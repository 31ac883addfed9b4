// Whether the test program is built with the address sanitizer (GCC says so with a macro,
// clang through __has_feature).
#pragma once

namespace kavori::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace kavori::test
