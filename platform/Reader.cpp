/*
 * Rebuilds a tree of components from a binary stream. The value readers draw on a read-ahead
 * buffer and check the type byte in front of a value; above them ReadComponent, ReadData,
 * ReadProperty and ReadCollection call one another as the data nests. References and event
 * handlers are only noted on the way. ReadRootComponent binds them once the whole tree exists,
 * then lets the components run Loaded, and on failure deletes what was created. Current owner,
 * parent, name and nesting depth are reader fields that each level sets and restores as it ends.
 */
#include "platform/Reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Classes.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

constexpr int kMaxNesting = 64;   // components, collections and lists inside each other
constexpr int64_t kChunk = 4096;  // bytes read ahead from the stream

// A read error that names its place but not yet the property it happened in: reading a property
// puts "Error reading Component.Property: " in front. Source is the reader that raised it (a
// property's own reader of its data names places of that data).
class EValueReadError : public EReadError {
public:
    EValueReadError(std::string message, const TReader* source)
        : EReadError(std::move(message)), Source(source) {}
    const TReader* Source;
};

bool IsInteger(TValueType type) { return type == vaInt8 || type == vaInt16 || type == vaInt32; }
bool IsIdent(TValueType type) {
    return type == vaIdent || type == vaFalse || type == vaTrue || type == vaNil;
}
bool IsString(TValueType type) {
    return type == vaString || type == vaLString || type == vaUTF8String;
}
bool IsNumber(TValueType type) { return IsInteger(type) || type == vaExtended || type == vaSingle; }

}  // namespace

// A reference or handler named in the stream, bound once the whole stream has been read.
struct TReader::TFixup {
    TComponent* Component;  // the component whose property it is
    TPersistent* Instance;  // the object holding the property (the component or a part of it)
    const TPropInfo* Info;
    std::string Name;
    // The root at the time the name was read. The reference is looked up from it, and a handler is
    // bound to it.
    TComponent* Root;
    std::string Where;  // "Component.Property" for messages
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
        // The entry is set to null and not erased, because CallLoaded may be walking the list by
        // index while a Loaded deletes components.
        FReader.ForgetLoaded(component);
        // Matched by component and not by instance: the instance may be a part of the component,
        // such as a collection item, and goes with it.
        std::erase_if(FReader.FFixups,
                      [component](const TFixup& f) { return f.Component == component; });
    }

private:
    TReader& FReader;
};

TReader::TReader(TStream& stream) : TFiler(stream) {
    // Counted from where the reader starts, as FConsumed is, and not from the beginning of the
    // stream. A position past the end gives 0.
    FSize = std::max<int64_t>(0, stream.Size() - stream.Position());
}

// Gives back the bytes read ahead, so that the stream stands right after the last value read. With
// 4096 bytes fetched and 100 consumed, it seeks back 3996. The catch keeps the exception from
// leaving a destructor.
TReader::~TReader() {
    auto unread = int64_t(FBuffer.size() - FBufferPos);
    if (unread == 0) return;
    try {
        FStream.Seek(-unread, soCurrent);
    } catch (const Exception&) {
        // A stream that cannot seek back keeps its position after the bytes read ahead.
    }
}

std::string TReader::Where(int64_t offset) const {
    return FDescribePlace ? FDescribePlace(offset) : Format("stream offset %d", offset);
}

// Names the offset after everything consumed so far. A reader that has already taken the type byte
// uses ErrorAt to point back at it.
void TReader::Error(const std::string& text) const { ErrorAt(text, FConsumed); }

void TReader::ErrorAt(const std::string& text, int64_t offset) const {
    throw EValueReadError(Format("%s (%s)", text, Where(offset)), this);
}

// Returns only when found is true. The readers that pass false in a default branch therefore never
// reach the return after their switch.
void TReader::ExpectValue(bool found, std::string_view expected, TValueType type,
                          int64_t offset) const {
    if (!found) ErrorAt(Format("%s expected, found %s", expected, ValueTypeName(type)), offset);
}

// Runs f; engine errors other than stream errors become read errors naming what was read.
template <class F>
void TReader::Guarded(const std::string& what, int64_t offset, F f) {
    // An EFilerError passes unchanged and gets no second prefix from an enclosing call. Anything
    // not derived from Exception passes too.
    try {
        f();
    } catch (const EFilerError&) {
        throw;
    } catch (const Exception& e) {
        throw EReadError(Format("Error reading %s: %s (%s)", what, e.Message(), Where(offset)));
    }
}

