/*
 * Saves persistent objects to archives and loads them back, with a pointer list that can archive
 * the objects it holds. Files and strings end in SaveToStream or LoadFromStream, which handle the
 * signature and then hand over to the virtual WriteArchive or ReadArchive. Assign and Clone copy
 * through the same pair, so a subclass that archives all its data can also be copied. While
 * reading, the list creates objects from class names, so those classes must be registered
 * beforehand. Each list entry carries a kind that decides whether the list may destroy it.
 */
#include "persistence/PersistentClasses.h"

#include <algorithm>
#include <utility>

#include "platform/ScopeGuards.h"

namespace kavori {

// ---- TPersistentObject --------------------------------------------------------------------------

void TPersistentObject::Assign(const TPersistent* source) {
    // Only an object of exactly the same class will do, since ReadArchive has to find what this
    // class's WriteArchive wrote; a null source goes to the platform's Assign too.
    if (source == nullptr || source->ClassType() != ClassType()) return TPersistent::Assign(source);
    TStringStream archive;
    static_cast<const TPersistentObject*>(source)->SaveToStream(archive);
    // Writing left the position at the end of the archive, so reading must go back to the start.
    archive.SetPosition(0);
    LoadFromStream(archive);
}

TPersistentObject* TPersistentObject::Clone() const {
    // The copy has the run-time class, not the class the call was made through, and is destroyed
    // if Assign throws.
    std::unique_ptr<TPersistentObject> copy(As<TPersistentObject>(ClassType()->Create()));
    copy->Assign(this);
    return copy.release();
}

void TPersistentObject::WriteArchive(TVirtualWriter&) const {}

void TPersistentObject::ReadArchive(TVirtualReader&) {}

void TPersistentObject::SaveToStream(TStream& stream, TVirtualWriterClass writerClass) const {
    std::unique_ptr<TVirtualWriter> writer(
        (writerClass ? writerClass : WriterClassOf<TBinaryWriter>)(stream));
    std::string signature = ArchiveSignature();
    if (!signature.empty()) writer->WriteBytes(signature.data(), int64_t(signature.size()));
    WriteArchive(*writer);
}

namespace {

// A stream shorter than the signature does not start with it either.
void CheckSignature(TVirtualReader& reader, const std::string& signature) {
    std::string found(signature.size(), '\0');
    try {
        reader.ReadBytes(found.data(), int64_t(found.size()));
    } catch (const EReadError&) {
        // LoadFromStream passes only non-empty signatures, so the cleared buffer cannot match and
        // a short stream raises EInvalidFileSignature, not EReadError.
        found.clear();
    }
    if (found != signature) throw EInvalidFileSignature("Invalid file signature");
}

}  // namespace

void TPersistentObject::LoadFromStream(TStream& stream, TVirtualReaderClass readerClass) {
    std::unique_ptr<TVirtualReader> reader(
        (readerClass ? readerClass : ReaderClassOf<TBinaryReader>)(stream));
    if (std::string signature = ArchiveSignature(); !signature.empty())
        CheckSignature(*reader, signature);
    ReadArchive(*reader);
}

void TPersistentObject::SaveToFile(const std::string& fileName,
                                   TVirtualWriterClass writerClass) const {
    TFileStream file(fileName, fmCreate);
    // A null class is replaced here, because SaveToStream would take it for the binary writer and
    // pass over an overridden FileWriterClass.
    SaveToStream(file, writerClass ? writerClass : FileWriterClass());
}

void TPersistentObject::LoadFromFile(const std::string& fileName, TVirtualReaderClass readerClass) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file, readerClass ? readerClass : FileReaderClass());
}

std::string TPersistentObject::SaveToString(TVirtualWriterClass writerClass) const {
    TStringStream stream;
    SaveToStream(stream, writerClass);
    return stream.DataString();
}

void TPersistentObject::LoadFromString(const std::string& data, TVirtualReaderClass readerClass) {
    TStringStream stream(data);
    LoadFromStream(stream, readerClass);
}

void TPersistentObject::RaiseUnknownArchiveVersion(int32_t version) const {
    throw EFilerException(Format("%s : unknown archive version %d", ClassName(), version));
}

