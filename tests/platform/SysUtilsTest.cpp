/*
 * Checks the run-time helpers behind errors and text: assertions that throw, Format with its own
 * conversion rules, releasing an object through a reference, and the exception classes. A test
 * calls a helper and compares the returned text, or the type and message of what was thrown. The
 * tests share no state apart from the static members of Tracked, through which its destructor
 * reports to the two FreeAndClear tests.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/SysUtils.h"

namespace kavori {
namespace {

TEST(Assertion, FailureThrowsWithTextUnitAndLine) {
    // Assert stands two lines below this one and the message must name that line, so adding or
    // removing a line between them breaks the expectation.
    const unsigned line = __LINE__ + 2;
    try {
        Assert(false, "VectorLists");
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  "Assertion failure (VectorLists, line " + std::to_string(line) + ")");
    }
}

TEST(Assertion, GivenTextReplacesTheDefault) {
    try {
        Assert(false, "GLTexture", "Could not open file: a.bmp");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("Could not open file: a.bmp (GLTexture, line "));
    }
}

TEST(Assertion, HoldingConditionDoesNothing) { EXPECT_NO_THROW(Assert(true, "Kavori")); }

TEST(Format, PatternsTheEngineUses) {
    struct Case {
        std::string actual, expected;
    };
    // %f without a precision gives two decimals, so 2 becomes 2.00, where C's printf would give
    // six; %x and %X both print upper-case digits.
    const Case cases[] = {
        {Format("%.4f; %.4f; %.4f", 1.0, -0.5f, 2.0 / 3.0), "1.0000; -0.5000; 0.6667"},
        {Format("Context activation failed: %X", 0x1f2b), "Context activation failed: 1F2B"},
        {Format("%x", 255), "FF"},
        {Format("%X", -1), "FFFFFFFF"},
        {Format("%d x %d, %d bpp", 640, 480, 16), "640 x 480, 16 bpp"},
        {Format("Class %s not found", "TFoo"), "Class TFoo not found"},
        {Format("%s[%d]", std::string("Behaviours"), 3), "Behaviours[3]"},
        {Format("%d%%", 50), "50%"},
        {Format("[%5d][%-5d][%.3d]", 42, 42, 7), "[   42][42   ][007]"},
        {Format("[%8s][%-4s]", "ab", "cd"), "[      ab][cd  ]"},
        {Format("%u", 4000000000u), "4000000000"},
        {Format("%f", 2), "2.00"},
        {Format("no conversion"), "no conversion"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Format, MismatchRaisesConversionError) {
    EXPECT_THROW(Format("%d", "text"), EConvertError);
    EXPECT_THROW(Format("%s", 12), EConvertError);
    // The second conversion has no argument left.
    EXPECT_THROW(Format("%d and %d", 1), EConvertError);
    EXPECT_THROW(Format("%q", 1), EConvertError);
    EXPECT_THROW(Format("trailing %", 1), EConvertError);
    EXPECT_THROW(Format("%99999d", 1), EConvertError);
}

struct Tracked {
    // Address of the test's own pointer variable, so that the destructor can see whether that
    // variable was already null when it ran.
    static inline Tracked** watched = nullptr;
    static inline bool sawClearedReference = false;
    ~Tracked() { sawClearedReference = (*watched == nullptr); }
};

TEST(FreeAndClear, ClearsTheReferenceBeforeDestruction) {
    Tracked* object = new Tracked;
    Tracked::watched = &object;
    FreeAndClear(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(Tracked::sawClearedReference);
}

TEST(FreeAndClear, NullReferenceDoesNothing) {
    Tracked* object = nullptr;
    // The flag is static and keeps the value an earlier test left, so it must be reset for a false
    // here to mean that no destructor ran.
    Tracked::sawClearedReference = false;
    FreeAndClear(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(Tracked::sawClearedReference);
}

TEST(OSError, CarriesTheSystemTextAndCode) {
    try {
        RaiseLastOSError(ENOENT);
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_EQ(e.Message(), "No such file or directory");
    }
}

TEST(ExceptionClasses, FollowThePlatformHierarchy) {
    EXPECT_THROW(throw EReadError("x"), EFilerError);
    EXPECT_THROW(throw EClassNotFound("x"), EFilerError);
    EXPECT_THROW(throw EFilerError("x"), EStreamError);
    EXPECT_THROW(throw EListError("x"), Exception);
}

}  // namespace
}  // namespace kavori