// Makes at least atLeast unread bytes available in the buffer or raises. Unread bytes move to the
// front first, so a pointer into the buffer does not survive the call.
void TReader::Fill(int64_t atLeast) {
    auto have = int64_t(FBuffer.size() - FBufferPos);
    if (have >= atLeast) return;
    if (atLeast > Remaining()) Error("Unexpected end of stream");
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + int64_t(FBufferPos));
    FBufferPos = 0;
    // Reads a whole chunk where the stream has one, but never past its end. To get 4 bytes with 1
    // buffered and 10,000 remaining it asks for max(3, 4096) = 4096; with 50 remaining it asks for
    // 49.
    int64_t want = std::min(std::max(atLeast - have, kChunk), Remaining() - have);
    size_t old = FBuffer.size();
    FBuffer.resize(old + size_t(want));
    int64_t got = 0;
    // A stream may deliver fewer bytes than asked for, so only a result of zero or less counts as
    // its end.
    while (got < want) {
        int64_t n = FStream.Read(FBuffer.data() + old + got, want - got);
        if (n <= 0) break;
        got += n;
    }
    FBuffer.resize(old + size_t(got));
    if (have + got < atLeast) {
        // FSize drops to what really arrived, so later checks against the remaining bytes no
        // longer count on the missing ones. The bytes that did arrive stay in the buffer.
        FSize = FConsumed + have + got;  // the stream ended early
        Error("Unexpected end of stream");
    }
}

void TReader::Read(void* buffer, int64_t count) {
    // Empty strings and empty binary values come through here with a count of 0 and must not touch
    // the stream.
    if (count <= 0) return;
    if (count > kChunk) return ReadLarge(static_cast<uint8_t*>(buffer), count);
    Fill(count);
    std::memcpy(buffer, FBuffer.data() + FBufferPos, size_t(count));
    FBufferPos += size_t(count);
    FConsumed += count;
}

// The bytes read ahead, then the rest straight from the stream: a long value is not copied
// through the read-ahead buffer.
void TReader::ReadLarge(uint8_t* buffer, int64_t count) {
    // Checked before anything is copied, so a count that is too long consumes nothing.
    if (count > Remaining()) Error("Unexpected end of stream");
    auto buffered = std::min(count, int64_t(FBuffer.size() - FBufferPos));
    std::memcpy(buffer, FBuffer.data() + FBufferPos, size_t(buffered));
    FBufferPos += size_t(buffered);
    FConsumed += buffered;
    if (buffered == count) return;
    // The buffer is used up at this point. Emptying it also leaves the destructor nothing to seek
    // back over while the stream is read directly.
    FBuffer.clear();
    FBufferPos = 0;
    for (int64_t got = buffered; got < count;) {
        int64_t n = FStream.Read(buffer + got, count - got);
        if (n <= 0) {
            FSize = FConsumed;  // the stream ended early
            Error("Unexpected end of stream");
        }
        got += n;
        // Advanced with each piece, so that an early end is reported at the offset where it
        // happened.
        FConsumed += n;
    }
}

uint8_t TReader::ReadByte() {
    uint8_t byte;
    Read(&byte, 1);
    return byte;
}

