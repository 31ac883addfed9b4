/*
 * Moves bytes between callers and four kinds of storage: a byte vector, a string, borrowed
 * read-only memory and an open file. The base class builds exact-count transfers, copying and a
 * default size query on the virtual Read, Write and Seek, so a concrete stream may transfer less
 * than asked and the loops here make up the rest. The in-memory kinds share helpers for bounds,
 * growth and seeking, and each keeps its own position. The file kind leaves its position to the
 * operating system and holds its sharing lock from construction until its handle is closed.
 */
#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kavori {

// Measures by seeking to the end and back, so the position is unchanged afterwards. The in-memory
// streams must override this, because their Seek calls Size and would otherwise recurse without
// end.
int64_t TStream::Size() {
    int64_t position = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

// Read may return less than asked, so the loop goes on until count bytes have arrived. On failure
// the bytes already read stay in the buffer and the position stays advanced.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        int64_t n = Read(bytes, count);
        if (n <= 0) throw EReadError("Stream read error");
        bytes += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    auto* bytes = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        int64_t n = Write(bytes, count);
        if (n <= 0) throw EWriteError("Stream write error");
        bytes += n;
        count -= n;
    }
}

// Works in blocks of at most 65536 bytes: 150000 bytes go as 65536, 65536 and 18928. If source
// ends early, ReadBuffer raises and the blocks already written remain in this stream.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    uint8_t buffer[65536];
    int64_t copied = 0;
    while (copied < count) {
        int64_t n = std::min<int64_t>(count - copied, sizeof buffer);
        source.ReadBuffer(buffer, n);
        WriteBuffer(buffer, n);
        copied += n;
    }
    return copied;
}

namespace {

// The new position of a seek, or EStreamError before the start.
int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position : size;
    // The second test runs before the addition, so the sum cannot overflow. With size 100, soEnd
    // and -101 give -1 and raise, while soEnd and 20 give 120: a position past the end is allowed.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        throw EStreamError("Invalid stream position");
    return base + offset;
}

template <class Container>
int64_t ReadFrom(const Container& data, int64_t& position, void* buffer, int64_t count) {
    // A position past the end would make the difference negative; it counts as nothing available,
    // so the read returns 0 and the position stays.
    int64_t available = std::max<int64_t>(0, int64_t(data.size()) - position);
    int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data.data() + position, size_t(n));
    position += n;
    return n;
}

