#include "platform/Reader.h"

#include <algorithm>
#include <cstring>

#include "platform/Classes.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

constexpr int kMaxNesting = 64;     // components, collections and lists inside each other
constexpr int64_t kChunk = 4096;    // bytes read ahead from the stream

}  // namespace

// A reference or handler named in the stream, bound once the whole stream has been read.
struct TReader::TFixup {
    TComponent* Component;  // the component whose property it is
    TPersistent* Instance;  // the object holding the property (the component or a part of it)
    const TPropInfo* Info;
    std::string Name;
    TComponent* Root;
    std::string Where;      // "Component.Property" for messages
    int64_t Offset;
};

// Watches the components a read creates, so that components destroyed while the stream is
// read (or rolled back) are dropped from the reader's lists.
class TReader::TTracker : public TComponent {
public:
    explicit TTracker(TReader& reader) : TComponent(nullptr), FReader(reader) {}

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation != opRemove) return;
        std::erase(FReader.FCreated, component);
        std::replace(FReader.FLoaded.begin(), FReader.FLoaded.end(), component,
                     static_cast<TComponent*>(nullptr));
        std::erase_if(FReader.FFixups, [component](const TFixup& f) { return f.Component == component; });
    }

private:
    TReader& FReader;
};

TReader::TReader(TStream& stream) : TFiler(stream) {
    FSize = std::max<int64_t>(0, stream.Size() - stream.Position());
}

TReader::~TReader() {
    int64_t unread = int64_t(FBuffer.size() - FBufferPos);
    if (unread == 0) return;
    try {
        FStream.Seek(-unread, soCurrent);
    } catch (const Exception&) {
        // A stream that cannot seek back keeps its position after the bytes read ahead.
    }
}

void TReader::Error(const std::string& text) const {
    throw EReadError(Format("%s (stream offset %d)", text, FConsumed));
}

namespace {

[[noreturn]] void ErrorAt(const std::string& text, int64_t offset) {
    throw EReadError(Format("%s (stream offset %d)", text, offset));
}

// Runs f; engine errors other than stream errors become read errors naming what was read.
template <class F>
void Guarded(const std::string& what, int64_t offset, F f) {
    try {
        f();
    } catch (const EFilerError&) {
        throw;
    } catch (const Exception& e) {
        ErrorAt("Error reading " + what + ": " + e.Message(), offset);
    }
}

}  // namespace

void TReader::Fill(int64_t atLeast) {
    int64_t have = int64_t(FBuffer.size() - FBufferPos);
    if (have >= atLeast) return;
    if (atLeast > Remaining()) Error("Unexpected end of stream");
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + int64_t(FBufferPos));
    FBufferPos = 0;
    int64_t want = std::min(std::max(atLeast - have, kChunk), Remaining() - have);
    size_t old = FBuffer.size();
    FBuffer.resize(old + size_t(want));
    int64_t got = 0;
    while (got < want) {
        int64_t n = FStream.Read(FBuffer.data() + old + got, want - got);
        if (n <= 0) break;
        got += n;
    }
    FBuffer.resize(old + size_t(got));
    if (have + got < atLeast) {
        FSize = FConsumed + have + got;  // the stream ended early
        Error("Unexpected end of stream");
    }
}

void TReader::Read(void* buffer, int64_t count) {
    if (count <= 0) return;
    Fill(count);
    std::memcpy(buffer, FBuffer.data() + FBufferPos, size_t(count));
    FBufferPos += size_t(count);
    FConsumed += count;
}

uint8_t TReader::ReadByte() {
    uint8_t byte;
    Read(&byte, 1);
    return byte;
}