// Takes at most 8 bytes. It works from the last byte down, so the bytes 34 12 (hex) give 12, then
// 1234, whatever the byte order of the machine.
uint64_t TReader::ReadLittleEndian(int count) {
    uint8_t bytes[8];
    Read(bytes, count);
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

int64_t TReader::ReadLength() {
    auto length = int64_t(ReadLittleEndian(4));
    // Checked before callers allocate by it, so a damaged length cannot ask for more memory than
    // the stream has bytes. The four bytes are read as unsigned, so the length is never negative.
    if (length > Remaining()) Error(Format("Length %d exceeds the rest of the stream", length));
    return length;
}

// Only raises the depth. Each caller makes a TRestoredValue of FNesting first, which lowers it
// again on return and on an exception. A call at depth 64 raises, which bounds the recursion of
// nested components and collections.
void TReader::EnterNesting() {
    if (FNesting >= kMaxNesting) Error("Values nested too deeply");
    ++FNesting;
}

TValueType TReader::ReadValue() { return TValueType(ReadByte()); }

// Looks at the type byte without consuming it. At the end of the stream it raises, as reading
// would.
TValueType TReader::NextValue() {
    Fill(1);
    return TValueType(FBuffer[FBufferPos]);
}

// The readers below consume the type byte also when it is not theirs; their messages name its
// offset.
int32_t TReader::ReadInteger() {
    TValueType type = ReadValue();
    switch (type) {
        case vaInt8:
            // The cast to the narrow signed type brings back the sign: the byte FF becomes -1, not
            // 255.
            return int8_t(ReadLittleEndian(1));
        case vaInt16:
            return int16_t(ReadLittleEndian(2));
        case vaInt32:
            return int32_t(ReadLittleEndian(4));
        default:
            ExpectValue(false, "Integer", type, Position() - 1);
    }
    return 0;
}

double TReader::ReadFloat() {
    // Only looks ahead, because ReadSingle and ReadInteger consume the type byte themselves. The
    // error can then use the position as it is.
    switch (NextValue()) {
        case vaExtended: {
            ReadValue();
            uint8_t bytes[10];
            Read(bytes, sizeof bytes);
            return ExtendedToDouble(bytes);
        }
        case vaSingle:
            return ReadSingle();
        case vaInt8:
        case vaInt16:
        case vaInt32:
            return ReadInteger();
        default:
            ExpectValue(false, "Number", NextValue(), Position());
    }
    return 0;
}

float TReader::ReadSingle() {
    // The two readers call each other but cannot loop: ReadFloat comes here only for vaSingle, the
    // one type that is not handed back to it.
    if (NextValue() != vaSingle) return float(ReadFloat());
    ReadValue();
    // The bits are put together as an integer and then copied, so the result does not depend on
    // the machine's byte order.
    auto bits = uint32_t(ReadLittleEndian(4));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::string TReader::ReadString() {
    TValueType type = ReadValue();
    int64_t offset = Position() - 1;
    int64_t length = 0;
    switch (type) {
        case vaString:
            // The short form has one length byte, for at most 255 bytes. The other two have four,
            // checked against the rest of the stream.
            length = ReadByte();
            break;
        case vaLString:
        case vaUTF8String:
            length = ReadLength();
            break;
        default:
            ExpectValue(false, "String", type, offset);
    }
    std::string text(size_t(length), '\0');
    Read(text.data(), length);
    // Both older forms are taken as Latin-1, so the result is UTF-8 in every case: the byte E9
    // becomes C3 A9. Pure ASCII is the same in both and needs no conversion.
    if (type != vaUTF8String) {
        if (IsAscii(text)) return text;
        return Latin1ToUtf8(text);
    }
    if (!IsValidUtf8(text)) ErrorAt("Invalid UTF-8 string", offset);
    return text;
}

// Any type other than vaTrue reads as false, without an error. ReadPropertyValue has ruled out the
// other types before it calls this.
bool TReader::ReadBoolean() { return ReadValue() == vaTrue; }

// False, True and nil have type bytes of their own and no text. They come back as words, so
// callers handle all identifiers as strings.
std::string TReader::ReadIdent() {
    TValueType type = ReadValue();
    switch (type) {
        case vaIdent:
            return ReadStr();
        case vaFalse:
            return "False";
        case vaTrue:
            return "True";
        case vaNil:
            return "nil";
        default:
            ExpectValue(false, "Identifier", type, Position() - 1);
    }
    return {};
}

// Leaves the reader at the first data byte; the caller has to read exactly the returned number of
// bytes next.
int64_t TReader::ReadBinaryLength() {
    TValueType type = ReadValue();
    ExpectValue(type == vaBinary, "Binary value", type, Position() - 1);
    return ReadLength();
}

std::vector<uint8_t> TReader::ReadBinary() {
    std::vector<uint8_t> data(static_cast<size_t>(ReadBinaryLength()));
    Read(data.data(), int64_t(data.size()));
    return data;
}

std::vector<std::string> TReader::ReadSet() {
    TValueType type = ReadValue();
    ExpectValue(type == vaSet, "Set", type, Position() - 1);
    std::vector<std::string> members;
    // Members are bare strings without type bytes, and an empty one ends the set.
    for (std::string member = ReadStr(); !member.empty(); member = ReadStr())
        members.push_back(std::move(member));
    return members;
}

void TReader::ReadListBegin() {
    TValueType type = ReadValue();
    ExpectValue(type == vaList, "List", type, Position() - 1);
}

void TReader::ReadListEnd() {
    TValueType type = ReadValue();
    ExpectValue(type == vaNull, "End of list", type, Position() - 1);
}

void TReader::ReadSignature() {
    char signature[4];
    // A stream too short for a signature gets the same message as one with a wrong signature, not
    // the one for an unexpected end.
    if (Remaining() < 4) Error("Invalid stream format");
    Read(signature, 4);
    if (std::memcmp(signature, kFilerSignature, 4) != 0) ErrorAt("Invalid stream format", 0);
}

// A length byte and the text, with no type byte and no conversion of characters.
std::string TReader::ReadStr() {
    uint8_t length = ReadByte();
    std::string text(length, '\0');
    Read(text.data(), length);
    return text;
}

uint8_t TReader::ReadPrefix(int32_t& childPos) {
    childPos = 0;
    // The byte is either a prefix, with its upper four bits set, or already the length of the
    // class name, which then stays unread. F2 gives the flags 2, while 07 starts a name of 7
    // characters. A class name without a prefix must therefore be shorter than 240 characters.
    if ((NextValue() & 0xF0) != 0xF0) return 0;
    uint8_t flags = ReadByte() & 0x0F;
    if (flags & ffChildPos) childPos = ReadInteger();
    return flags;
}

void TReader::DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc&,
                             bool) {
    // The object offers all its extra properties in turn while ReadProperty waits for one. Only
    // the first whose name matches, in any case, and that can be read gets to consume the value.
    if (FPropFound || !read || !SameText(name, FPropName)) return;
    FPropFound = true;
    read(*this);
}

void TReader::DefineBinaryProperty(std::string_view name, const TStreamProc& read,
                                   const TStreamProc&, bool) {
    if (FPropFound || !read || !SameText(name, FPropName)) return;
    FPropFound = true;
    // The data is handed over as a stream of its own, so the callback cannot read into the next
    // value, and what it leaves unread is already behind this reader.
    TMemoryStream data;
    data.SetSize(ReadBinaryLength());
    Read(data.Memory(), data.Size());
    read(data);
}

void TReader::Track(TComponent* component) {
    // Made on demand, for components read without ReadRootComponent having set up a tracker.
    if (!FTracker) FTracker = std::make_unique<TTracker>(*this);
    FTracker->FreeNotification(component);
    FCreated.push_back(component);
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
    FTracker = std::make_unique<TTracker>(*this);
    TComponent* given = root;
    // Runs on any exit before Dismiss. A root passed in by the caller is not among the created
    // components, so it survives the rollback and only has its loading states removed.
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
    // After success the lists are only forgotten; the components live on with their owners, and
    // the root goes to the caller.
    FCreated.clear();
    FLoaded.clear();
    return root;
}

TClass TReader::FindComponentClass(const std::string& className, int64_t offset) const {
    TClass cls = GetClass(className);
    if (cls == nullptr)
        throw EClassNotFound(Format("Class %s not found (%s)", className, Where(offset)));
    // Needed because callers cast the created object to TComponent without a further check.
    if (!cls->IsComponentClass()) ErrorAt(className + " is not a component class", offset);
    return cls;
}

TComponent* TReader::DoReadRootComponent(TComponent* root) {
    ReadSignature();
    int64_t offset = Position();
    int32_t childPos;
    // The prefix of a root is read to get past it; its flags and child position are not used.
    ReadPrefix(childPos);
    std::string className = ReadStr();
    std::string name = ReadStr();
    if (root == nullptr) {
        bool standIn = FStandInRootClass != nullptr && GetClass(className) == nullptr;
        TClass cls = standIn ? FStandInRootClass : FindComponentClass(className, offset);
        Guarded(name, offset, [&] { root = static_cast<TComponent*>(cls->Create(nullptr)); });
        Track(root);
        if (FDesigning) root->SetDesigning(true);
        if (standIn) FStandInRoot = root;
    } else {
        // The stream may name the root's own class or any ancestor, so data stored for a base
        // class can be read into a derived root.
        TClass cls = root->ClassType();
        while (cls != nullptr && cls->ClassName() != className) cls = cls->ClassParent();
        if (cls == nullptr)
            ErrorAt(Format("Stream holds a %s, not a %s", className, root->ClassName()), offset);
    }
    // Set before ReadState, as components read below the root are created with FOwner and looked
    // up through it.
    FRoot = FLookupRoot = FOwner = root;
    FParent = nullptr;
    FCurrentName = name.empty() ? className : name;
    root->IncludeState(csLoading);
    root->IncludeState(csReading);
    FLoaded.push_back({root, offset});
    Guarded(FCurrentName, offset, [&] {
        // A root that already has a name keeps it, whatever the stream says.
        if (root->Name().empty()) root->SetName(name);
        root->ReadState(*this);
    });
    root->ExcludeState(csReading);
    // References are bound before Loaded runs, so Loaded finds them set. csLoading stays on until
    // then, whereas csReading is already off.
    ResolveFixups();
    CallLoaded();
    return root;
}

void TReader::RollBack() {
    // The fixups go first, as they point into the components about to be deleted.
    FFixups.clear();
    // Newest first. Each is taken off the list before its deletion, and the tracker removes those
    // that go along with it, so nothing is deleted twice. That is why the tracker itself is
    // released last.
    while (!FCreated.empty()) {
        TComponent* component = FCreated.back();
        FCreated.pop_back();
        delete component;
    }
    FLoaded.clear();
    FTracker.reset();
}

void TReader::ForgetLoaded(TComponent* component) {
    for (TLoadedEntry& entry : FLoaded)
        if (entry.Component == component) entry.Component = nullptr;
}

TComponent* TReader::ReadComponent() {
    TRestoredValue nesting(FNesting);
    EnterNesting();
    int64_t offset = Position();
    int32_t childPos;
    uint8_t flags = ReadPrefix(childPos);
    std::string className = ReadStr();
    std::string name = ReadStr();
    TClass cls = FindComponentClass(className, offset);
    std::string what = name.empty() ? className : name;
    // When the owner's class has a field of this name, the component must fit the field's class.
    // This is tested before anything is created.
    if (const TFieldEntry* field = FOwner ? FOwner->ClassType()->FindField(name) : nullptr;
        field != nullptr && !cls->InheritsFrom(field->FieldClassOf()))
        ErrorAt(Format("%s is a %s, its field needs a %s", what, className,
                       field->FieldClassOf()->ClassName()),
                offset);
    // An inherited component exists already (its owner made it); the others are made here.
    bool inherited = flags & ffInherited;
    TComponent* instance = inherited ? FOwner->FindComponent(name) : nullptr;
    if (inherited && (instance == nullptr || !instance->InheritsFrom(cls)))
        ErrorAt(Format("Inherited component %s: %s not found", what, className), offset);
    if (!inherited) {
        Guarded(what, offset, [&] { instance = static_cast<TComponent*>(cls->Create(FOwner)); });
        Track(instance);
        if (FDesigning) instance->SetDesigning(true);
    }
    TRestoredValue currentName(FCurrentName, what);
    TRestoredValue currentComponent(FCurrentComponent, instance);
    TExitAction discard([&] {
        // Deleting it takes it from its owner; the tracker drops it from the lists. It may be
        // gone already, if something it was given to deleted it.
        if (std::find(FCreated.rbegin(), FCreated.rend(), instance) != FCreated.rend())
            delete instance;
        // An inherited component belongs to the existing tree and is not deleted, but its Loaded
        // must not run after a failed read.
        if (inherited) ForgetLoaded(instance);
    });
    instance->IncludeState(csLoading);
    instance->IncludeState(csReading);
    FLoaded.push_back({instance, offset});
    Guarded(what, offset, [&] {
        // Name and parent are set before the component reads its own data, so both are in place
        // when its properties arrive.
        if (!inherited) instance->SetName(name);
        if (FParent != nullptr) instance->SetParentComponent(FParent);
        instance->ReadState(*this);
        instance->ExcludeState(csReading);
        // The position among its siblings can only be set once the component has its parent, and
        // only if the prefix carried one.
        if ((flags & ffChildPos) && FParent != nullptr) FParent->SetChildOrder(instance, childPos);
    });
    discard.Dismiss();
    return instance;
}

// The data is two lists, each closed by its own end mark: first the properties, then the child
// components.
void TReader::ReadData(TComponent* instance) {
    TRestoredValue currentComponent(FCurrentComponent, instance);
    while (!EndOfList()) ReadProperty(instance);
    ReadListEnd();
    // The children get the owner and parent that this component names. Both are put back
    // afterwards, so that its own siblings are read with the former ones.
    TRestoredValue owner(FOwner);
    TRestoredValue parent(FParent);
    FOwner = instance->GetChildOwner();
    // A component that names no owner for its children leaves them to the root.
    if (FOwner == nullptr) FOwner = FRoot;
    FParent = instance->GetChildParent();
    while (!EndOfList()) ReadComponent();
    ReadListEnd();
}

void TReader::ReadCollection(TCollection* collection) {
    TRestoredValue nesting(FNesting);
    EnterNesting();
    // A second value for the same collection would clear the items read before, while fixups may
    // still point at them.
    if (!FReadCollections.insert(collection).second) Error("Collection given twice");
    TUpdateBracket update(*collection);
    // The items in the stream replace those already there; they are not merged with them.
    collection->Clear();
    // The items' properties are named by their place: "First.Items[0].Caption".
    const std::string name = FCurrentName;
    for (int index = 0; !EndOfList(); ++index) {
        // An item may have an integer in front of it, which is consumed and not used.
        if (IsInteger(NextValue())) ReadInteger();
        ReadListBegin();
        TCollectionItem* item = collection->Add();
        TRestoredValue itemName(FCurrentName, Format("%s[%d]", name, index));
        while (!EndOfList()) ReadProperty(item);
        ReadListEnd();
    }
    ReadListEnd();
}

void TReader::ReadProperty(TPersistent* instance) {
    int64_t offset = Position();
    std::string path = ReadStr();
    std::string where = FCurrentName + "." + path;
    Guarded(where, offset, [&] {
        TPersistent* target = instance;
        std::string_view rest = path;
        // Walks the objects in front of the last name. For "A.B.C" the first round finds A in the
        // instance and leaves "B.C", the second finds B in A and leaves "C", which is looked up
        // below. A part that is missing, is not an object or is null raises.
        for (size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
            const TPropInfo* info = target->ClassType()->FindProperty(rest.substr(0, dot));
            auto* sub = info && info->Kind == tkClass
                            ? dynamic_cast<TPersistent*>(info->GetObject(target))
                            : nullptr;
            if (sub == nullptr) throw EPropertyError("Invalid property path");
            target = sub;
            rest.remove_prefix(dot + 1);
        }
        const TPropInfo* info = target->ClassType()->FindProperty(rest);
        // The items of a collection name their own properties when they fail.
        bool nested = info != nullptr && info->Kind == tkClass;
        TRestoredValue scope(FCurrentName);
        // Extends the current name for the time of the value, so that collection items can build
        // their own names on it.
        if (nested) FCurrentName = where;
        bool found = ReadValueOf(where, nested, [&] {
            if (info != nullptr) {
                ReadPropertyValue(target, *info);
                return true;
            }
            // Not a published property: the object is asked through DefineProperties, and
            // DefineProperty or DefineBinaryProperty compares each offered name with FPropName and
            // reports back through FPropFound.
            FPropName = std::string(rest);
            FPropFound = false;
            target->DefineProperties(*this);
            bool defined = FPropFound;
            FPropName.clear();
            FPropFound = false;
            return defined;
        });
        // An unknown property cannot be skipped over; it ends the read with an error.
        if (!found) throw EPropertyError(Format("Property %s does not exist", path));
    });
}

// Runs read, which reads the value of the property named by where; its errors name the property
// and the offset of the value (or of the failure, when the reader found it).
template <class F>
bool TReader::ReadValueOf(const std::string& where, bool nested, F read) {
    int64_t offset = Position();
    try {
        return read();
    } catch (const EValueReadError& e) {
        // An error raised by another reader gives an offset within that reader's data, so the
        // place in this stream is added. One raised by this reader already names its place.
        if (e.Source != this)
            throw EReadError(
                Format("Error reading %s: %s (%s)", where, e.Message(), Where(offset)));
        throw EReadError("Error reading " + where + ": " + e.Message());
    } catch (const EFilerError& e) {
        // Errors from inside an object's value have named the inner property already and keep that
        // name.
        if (nested) throw;
        throw EReadError(Format("Error reading %s: %s (%s)", where, e.Message(), Where(offset)));
    } catch (const Exception& e) {
        throw EReadError(Format("Error reading %s: %s (%s)", where, e.Message(), Where(offset)));
    }
}

namespace {

[[noreturn]] void RaiseInvalidValue(std::string_view value) {
    throw EPropertyError(Format("Invalid property value %s", value));
}

// Whether a value of the type suits a property of the kind (a sub-object takes a collection
// when it is one, and nil).
bool Suits(const TPropInfo& info, bool collection, TValueType type) {
    switch (info.Kind) {
        case tkInteger:
            // Identifiers are allowed for integers only if the property has a map to translate
            // them.
            return IsInteger(type) || (info.IdentMap != nullptr && type == vaIdent);
        case tkBoolean:
            return type == vaFalse || type == vaTrue;
        case tkEnumeration:
            // False, True and nil count as identifiers here, so an enumeration may have members
            // with those names.
            return IsIdent(type);
        case tkSet:
            return type == vaSet;
        case tkFloat:
            return IsNumber(type);
        case tkString:
            return IsString(type);
        case tkClass:
            return type == vaNil || (collection && type == vaCollection);
        case tkComponent:
        case tkMethod:
            return IsIdent(type);
    }
    return false;
}

// What a property of the kind takes, for messages.
std::string SuitableValue(const TPropInfo& info, bool collection) {
    switch (info.Kind) {
        case tkInteger:
            return info.IdentMap != nullptr ? "integer or identifier" : "integer";
        case tkBoolean:
            return "Boolean (False or True)";
        case tkEnumeration:
            return "identifier";
        case tkSet:
            return "set";
        case tkFloat:
            return "number";
        case tkString:
            return "string";
        case tkClass:
            if (collection) return "collection";
            return Format("nil (the properties of %s are given one by one: %s.<name> = value)",
                          info.Name, info.Name);
        case tkComponent:
            return "component name";
        case tkMethod:
            return "method name";
    }
    return {};
}

}  // namespace

void TReader::ReadPropertyValue(TPersistent* instance, const TPropInfo& info) {
    TValueType type = NextValue();
    // The collection is the one the object already holds; the reader fills it and never creates
    // one.
    auto* collection =
        info.Kind == tkClass ? dynamic_cast<TCollection*>(info.GetObject(instance)) : nullptr;
    // Tested while the type byte is still unread, so the switch below can rely on the type, and
    // the message points at the value.
    if (!Suits(info, collection != nullptr, type))
        Error(Format("Invalid property value: %s expected, found %s",
                     SuitableValue(info, collection != nullptr), ValueTypeName(type)));
    int64_t offset = Position();
    switch (info.Kind) {
        case tkInteger: {
            if (type != vaIdent) return info.SetOrd(instance, ReadInteger());
            std::string ident = ReadIdent();
            std::optional<int64_t> value = info.IdentMap->FromIdent(ident);
            if (!value) RaiseInvalidValue(ident);
            return info.SetOrd(instance, *value);
        }
        case tkBoolean:
            return info.SetOrd(instance, ReadBoolean());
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
                // Each member becomes one bit of a 64-bit value, so only ordinals 0 to 63 fit.
                // Members with the ordinals 0 and 3 give 1 + 8 = 9.
                if (value < 0 || value >= 64) RaiseInvalidValue(member);
                bits |= uint64_t(1) << value;
            }
            return info.SetOrd(instance, int64_t(bits));
        }
        case tkFloat:
            return info.SetFloat(instance, ReadFloat());
        case tkString:
            return info.SetStr(instance, ReadString());
        case tkClass:
            // Nil is consumed and leaves the object as it is.
            if (ReadValue() == vaCollection) ReadCollection(collection);
            return;
        case tkComponent:
        case tkMethod: {
            std::string name = ReadIdent();
            if (name == "nil") {
                if (info.Kind == tkComponent) return info.SetObject(instance, nullptr);
                return info.SetMethod(instance, TMethod{});
            }
            // The named component may come later in the stream, so the name is kept and bound by
            // ResolveFixups.
            return AddFixup(instance, info, std::move(name), offset);
        }
    }
}

