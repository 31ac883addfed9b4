/*
 * Converts component streams between their binary form and an indented text form. TBinaryToText
 * walks the tagged values of a TReader by recursion and prints them; TTextToBinary splits the text
 * into tokens and feeds a TWriter by recursive descent, holding one token of lookahead. Both bound
 * their recursion by the same nesting limit. The functions at the end wrap the two classes for
 * streams and strings, and components are loaded from text and saved to it by way of the binary
 * form. TextLineOfStreamOffset repeats a text conversion to trace a binary offset back to its
 * line.
 */
#include "platform/TextForm.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/Classes.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

// Objects, lists and collections share this one count. It bounds the recursion, so deeply nested
// input ends in an error instead of exhausting the stack: level 64 still passes, level 65 raises.
constexpr int kMaxTextNesting = 64;

// ---- binary to text ----------------------------------------------------------------------------

class TBinaryToText {
public:
    TBinaryToText(TStream& input, TStream& output) : FReader(input), FOutput(output) {}

    // On failure the output keeps the text made before the error.
    void Convert() {
        // A failing flush is reported, unless the conversion's own error is on its way.
        TExitAction flush([this] { Flush(); });
        FReader.ReadSignature();
        ConvertObject(0);
    }

private:
    // The text goes out in pieces of up to kPending bytes; longer pieces go out directly.
    static constexpr size_t kPending = 65536;

    void Flush() {
        FOutput.WriteBuffer(FPending.data(), int64_t(FPending.size()));
        FPending.clear();
    }
    void Put(std::string_view text) {
        // A piece longer than kPending makes this test true as well, so the waiting text goes out
        // before the direct write and the order is kept.
        if (FPending.size() + text.size() > kPending) Flush();
        if (text.size() > kPending) return FOutput.WriteBuffer(text.data(), int64_t(text.size()));
        FPending.append(text);
    }
    void Put(char c) {
        if (FPending.size() >= kPending) Flush();
        FPending += c;
    }
    void Indent(int indent) {
        // The indent grows by a few columns per level and nesting is limited, so after a flush the
        // spaces fit well within the buffer.
        if (FPending.size() + size_t(indent) > kPending) Flush();
        FPending.append(size_t(indent), ' ');
    }
    void NewLine(int indent) {
        Put("\n");
        Indent(indent);
    }
    void Line(int indent, std::string_view text) {
        Indent(indent);
        Put(text);
        Put("\n");
    }

    void Enter() {
        // Callers lower the count again at their end. An exception skips that, which does no harm
        // because it ends the whole conversion.
        if (++FNesting > kMaxTextNesting) FReader.Error("Values nested too deeply");
    }

    void ConvertObject(int indent) {
        Enter();
        int32_t childPos;
        // The stream holds prefix, class name, name, properties, list end, children, list end, and
        // the reads must follow that order. The text puts the name before the class.
        uint8_t flags = FReader.ReadPrefix(childPos);
        std::string className = FReader.ReadStr();
        std::string name = FReader.ReadStr();
        // Names go into the text without quotes, so one with other characters would give text that
        // cannot be parsed back.
        if (!IsValidIdent(className) || !(name.empty() || IsValidIdent(name)))
            FReader.Error("Invalid class or component name");
        // The text has room for one keyword, so ffInherited wins when both flags are set. A full
        // header looks like "object Button1: TButton [2]"; the position in brackets appears when
        // ffChildPos is set.
        std::string header = flags & ffInherited ? "inherited "
                             : flags & ffInline  ? "inline "
                                                 : "object ";
        header += name.empty() ? className : name + ": " + className;
        if (flags & ffChildPos) header += " [" + std::to_string(childPos) + "]";
        Line(indent, header);
        while (!FReader.EndOfList()) ConvertProperty(indent + 2);
        // This list end closes the properties; the one after the children closes the object.
        FReader.ReadListEnd();
        while (!FReader.EndOfList()) ConvertObject(indent + 2);
        FReader.ReadListEnd();
        Line(indent, "end");
        --FNesting;
    }

