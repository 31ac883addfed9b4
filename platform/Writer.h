// The component-stream writer: values in the stream's encoding, published and defined
// properties, collections and component trees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"
#include "platform/Filer.h"
#include "platform/TypInfo.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TCollection;
class TPersistent;

class TWriter : public TFiler {
public:
    explicit TWriter(TStream& stream) : TFiler(stream) {}

    void DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc& write,
                        bool hasData) override;
    void DefineBinaryProperty(std::string_view name, const TStreamProc& read,
                              const TStreamProc& write, bool hasData) override;

    // Values, each with its type byte.
    void WriteValue(TValueType value);
    // In the smallest of the three widths.
    void WriteInteger(int32_t value);
    // As a 10-byte extended value.
    void WriteFloat(double value);
    void WriteSingle(float value);
    // Type 6 (up to 255 bytes) or 12 for ASCII text and for bytes that are not UTF-8 (taken as
    // 8-bit characters); type 20 for other UTF-8 text.
    void WriteString(std::string_view value);
    void WriteBoolean(bool value);
    // "True", "False" and "nil" become their own values; anything else an identifier.
    void WriteIdent(std::string_view ident);
    void WriteBinary(const void* data, int64_t count);
    // The members of a set, by name.
    void WriteSet(const std::vector<std::string>& members);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    // Raw parts: the signature, a short string (length byte and bytes, at most 255), the
    // component prefix (nothing when flags are 0).
    void WriteSignature();
    void WriteStr(std::string_view value);
    void WritePrefix(uint8_t flags, int32_t childPos);
    void Write(const void* data, int64_t count) { FStream.WriteBuffer(data, count); }

    // The whole stream of a component tree: signature, root, nested components.
    void WriteRootComponent(TComponent* root);
    // One component: header, properties, nested components (through GetChildren).
    void WriteComponent(TComponent* component);
    // What TComponent::WriteState writes: properties, end, nested components, end.
    void WriteData(TComponent* instance);
    // The stored published properties, then the defined ones.
    void WriteProperties(const TPersistent* instance);
    void WriteCollection(const TCollection* collection);

private:
    void WriteProperty(const TPersistent* instance, const TPropInfo& info);
    void WritePropName(std::string_view name);
    std::string ReferenceName(const TComponent* component) const;
    std::string MethodName(const TMethod& method, const std::type_info& type) const;

    std::string FPropPath;
};

}  // namespace kavori
KAVORI_EXPORT_END
