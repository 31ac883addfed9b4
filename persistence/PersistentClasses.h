// Binary archives of objects that are not components: the abstract archive writer and reader,
// their binary form in the component stream's value encoding, the persistent object that saves
// and loads itself through them (streams, files, strings, signatures, cloning) and the list of
// pointers that archives the persistent objects it holds by class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_DECLARE_EXCEPTION(EInvalidFileSignature, Exception);  // "Invalid file signature"
KAVORI_DECLARE_EXCEPTION(EFilerException, Exception);        // an archive this class cannot read

// ---- archive writers and readers ------------------------------------------------------------

class TVirtualWriter : public TObject {
    KAVORI_CLASS(TVirtualWriter, TObject)
public:
    explicit TVirtualWriter(TStream& stream) : FStream(stream) {}
    TVirtualWriter(const TVirtualWriter&) = delete;
    TVirtualWriter& operator=(const TVirtualWriter&) = delete;

    TStream& Stream() const { return FStream; }
    // Raw bytes, without a type byte.
    virtual void WriteBytes(const void* buffer, int64_t count) = 0;
    virtual void WriteInteger(int32_t value) = 0;
    virtual void WriteBoolean(bool value) = 0;
    virtual void WriteString(std::string_view value) = 0;
    virtual void WriteFloat(double value) = 0;
    virtual void WriteListBegin() = 0;
    virtual void WriteListEnd() = 0;

private:
    TStream& FStream;
};

class TVirtualReader : public TObject {
    KAVORI_CLASS(TVirtualReader, TObject)
public:
    explicit TVirtualReader(TStream& stream) : FStream(stream) {}
    TVirtualReader(const TVirtualReader&) = delete;
    TVirtualReader& operator=(const TVirtualReader&) = delete;

    TStream& Stream() const { return FStream; }
    virtual void ReadBytes(void* buffer, int64_t count) = 0;
    // The type byte of the next value, left in the stream.
    virtual TValueType PeekValueKind() = 0;
    virtual int32_t ReadInteger() = 0;
    virtual bool ReadBoolean() = 0;
    virtual std::string ReadString() = 0;
    virtual double ReadFloat() = 0;
    virtual void ReadListBegin() = 0;
    virtual void ReadListEnd() = 0;
    virtual bool AtListEnd() = 0;

private:
    TStream& FStream;
};

// The class references of writers and readers: constructors on a stream. The caller owns the
// result.
using TVirtualWriterClass = TVirtualWriter* (*)(TStream& stream);
using TVirtualReaderClass = TVirtualReader* (*)(TStream& stream);

template <class W>
inline constexpr TVirtualWriterClass WriterClassOf =
    [](TStream& stream) -> TVirtualWriter* { return new W(stream); };
template <class R>
inline constexpr TVirtualReaderClass ReaderClassOf =
    [](TStream& stream) -> TVirtualReader* { return new R(stream); };

// Values in the component stream's encoding, through the platform's writer.
class TBinaryWriter : public TVirtualWriter {
    KAVORI_CLASS(TBinaryWriter, TVirtualWriter)
public:
    explicit TBinaryWriter(TStream& stream) : TVirtualWriter(stream), FWriter(stream) {}

    void WriteBytes(const void* buffer, int64_t count) override { FWriter.Write(buffer, count); }
    void WriteInteger(int32_t value) override { FWriter.WriteInteger(value); }
    void WriteBoolean(bool value) override { FWriter.WriteBoolean(value); }
    void WriteString(std::string_view value) override { FWriter.WriteString(value); }
    void WriteFloat(double value) override { FWriter.WriteFloat(value); }
    void WriteListBegin() override { FWriter.WriteListBegin(); }
    void WriteListEnd() override { FWriter.WriteListEnd(); }

private:
    TWriter FWriter;
};

// Values in the component stream's encoding, through the platform's reader: an integer where
// another value stands, a truncated stream or a length beyond its end raise EReadError.
// Destroying the reader leaves the stream just after the last value read.
class TBinaryReader : public TVirtualReader {
    KAVORI_CLASS(TBinaryReader, TVirtualReader)
public:
    explicit TBinaryReader(TStream& stream) : TVirtualReader(stream), FReader(stream) {}

    void ReadBytes(void* buffer, int64_t count) override { FReader.Read(buffer, count); }
    TValueType PeekValueKind() override { return FReader.NextValue(); }
    int32_t ReadInteger() override { return FReader.ReadInteger(); }
    // One type byte; true only for the true value.
    bool ReadBoolean() override { return FReader.ReadValue() == vaTrue; }
    std::string ReadString() override { return FReader.ReadString(); }
    double ReadFloat() override { return FReader.ReadFloat(); }
    void ReadListBegin() override { FReader.ReadListBegin(); }
    void ReadListEnd() override { FReader.ReadListEnd(); }
    bool AtListEnd() override { return FReader.EndOfList(); }

private:
    TReader FReader;
};

// ---- persistent objects -----------------------------------------------------------------------

// An object that writes itself to an archive and reads itself back. Subclasses override
// WriteArchive and ReadArchive (calling the inherited ones first) and, to guard their files,
// ArchiveSignature.
class TPersistentObject : public TPersistent {
    KAVORI_CLASS(TPersistentObject, TPersistent)
public:
    TPersistentObject() = default;
    TPersistentObject(const TPersistentObject&) = delete;
    TPersistentObject& operator=(const TPersistentObject&) = delete;