    void ConvertProperty(int indent) {
        std::string name = FReader.ReadStr();
        if (!IsDottedIdent(name)) FReader.Error("Invalid property name");
        Indent(indent);
        Put(name);
        Put(" = ");
        ConvertValue(indent);
        Put("\n");
    }

    static bool IsDottedIdent(std::string_view name) {
        while (true) {
            // With no dot left, npos makes substr take the rest as the last part. "Font.Name" is
            // checked as "Font", then "Name".
            size_t dot = name.find('.');
            if (!IsValidIdent(name.substr(0, dot))) return false;
            if (dot == std::string_view::npos) return true;
            name.remove_prefix(dot + 1);
        }
    }

    void ConvertValue(int indent) {
        // NextValue looks at the tag without consuming it; the read call in each case takes the
        // tag together with the value.
        switch (FReader.NextValue()) {
            case vaList:
                return ConvertList(indent);
            // The stored width is not carried into the text: all three become a plain decimal
            // number.
            case vaInt8:
            case vaInt16:
            case vaInt32:
                return Put(std::to_string(FReader.ReadInteger()));
            // The two float types must stay distinguishable, so a single gets the suffix "s" and
            // the way back writes a single again.
            case vaExtended:
                return Put(FloatText(FReader.ReadFloat(), false));
            case vaSingle:
                return Put(FloatText(FReader.ReadSingle(), true));
            case vaString:
            case vaLString:
            case vaUTF8String:
                return PutQuoted(FReader.ReadString());
            case vaIdent:
            case vaFalse:
            case vaTrue:
            case vaNil:
                return PutIdent(FReader.ReadIdent());
            case vaBinary:
                return ConvertBinary(indent);
            case vaSet:
                return ConvertSet();
            case vaCollection:
                return ConvertCollection(indent);
            default:
                FReader.Error("Invalid value: " + ValueTypeName(FReader.NextValue()));
        }
    }

    void PutIdent(const std::string& ident) {
        if (!IsDottedIdent(ident)) FReader.Error("Invalid identifier");
        Put(ident);
    }

    void ConvertList(int indent) {
        Enter();
        FReader.ReadListBegin();
        Put("(");
        // Elements are separated by line breaks alone, without commas, and the closing parenthesis
        // follows the last element directly. An empty list gives "()".
        while (!FReader.EndOfList()) {
            NewLine(indent + 2);
            ConvertValue(indent + 2);
        }
        FReader.ReadListEnd();
        Put(")");
        --FNesting;
    }

    void ConvertBinary(int indent) {
        static const char kHex[] = "0123456789ABCDEF";
        std::vector<uint8_t> data = FReader.ReadBinary();
        Put('{');
        for (size_t i = 0; i < data.size(); i += 32) {
            NewLine(indent + 2);
            // A row of 32 bytes makes 64 digits and fills the array exactly. No terminator is
            // needed, as the view below carries the length.
            char line[64];
            size_t length = 0;
            for (size_t k = i; k < std::min(data.size(), i + 32); ++k) {
                line[length++] = kHex[data[k] >> 4];
                line[length++] = kHex[data[k] & 15];
            }
            Put(std::string_view(line, length));
        }
        Put('}');
    }

    void ConvertSet() {
        std::string text = "[";
        for (const std::string& member : FReader.ReadSet()) {
            if (!IsValidIdent(member)) FReader.Error("Invalid set member");
            // A size above 1 means something already follows the "[", so the comma goes before the
            // second and later members. An empty set gives "[]".
            text += (text.size() > 1 ? ", " : "") + member;
        }
        Put(text + "]");
    }