uint64_t TReader::ReadLittleEndian(int count) {
    uint8_t bytes[8];
    Read(bytes, count);
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

int64_t TReader::ReadLength() {
    auto length = int64_t(ReadLittleEndian(4));
    if (length > Remaining()) Error(Format("Length %d exceeds the rest of the stream", length));
    return length;
}

void TReader::EnterNesting() {
    if (FNesting >= kMaxNesting) Error("Values nested too deeply");
    ++FNesting;
}

TValueType TReader::ReadValue() { return TValueType(ReadByte()); }

TValueType TReader::NextValue() {
    Fill(1);
    return TValueType(FBuffer[FBufferPos]);
}

int32_t TReader::ReadInteger() {
    TValueType type = ReadValue();
    switch (type) {
        case vaInt8: return int8_t(ReadLittleEndian(1));
        case vaInt16: return int16_t(ReadLittleEndian(2));
        case vaInt32: return int32_t(ReadLittleEndian(4));
        default: Error(Format("Integer expected, found value type %d", int(type)));
    }
}

double TReader::ReadFloat() {
    switch (NextValue()) {
        case vaExtended: {
            ReadValue();
            uint8_t bytes[10];
            Read(bytes, sizeof bytes);
            return ExtendedToDouble(bytes);
        }
        case vaSingle: return ReadSingle();
        case vaInt8:
        case vaInt16:
        case vaInt32: return ReadInteger();
        default: Error(Format("Number expected, found value type %d", int(NextValue())));
    }
}

float TReader::ReadSingle() {
    if (NextValue() != vaSingle) return float(ReadFloat());
    ReadValue();
    auto bits = uint32_t(ReadLittleEndian(4));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::string TReader::ReadString() {
    TValueType type = ReadValue();
    int64_t length;
    switch (type) {
        case vaString: length = ReadByte(); break;
        case vaLString:
        case vaUTF8String: length = ReadLength(); break;
        default: Error(Format("String expected, found value type %d", int(type)));
    }
    std::string text(size_t(length), '\0');
    Read(text.data(), length);
    if (type != vaUTF8String) return IsAscii(text) ? text : Latin1ToUtf8(text);
    if (!IsValidUtf8(text)) Error("Invalid UTF-8 string");
    return text;
}

bool TReader::ReadBoolean() { return ReadValue() == vaTrue; }

std::string TReader::ReadIdent() {
    TValueType type = ReadValue();
    switch (type) {
        case vaIdent: return ReadStr();
        case vaFalse: return "False";
        case vaTrue: return "True";
        case vaNil: return "nil";
        default: Error(Format("Identifier expected, found value type %d", int(type)));
    }
}

std::vector<uint8_t> TReader::ReadBinary() {
    TValueType type = ReadValue();
    if (type != vaBinary) Error(Format("Binary value expected, found value type %d", int(type)));
    std::vector<uint8_t> data(static_cast<size_t>(ReadLength()));
    Read(data.data(), int64_t(data.size()));
    return data;
}

std::vector<std::string> TReader::ReadSet() {
    TValueType type = ReadValue();
    if (type != vaSet) Error(Format("Set expected, found value type %d", int(type)));
    std::vector<std::string> members;
    for (std::string member = ReadStr(); !member.empty(); member = ReadStr())
        members.push_back(std::move(member));
    return members;
}

void TReader::ReadListBegin() {
    if (ReadValue() != vaList) Error("List expected");
}

void TReader::ReadListEnd() {
    if (ReadValue() != vaNull) Error("End of list expected");
}

void TReader::ReadSignature() {
    char signature[4];
    if (Remaining() < 4) Error("Invalid stream format");
    Read(signature, 4);
    if (std::memcmp(signature, kFilerSignature, 4) != 0) ErrorAt("Invalid stream format", 0);
}

std::string TReader::ReadStr() {
    uint8_t length = ReadByte();
    std::string text(length, '\0');
    Read(text.data(), length);
    return text;
}

uint8_t TReader::ReadPrefix(int32_t& childPos) {
    childPos = 0;
    if ((NextValue() & 0xF0) != 0xF0) return 0;
    uint8_t flags = ReadByte() & 0x0F;
    if (flags & ffChildPos) childPos = ReadInteger();
    return flags;
}

void TReader::DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc&,
                             bool) {
    if (FPropFound || !read || !SameText(name, FPropName)) return;
    FPropFound = true;
    read(*this);
}

void TReader::DefineBinaryProperty(std::string_view name, const TStreamProc& read,
                                   const TStreamProc&, bool) {
    if (FPropFound || !read || !SameText(name, FPropName)) return;
    FPropFound = true;
    std::vector<uint8_t> bytes = ReadBinary();
    TMemoryStream data;
    data.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    data.SetPosition(0);
    read(data);
}

void TReader::Track(TComponent* component) {
    if (!FTracker) FTracker = std::make_unique<TTracker>(*this);
    FTracker->FreeNotification(component);
    FCreated.push_back(component);
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
    FTracker = std::make_unique<TTracker>(*this);
    TComponent* given = root;
    TExitAction rollBack([&] {
        RollBack();
        if (given != nullptr) {
            given->ExcludeState(csLoading);
            given->ExcludeState(csReading);
        }
    });
    root = DoReadRootComponent(root);
    rollBack.Dismiss();
    FTracker.reset();
    FCreated.clear();
    FLoaded.clear();
    return root;
}

TComponent* TReader::DoReadRootComponent(TComponent* root) {
    ReadSignature();
    int64_t offset = Position();
    int32_t childPos;
    ReadPrefix(childPos);
    std::string className = ReadStr();
    std::string name = ReadStr();
    if (root == nullptr) {
        TClass cls = FindClass(className);
        if (!cls->IsComponentClass()) ErrorAt(className + " is not a component class", offset);
        Guarded(name, offset, [&] { root = static_cast<TComponent*>(cls->Create(nullptr)); });
        Track(root);
    } else {
        TClass cls = root->ClassType();
        while (cls != nullptr && cls->ClassName() != className) cls = cls->ClassParent();
        if (cls == nullptr)
            ErrorAt(Format("Stream holds a %s, not a %s", className, root->ClassName()), offset);
    }
    FRoot = FLookupRoot = FOwner = root;
    FParent = nullptr;
    FCurrentName = name.empty() ? className : name;
    root->IncludeState(csLoading);
    root->IncludeState(csReading);
    FLoaded.push_back(root);
    Guarded(FCurrentName, offset, [&] {
        if (root->Name().empty()) root->SetName(name);
        root->ReadState(*this);
    });
    root->ExcludeState(csReading);
    ResolveFixups();
    CallLoaded();
    return root;
}

void TReader::RollBack() {
    FFixups.clear();
    while (!FCreated.empty()) {
        TComponent* component = FCreated.back();
        FCreated.pop_back();
        delete component;
    }
    FLoaded.clear();
    FTracker.reset();
}

TComponent* TReader::ReadComponent() {
    TRestoredValue nesting(FNesting);
    EnterNesting();
    int64_t offset = Position();
    int32_t childPos;
    uint8_t flags = ReadPrefix(childPos);
    std::string className = ReadStr();
    std::string name = ReadStr();
    TClass cls = FindClass(className);
    if (!cls->IsComponentClass()) ErrorAt(className + " is not a component class", offset);
    std::string what = name.empty() ? className : name;
    if (const TFieldEntry* field = FOwner ? FOwner->ClassType()->FindField(name) : nullptr;
        field != nullptr && !cls->InheritsFrom(field->FieldClassOf()))
        ErrorAt(Format("%s is a %s, its field needs a %s", what, className,
                       field->FieldClassOf()->ClassName()), offset);
    // An inherited component exists already (its owner made it); the others are made here.
    bool inherited = flags & ffInherited;
    TComponent* instance = inherited ? FOwner->FindComponent(name) : nullptr;
    if (inherited && (instance == nullptr || !instance->InheritsFrom(cls)))
        ErrorAt(Format("Inherited component %s: %s not found", what, className), offset);
    if (!inherited) {
        Guarded(what, offset, [&] { instance = static_cast<TComponent*>(cls->Create(FOwner)); });
        Track(instance);
    }
    TRestoredValue currentName(FCurrentName, what);
    TRestoredValue currentComponent(FCurrentComponent, instance);
    TExitAction discard([&] {
        // Deleting it takes it from its owner; the tracker drops it from the lists. It may be
        // gone already, if something it was given to deleted it.
        if (std::find(FCreated.rbegin(), FCreated.rend(), instance) != FCreated.rend()) delete instance;
        if (inherited) std::replace(FLoaded.begin(), FLoaded.end(), instance, static_cast<TComponent*>(nullptr));
    });
    instance->IncludeState(csLoading);
    instance->IncludeState(csReading);
    FLoaded.push_back(instance);
    Guarded(what, offset, [&] {
        if (!inherited) instance->SetName(name);
        if (FParent != nullptr) instance->SetParentComponent(FParent);
        instance->ReadState(*this);
        instance->ExcludeState(csReading);
        if ((flags & ffChildPos) && FParent != nullptr) FParent->SetChildOrder(instance, childPos);
    });
    discard.Dismiss();
    return instance;
}

void TReader::ReadData(TComponent* instance) {
    TRestoredValue currentComponent(FCurrentComponent, instance);
    while (!EndOfList()) ReadProperty(instance);
    ReadListEnd();
    TRestoredValue owner(FOwner);
    TRestoredValue parent(FParent);
    FOwner = instance->GetChildOwner();
    if (FOwner == nullptr) FOwner = FRoot;
    FParent = instance->GetChildParent();
    while (!EndOfList()) ReadComponent();
    ReadListEnd();
}

void TReader::ReadCollection(TCollection* collection) {
    TRestoredValue nesting(FNesting);
    EnterNesting();
    if (!FReadCollections.insert(collection).second) Error("Collection given twice");
    TUpdateBracket update(*collection);
    collection->Clear();
    while (!EndOfList()) {
        if (TValueType t = NextValue(); t == vaInt8 || t == vaInt16 || t == vaInt32) ReadInteger();
        ReadListBegin();
        TCollectionItem* item = collection->Add();
        while (!EndOfList()) ReadProperty(item);
        ReadListEnd();
    }
    ReadListEnd();
}

void TReader::ReadProperty(TPersistent* instance) {
    int64_t offset = Position();
    std::string path = ReadStr();
    Guarded(FCurrentName + "." + path, offset, [&] {
        TPersistent* target = instance;
        std::string_view rest = path;
        for (size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
            const TPropInfo* info = target->ClassType()->FindProperty(rest.substr(0, dot));
            auto* sub = info && info->Kind == tkClass ? dynamic_cast<TPersistent*>(info->GetObject(target))
                                                      : nullptr;
            if (sub == nullptr) throw EPropertyError("Invalid property path");
            target = sub;
            rest.remove_prefix(dot + 1);
        }
        if (const TPropInfo* info = target->ClassType()->FindProperty(rest)) {
            if (info->Kind == tkClass) return ReadPropertyValue(target, *info);
            try {
                ReadPropertyValue(target, *info);
            } catch (const EReadError& e) {
                throw EReadError("Error reading " + FCurrentName + "." + path + ": " + e.Message());
            }
            return;
        }
        FPropName = std::string(rest);
        FPropFound = false;
        target->DefineProperties(*this);
        bool found = FPropFound;
        FPropName.clear();
        FPropFound = false;
        if (!found) throw EPropertyError(Format("Property %s does not exist", path));
    });
}

namespace {

[[noreturn]] void RaiseInvalidValue(std::string_view value = {}) {
    throw EPropertyError(value.empty() ? std::string("Invalid property value")
                                       : Format("Invalid property value %s", value));
}

}  // namespace

void TReader::ReadPropertyValue(TPersistent* instance, const TPropInfo& info) {
    switch (info.Kind) {
        case tkInteger: {
            if (info.IdentMap == nullptr || NextValue() != vaIdent) return info.SetOrd(instance, ReadInteger());
            std::string ident = ReadIdent();
            std::optional<int64_t> value = info.IdentMap->FromIdent(ident);
            if (!value) RaiseInvalidValue(ident);
            return info.SetOrd(instance, *value);
        }
        case tkBoolean: {
            TValueType type = ReadValue();
            if (type != vaFalse && type != vaTrue) RaiseInvalidValue();
            return info.SetOrd(instance, type == vaTrue);
        }
        case tkEnumeration: {
            std::string ident = ReadIdent();
            int value = GetEnumValue(info.Names, ident);
            if (value < 0) RaiseInvalidValue(ident);
            return info.SetOrd(instance, value);
        }
        case tkSet: {
            uint64_t bits = 0;
            for (const std::string& member : ReadSet()) {
                int value = GetEnumValue(info.Names, member);
                if (value < 0 || value >= 64) RaiseInvalidValue(member);
                bits |= uint64_t(1) << value;
            }
            return info.SetOrd(instance, int64_t(bits));
        }
        case tkFloat: return info.SetFloat(instance, ReadFloat());
        case tkString: return info.SetStr(instance, ReadString());
        case tkClass: {
            TValueType type = ReadValue();
            auto* collection = dynamic_cast<TCollection*>(info.GetObject(instance));
            if (type == vaCollection && collection != nullptr) return ReadCollection(collection);
            if (type != vaNil) RaiseInvalidValue();
            return;
        }
        case tkComponent:
        case tkMethod: {
            std::string name = ReadIdent();
            if (name == "nil") {
                if (info.Kind == tkComponent) return info.SetObject(instance, nullptr);
                return info.SetMethod(instance, TMethod{});
            }
            return AddFixup(instance, info, std::move(name));
        }
    }
}

void TReader::AddFixup(TPersistent* instance, const TPropInfo& info, std::string name) {
    FFixups.push_back({FCurrentComponent, instance, &info, std::move(name), FRoot,
                       FCurrentName + "." + info.Name, Position()});
}

TComponent* TReader::FindReference(TComponent* root, std::string_view name) const {
    if (SameText(name, "Owner")) return root;
    size_t dot = name.find('.');
    std::string_view first = name.substr(0, dot);
    TComponent* found = root->FindComponent(first);
    if (found == nullptr && SameText(first, root->Name())) found = root;
    while (found != nullptr && dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
        dot = name.find('.');
        std::string_view part = name.substr(0, dot);
        found = SameText(part, "Owner") ? found : found->FindComponent(part);
    }
    return found;
}

void TReader::ResolveFixups() {
    for (size_t i = 0; i < FFixups.size(); ++i) {
        TFixup fixup = FFixups[i];  // a setter may change the list
        const TPropInfo& info = *fixup.Info;
        Guarded(fixup.Where, fixup.Offset, [&] {
            if (info.Kind == tkComponent) {
                TComponent* target = FindReference(fixup.Root, fixup.Name);
                if (target == nullptr) throw EPropertyError(Format("Unresolved reference to %s", fixup.Name));
                if (!target->InheritsFrom(info.PropClass()))
                    throw EPropertyError(Format("%s is not a %s", fixup.Name, info.PropClass()->ClassName()));
                return info.SetObject(fixup.Instance, target);
            }
            const TMethodEntry* method = fixup.Root->ClassType()->FindMethod(fixup.Name);
            if (method == nullptr)
                throw EPropertyError(Format("Method %s not found in %s", fixup.Name, fixup.Root->ClassName()));
            if (*method->EventType != *info.EventType)
                throw EPropertyError(Format("Method %s does not fit event %s", fixup.Name, info.Name));
            info.SetMethod(fixup.Instance, TMethod{fixup.Root, method->Code});
        });
    }
    FFixups.clear();
}

void TReader::CallLoaded() {
    for (size_t i = 0; i < FLoaded.size(); ++i) {
        TComponent* component = FLoaded[i];
        if (component == nullptr) continue;
        try {
            component->Loaded();
        } catch (const EFilerError&) {
            throw;
        } catch (const Exception& e) {
            throw EReadError("Error loading " + component->Name() + ": " + e.Message());
        }
        if (FLoaded[i] != nullptr) component->ExcludeState(csLoading);
    }
}

}  // namespace kavori
