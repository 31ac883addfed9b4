/*
 * Checks how persistent objects and object lists are written to archives and read back, from
 * strings, streams and files. Expected archives are spelled out byte by byte, so a change of
 * format shows even when writing and reading still agree with each other. Reading a list finds
 * classes by name, which is why the fixture registers the test classes around each test. Ownership
 * is followed through counters raised in destructors: they tell which entries a list frees, and
 * whether failed reads and writes clean up after themselves.
 */
#include <gtest/gtest.h>

#include "tests/support/ByteStrings.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "persistence/PersistentClasses.h"
#include "tests/persistence/ArchiveTestClasses.h"

namespace kavori::test {
namespace {

class PersistentClasses : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterArchiveTestClasses();
        // The counter is global and outlives a test, so it starts from zero for the exact counts
        // below.
        gArchivedDestroyed = 0;
    }
    void TearDown() override {
        for (TClass cls :
             {TArchivedA::StaticClass(), TArchivedB::StaticClass(), TSignedArchive::StaticClass()})
            UnRegisterClass(cls);
    }
};

// [nil, A1 = 1, A2 = 300, B1 = ("hi", 0.5)] and its archive, byte for byte.
struct TMixedList {
    TPersistentObjectList List;
    // The order and values must match Archive(), which spells out the same list independently.
    TMixedList() {
        auto* a1 = new TArchivedA;
        a1->Value = 1;
        auto* a2 = new TArchivedA;
        a2->Value = 300;
        auto* b1 = new TArchivedB;
        b1->Text = "hi";
        b1->Number = 0.5;
        List.Add(nullptr);
        List.Add(a1);
        List.Add(a2);
        List.Add(b1);
    }
    // The objects are freed explicitly, since merely clearing a list leaves its objects alive.
    ~TMixedList() { List.FreeItemsAndClear(); }
    // The second TArchivedA is introduced by index 0 instead of its name. Integers take the
    // smallest size that fits: 1 needs one byte, 300 is 0x012C and needs two, low byte first.
    static std::string Archive() {
        return Bytes({2, 0, 1, 8, 2, 0}) + ShortString("TArchivedA") + Bytes({2, 1}) +
               Bytes({2, 0, 3, 0x2C, 0x01}) + ShortString("TArchivedB") + ShortString("hi") +
               Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}) + Bytes({0});
    }
};

TEST_F(PersistentClasses, ListArchivesAreByteExact) {
    EXPECT_EQ(TPersistentObjectList().SaveToString(), Bytes({2, 0, 1, 0})) << "empty list";
    TMixedList mixed;
    EXPECT_EQ(mixed.List.SaveToString(), TMixedList::Archive())
        << "class names at first appearance, then class indices";
    EXPECT_EQ(TPersistentObject().SaveToString(), "") << "no signature, no data";
    TSignedArchive signedObject;
    signedObject.Value = -2;
    // The signature stands in front as plain characters, without a length; -2 fits one byte as
    // 0xFE.
    EXPECT_EQ(signedObject.SaveToString(), "KAV1" + Bytes({2, 0xFE}));
}

TEST_F(PersistentClasses, ListArchiveRoundTripsEveryKindOfEntry) {
    TPersistentObjectList list;
    list.LoadFromString(TMixedList::Archive());
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(0), nullptr);
    // Items gives untyped pointers, so each goes through TObject first and its class is checked
    // before the casts down.
    auto* a1 = static_cast<TObject*>(list.Items(1));
    auto* a2 = static_cast<TObject*>(list.Items(2));
    auto* b1 = static_cast<TObject*>(list.Items(3));
    ASSERT_TRUE(Is<TArchivedA>(a1) && Is<TArchivedA>(a2) && Is<TArchivedB>(b1));
    EXPECT_EQ(static_cast<TArchivedA*>(a1)->Value, 1);
    EXPECT_EQ(static_cast<TArchivedA*>(a2)->Value, 300);
    EXPECT_EQ(static_cast<TArchivedB*>(b1)->Text, "hi");
    EXPECT_EQ(static_cast<TArchivedB*>(b1)->Number, 0.5);
    // Writing the loaded list again must give the same bytes, which also covers order and the
    // shared class index.
    EXPECT_EQ(list.SaveToString(), TMixedList::Archive());

    // Loading into a filled list replaces its contents. Only the two TArchivedA objects raise the
    // counter; TArchivedB has none.
    list.LoadFromString(Bytes({2, 0, 1, 0}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(gArchivedDestroyed, 2) << "reading again destroys the objects the list read";

    TPersistentObject empty;
    EXPECT_NO_THROW(empty.LoadFromString(""));
}

TEST_F(PersistentClasses, CloneAndAssignGoThroughTheArchive) {
    int tag = 0;
    TPersistentObjectList raw;
    // Entries that are no objects travel as integers. The -7 shows that the sign survives the way
    // through 32 bits and back to pointer width.
    raw.Add(nullptr);
    raw.Add(reinterpret_cast<void*>(intptr_t(0x1234)));
    raw.Add(reinterpret_cast<void*>(intptr_t(-7)));
    std::unique_ptr<TPersistentObject> copy(raw.Clone());
    auto* list = As<TPersistentObjectList>(copy.get());
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Items(0), nullptr);
    EXPECT_EQ(list->Items(1), reinterpret_cast<void*>(intptr_t(0x1234)));
    EXPECT_EQ(list->Items(2), reinterpret_cast<void*>(intptr_t(-7)));
    EXPECT_FALSE(list->IsObject(1));

    raw.Add(&tag);  // a real address does not fit the archive's 32-bit integers
    EXPECT_THROW(raw.SaveToString(), EFilerException);

    TArchivedB b;
    b.Text = "copied";
    std::unique_ptr<TPersistentObject> bCopy(b.Clone());
    EXPECT_EQ(As<TArchivedB>(bCopy.get())->Text, "copied");
    TArchivedA a;
    // Caught by hand to compare the message, which names the source class first and the target
    // second.
    try {
        a.Assign(&b);
        FAIL() << "assigning another class";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TArchivedB to a TArchivedA");
    }
}