    void ConvertCollection(int indent) {
        Enter();
        // Consumes the vaCollection tag; the items follow as lists of their own, and one more list
        // end closes the collection.
        FReader.ReadValue();
        Put("<");
        while (!FReader.EndOfList()) {
            // The order number is optional in the stream and has to be skipped when present, or
            // ReadListBegin would meet an integer.
            if (TValueType t = FReader.NextValue(); t == vaInt8 || t == vaInt16 || t == vaInt32)
                FReader.ReadInteger();  // item order, not kept
            FReader.ReadListBegin();
            Put("\n");
            Line(indent + 2, "item");
            while (!FReader.EndOfList()) ConvertProperty(indent + 4);
            FReader.ReadListEnd();
            Indent(indent + 2);
            // No line break follows, so the next item or the ">" decides what comes after. The
            // last item therefore ends in "end>".
            Put("end");
        }
        FReader.ReadListEnd();
        Put(">");
        --FNesting;
    }

    static std::string FloatText(double value, bool single) {
        std::string text;
        if (std::isnan(value)) {
            text = "+NAN";  // the sign keeps them apart from identifiers
        } else if (std::isinf(value)) {
            text = value < 0 ? "-INF" : "+INF";
        } else {
            char buffer[64];
            // Without a precision, to_chars writes the shortest text that reads back to the same
            // value. Narrowing to float first makes the single 0.1 come out as "0.1" and not with
            // the extra digits of its double.
            auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, float(value))
                                 : std::to_chars(buffer, buffer + sizeof buffer, value);
            text.assign(buffer, result.ptr);
            // A whole value such as 5 would come out as "5" and be read back as an integer, hence
            // "5.0". Text like "1e+20" is already recognised as a float by its "e".
            if (text.find_first_of(".e") == std::string::npos) text += ".0";
        }
        return single ? text + "s" : text;
    }

    // Bytes from 0x80 up fail whether char is signed or not: they are negative in one case and
    // above 127 in the other.
    static bool IsPrintable(char c) { return c >= 32 && c < 127; }

    // Printable ASCII in quotes, every other character as #code; runs go out as they are.
    void PutQuoted(std::string_view value) {
        if (value.empty()) return Put("''");
        // Tells whether a quote is open in the output. For the text it's followed by a line feed,
        // the result is 'it''s'#10: the run closes before the code, and the inner quote is
        // doubled.
        bool quoted = false;
        size_t i = 0;
        while (i < value.size()) {
            if (!IsPrintable(value[i])) {
                if (quoted) Put('\'');
                quoted = false;
                Put('#');
                // DecodeUtf8 moves i past the whole sequence, so a multi-byte character gives one
                // code and not one for each byte.
                Put(std::to_string(DecodeUtf8(value, i)));
                continue;
            }
            if (!quoted) Put('\'');
            quoted = true;
            if (value[i] == '\'') {
                Put("''");
                ++i;
                continue;
            }
            size_t end = i;
            while (end < value.size() && IsPrintable(value[end]) && value[end] != '\'') ++end;
            Put(value.substr(i, end - i));
            i = end;
        }
        if (quoted) Put('\'');
    }

    // The code point at i (the string is valid UTF-8); advances i past it.
    static uint32_t DecodeUtf8(std::string_view value, size_t& i) {
        auto c = static_cast<unsigned char>(value[i++]);
        if (c < 0x80) return c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        // The shift leaves the payload bits of the lead byte: 5, 4 or 3 for one, two or three
        // further bytes. For C3 A9 this gives 3, then 3 * 64 + 41 = 233.
        uint32_t code = c & (0x3F >> extra);
        for (int k = 0; k < extra && i < value.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(value[i++]) & 0x3F);
        return code;
    }

    TReader FReader;
    TStream& FOutput;
    std::string FPending;
    int FNesting = 0;
};

// ---- text to binary ----------------------------------------------------------------------------

enum TTokenKind : uint8_t { tkEnd, tkSymbol, tkIdent, tkIntegerValue, tkFloatValue, tkStringValue };

// Kind tells which of the value fields count. A string value starts as a view into the source text
// and moves to Text when it needs more than one piece or holds a character code.
struct TToken {
    TTokenKind Kind = tkEnd;
    int Line = 1;  // where the token starts
    char Symbol = 0;
    std::string Text;        // identifier, or the string's value when it is made of several pieces
    std::string_view Piece;  // the string's value when it is one piece of the text
    bool Pieces = false;     // the string has a piece already
    bool Built = false;      // the string's value is in Text
    int64_t Integer = 0;
    double Float = 0;
    bool Single = false;

