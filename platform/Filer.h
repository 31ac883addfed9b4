// The component stream's shared part: the value tags, the 10-byte extended float and the base of
// the writer and the reader, through which persistent objects declare their custom and binary
// properties.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/Streams.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TComponent;
class TReader;
class TWriter;

// The type byte in front of every value of a component stream.
enum TValueType : uint8_t {
    vaNull = 0,  // end of a list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,  // 10-byte x87 extended float
    vaString = 6,    // length byte, 8-bit characters
    vaIdent = 7,     // length byte, identifier
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,   // four-byte length, bytes
    vaSet = 11,      // identifiers as short strings, ended by an empty one
    vaLString = 12,  // four-byte length, 8-bit characters
    vaNil = 13,
    vaCollection = 14,  // items as lists of properties, ended by vaNull
    vaSingle = 15,      // four-byte IEEE single
    vaUTF8String = 20,  // four-byte length, UTF-8 bytes
};

// What a value of the type is, for messages ("integer", "string", "identifier", ...; an unknown
// type byte gives "unknown value type N").
std::string ValueTypeName(TValueType type);

// The four bytes every component stream starts with.
inline constexpr char kFilerSignature[4] = {'T', 'P', 'F', '0'};

// Component flags of the optional prefix byte (0xF0 | flags) in front of a component.
enum : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// The 10-byte little-endian x87 extended form of a double, computed in software (exact), and
// back (rounded to nearest; out-of-range values become infinities or zeros).
void DoubleToExtended(double value, uint8_t bytes[10]);
double ExtendedToDouble(const uint8_t bytes[10]);

// Strings are UTF-8 inside the engine. The 8-bit form of a stream is Latin-1.
bool IsAscii(std::string_view text);
bool IsValidUtf8(std::string_view text);
std::string Latin1ToUtf8(std::string_view text);

// Base of TWriter and TReader. DefineProperty and DefineBinaryProperty are called from
// TPersistent::DefineProperties: the writer writes the property when hasData is true, the
// reader calls the read procedure when the stream holds a property of that name.
class TFiler {
public:
    using TReaderProc = std::function<void(TReader&)>;
    using TWriterProc = std::function<void(TWriter&)>;
    using TStreamProc = std::function<void(TStream&)>;

    explicit TFiler(TStream& stream) : FStream(stream) {}
    virtual ~TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;

    virtual void DefineProperty(std::string_view name, const TReaderProc& read,
                                const TWriterProc& write, bool hasData) = 0;
    virtual void DefineBinaryProperty(std::string_view name, const TStreamProc& read,
                                      const TStreamProc& write, bool hasData) = 0;

    TStream& Stream() const { return FStream; }
    // The component whose fields and methods the stream binds, and the one names are resolved
    // in. Components may switch the root while their nested components are streamed.
    TComponent* Root() const { return FRoot; }
    void SetRoot(TComponent* root) { FRoot = root; }
    TComponent* LookupRoot() const { return FLookupRoot; }

protected:
    TStream& FStream;
    TComponent* FRoot = nullptr;
    TComponent* FLookupRoot = nullptr;
};

}  // namespace kavori
KAVORI_EXPORT_END
