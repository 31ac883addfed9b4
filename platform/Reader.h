// The component-stream reader: values in the stream's encoding and whole component trees, with
// references and event handlers resolved by name after the stream has been read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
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

// Reading a hostile stream never reads past its end, allocates only what the remaining bytes
// can hold and bounds nesting; every failure raises EReadError naming what failed and the
// stream offset (EClassNotFound "Class X not found (stream offset N)" for an unregistered
// class). A failed property names the component and the property (an item of a collection by
// its index: "First.Items[0].Caption"), and a value of the wrong kind names what the property
// takes and what was found: "Error reading First.Enabled: Invalid property value: Boolean
// (False or True) expected, found integer (stream offset 57)". When reading fails, every
// component created by the read is destroyed again.
class TReader : public TFiler {
public:
    explicit TReader(TStream& stream);
    // Hands the bytes read ahead back to the stream.
    ~TReader() override;

    void DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc& write,
                        bool hasData) override;
    void DefineBinaryProperty(std::string_view name, const TStreamProc& read,
                              const TStreamProc& write, bool hasData) override;

    // The type byte of the next value: consumed, or only looked at.
    TValueType ReadValue();
    TValueType NextValue();
    bool EndOfList() { return NextValue() == vaNull; }
    // Values with their type byte. ReadInteger takes the three integer widths; ReadFloat and
    // ReadSingle also take integers and the other float width; ReadString takes types 6, 12
    // and 20 and returns UTF-8; ReadBoolean is true for True only; ReadIdent takes identifiers,
    // False, True and nil. All but the float readers consume the type byte also when it is
    // not one they take.
    int32_t ReadInteger();
    double ReadFloat();
    float ReadSingle();
    std::string ReadString();
    bool ReadBoolean();
    std::string ReadIdent();
    std::vector<uint8_t> ReadBinary();
    std::vector<std::string> ReadSet();
    void ReadListBegin();
    void ReadListEnd();
    // Raw parts: signature, short string, the optional component prefix, bytes.
    void ReadSignature();
    std::string ReadStr();
    uint8_t ReadPrefix(int32_t& childPos);
    void Read(void* buffer, int64_t count);

    // Reads a whole stream into root (or into a new component of the stream's class when root
    // is null), resolves references, calls Loaded on every component read and returns the root.
    TComponent* ReadRootComponent(TComponent* root);
    // One nested component, created with the current owner and given the current parent.
    TComponent* ReadComponent();
    // What TComponent::ReadState reads: properties, end, nested components, end.
    void ReadData(TComponent* instance);
    void ReadCollection(TCollection* collection);

    // The owner and parent of the components read next.
    TComponent* Owner() const { return FOwner; }
    void SetOwner(TComponent* owner) { FOwner = owner; }
    TComponent* Parent() const { return FParent; }
    void SetParent(TComponent* parent) { FParent = parent; }
    // Bytes consumed since the stream's position at construction, and bytes left.
    int64_t Position() const { return FConsumed; }
    int64_t Remaining() const { return FSize - FConsumed; }
    // Raises EReadError with the text and the current stream offset.
    [[noreturn]] void Error(const std::string& text) const;

    // How messages name a place of the stream: "stream offset N" unless set (a reader of a
    // text form names the line that gave the bytes at that offset).
    void SetDescribePlace(std::function<std::string(int64_t offset)> describe) {
        FDescribePlace = std::move(describe);
    }

    // For tools that read descriptions outside the program they belong to, as a form designer
    // does. Designing: every component the read creates is marked designing before it reads
    // its properties (a viewer then makes no window). A stand-in root class: when the stream's
    // root class is not registered (the program's own form class), the root is read into a new
    // component of this class, and event handlers it does not publish are accepted unchecked
    // and left empty. Nested components must be of registered classes all the same.
    void SetDesigning(bool value) { FDesigning = value; }
    void SetStandInRootClass(TClass cls) { FStandInRootClass = cls; }

private:
    struct TFixup;
    struct TLoadedEntry {
        TComponent* Component;  // null once destroyed
        int64_t Offset;
    };
    class TTracker;

    std::string Where(int64_t offset) const;
    [[noreturn]] void ErrorAt(const std::string& text, int64_t offset) const;
    // Raises "<expected> expected, found <kind of type>" at offset unless found.
    void ExpectValue(bool found, std::string_view expected, TValueType type, int64_t offset) const;
    template <class F>
    void Guarded(const std::string& what, int64_t offset, F f);
    template <class F>
    bool ReadValueOf(const std::string& where, bool nested, F read);
    TClass FindComponentClass(const std::string& className, int64_t offset) const;
    int64_t ReadBinaryLength();
    void ForgetLoaded(TComponent* component);
    void Fill(int64_t atLeast);
    void ReadLarge(uint8_t* buffer, int64_t count);
    uint8_t ReadByte();
    uint64_t ReadLittleEndian(int count);
    int64_t ReadLength();
    void EnterNesting();
    void ReadProperty(TPersistent* instance);
    void ReadPropertyValue(TPersistent* instance, const TPropInfo& info);
    void AddFixup(TPersistent* instance, const TPropInfo& info, std::string name, int64_t offset);
    void ResolveFixups();
    TComponent* FindReference(TComponent* root, std::string_view name) const;
    void CallLoaded();
    void Track(TComponent* component);
    void RollBack();
    TComponent* DoReadRootComponent(TComponent* root);

    std::vector<uint8_t> FBuffer;
    size_t FBufferPos = 0;
    int64_t FConsumed = 0;
    int64_t FSize = 0;
    int FNesting = 0;
    TComponent* FOwner = nullptr;
    TComponent* FParent = nullptr;
    std::string FPropName;  // the defined property being looked for
    bool FPropFound = false;
    std::string FCurrentName;  // the component being read, for messages
    std::vector<TFixup> FFixups;
    std::vector<TComponent*> FCreated;  // components this read made, for a roll-back
    std::vector<TLoadedEntry> FLoaded;  // components that get Loaded, in reading order
    TComponent* FCurrentComponent = nullptr;
    std::set<const TCollection*> FReadCollections;
    std::unique_ptr<TTracker> FTracker;
    std::function<std::string(int64_t offset)> FDescribePlace;
    bool FDesigning = false;
    TClass FStandInRootClass = nullptr;
    TComponent* FStandInRoot = nullptr;  // the root read in place of an unregistered class
};

// The folder of the form file being read on this thread, so that what a form names relative to
// itself is found beside it: set while a TFormFolderScope lives. Scopes nest; the outer folder
// is back when the inner scope ends.
class TFormFolderScope {
public:
    explicit TFormFolderScope(std::string folder);
    ~TFormFolderScope();
    TFormFolderScope(const TFormFolderScope&) = delete;
    TFormFolderScope& operator=(const TFormFolderScope&) = delete;

private:
    std::string FOuterFolder;
};

// Empty when no form file is being read on this thread.
const std::string& CurrentFormFolder();

}  // namespace kavori
KAVORI_EXPORT_END