    // The view points into the token or the source text, so it must be used before Next replaces
    // the token.
    std::string_view StringValue() const { return Built ? std::string_view(Text) : Piece; }
};

// Counts the bytes written to it and keeps none.
class TCountingStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override {
        FSize += count;
        return count;
    }
    // Nothing moves: the position is the number of bytes written so far, whatever the arguments.
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    void SetSize(int64_t) override {}
    int64_t Size() override { return FSize; }

private:
    int64_t FSize = 0;
};

// The text stays the caller's: string values that are one quoted run are written from it
// without a copy.
class TTextToBinary {
public:
    TTextToBinary(std::string_view text, TStream& output) : FText(text), FWriter(output) {}

    // Makes the conversion note the line of the object, property or value whose bytes
    // include the byte at offset of the output.
    void FindLineOf(int64_t offset) { FLineOf = offset; }
    int FoundLine() const { return FFoundLine; }

    void Convert() {
        // Loads the first token. The grammar methods rely on the current token being the first of
        // their construct, and leave it on the first token after it.
        Next();
        FWriter.WriteSignature();
        ConvertObject();
        // Trailing blanks and line breaks are accepted, because Next has skipped them before
        // reaching tkEnd.
        if (FToken.Kind != tkEnd) Error("Text after the end of the form");
    }

private:
    [[noreturn]] void Error(const std::string& text) const {
        throw EReadError(Format("%s on line %d", text, FLine));
    }

    void Enter() {
        if (++FNesting > kMaxTextNesting) Error("Values nested too deeply");
    }

    // ---- tokens

    void SkipSpace() {
        while (FPos < FText.size()) {
            char c = FText[FPos];
            // Lines are counted here alone. That works because no other scanning code steps over a
            // line feed; a quoted run stops with an error at one.
            if (c == '\n') ++FLine;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
            ++FPos;
        }
    }

