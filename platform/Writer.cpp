/*
 * Serialises a component tree into a tagged binary stream. WriteRootComponent sets the root and
 * writes the signature; each component then writes its header and hands over to its own
 * WriteState, whose data part writes properties and recurses into the children. Properties go out
 * as a name followed by one tagged value, the encoding being chosen from the property's kind. The
 * path prefix FPropPath is shared by the nested property calls and turns sub-object properties
 * into dotted names. References and handlers are stored by name relative to the root, so the root
 * must be set before properties are written.
 */
#include "platform/Writer.h"

#include <cmath>
#include <cstring>

#include "platform/Collections.h"
#include "platform/Components.h"
#include "platform/ScopeGuards.h"

namespace kavori {

void TWriter::DefineProperty(std::string_view name, const TReaderProc&, const TWriterProc& write,
                             bool hasData) {
    if (!hasData || !write) return;
    // The name goes out first, so the callback has to follow it with exactly one complete value
    // for the stream to stay readable.
    WritePropName(name);
    write(*this);
}

void TWriter::DefineBinaryProperty(std::string_view name, const TStreamProc&,
                                   const TStreamProc& write, bool hasData) {
    if (!hasData || !write) return;
    WritePropName(name);
    // Collected in memory first because the byte count precedes the bytes in the stream.
    TMemoryStream data;
    write(data);
    WriteBinary(data.Memory(), data.Size());
}

void TWriter::WriteValue(TValueType value) {
    auto byte = uint8_t(value);
    Write(&byte, 1);
}

namespace {

// Shifting makes the layout independent of the host's byte order: 300 with count 2 becomes 2C 01.
void PutLittleEndian(uint8_t* bytes, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

}  // namespace

void TWriter::WriteInteger(int32_t value) {
    uint8_t bytes[5];
    // The ranges are signed, so 127 takes one byte but 200 needs two, C8 00 after the type byte.
    int width = value >= -128 && value <= 127 ? 1 : value >= -32768 && value <= 32767 ? 2 : 4;
    bytes[0] = width == 1 ? vaInt8 : width == 2 ? vaInt16 : vaInt32;
    // The low bytes of the two's complement form are enough for negatives: -2 in one byte is FE.
    PutLittleEndian(bytes + 1, uint32_t(value), width);
    Write(bytes, 1 + width);
}

void TWriter::WriteFloat(double value) {
    uint8_t bytes[11] = {vaExtended};
    DoubleToExtended(value, bytes + 1);
    Write(bytes, sizeof bytes);
}

void TWriter::WriteSingle(float value) {
    uint8_t bytes[5] = {vaSingle};
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutLittleEndian(bytes + 1, bits, 4);
    Write(bytes, sizeof bytes);
}

void TWriter::WriteString(std::string_view value) {
    // Decides by content before length: a lone byte E9 is not valid UTF-8 and goes out as 8-bit
    // text, whereas C3 A9 is valid and takes the UTF-8 form even though it is short.
    bool eightBit = IsAscii(value) || !IsValidUtf8(value);
    if (eightBit && value.size() <= 255) {
        WriteValue(vaString);
        WriteStr(value);
        return;
    }
    uint8_t header[5] = {uint8_t(eightBit ? vaLString : vaUTF8String)};
    // Checked before the header is written, so an oversized string leaves no partial value behind.
    if (value.size() > INT32_MAX) throw EWriteError("String too long for a component stream");
    PutLittleEndian(header + 1, value.size(), 4);
    Write(header, sizeof header);
    Write(value.data(), int64_t(value.size()));
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

void TWriter::WriteIdent(std::string_view ident) {
    if (SameText(ident, "False")) return WriteValue(vaFalse);
    if (SameText(ident, "True")) return WriteValue(vaTrue);
    if (SameText(ident, "nil")) return WriteValue(vaNil);
    WriteValue(vaIdent);
    WriteStr(ident);
}

void TWriter::WriteBinary(const void* data, int64_t count) {
    if (count > INT32_MAX) throw EWriteError("Binary value too long for a component stream");
    uint8_t header[5] = {vaBinary};
    PutLittleEndian(header + 1, uint64_t(count), 4);
    Write(header, sizeof header);
    Write(data, count);
}

void TWriter::WriteSet(const std::vector<std::string>& members) {
    WriteValue(vaSet);
    for (const std::string& member : members) WriteStr(member);
    // The empty name, a single zero length byte, ends the set. A member with an empty name would
    // therefore end it early.
    WriteStr("");
}

void TWriter::WriteSignature() { Write(kFilerSignature, sizeof kFilerSignature); }

void TWriter::WriteStr(std::string_view value) {
    // The length has to fit in one byte; the check precedes any output.
    if (value.size() > 255)
        throw EWriteError(Format("Name too long for a component stream: %s", value));
    auto length = uint8_t(value.size());
    Write(&length, 1);
    Write(value.data(), int64_t(value.size()));
}

void TWriter::WritePrefix(uint8_t flags, int32_t childPos) {
    if (flags == 0) return;
    // The high four bits are always set, so only flags in the low four survive: flags 2 gives F2.
    auto prefix = uint8_t(0xF0 | flags);
    Write(&prefix, 1);
    if (flags & ffChildPos) WriteInteger(childPos);
}

void TWriter::WriteRootComponent(TComponent* root) {
    // WriteData passes FRoot to GetChildren, while ReferenceName and MethodName compare against
    // FLookupRoot.
    FRoot = FLookupRoot = root;
    WriteSignature();
    WriteComponent(root);
}

void TWriter::WriteComponent(TComponent* component) {
    // Remembers whether the state was already set, so that an inner call does not clear it for an
    // outer one still writing the same component.
    bool wasWriting = component->ComponentState().Contains(csWriting);
    component->IncludeState(csWriting);
    TExitAction written([&] {
        if (!wasWriting) component->ExcludeState(csWriting);
    });
    WriteStr(component->ClassName());
    WriteStr(component->Name());
    component->WriteState(*this);
}

void TWriter::WriteData(TComponent* instance) {
    WriteProperties(instance);
    // Two end marks are needed, one closing the properties and one closing the children, even when
    // either list is empty.
    WriteListEnd();
    instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, FRoot);
    WriteListEnd();
}

void TWriter::WriteProperties(const TPersistent* instance) {
    for (const TPropInfo* info : instance->ClassType()->Properties())
        if (IsStoredProp(instance, *info)) WriteProperty(instance, *info);
    // DefineProperties calls back into DefineProperty and DefineBinaryProperty of this writer, so
    // its entries join the same property list.
    const_cast<TPersistent*>(instance)->DefineProperties(*this);
}

void TWriter::WriteCollection(const TCollection* collection) {
    WriteValue(vaCollection);
    // Item properties are named relative to their item: under the path "Grid." an item's Width is
    // stored as "Width", not "Grid.Width". The path is put back for the properties that follow the
    // collection.
    std::string savedPath = std::exchange(FPropPath, std::string());
    for (int i = 0; i < collection->Count(); ++i) {
        WriteListBegin();
        WriteProperties(collection->Items(i));
        WriteListEnd();
    }
    FPropPath = savedPath;
    // Closes the collection itself; each item has already closed its own list.
    WriteListEnd();
}

void TWriter::WritePropName(std::string_view name) { WriteStr(FPropPath + std::string(name)); }

namespace {

// Integral values are stored as integers, the compact form the reader takes for any float.
bool StoresAsInteger(double value) {
    // 3.0 passes and 2.5 does not. NaN and infinities fail the comparisons, and negative zero is
    // kept out because an integer would lose its sign.
    return std::trunc(value) == value && value >= INT32_MIN && value <= INT32_MAX &&
           !(value == 0 && std::signbit(value));
}

std::vector<std::string> SetMembers(const TPropInfo& info, uint64_t bits) {
    std::vector<std::string> members;
    // Bit i stands for Names[i], so bits 5 yields the first and third names. The limit of 64 keeps
    // the shift within the width of the value.
    for (size_t i = 0; i < info.Names.size() && i < 64; ++i)
        if ((bits >> i) & 1u) members.emplace_back(info.Names[i]);
    return members;
}

}  // namespace

// Cases that may have nothing to store find that out before writing the name, since a name without
// a value would corrupt the stream.
void TWriter::WriteProperty(const TPersistent* instance, const TPropInfo& info) {
    switch (info.Kind) {
        case tkInteger: {
            int64_t value = info.GetOrd(instance);
            if (value < INT32_MIN || value > INT32_MAX)
                throw EWriteError(
                    Format("Value of %s out of the stream's integer range", info.Name));
            WritePropName(info.Name);
            // A value the map has no identifier for falls through to the plain number.
            if (info.IdentMap)
                if (std::optional<std::string> ident = info.IdentMap->ToIdent(value))
                    return WriteIdent(*ident);
            return WriteInteger(int32_t(value));
        }
        case tkBoolean:
            WritePropName(info.Name);
            return WriteBoolean(info.GetOrd(instance) != 0);
        case tkEnumeration:
            WritePropName(info.Name);
            return WriteIdent(GetEnumName(info.Names, info.GetOrd(instance)));
        case tkSet:
            WritePropName(info.Name);
            return WriteSet(SetMembers(info, uint64_t(info.GetOrd(instance))));
        case tkFloat: {
            double value = info.GetFloat(instance);
            WritePropName(info.Name);
            if (StoresAsInteger(value)) return WriteInteger(int32_t(value));
            if (info.FloatType == ftSingle) return WriteSingle(float(value));
            return WriteFloat(value);
        }
        case tkString:
            WritePropName(info.Name);
            return WriteString(info.GetStr(instance));
        case tkClass: {
            TObject* object = info.GetObject(instance);
            // A collection is one value under its own name; other persistent objects are flattened
            // into their properties instead.
            if (auto* collection = dynamic_cast<const TCollection*>(object)) {
                WritePropName(info.Name);
                return WriteCollection(collection);
            }
            auto* sub = dynamic_cast<const TPersistent*>(object);
            if (sub == nullptr) return;
            std::string savedPath = FPropPath;
            // A Size inside Font is written as "Font.Size", and deeper objects extend the prefix
            // further. The object itself gets no entry.
            FPropPath += info.Name + ".";
            WriteProperties(sub);
            FPropPath = savedPath;
            return;
        }
        case tkComponent: {
            std::string name = ReferenceName(static_cast<TComponent*>(info.GetObject(instance)));
            // A reference that cannot be named is left out of the stream entirely.
            if (name.empty()) return;
            WritePropName(info.Name);
            return WriteIdent(name);
        }
        case tkMethod: {
            std::string name = MethodName(info.GetMethod(instance), *info.EventType);
            if (name.empty()) return;
            WritePropName(info.Name);
            return WriteIdent(name);
        }
    }
}

// The name a reference is stored under: plain for the root's components, "Owner" for the
// root, "Owner.Name" for components of another named component; empty when it has none.
std::string TWriter::ReferenceName(const TComponent* component) const {
    if (component == nullptr) return {};
    // Tested before the name, so a root without a name can still be referenced.
    if (component == FLookupRoot) return "Owner";
    if (component->Name().empty()) return {};
    if (component->Owner() == FLookupRoot) return component->Name();
    // Only one level of ownership is spelled out: Query1 owned by Data1 becomes "Data1.Query1".
    if (component->Owner() != nullptr && !component->Owner()->Name().empty())
        return component->Owner()->Name() + "." + component->Name();
    return {};
}

// A handler is stored by name when it is a published method of the root.
std::string TWriter::MethodName(const TMethod& method, const std::type_info& type) const {
    // Only handlers bound to the root object itself qualify; one bound to another object gives an
    // empty name, and WriteProperty then skips the event.
    if (method.Data == nullptr || method.Data != FLookupRoot) return {};
    const TMethodEntry* entry = FLookupRoot->ClassType()->FindMethod(method.Code, type);
    return entry ? entry->Name : std::string();
}

}  // namespace kavori
