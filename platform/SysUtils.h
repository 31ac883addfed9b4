// Runtime base: the exception hierarchy, assertions that throw, message formatting and
// FreeAndClear. Every other unit raises its errors through the classes declared here.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

KAVORI_EXPORT_BEGIN
namespace kavori {

// Root of every error the engine raises. The message is kept exactly as given.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Declares an exception class that only adds a name to its parent's behaviour.
#define KAVORI_DECLARE_EXCEPTION(Name, Parent) \
    class Name : public Parent {               \
    public:                                    \
        using Parent::Parent;                  \
    }

KAVORI_DECLARE_EXCEPTION(EConvertError, Exception);  // a value or a format that cannot be converted
KAVORI_DECLARE_EXCEPTION(EInvalidCast, Exception);   // a checked cast to a class the object is not
KAVORI_DECLARE_EXCEPTION(EListError, Exception);     // a list index or count out of range
KAVORI_DECLARE_EXCEPTION(EStreamError, Exception);   // a stream that cannot be read or written
KAVORI_DECLARE_EXCEPTION(EFilerError, EStreamError);    // a component stream that is wrong
KAVORI_DECLARE_EXCEPTION(EReadError, EFilerError);      // reading a component stream failed
KAVORI_DECLARE_EXCEPTION(EClassNotFound, EFilerError);  // a stream names a class never registered
KAVORI_DECLARE_EXCEPTION(EAssertionFailed, Exception);  // a broken internal invariant
KAVORI_DECLARE_EXCEPTION(EAbstractError,
                         Exception);  // a call of an operation a class does not supply

// A failed operating-system call; the message is the system's own text for the code.
class EOSError : public Exception {
public:
    EOSError(std::string message, int errorCode)
        : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// The system's text for an errno value.
std::string SysErrorMessage(int errorCode);

// Whether the name is a regular file (after following symbolic links); false on any error.
bool FileExists(const std::string& fileName);

// Raises EOSError for errno (or the code given), with the system's text as message.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int errorCode);

// The message an assertion raises: "text (unit, line N)", the text defaulting to
// "Assertion failure".
std::string AssertionMessage(std::string_view text, std::string_view unit, unsigned line);

// Checks an internal invariant of the named unit. A failure throws EAssertionFailed (never
// aborts), naming the unit and the line of the check.
// (The line comes from the compiler's built-in rather than std::source_location, which not
// every standard library here provides.)
inline void Assert(bool condition, std::string_view unit, std::string_view text = {},
                   unsigned line = __builtin_LINE()) {
    if (!condition) throw EAssertionFailed(AssertionMessage(text, unit, line));
}

// One argument of Format: an integer, a floating-point value or a string.
using TFormatArg = std::variant<int64_t, uint64_t, double, std::string>;

// Formats like the platform's Format: %s, %d, %u, %x, %X, %f, %e, %g and %%, each with
// optional '-' (left justify), width and precision ("%.4f", "%8d", "%-10s", "%.8x", "%*d" is not
// supported). A pattern that does not match its arguments raises EConvertError.
std::string FormatArgs(std::string_view pattern, std::initializer_list<TFormatArg> args);

template <class T>
TFormatArg ToFormatArg(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        return int64_t(value);
    else if constexpr (std::is_enum_v<T>)
        return int64_t(value);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return int64_t(value);
    else if constexpr (std::is_integral_v<T>)
        return uint64_t(value);
    else if constexpr (std::is_floating_point_v<T>)
        return double(value);
    else
        return std::string(std::string_view(value));
}

template <class... Args>
std::string Format(std::string_view pattern, const Args&... args) {
    return FormatArgs(pattern, {ToFormatArg(args)...});
}

// Takes the object, clears the reference, then deletes the object, so that code running
// during the destruction already sees the reference empty. Does nothing for a null reference.
template <class T>
void FreeAndClear(T*& reference) {
    T* object = reference;
    reference = nullptr;
    delete object;
}

}  // namespace kavori
KAVORI_EXPORT_END