void TReader::AddFixup(TPersistent* instance, const TPropInfo& info, std::string name,
                       int64_t offset) {
    FFixups.push_back({FCurrentComponent, instance, &info, std::move(name), FRoot,
                       FCurrentName + "." + info.Name, offset});
}

TComponent* TReader::FindReference(TComponent* root, std::string_view name) const {
    // "Owner" alone means the root. After a dot it means the component found so far, so
    // "Frame1.Owner" is Frame1 itself.
    if (SameText(name, "Owner")) return root;
    size_t dot = name.find('.');
    std::string_view first = name.substr(0, dot);
    TComponent* found = root->FindComponent(first);
    // The root's own name comes second: a component of that name inside the root is preferred.
    if (found == nullptr && SameText(first, root->Name())) found = root;
    // Each further part is searched in the component found before it, and a missing part ends the
    // walk with null.
    while (found != nullptr && dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
        dot = name.find('.');
        std::string_view part = name.substr(0, dot);
        found = SameText(part, "Owner") ? found : found->FindComponent(part);
    }
    return found;
}

void TReader::ResolveFixups() {
    // NOLINTNEXTLINE(modernize-loop-convert): a setter may add to the list while it is walked
    for (size_t i = 0; i < FFixups.size(); ++i) {
        // A copy, because a setter that adds a fixup can move the list's storage and leave a
        // reference dangling.
        TFixup fixup = FFixups[i];
        const TPropInfo& info = *fixup.Info;
        Guarded(fixup.Where, fixup.Offset, [&] {
            if (info.Kind == tkComponent) {
                TComponent* target = FindReference(fixup.Root, fixup.Name);
                if (target == nullptr)
                    throw EPropertyError(Format("Unresolved reference to %s", fixup.Name));
                // Checked before the setter is called, which gets the target only as a general
                // object.
                if (!target->InheritsFrom(info.PropClass()))
                    throw EPropertyError(Format("%s is a %s, not a %s", fixup.Name,
                                                target->ClassName(),
                                                info.PropClass()->ClassName()));
                return info.SetObject(fixup.Instance, target);
            }
            const TMethodEntry* method = fixup.Root->ClassType()->FindMethod(fixup.Name);
            // The handlers of a class that is not in the program cannot be bound or checked.
            if (method == nullptr && fixup.Root == FStandInRoot) return;
            if (method == nullptr)
                throw EPropertyError(
                    Format("Method %s not found in %s", fixup.Name, fixup.Root->ClassName()));
            // A handler is bound only if its event type equals that of the property, since the
            // TMethod below carries just the object and the code.
            if (*method->EventType != *info.EventType)
                throw EPropertyError(
                    Format("Method %s does not fit event %s", fixup.Name, info.Name));
            info.SetMethod(fixup.Instance, TMethod{fixup.Root, method->Code});
        });
    }
    FFixups.clear();
}

