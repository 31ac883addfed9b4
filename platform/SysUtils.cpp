/*
 * Turns errno values, failed assertions and printf-like patterns into message text and raises the
 * matching exceptions. FormatArgs walks a pattern from left to right, copies the literal text and
 * passes each conversion through ParseConversion, FormatOne and Justify, taking arguments in
 * order. The pattern travels along to these helpers so that an EConvertError can quote it. Nothing
 * is kept between calls.
 */
#include "platform/SysUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kavori {

std::string SysErrorMessage(int errorCode) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    return std::string(strerror_r(errorCode, buffer, sizeof buffer));
}

bool FileExists(const std::string& fileName) {
    std::error_code error;
    return std::filesystem::is_regular_file(fileName, error);
}

// errno is read at once, so call this straight after the OS function that failed: another library
// call in between could overwrite the code.
void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int errorCode) {
    // Code 0 means no error was recorded, and the system's text for it would read like success, so
    // a fixed message is used.
    if (errorCode == 0) throw EOSError("A call to an OS function failed", 0);
    throw EOSError(SysErrorMessage(errorCode), errorCode);
}

std::string AssertionMessage(std::string_view text, std::string_view unit, unsigned line) {
    std::string message(text.empty() ? std::string_view("Assertion failure") : text);
    message += " (";
    message += unit;
    message += ", line ";
    message += std::to_string(line);
    message += ')';
    return message;
}