    // From an object of exactly this class: a round trip through a binary archive. Any other
    // source: the platform's conversion error.
    void Assign(const TPersistent* source) override;

    // Class-level settings: the bytes written in front of the archive (none here) and the
    // writer and reader SaveToFile and LoadFromFile use by default.
    virtual std::string ArchiveSignature() const { return {}; }
    virtual TVirtualWriterClass FileWriterClass() const { return WriterClassOf<TBinaryWriter>; }
    virtual TVirtualReaderClass FileReaderClass() const { return ReaderClassOf<TBinaryReader>; }

    // A new object of the same class holding the same data; the caller owns it.
    virtual TPersistentObject* Clone() const;
    virtual void WriteArchive(TVirtualWriter& writer) const;
    virtual void ReadArchive(TVirtualReader& reader);

    // A null writer (reader) class means the binary one. The signature, when there is one, is
    // written as raw bytes before the archive; loading raises EInvalidFileSignature when the
    // stream does not start with it.
    virtual void SaveToStream(TStream& stream, TVirtualWriterClass writerClass = nullptr) const;
    virtual void LoadFromStream(TStream& stream, TVirtualReaderClass readerClass = nullptr);
    // Null means FileWriterClass (FileReaderClass). The file is created or truncated; it is read
    // while others are denied writing to it.
    virtual void SaveToFile(const std::string& fileName,
                            TVirtualWriterClass writerClass = nullptr) const;
    virtual void LoadFromFile(const std::string& fileName,
                              TVirtualReaderClass readerClass = nullptr);
    virtual std::string SaveToString(TVirtualWriterClass writerClass = nullptr) const;
    virtual void LoadFromString(const std::string& data, TVirtualReaderClass readerClass = nullptr);

    // Raises EFilerException "<class name> : unknown archive version <version>".
    [[noreturn]] void RaiseUnknownArchiveVersion(int32_t version) const;
};

// ---- the persistent list of pointers ---------------------------------------------------------

// A growable list of pointers: null, objects, or other pointer values (tags). Objects (added as
// TObject pointers or created by reading an archive) are the ones FreeItemsAndClear destroys;
// other pointer values are only dropped. The objects a read created belong to the list, which
// destroys them also when it is destroyed itself; Clear gives them up. The archive holds each
// persistent object by class (the name at its first appearance, then its index among the
// classes named so far) followed by the object's own archive, and every other entry as false
// plus its value.
class TPersistentObjectList : public TPersistentObject {
    KAVORI_CLASS(TPersistentObjectList, TPersistentObject)
public:
    TPersistentObjectList() = default;
    // Destroys the objects read from an archive, then Clear; objects added by the caller stay.
    ~TPersistentObjectList() override;

    int Count() const { return FCount; }
    int Capacity() const { return int(FItems.size()); }
    int GrowthDelta() const { return FGrowthDelta; }
    void SetGrowthDelta(int value) { FGrowthDelta = value; }
    // The entry at index (RaiseIndexError outside 0..Count-1).
    void* Items(int index) const;
    bool IsObject(int index) const;

    // Appends; grows the capacity by the growth delta (at least one) when it is full.
    int Add(TObject* object);
    int Add(void* pointer);
    int Add(std::nullptr_t) { return Add(static_cast<void*>(nullptr)); }
    // Reallocates to exactly n entries; entries beyond n leave the list.
    void SetCapacity(int n);
    // Grows the capacity to n when needed; new entries are null.
    void SetCount(int n);
    virtual void Clear();
    // Destroys the objects from the last to the first, then Clear.
    virtual void FreeItemsAndClear();

    void WriteArchive(TVirtualWriter& writer) const override;
    // FreeItemsAndClear, then the archive's entries; AfterObjectCreated sees every object
    // created, before it reads itself.
    void ReadArchive(TVirtualReader& reader) override;
    // The same with another hook, or none.
    void ReadArchiveWith(TVirtualReader& reader, const TNotifyEvent& afterObjectCreated);

    // Raises EListError "Invalid list index".
    [[noreturn]] virtual void RaiseIndexError() const;
    virtual void AfterObjectCreated(TObject* object) { (void)object; }

private:
    enum class TEntryKind : uint8_t { Pointer, Object, OwnedObject };
    struct TEntry {
        void* Pointer = nullptr;
        TEntryKind Kind = TEntryKind::Pointer;  // objects came from a TObject*
    };
    int AddEntry(TEntry entry);
    // From the last to the first: every object, or only those a read created.
    void DestroyObjects(bool ownedOnly);
    void ReadItem(TVirtualReader& reader, std::vector<TClass>& classes,
                  const TNotifyEvent& afterObjectCreated);
    void AddReadObject(TClass cls, TVirtualReader& reader, const TNotifyEvent& afterObjectCreated);

    std::vector<TEntry> FItems;  // Capacity() entries, of which FCount are in use
    int FCount = 0;
    int FGrowthDelta = 16;
};

// Unit start-up: registers TPersistentObjectList, so archives can name it.
void InitializePersistentClasses();

}  // namespace kavori
KAVORI_EXPORT_END
