/*
 * Checks capability flags against the whole words of a driver's extension list, and sets up EGL,
 * stopping before any binding if a library fails to load.
 */
#include <gtest/gtest.h>

#include "tests/support/CapabilityCheck.h"

#include <set>
#include <sstream>
#include <string>

namespace kavori::test {

int ExpectFlagsMatch(std::span<const TCapabilityFlag> flags, const char* driverList) {
    // A set of whole words, so a name that merely begins another does not match.
    std::set<std::string> tokens;
    std::istringstream words(driverList ? driverList : "");
    for (std::string word; words >> word;) tokens.insert(word);
    int set = 0;
    for (const TCapabilityFlag& flag : flags) {
        EXPECT_EQ(*flag.Flag, tokens.count(flag.Name) == 1) << flag.Name;
        set += *flag.Flag;
    }
    return set;
}

void BindAndDetectForEgl() {
    ASSERT_TRUE(LoadOpenGL());
    ASSERT_TRUE(LoadEGL());
    SetWindowSystem(wsEGL);
    BindExtensionEntryPoints();
    DetectCapabilities();
}

}  // namespace kavori::test
