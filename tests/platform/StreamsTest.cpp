/*
 * Checks the stream classes against one shared contract: where the position stands after each
 * call, what happens at the end of the data, and which error class each failure raises. The
 * memory, string and pointer streams work on bytes in the process, and each test is one sequence
 * in which every step relies on the position left by the step before. The file tests use a folder
 * of their own and cover error texts and sharing between open streams.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/Classes.h"

namespace kavori {
namespace {

// The process id in the folder name keeps test processes running at the same time apart.
class StreamFile : public ::testing::Test {
protected:
    void SetUp() override {
        FDir =
            std::filesystem::temp_directory_path() / ("kavori-streams-" + std::to_string(getpid()));
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }
    std::string Path(const char* name) const { return (FDir / name).string(); }
    std::filesystem::path FDir;
};

TEST(MemoryStream, ReadsWritesSeeksAndGrows) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    EXPECT_EQ(stream.Size(), 6);
    stream.SetPosition(2);
    char buffer[8] = {};
    // Read returns what is left, 6 - 2 = 4, and then 0 at the end, while ReadBuffer treats
    // anything less than the full count as an error.
    EXPECT_EQ(stream.Read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);
    // Seeking past the end is allowed and does not grow the stream; the write does, to 10 + 1 = 11
    // bytes, and the gap from 6 to 9 is filled with zeros.
    stream.Seek(10, soBeginning);
    stream.WriteBuffer("z", 1);
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Memory()[8], 0);
    EXPECT_EQ(stream.Seek(-1, soEnd), 10);
    EXPECT_THROW(stream.Seek(-1, soBeginning), EStreamError);
    stream.SetSize(3);
    // The position was 10, beyond the new size, so it is pulled back to the end.
    EXPECT_EQ(stream.Position(), 3);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
}

TEST(StringStream, HoldsItsContentAsAString) {
    TStringStream stream("hello");
    EXPECT_EQ(stream.ReadString(3), "hel");
    EXPECT_EQ(stream.ReadString(10), "lo");
    // The reads left the position at the end, so this write appends.
    stream.WriteString(" world");
    EXPECT_EQ(stream.DataString(), "hello world");
    TMemoryStream copy;
    // A count of 0 means the whole source from its start, even though its position is at the end.
    EXPECT_EQ(copy.CopyFrom(stream, 0), 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Memory()), 11), "hello world");
}

TEST(StringStream, HandsItsContentOverAndIsEmptyAfterwards) {
    TStringStream stream("content");
    stream.SetPosition(3);
    EXPECT_EQ(stream.TakeDataString(), "content");
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

TEST(PointerStream, ReadsTheCallersBytesAndRefusesWrites) {
    const char bytes[] = "abcdef";
    // The length 6 leaves out the terminating zero of the array.
    TPointerStream stream(bytes, 6);
    char buffer[8] = {};
    stream.SetPosition(4);
    EXPECT_EQ(stream.Read(buffer, 8), 2);
    EXPECT_STREQ(buffer, "ef");
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    EXPECT_EQ(stream.Seek(-6, soEnd), 0);
    EXPECT_THROW(stream.Seek(-1, soBeginning), EStreamError);
    EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
    EXPECT_THROW(stream.SetSize(2), EStreamError);
    EXPECT_EQ(stream.Size(), 6);
}

TEST_F(StreamFile, CreatesReadsAndReportsFailuresWithTheFileName) {
    {
        // The block closes the file, so the data is written and the file free before it is loaded.
        TFileStream file(Path("a.bin"), fmCreate);
        file.WriteBuffer("data", 4);
    }
    TMemoryStream memory;
    memory.LoadFromFile(Path("a.bin"));
    EXPECT_EQ(memory.Size(), 4);
    struct TCase {
        std::string Name;
        uint16_t Mode;
        std::string Message;
    };
    const TCase cases[] = {
        {Path("missing.bin"), fmOpenRead,
         "Cannot open file \"" + Path("missing.bin") + "\". No such file or directory"},
        {Path("no/dir.bin"), fmCreate,
         "Cannot create file \"" + Path("no/dir.bin") + "\". No such file or directory"},
        {FDir.string(), fmOpenRead, "Cannot open file \"" + FDir.string() + "\". Is a directory"},
        {FDir.string(), fmCreate, "Cannot create file \"" + FDir.string() + "\". Is a directory"},
    };
    for (const TCase& c : cases) {
        try {
            TFileStream file(c.Name, c.Mode);
            ADD_FAILURE() << c.Name;
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.Message(), c.Message);
            // Only the create mode may raise EFCreateError; failures in the open mode must not.
            EXPECT_EQ(c.Mode == fmCreate, dynamic_cast<const EFCreateError*>(&e) != nullptr);
        }
    }
}

TEST_F(StreamFile, ReadersDenyingWriteKeepWritersOut) {
    std::string name = Path("shared.bin");
    TMemoryStream data;
    data.WriteBuffer("keep", 4);
    data.SaveToFile(name);
    {
        // Two readers that both deny writing can share the file, since neither writes.
        TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
        TFileStream secondReader(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_THROW(TFileStream(name, fmCreate), EFCreateError);
        EXPECT_THROW(TFileStream(name, fmOpenWrite), EFOpenError);
    }
    TMemoryStream back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Size(), 4) << "a refused create leaves the file as it was";
    TFileStream writer(name, fmOpenReadWrite);
    // The rule also holds the other way round: while a writer is open, a reader that denies
    // writing is refused.
    EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyWrite), EFOpenError);
}

}  // namespace
}  // namespace kavori