TEST_F(PersistentClasses, ListGrowsByItsDeltaAndFreesOnlyObjects) {
    TPersistentObjectList list;
    EXPECT_EQ(list.Capacity(), 0);
    list.Add(new TArchivedA);
    EXPECT_EQ(list.Capacity(), 16);
    // Small integers posing as pointers: they fill the list to its 16 places but must never be
    // dereferenced or deleted.
    for (int i = 1; i < 16; ++i) list.Add(reinterpret_cast<void*>(intptr_t(i)));
    EXPECT_EQ(list.Capacity(), 16);
    // The seventeenth entry no longer fits, so the capacity grows by another 16.
    list.Add(nullptr);
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.Count(), 17);

    list.SetCount(20);
    EXPECT_EQ(list.Items(19), nullptr);
    // Lowering the capacity below the count of 20 cuts the list to its first ten entries; the
    // object at index 0 is among them and is still there to be freed.
    list.SetCapacity(10);
    EXPECT_EQ(list.Count(), 10) << "entries beyond the capacity leave the list";
    EXPECT_THROW(list.Items(10), EListError);
    try {
        list.Items(-1);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "Invalid list index");
    }
    list.FreeItemsAndClear();
    EXPECT_EQ(gArchivedDestroyed, 1) << "the object goes, the pointer values are only dropped";
    EXPECT_EQ(list.Capacity(), 0);

    // Clear gives up the entry without deleting it, so the test keeps its own pointer and deletes
    // the object itself.
    auto* kept = new TArchivedA;
    list.Add(kept);
    list.Clear();
    EXPECT_EQ(gArchivedDestroyed, 1) << "Clear destroys nothing";
    delete kept;
}