// ---- TPersistentObjectList
// ------------------------------------------------------------------------

namespace {

// Lists inside lists inside an archive: a bound, so that a hostile archive cannot exhaust the
// stack. The depth is counted per thread, across the nested ReadArchive calls.
constexpr int kMaxArchiveNesting = 256;
thread_local int gArchiveNesting = 0;

void EnterArchiveNesting(const TObject& list) {
    // The outermost list enters at depth 0, so 256 levels load and the 257th raises.
    if (gArchiveNesting >= kMaxArchiveNesting)
        throw EFilerException(list.ClassName() + " : archive nested too deeply");
    ++gArchiveNesting;
}

}  // namespace

TPersistentObjectList::~TPersistentObjectList() { DestroyObjects(true); }

void TPersistentObjectList::RaiseIndexError() const { throw EListError("Invalid list index"); }

void* TPersistentObjectList::Items(int index) const {
    if (index < 0 || index >= FCount) RaiseIndexError();
    return FItems[size_t(index)].Pointer;
}

bool TPersistentObjectList::IsObject(int index) const {
    if (index < 0 || index >= FCount) RaiseIndexError();
    return FItems[size_t(index)].Kind != TEntryKind::Pointer;
}

int TPersistentObjectList::AddEntry(TEntry entry) {
    // With the default delta of 16 the capacity goes 0, 16, 32; a delta of zero or less still adds
    // one slot.
    if (FCount == Capacity()) SetCapacity(Capacity() + std::max(FGrowthDelta, 1));
    FItems[size_t(FCount)] = entry;
    return FCount++;
}

// The pointer is turned into a TObject* before it becomes void*, because the later casts back go
// through TObject*; another base's address would be wrong there. A null object becomes a plain
// entry, which DestroyObjects skips.
int TPersistentObjectList::Add(TObject* object) {
    return AddEntry(
        {static_cast<void*>(object), object ? TEntryKind::Object : TEntryKind::Pointer});
}

int TPersistentObjectList::Add(void* pointer) { return AddEntry({pointer, TEntryKind::Pointer}); }

void TPersistentObjectList::SetCapacity(int n) {
    if (n < 0) RaiseIndexError();
    if (n == Capacity()) return;
    FItems.resize(size_t(n));
    FItems.shrink_to_fit();
    FCount = std::min(FCount, n);
}

void TPersistentObjectList::SetCount(int n) {
    if (n < 0) RaiseIndexError();
    if (n > Capacity()) SetCapacity(n);
    // Slots past the count can still hold entries from before an earlier shrink, so they are reset
    // before they count again.
    for (int i = FCount; i < n; ++i) FItems[size_t(i)] = TEntry{};
    FCount = n;
}

void TPersistentObjectList::Clear() {
    SetCount(0);
    SetCapacity(0);
}

void TPersistentObjectList::DestroyObjects(bool ownedOnly) {
    // A destructor may shrink the list, so every index is checked against the current count.
    for (int i = FCount - 1; i >= 0; --i) {
        if (i >= FCount) continue;
        TEntryKind kind = FItems[size_t(i)].Kind;
        if (kind == TEntryKind::Pointer || (ownedOnly && kind != TEntryKind::OwnedObject)) continue;
        // The slot is emptied before the delete, so a destructor that looks into the list or frees
        // its items does not meet the dying object again.
        TEntry entry = std::exchange(FItems[size_t(i)], TEntry{});
        delete static_cast<TObject*>(entry.Pointer);
    }
}

void TPersistentObjectList::FreeItemsAndClear() {
    DestroyObjects(false);
    Clear();
}

namespace {

// The archive has only 32-bit integers, so a pointer value outside that range raises instead of
// being cut. A negative tag such as -1 survives, as reading widens it with its sign.
int32_t ArchivedPointerValue(const TObject& list, int index, const void* pointer) {
    auto value = reinterpret_cast<intptr_t>(pointer);
    if (!std::in_range<int32_t>(value))
        throw EFilerException(
            Format("%s : item %d is a pointer value beyond the archive's integer range",
                   list.ClassName(), index));
    return int32_t(value);
}

}  // namespace