// Grows by half of what is needed: a long write leaves room for the short ones after it, so
// they do not move the whole block again. Room that is never written takes no memory pages.
template <class Container>
int64_t WriteTo(Container& data, int64_t& position, const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    auto needed = size_t(position + count);
    if (needed > data.capacity()) data.reserve(needed + needed / 2);
    // Only ever grows the data, so overwriting in the middle keeps the tail. Writing 2 bytes at
    // position 10 of a 4-byte stream resizes it to 12, and bytes 4 to 9 become zero.
    if (needed > data.size()) data.resize(needed);
    std::memcpy(data.data() + position, buffer, size_t(count));
    position += count;
    return count;
}

}  // namespace

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    return ReadFrom(FData, FPosition, buffer, count);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    return WriteTo(FData, FPosition, buffer, count);
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = SeekTarget(offset, origin, FPosition, Size());
    return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
    FData.resize(size_t(std::max<int64_t>(0, size)));
    FPosition = std::min(FPosition, size);
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    int64_t size = source.Size();
    // Filled apart from FData, so a failed read leaves the old content and position in place.
    std::vector<uint8_t> data(size_t(std::max<int64_t>(0, size)));
    source.ReadBuffer(data.data(), int64_t(data.size()));
    FData = std::move(data);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
    target.WriteBuffer(FData.data(), int64_t(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

int64_t TStringStream::Read(void* buffer, int64_t count) {
    return ReadFrom(FData, FPosition, buffer, count);
}

int64_t TStringStream::Write(const void* buffer, int64_t count) {
    return WriteTo(FData, FPosition, buffer, count);
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = SeekTarget(offset, origin, FPosition, Size());
    return FPosition;
}

void TStringStream::SetSize(int64_t size) {
    FData.resize(size_t(std::max<int64_t>(0, size)));
    FPosition = std::min(FPosition, size);
}

std::string TStringStream::TakeDataString() {
    FPosition = 0;
    return std::exchange(FData, std::string());
}

std::string TStringStream::ReadString(int64_t count) {
    // Clamped to what is left before allocating, so a huge count costs no memory and the Read
    // below fills the whole string. Past the end the result is empty.
    std::string text(size_t(std::clamp<int64_t>(count, 0, Size() - std::min(FPosition, Size()))),
                     '\0');
    Read(text.data(), int64_t(text.size()));
    return text;
}

int64_t TPointerStream::Read(void* buffer, int64_t count) {
    int64_t n = std::clamp<int64_t>(count, 0, std::max<int64_t>(0, FSize - FPosition));
    if (n > 0) std::memcpy(buffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TPointerStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = SeekTarget(offset, origin, FPosition, FSize);
    return FPosition;
}

void TPointerStream::SetSize(int64_t) { throw EStreamError("The stream is read-only"); }

namespace {

int LockFor(uint16_t mode) {
    uint16_t share = mode & 0x00F0;
    // fmCreate is tested as a whole value because its low two bits are 0, the same as fmOpenRead.
    // Its sharing bits are 0 too, so it gets LOCK_EX.
    if (mode == fmCreate || (mode & 0x0003) != fmOpenRead)
        return share == fmShareDenyNone ? 0 : LOCK_EX;
    if (share == fmShareExclusive) return LOCK_EX;
    if (share == fmShareDenyWrite || share == fmShareDenyRead) return LOCK_SH;
    return 0;
}

int OpenFlags(uint16_t mode) {
    if (mode == fmCreate) return O_RDWR | O_CREAT;
    switch (mode & 0x0003) {
        case fmOpenWrite:
            return O_WRONLY;
        case fmOpenReadWrite:
            return O_RDWR;
        default:
            return O_RDONLY;
    }
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName) {
    const char* pattern =
        mode == fmCreate ? "Cannot create file \"%s\". %s" : "Cannot open file \"%s\". %s";
    // The error code comes in by value, so close cannot overwrite it before the message is made.
    // The handle must be closed here, since the destructor does not run when a constructor throws.
    auto fail = [&](int error) {
        if (FHandle >= 0) close(FHandle);
        std::string message = Format(pattern, fileName, SysErrorMessage(error));
        if (mode == fmCreate) throw EFCreateError(message);
        throw EFOpenError(message);
    };
    FHandle = open(fileName.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
    if (FHandle < 0) fail(errno);
    struct stat status;
    if (fstat(FHandle, &status) != 0) fail(errno);
    // Opening a folder for reading succeeds on its own, so it has to be refused explicitly.
    if (S_ISDIR(status.st_mode)) fail(EISDIR);
    int lock = LockFor(mode);
    // LOCK_NB makes a conflicting lock fail at once instead of waiting for the other holder.
    if (lock != 0 && flock(FHandle, lock | LOCK_NB) != 0) fail(errno);
    // Truncated only once the lock is held, so a refused create leaves the file as it was.
    if (mode == fmCreate && ftruncate(FHandle, 0) != 0) fail(errno);
}

// Closing the handle also gives up the lock taken in the constructor.
TFileStream::~TFileStream() {
    if (FHandle >= 0) close(FHandle);
}

// A signal that interrupts the call only repeats it. Other errors return 0, just like the end of
// the file, so ReadBuffer raises the same EReadError for both.
int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    ssize_t n;
    do n = read(FHandle, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    ssize_t n;
    do n = write(FHandle, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t position = lseek(FHandle, offset, whence);
    if (position < 0) throw EStreamError("Invalid stream position");
    return position;
}

void TFileStream::SetSize(int64_t size) {
    if (ftruncate(FHandle, size) != 0) RaiseLastOSError();
    // ftruncate does not move the file position, so after shrinking it is pulled back to the new
    // end; otherwise the next write would leave a gap of zeros.
    if (Position() > size) Seek(size, soBeginning);
}

}  // namespace kavori