// An object passes through a hook after its creation and before its data is read. The list's own
// hook is the default; a callback given to ReadArchiveWith takes its place.
TEST_F(PersistentClasses, HooksSeeEveryObjectBeforeItReadsItself) {
    class THookedList : public TPersistentObjectList {
    public:
        std::vector<int32_t> Seen;
        void AfterObjectCreated(TObject* object) override {
            Seen.push_back(As<TArchivedA>(object)->Value);
        }
        // Maps a value v to -v - 1, so an unread 0 is recorded as -1 and cannot be confused with
        // the 0 from the other hook. Had the values 5 and 6 been read already, -6 and -7 would
        // appear.
        void Record(TObject* object) { Seen.push_back(-As<TArchivedA>(object)->Value - 1); }
    };
    std::string archive =
        Bytes({2, 0, 1}) + ShortString("TArchivedA") + Bytes({2, 5, 2, 0, 2, 6, 0});
    THookedList list;
    list.LoadFromString(archive);
    EXPECT_EQ(list.Seen, (std::vector<int32_t>{0, 0}))
        << "the list's own hook, values not yet read";
    list.Seen.clear();
    TStringStream stream(archive);
    TBinaryReader reader(stream);
    list.ReadArchiveWith(reader, TNotifyEvent(&list, &THookedList::Record));
    EXPECT_EQ(list.Seen, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(As<TArchivedA>(static_cast<TObject*>(list.Items(1)))->Value, 6);
    list.FreeItemsAndClear();
}

struct TBadArchive {
    const char* What;
    std::string Data;
    std::function<void(const Exception&)> Check;
    // How many entries the list must still hold after the failure, a nil entry included.
    int KeptItems;
};

// Builds a check that accepts E and classes derived from it. An empty message leaves the text
// unchecked. The message is captured by copy because the check runs long after this call has
// returned.
template <class E>
std::function<void(const Exception&)> Raises(std::string message = {}) {
    return [message](const Exception& e) {
        EXPECT_NE(dynamic_cast<const E*>(&e), nullptr) << e.Message();
        if (!message.empty()) {
            EXPECT_EQ(e.Message(), message);
        }
    };
}

TEST_F(PersistentClasses, BadListArchivesRaiseAndKeepWhatWasRead) {
    // Registered so that the lookup by name succeeds and the refusal comes from the kind of class,
    // not from an unknown name.
    RegisterClass(TPersistent::StaticClass());
    const std::string a = ShortString("TArchivedA");
    const TBadArchive cases[] = {
        {"version 1", Bytes({2, 1, 1, 0}),
         Raises<EFilerException>("TPersistentObjectList : unknown archive version 1"), 0},
        {"no list", Bytes({2, 0, 0}), Raises<EReadError>(), 0},
        {"unknown value type", Bytes({2, 0, 1, 8, 2, 0}) + a + Bytes({2, 1, 5}),
         Raises<Exception>("Broken ObjectList archive"), 2},
        {"class index beyond those named", Bytes({2, 0, 1}) + a + Bytes({2, 1, 2, 1, 2, 2, 0}),
         Raises<EListError>("List index out of bounds (1)"), 1},
        {"unregistered class", Bytes({2, 0, 1, 9, 2, 3}) + ShortString("TNowhere"),
         Raises<EClassNotFound>("Class TNowhere not found"), 1},
        {"class that is no persistent object", Bytes({2, 0, 1}) + ShortString("TPersistent"),
         Raises<EFilerException>(
             "TPersistentObjectList : TPersistent is not a persistent object class"),
         0},
        {"truncated object", Bytes({2, 0, 1}) + a + Bytes({2, 1}) + a.substr(0, 1) + Bytes({3, 1}),
         Raises<EReadError>(), 1},
        {"missing end", Bytes({2, 0, 1, 8, 2, 0}), Raises<EReadError>(), 1},
    };
    // Entries completed before the error stay in the list: in the case of the unknown value type
    // these are the nil and the first object, hence 2. They remain the caller's to free.
    for (const TBadArchive& c : cases) {
        gArchivedDestroyed = 0;
        TPersistentObjectList list;
        try {
            list.LoadFromString(c.Data);
            // Does not leave the function as FAIL would, so the remaining cases run and
            // TPersistent is unregistered at the end.
            ADD_FAILURE() << c.What << ": no error";
        } catch (const Exception& e) {
            // The check knows only the exception, so the trace adds which case it belongs to.
            SCOPED_TRACE(c.What);
            c.Check(e);
        }
        EXPECT_EQ(list.Count(), c.KeptItems) << c.What;
        list.FreeItemsAndClear();
    }
    UnRegisterClass(TPersistent::StaticClass());
}

TEST_F(PersistentClasses, NestedListsAreBoundedNotCrashing) {
    // Lists nested depth deep, as an archive; every list names its classes anew.
    auto nested = [](int depth) {
        // Each outer list holds just the next one. A depth of 3 gives two openings, the empty
        // innermost list and two end bytes; a depth of 1 is the empty list alone.
        std::string archive;
        for (int i = 1; i < depth; ++i)
            archive += Bytes({2, 0, 1}) + ShortString("TPersistentObjectList");
        archive += Bytes({2, 0, 1, 0});
        for (int i = 1; i < depth; ++i) archive += Bytes({0});
        return archive;
    };
    TPersistentObjectList list;
    // 256 levels are the most a read accepts; one more raises and leaves the outermost list empty.
    std::string deep = nested(256);
    EXPECT_NO_THROW(list.LoadFromString(deep));
    EXPECT_EQ(list.SaveToString(), deep);
    EXPECT_THROW(list.LoadFromString(nested(257)), EFilerException);
    EXPECT_EQ(list.Count(), 0);
    // What the inner lists read before the failure belongs to them: nothing leaks.
    std::string partial = Bytes({2, 0, 1}) + ShortString("TPersistentObjectList") +
                          Bytes({2, 0, 1}) + ShortString("TArchivedA") +
                          Bytes({2, 1, 2, 0, 2, 2, 7});
    // Two objects are complete when the inner list meets a byte it cannot read. Both must be
    // destroyed along with that list, which the caller never gets to see.
    EXPECT_THROW(list.LoadFromString(partial), Exception);
    EXPECT_EQ(gArchivedDestroyed, 2);
}

TEST_F(PersistentClasses, FilesCarryTheSignature) {
    std::string path =
        (std::filesystem::temp_directory_path() / "kavori-archive-test.bin").string();
    TSignedArchive saved;
    saved.Value = 4242;
    saved.SaveToFile(path);
    TSignedArchive loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Value, 4242);

    TArchivedB unsignedB;
    unsignedB.Text = "no signature";
    unsignedB.SaveToFile(path);
    // A value that neither file holds, so any reading past the failed signature check would show.
    loaded.Value = 1;
    try {
        loaded.LoadFromFile(path);
        FAIL() << "wrong signature";
    } catch (const EInvalidFileSignature& e) {
        EXPECT_EQ(e.Message(), "Invalid file signature");
    }
    EXPECT_EQ(loaded.Value, 1) << "nothing is read";
    // Three characters where four are needed: the check must cope with data that ends inside the
    // signature.
    EXPECT_THROW(loaded.LoadFromString("KAV"), EInvalidFileSignature)
        << "shorter than the signature";
    // With the file gone, opening it fails; the save after it fails because its directory does not
    // exist.
    std::filesystem::remove(path);
    EXPECT_THROW(loaded.LoadFromFile(path), EFOpenError);
    EXPECT_THROW(saved.SaveToFile(path + ".missing/archive.bin"), EFCreateError);
}