    static bool IsIdentStart(char c) {
        // The cast matters: isalpha is undefined for negative values, which bytes above 0x7F have
        // where char is signed.
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    }
    static bool IsIdentChar(char c) {
        return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c));
    }

    void Next() {
        SkipSpace();
        // Clears what the previous token left behind. Its default kind is tkEnd, so the return at
        // the end of the text needs no further step.
        FToken = TToken{};
        FToken.Line = FLine;
        if (FPos >= FText.size()) return;
        char c = FText[FPos];
        if (IsIdentStart(c)) return ReadIdentToken();
        if (StartsNumber()) return ReadNumberToken();
        if (c == '\'' || c == '#') return ReadStringToken();
        // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
        // first.
        if (c == 0 || std::strchr("=:[](){}<>,", c) == nullptr)
            Error(Format("Unexpected character #%d", int(static_cast<unsigned char>(c))));
        FToken.Kind = tkSymbol;
        FToken.Symbol = c;
        ++FPos;
    }

    bool StartsNumber() const {
        auto digit = [](char d) { return std::isdigit(static_cast<unsigned char>(d)) != 0; };
        char c = FText[FPos];
        if (digit(c) || c == '$') return true;
        // A sign begins a number only when a digit, '$', INF or NAN follows. Without a sign INF
        // and NAN are identifiers, since Next tests for those first.
        if ((c != '-' && c != '+') || FPos + 1 >= FText.size()) return false;
        char next = FText[FPos + 1];
        return digit(next) || next == '$' || FText.compare(FPos + 1, 3, "INF") == 0 ||
               FText.compare(FPos + 1, 3, "NAN") == 0;
    }

    void ReadIdentToken() {
        size_t start = FPos;
        while (true) {
            while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
            // A dot joins two parts only when an identifier can start after it, so "Font.Name" is
            // one token.
            if (FPos + 1 < FText.size() && FText[FPos] == '.' && IsIdentStart(FText[FPos + 1])) {
                ++FPos;
                continue;
            }
            break;
        }
        FToken.Kind = tkIdent;
        FToken.Text = FText.substr(start, FPos - start);
    }

    void ReadFloatSuffix() {
        if (FPos < FText.size() && (FText[FPos] == 's' || FText[FPos] == 'S')) {
            FToken.Single = true;
            ++FPos;
        }
        if (FPos < FText.size() && IsIdentChar(FText[FPos])) Error("Invalid number");
    }

    void ReadNumberToken() {
        bool negative = FText[FPos] == '-';
        if (FText[FPos] == '-' || FText[FPos] == '+') ++FPos;
        // The sign counts for INF but has no effect on NAN. Both may carry the suffix for a
        // single.
        if (FText.compare(FPos, 3, "INF") == 0 || FText.compare(FPos, 3, "NAN") == 0) {
            bool nan = FText[FPos] == 'N';
            FPos += 3;
            FToken.Kind = tkFloatValue;
            FToken.Float = nan ? std::nan("") : negative ? -HUGE_VAL : HUGE_VAL;
            return ReadFloatSuffix();
        }
        if (FText[FPos] == '$') return ReadHexToken(negative);
        size_t start = FPos;
        bool isFloat = false;
        while (FPos < FText.size()) {
            char c = FText[FPos];
            // A sign belongs to the number only right after the exponent letter: "1e-5" is one
            // number, while "1-5" stops before the minus.
            bool exponentSign =
                (c == '-' || c == '+') && (FText[FPos - 1] == 'e' || FText[FPos - 1] == 'E');
            if (c == '.' || c == 'e' || c == 'E') isFloat = true;
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' &&
                !exponentSign)
                break;
            ++FPos;
        }
        // from_chars does not accept a leading '+', so only a minus is put back. Parsing it with
        // the digits admits the lowest 64-bit integer, whose magnitude alone would overflow.
        std::string digits(negative ? "-" : "");
        digits.append(FText.substr(start, FPos - start));
        const char* end = digits.data() + digits.size();
        if (isFloat) {
            FToken.Kind = tkFloatValue;
            auto result = std::from_chars(digits.data(), end, FToken.Float);
            // The loop above gathers loosely, so the end pointer must be compared: in "1.2.3"
            // parsing stops after "1.2" and the token is refused.
            if (result.ec != std::errc() || result.ptr != end) Error("Invalid number " + digits);
            return ReadFloatSuffix();
        }
        FToken.Kind = tkIntegerValue;
        auto result = std::from_chars(digits.data(), end, FToken.Integer);
        if (result.ec != std::errc() || result.ptr != end) Error("Invalid number " + digits);
        if (FPos < FText.size() && IsIdentChar(FText[FPos])) Error("Invalid number");
    }

    void ReadHexToken(bool negative) {
        size_t start = ++FPos;
        while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
        uint64_t value = 0;
        auto result = std::from_chars(FText.data() + start, FText.data() + FPos, value, 16);
        // With at most 32 bits the negation below cannot overflow: "-$10" gives -16.
        if (result.ec != std::errc() || FPos == start || value > 0xFFFFFFFFull)
            Error("Invalid hexadecimal number");
        FToken.Kind = tkIntegerValue;
        FToken.Integer = negative ? -int64_t(value) : int64_t(value);
    }

    // Quoted runs and #codes, joined, also across a '+' at the end of a line.
    void ReadStringToken() {
        FToken.Kind = tkStringValue;
        while (true) {
            if (FPos < FText.size() && FText[FPos] == '\'') {
                ReadQuotedRun();
            } else if (FPos < FText.size() && FText[FPos] == '#') {
                ReadCharCode();
            } else {
                // Looking for a joining '+' may cross blanks and lines. If no further piece
                // follows, position and line both go back, or the '+' of a following "+5" would be
                // lost and lines counted twice.
                size_t saved = FPos;
                int savedLine = FLine;
                SkipSpace();
                if (FPos < FText.size() && FText[FPos] == '+') {
                    ++FPos;
                    SkipSpace();
                    // Otherwise the '+' signs the next value of a list.
                    if (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#'))
                        continue;
                }
                FPos = saved;
                FLine = savedLine;
                return;
            }
        }
    }

    // The characters up to the closing quote, with '' for a quote inside.
    void ReadQuotedRun() {
        ++FPos;
        while (true) {
            size_t end = FText.find_first_of("'\n", FPos);
            if (end == std::string_view::npos || FText[end] == '\n') Error("Unterminated string");
            AppendPiece(FText.substr(FPos, end - FPos));
            FPos = end + 1;
            // A quote right after the closing one stands for a quote in the value, and the run
            // goes on. 'it''s' is appended as "it", a quote and "s".
            if (FPos >= FText.size() || FText[FPos] != '\'') return;
            AppendPiece(FText.substr(FPos, 1));
            ++FPos;
        }
    }

    // The first piece of a string is kept as a view of the text; a second one makes a copy.
    void AppendPiece(std::string_view piece) {
        if (!FToken.Pieces) {
            FToken.Piece = piece;
            FToken.Pieces = true;
            return;
        }
        BuildString();
        FToken.Text.append(piece);
    }

    void BuildString() {
        if (FToken.Built) return;
        FToken.Text.assign(FToken.Piece);
        FToken.Built = true;
        // Set here for a string that starts with a code: in #65'b' the "b" must be appended to "A"
        // and not be stored as a first piece.
        FToken.Pieces = true;
    }

    void ReadCharCode() {
        size_t start = ++FPos;
        while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) ++FPos;
        uint32_t code = 0;
        auto result = std::from_chars(FText.data() + start, FText.data() + FPos, code);
        // Surrogates and values above 0x10FFFF have no UTF-8 encoding, so they are refused before
        // AppendUtf8 sees them.
        if (result.ec != std::errc() || FPos == start || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            Error("Invalid character code");
        BuildString();
        AppendUtf8(FToken.Text, code);
    }

    static void AppendUtf8(std::string& text, uint32_t code) {
        // The reverse of DecodeUtf8: 233 takes the two-byte branch and gives 0xC0 | 3 and 0x80 |
        // 41, which are C3 A9.
        if (code < 0x80) {
            text += char(code);
        } else if (code < 0x800) {
            text += char(0xC0 | (code >> 6));
            text += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        } else {
            text += char(0xF0 | (code >> 18));
            text += char(0x80 | ((code >> 12) & 0x3F));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
    }

    bool IsSymbol(char c) const { return FToken.Kind == tkSymbol && FToken.Symbol == c; }
    bool IsKeyword(std::string_view word) const {
        return FToken.Kind == tkIdent && SameText(FToken.Text, word);
    }

    void Expect(char c) {
        if (!IsSymbol(c)) Error(Format("'%s' expected", std::string(1, c)));
        Next();
    }

    std::string ExpectIdent(std::string_view what, bool dotted) {
        if (FToken.Kind != tkIdent || (!dotted && FToken.Text.find('.') != std::string::npos))
            Error(std::string(what) + " expected");
        if (FToken.Text.size() > 255) Error(std::string(what) + " too long");
        // Copied before Next, which overwrites the token.
        std::string text = FToken.Text;
        Next();
        return text;
    }

    // ---- grammar

    // Notes the line of the token being converted while the output has not passed the offset
    // looked for.
    void Mark() {
        // Later marks overwrite earlier ones until the output passes the offset. With marks at
        // positions 0, 10 and 30 and an offset of 12, the line marked at 10 stays. A negative
        // offset switches this off.
        if (FLineOf >= 0 && FWriter.Stream().Position() <= FLineOf) FFoundLine = FToken.Line;
    }

    void ConvertObject() {
        Enter();
        Mark();
        uint8_t flags = IsKeyword("inherited") ? ffInherited : IsKeyword("inline") ? ffInline : 0;
        if (flags == 0 && !IsKeyword("object")) Error("'object' expected");
        Next();
        std::string name = ExpectIdent("Name", false);
        // Until a colon shows up, the first identifier may be either: "object TForm1" has a class
        // and no name, "object Form1: TForm1" has both.
        std::string className = name;
        if (IsSymbol(':')) {
            Next();
            className = ExpectIdent("Class name", false);
        } else {
            name.clear();
        }
        // A stream cannot hold it: its length byte would read as a component prefix.
        if (className.size() >= 0xF0) Error("Class name too long");
        int32_t childPos = 0;
        if (IsSymbol('[')) {
            Next();
            childPos = ExpectInteger();
            Expect(']');
            flags |= ffChildPos;
        }
        // The flags come first in the stream but depend on the optional "[n]", so the whole header
        // is parsed before anything is written.
        FWriter.WritePrefix(flags, childPos);
        FWriter.WriteStr(className);
        FWriter.WriteStr(name);
        // Any token that cannot start a property ends this loop. If it is no object keyword or
        // "end" either, ConvertObject below raises, and so does the end of the text.
        while (FToken.Kind == tkIdent && !IsKeyword("object") && !IsKeyword("inherited") &&
               !IsKeyword("inline") && !IsKeyword("end"))
            ConvertProperty();
        // The list end takes bytes of its own, so it is marked too; an offset that falls on it
        // gets the line of the token reached here.
        Mark();
        FWriter.WriteListEnd();
        while (!IsKeyword("end")) ConvertObject();
        Mark();
        FWriter.WriteListEnd();
        Next();
        --FNesting;
    }

    void ConvertProperty() {
        Mark();
        FWriter.WriteStr(ExpectIdent("Property name", true));
        Expect('=');
        ConvertValue();
    }

    int32_t ExpectInteger() {
        if (FToken.Kind != tkIntegerValue) Error("Integer expected");
        // Tokens hold 64 bits, but integers in the stream and child positions have 32, so the
        // range is checked before the cast.
        if (FToken.Integer < INT32_MIN || FToken.Integer > INT32_MAX) Error("Integer out of range");
        auto value = int32_t(FToken.Integer);
        Next();
        return value;
    }

    void ConvertValue() {
        Mark();
        switch (FToken.Kind) {
            case tkIntegerValue:
                return FWriter.WriteInteger(ExpectInteger());
            case tkFloatValue:
                if (FToken.Single)
                    FWriter.WriteSingle(float(FToken.Float));
                else
                    FWriter.WriteFloat(FToken.Float);
                return Next();
            case tkStringValue:
                // Written before Next, because the view may point into the token that Next
                // replaces.
                FWriter.WriteString(FToken.StringValue());
                return Next();
            case tkIdent:
                return FWriter.WriteIdent(ExpectIdent("Identifier", true));
            case tkSymbol:
                return ConvertCompound();
            case tkEnd:
                Error("Value expected");
        }
    }

    void ConvertCompound() {
        // Kept because Next replaces the token before the switch looks at it.
        char symbol = FToken.Symbol;
        if (symbol == '{') return ConvertBinary();  // its digits are not tokens
        Next();
        switch (symbol) {
            case '[':
                return ConvertSet();
            case '(':
                return ConvertList();
            case '<':
                return ConvertCollection();
            default:
                Error("Value expected");
        }
    }

    void ConvertSet() {
        std::vector<std::string> members;
        while (!IsSymbol(']')) {
            // Expects a comma before every member but the first. In "[a,]" the comma is taken and
            // the missing member raises.
            if (!members.empty()) Expect(',');
            members.push_back(ExpectIdent("Set member", false));
        }
        Next();
        FWriter.WriteSet(members);
    }

    void ConvertList() {
        Enter();
        FWriter.WriteListBegin();
        while (!IsSymbol(')')) ConvertValue();
        Next();
        FWriter.WriteListEnd();
        --FNesting;
    }

    // The hex digits after '{', read straight from the text.
    void ConvertBinary() {
        std::vector<uint8_t> data;
        // Two digits make a byte, so this is enough for the whole value; line breaks between the
        // digits only make it a little too large.
        if (size_t end = FText.find('}', FPos); end != std::string_view::npos)
            data.reserve((end - FPos) / 2);
        // Holds the first digit of a pair, or -1 while none is waiting. For "4F" it becomes 4, and
        // the second digit completes 4 * 16 + 15 = 79.
        int high = -1;
        while (true) {
            // FPos stands right after the '{' on entry, since that is the current token and
            // nothing beyond it has been read.
            SkipSpace();
            if (FPos >= FText.size()) Error("Unterminated binary value");
            char c = FText[FPos++];
            if (c == '}') break;
            int digit = HexDigit(c);
            if (digit < 0) Error("Invalid binary value");
            if (high < 0) {
                high = digit;
            } else {
                data.push_back(uint8_t(high * 16 + digit));
                high = -1;
            }
        }
        if (high >= 0) Error("Odd number of hexadecimal digits");
        FWriter.WriteBinary(data.data(), int64_t(data.size()));
        Next();
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    void ConvertCollection() {
        Enter();
        // Writes the tag alone. Every item then becomes a list of properties without an order
        // number, which ConvertCollection of the other class accepts.
        FWriter.WriteValue(vaCollection);
        while (!IsSymbol('>')) {
            if (!IsKeyword("item")) Error("'item' expected");
            Next();
            FWriter.WriteListBegin();
            while (!IsKeyword("end")) ConvertProperty();
            Next();
            FWriter.WriteListEnd();
        }
        Next();
        FWriter.WriteListEnd();
        --FNesting;
    }

    std::string_view FText;
    TWriter FWriter;
    // The next character to read, just past the current token.
    size_t FPos = 0;
    int FLine = 1;
    TToken FToken;
    int FNesting = 0;
    int64_t FLineOf = -1;
    int FFoundLine = 1;
};

}  // namespace

void ObjectBinaryToText(TStream& input, TStream& output) { TBinaryToText(input, output).Convert(); }

void ObjectTextToBinary(TStream& input, TStream& output) {
    // Takes what remains from the current position. The lower bound of 0 keeps a position beyond
    // the end from becoming a huge size.
    std::string text(size_t(std::max<int64_t>(0, input.Size() - input.Position())), '\0');
    input.ReadBuffer(text.data(), int64_t(text.size()));
    TTextToBinary(text, output).Convert();
}

std::string ObjectBinaryToText(std::string_view binary) {
    TPointerStream input(binary.data(), int64_t(binary.size()));
    TStringStream output;
    ObjectBinaryToText(input, output);
    return output.TakeDataString();
}

std::string ObjectTextToBinary(std::string_view text) {
    TStringStream output;
    TTextToBinary(text, output).Convert();
    return output.TakeDataString();
}

int TextLineOfStreamOffset(std::string_view text, int64_t offset) {
    TCountingStream output;
    TTextToBinary converter(text, output);
    // Must come before Convert, as the marks are taken while the bytes are counted. The result is
    // 1 if no mark applies.
    converter.FindLineOf(offset);
    try {
        converter.Convert();
    } catch (const EReadError&) {
        // the line found before the error stands
    }
    return converter.FoundLine();
}

TComponent* ReadComponentFromText(std::string_view text, TComponent* root) {
    TStringStream binary(ObjectTextToBinary(text));
    TReader reader(binary);
    // The function keeps a view, so the text must stay alive while the reader may report a place.
    // Each call converts the text again up to its end or first error, a cost that loading pays
    // only when a place is described.
    reader.SetDescribePlace(
        [text](int64_t offset) { return Format("line %d", TextLineOfStreamOffset(text, offset)); });
    return reader.ReadRootComponent(root);
}

std::string ComponentToText(TComponent* root) {
    TStringStream binary, text;
    WriteComponentToStream(binary, root);
    // Writing leaves the position at the end, and the conversion reads from the current position,
    // so the stream is rewound first.
    binary.SetPosition(0);
    ObjectBinaryToText(binary, text);
    return text.TakeDataString();
}

}  // namespace kavori