// Runs in the order the components were read, so a component's Loaded comes before those of its
// children.
void TReader::CallLoaded() {
    // NOLINTNEXTLINE(modernize-loop-convert): Loaded may read more components into the list
    for (size_t i = 0; i < FLoaded.size(); ++i) {
        TComponent* component = FLoaded[i].Component;
        // Null marks a component that was destroyed, or dropped after a failed read.
        if (component == nullptr) continue;
        try {
            component->Loaded();
        } catch (const EFilerError&) {
            throw;
        } catch (const Exception& e) {
            throw EReadError(Format("Error loading %s: %s (%s)", component->Name(), e.Message(),
                                    Where(FLoaded[i].Offset)));
        }
        // Looks at the list again, since Loaded may have deleted the component, in which case the
        // tracker has cleared the entry.
        if (FLoaded[i].Component != nullptr) component->ExcludeState(csLoading);
    }
}

namespace {
// One folder for each thread, so reads on different threads do not change each other's.
thread_local std::string tFormFolder;
}  // namespace

// Installs the new folder and keeps the one before it for the destructor. Nested scopes must
// therefore end in the reverse order of their start.
TFormFolderScope::TFormFolderScope(std::string folder)
    : FOuterFolder(std::exchange(tFormFolder, std::move(folder))) {}

TFormFolderScope::~TFormFolderScope() { tFormFolder = std::move(FOuterFolder); }

// Refers to the thread's live variable, which changes when a scope begins or ends; a caller that
// needs the value longer has to copy it.
const std::string& CurrentFormFolder() { return tFormFolder; }

}  // namespace kavori