namespace {

// One conversion of a pattern: "%[-][width][.precision]type".
struct TConversion {
    bool leftJustify = false;
    // The value -1 means "not given". For precision this differs from 0: "%f" takes the default,
    // while "%.0f" asks for no decimals.
    int width = -1;
    int precision = -1;
    char type = 0;
};

[[noreturn]] void RaiseFormatError(std::string_view pattern) {
    throw EConvertError("Format '" + std::string(pattern) +
                        "' invalid or incompatible with argument");
}

// Parses the conversion starting just after '%'; advances pos past the type character.
TConversion ParseConversion(std::string_view pattern, size_t& pos) {
    TConversion request;
    auto readNumber = [&](int& into) {
        // Without a digit the target stays as it was, so an absent width remains -1.
        if (pos >= pattern.size() || pattern[pos] < '0' || pattern[pos] > '9') return;
        into = 0;
        while (pos < pattern.size() && pattern[pos] >= '0' && pattern[pos] <= '9') {
            into = into * 10 + (pattern[pos] - '0');
            // Testing after each digit also keeps the int from overflowing: the largest value that
            // can be multiplied again is 4096.
            if (into > 4096) RaiseFormatError(pattern);
            ++pos;
        }
    };
    if (pos < pattern.size() && pattern[pos] == '-') {
        request.leftJustify = true;
        ++pos;
    }
    readNumber(request.width);
    if (pos < pattern.size() && pattern[pos] == '.') {
        ++pos;
        // A dot without digits means precision 0, as in printf, so "%.s" gives an empty string.
        request.precision = 0;
        readNumber(request.precision);
    }
    if (pos >= pattern.size()) RaiseFormatError(pattern);
    request.type = pattern[pos++];
    return request;
}

bool AsInteger(const TFormatArg& arg, int64_t& value, bool& isUnsigned) {
    if (auto* i = std::get_if<int64_t>(&arg)) {
        value = *i;
        isUnsigned = false;
        return true;
    }
    if (auto* u = std::get_if<uint64_t>(&arg)) {
        // The cast keeps all 64 bits; isUnsigned tells the caller to cast back before printing, so
        // large unsigned values survive.
        value = int64_t(*u);
        isUnsigned = true;
        return true;
    }
    return false;
}

std::string FormatInteger(const TConversion& request, const TFormatArg& arg,
                          std::string_view pattern) {
    int64_t value;
    bool isUnsigned;
    if (!AsInteger(arg, value, isUnsigned)) RaiseFormatError(pattern);
    char buffer[64];
    // Precision is the least number of digits: "%.4d" with 42 gives 0042. The cap of 32 keeps
    // digits, sign and terminator within the buffer.
    const int digits = request.precision < 0 ? 1 : std::min(request.precision, 32);
    switch (request.type) {
        case 'd':
            if (isUnsigned)
                std::snprintf(buffer, sizeof buffer, "%.*llu", digits, (unsigned long long)value);
            else
                std::snprintf(buffer, sizeof buffer, "%.*lld", digits, (long long)value);
            break;
        case 'u':
            std::snprintf(buffer, sizeof buffer, "%.*llu", digits, (unsigned long long)value);
            break;
        default: {
            // Hexadecimal: a negative 32-bit value shows as its 32-bit two's complement, as the
            // platform's 32-bit integers do; the platform's %x writes upper-case digits too.
            auto bits = uint64_t(value);
            // So -1 prints as FFFFFFFF, but -2147483649 does not fit 32 bits and prints as
            // FFFFFFFF7FFFFFFF.
            if (!isUnsigned && value < 0 && value >= INT32_MIN) bits = uint32_t(int32_t(value));
            std::snprintf(buffer, sizeof buffer, "%.*llX", digits, (unsigned long long)bits);
            break;
        }
    }
    return buffer;
}

std::string FormatFloat(const TConversion& request, const TFormatArg& arg,
                        std::string_view pattern) {
    double value;
    if (auto* d = std::get_if<double>(&arg))
        value = *d;
    else if (auto* i = std::get_if<int64_t>(&arg))
        value = double(*i);
    else
        RaiseFormatError(pattern);
    // The type is one of f, e and g here, because FormatOne sends no other. The '*' takes the
    // precision from the argument list.
    const char conversion[] = {'%', '.', '*', request.type, 0};
    int precision =
        request.precision < 0 ? (request.type == 'f' ? 2 : 15) : std::min(request.precision, 64);
    if (request.type == 'g' && request.precision < 0) precision = 15;
    // The longest result is %f of the largest double: sign, 309 digits, point, 64 decimals and
    // terminator make 376 bytes.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, conversion, precision, value);
    return buffer;
}

std::string FormatOne(const TConversion& request, const TFormatArg& arg, std::string_view pattern) {
    switch (request.type) {
        case 'd':
        case 'u':
        case 'x':
        case 'X':
            return FormatInteger(request, arg, pattern);
        case 'f':
        case 'e':
        case 'g':
            return FormatFloat(request, arg, pattern);
        case 's':
            if (auto* s = std::get_if<std::string>(&arg))
                return request.precision >= 0 ? s->substr(0, size_t(request.precision)) : *s;
            RaiseFormatError(pattern);
        default:
            RaiseFormatError(pattern);
    }
}

void Justify(std::string& text, const TConversion& request) {
    // The size is compared as an int so that a width of -1 counts as smaller than any text; as an
    // unsigned number it would be huge.
    if (request.width <= int(text.size())) return;
    const size_t padding = size_t(request.width) - text.size();
    if (request.leftJustify)
        text.append(padding, ' ');
    else
        text.insert(0, padding, ' ');
}

}  // namespace

std::string FormatArgs(std::string_view pattern, std::initializer_list<TFormatArg> args) {
    std::string result;
    auto next = args.begin();
    size_t pos = 0;
    while (pos < pattern.size()) {
        const size_t percent = pattern.find('%', pos);
        // Without a further '%', percent is npos and the count is still larger than what remains,
        // so substr takes the whole tail.
        result.append(pattern.substr(pos, percent - pos));
        if (percent == std::string_view::npos) break;
        pos = percent + 1;
        // "%%" is handled before parsing because it consumes no argument.
        if (pos < pattern.size() && pattern[pos] == '%') {
            result += '%';
            ++pos;
            continue;
        }
        const TConversion request = ParseConversion(pattern, pos);
        // Checked before the iterator is read, so a pattern with more conversions than arguments
        // raises instead of reading past the list.
        if (next == args.end()) RaiseFormatError(pattern);
        std::string text = FormatOne(request, *next++, pattern);
        Justify(text, request);
        result += text;
    }
    return result;
}

}  // namespace kavori