void TPersistentObjectList::WriteArchive(TVirtualWriter& writer) const {
    TPersistentObject::WriteArchive(writer);
    writer.WriteInteger(0);  // archive version
    writer.WriteListBegin();
    std::vector<TClass> classes;
    for (int i = 0; i < FCount; ++i) {
        const TEntry& entry = FItems[size_t(i)];
        auto* object = entry.Kind != TEntryKind::Pointer
                           ? dynamic_cast<TPersistentObject*>(static_cast<TObject*>(entry.Pointer))
                           : nullptr;
        // A TObject that is not a TPersistentObject is also written this way and comes back as a
        // plain value. The leading boolean is what tells the value from a class index, as both are
        // integers.
        if (object == nullptr) {
            writer.WriteBoolean(false);
            writer.WriteInteger(ArchivedPointerValue(*this, i, entry.Pointer));
            continue;
        }
        auto known = std::find(classes.begin(), classes.end(), object->ClassType());
        // Classes are numbered by first appearance: objects of classes A, B, A are written as name
        // A, name B, index 0. A nested list starts its own numbering.
        if (known == classes.end()) {
            writer.WriteString(object->ClassName());
            classes.push_back(object->ClassType());
        } else {
            writer.WriteInteger(int32_t(known - classes.begin()));
        }
        object->WriteArchive(writer);
    }
    writer.WriteListEnd();
}

void TPersistentObjectList::ReadArchive(TVirtualReader& reader) {
    ReadArchiveWith(reader, TNotifyEvent(this, &TPersistentObjectList::AfterObjectCreated));
}

void TPersistentObjectList::ReadArchiveWith(TVirtualReader& reader,
                                            const TNotifyEvent& afterObjectCreated) {
    // Puts the depth back when the call ends, also by an exception, so a failed load does not use
    // up levels for later ones.
    TRestoredValue nesting(gArchiveNesting);
    EnterArchiveNesting(*this);
    FreeItemsAndClear();
    TPersistentObject::ReadArchive(reader);
    if (int32_t version = reader.ReadInteger(); version != 0) RaiseUnknownArchiveVersion(version);
    reader.ReadListBegin();
    std::vector<TClass> classes;
    while (!reader.AtListEnd()) ReadItem(reader, classes, afterObjectCreated);
    reader.ReadListEnd();
}

void TPersistentObjectList::ReadItem(TVirtualReader& reader, std::vector<TClass>& classes,
                                     const TNotifyEvent& afterObjectCreated) {
    switch (reader.PeekValueKind()) {
        case vaInt8:
        case vaInt16:
        case vaInt32: {
            int32_t index = reader.ReadInteger();
            if (index < 0 || size_t(index) >= classes.size()) RaiseListIndexError(index);
            return AddReadObject(classes[size_t(index)], reader, afterObjectCreated);
        }
        case vaString:
        case vaLString:
            classes.push_back(FindClass(reader.ReadString()));
            return AddReadObject(classes.back(), reader, afterObjectCreated);
        case vaFalse:
        case vaTrue: {
            reader.ReadBoolean();
            int32_t value = reader.ReadInteger();
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the archive keeps plain values as entries
            Add(reinterpret_cast<void*>(intptr_t(value)));
            return;
        }
        default:
            throw Exception("Broken ObjectList archive");
    }
}

void TPersistentObjectList::AddReadObject(TClass cls, TVirtualReader& reader,
                                          const TNotifyEvent& afterObjectCreated) {
    // The name comes from the archive and may be that of any registered class, so this must hold
    // before the static_cast below.
    if (!cls->InheritsFrom(TPersistentObject::StaticClass()))
        throw EFilerException(
            Format("%s : %s is not a persistent object class", ClassName(), cls->ClassName()));
    std::unique_ptr<TPersistentObject> object(static_cast<TPersistentObject*>(cls->Create()));
    afterObjectCreated(object.get());
    object->ReadArchive(reader);
    // Added only once fully read; until then the unique_ptr destroys the object if the hook, the
    // reading or the growth of the list throws.
    AddEntry({static_cast<TObject*>(object.get()), TEntryKind::OwnedObject});
    static_cast<void>(object.release());  // the list owns it now
}

void InitializePersistentClasses() { RegisterClass(TPersistentObjectList::StaticClass()); }

}  // namespace kavori