// Binary filers that count their destructions.
int gFilersFreed = 0;
class TCountingWriter : public TBinaryWriter {
public:
    using TBinaryWriter::TBinaryWriter;
    ~TCountingWriter() override { ++gFilersFreed; }
};
class TCountingReader : public TBinaryReader {
public:
    using TBinaryReader::TBinaryReader;
    ~TCountingReader() override { ++gFilersFreed; }
};

// The caller names a filer class and the list creates and frees the instance. One save and one
// load give 2; the two failing calls raise it to 4, so an exception does not leave a filer behind.
TEST_F(PersistentClasses, GivenFilersAreUsedAndFreedAlsoOnErrors) {
    TPersistentObjectList list;
    list.Add(reinterpret_cast<void*>(intptr_t(5)));
    gFilersFreed = 0;
    std::string archive = list.SaveToString(WriterClassOf<TCountingWriter>);
    EXPECT_EQ(archive, Bytes({2, 0, 1, 8, 2, 5, 0}));
    list.LoadFromString(archive, ReaderClassOf<TCountingReader>);
    EXPECT_EQ(gFilersFreed, 2);
    list.Add(&gFilersFreed);
    EXPECT_THROW(list.SaveToString(WriterClassOf<TCountingWriter>), EFilerException);
    EXPECT_THROW(list.LoadFromString(Bytes({2, 0, 1, 7}), ReaderClassOf<TCountingReader>),
                 Exception);
    EXPECT_EQ(gFilersFreed, 4);
}

// Walks one stream from front to back, so each read depends on how many bytes the one before
// consumed.
TEST(BinaryReader, ReadsTheComponentStreamValues) {
    TStringStream stream(Bytes({2, 7, 3, 0, 1, 6, 3, 'a', 'b', 'c', 9, 2, 2, 1, 1, 0}));
    TBinaryReader reader(stream);
    // Peeking leaves the type byte in place, and the float read next still finds the whole
    // integer.
    EXPECT_EQ(reader.PeekValueKind(), vaInt8);
    EXPECT_EQ(reader.ReadFloat(), 7.0) << "an integer read as a float";
    EXPECT_THROW(reader.ReadString(), EReadError) << "an integer is no string";
    char raw[2];
    // The refused string read consumed only the type byte. These two bytes are the integer's data,
    // skipped to reach the string.
    reader.ReadBytes(raw, 2);
    EXPECT_EQ(reader.ReadString(), "abc");
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean()) << "any type byte but true is false";
    EXPECT_EQ(reader.ReadInteger(), 1) << "the boolean consumed only the type byte";
    EXPECT_FALSE(reader.AtListEnd());
    reader.ReadListBegin();
    // Finds the end mark without consuming it, so ReadListEnd must still follow; after that the
    // stream is used up and the last read raises.
    EXPECT_TRUE(reader.AtListEnd());
    reader.ReadListEnd();
    EXPECT_THROW(reader.ReadInteger(), EReadError);
}

}  // namespace
}  // namespace kavori::test
