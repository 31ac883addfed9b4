// Streams: the abstract byte stream and its memory, file and string kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/SysUtils.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_DECLARE_EXCEPTION(EWriteError, EFilerError);  // a stream that cannot take the bytes
KAVORI_DECLARE_EXCEPTION(EFCreateError, EStreamError);
KAVORI_DECLARE_EXCEPTION(EFOpenError, EStreamError);

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position. A position before the start raises
    // EStreamError.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }
    virtual int64_t Size();
    // Exactly count bytes, or EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source (all of it from its start when count is 0).
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over a growable block of memory.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override { return int64_t(FData.size()); }

    const uint8_t* Memory() const { return FData.data(); }
    uint8_t* Memory() { return FData.data(); }
    void Clear();
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// A stream over a string; DataString is its whole content.
class TStringStream : public TStream {
public:
    explicit TStringStream(std::string data = {}) : FData(std::move(data)) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override { return int64_t(FData.size()); }

    const std::string& DataString() const { return FData; }
    // Hands the content over without copying it; the stream is empty afterwards.
    std::string TakeDataString();
    // Reads count characters (fewer at the end) from the position.
    std::string ReadString(int64_t count);
    void WriteString(const std::string& text) { WriteBuffer(text.data(), int64_t(text.size())); }

private:
    std::string FData;
    int64_t FPosition = 0;
};

// A read-only stream over bytes that the caller keeps alive and unchanged while the stream is
// used. Writing writes nothing (WriteBuffer raises EWriteError); SetSize raises EStreamError.
class TPointerStream : public TStream {
public:
    TPointerStream(const void* data, int64_t size)
        : FData(static_cast<const uint8_t*>(data)), FSize(size < 0 ? 0 : size) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override { return FSize; }

private:
    const uint8_t* FData;
    int64_t FSize;
    int64_t FPosition = 0;
};

// File modes: one access mode, optionally or'ed with one sharing mode. fmCreate creates or
// truncates the file and opens it exclusively.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// A stream over an open file. Sharing is emulated with advisory locks held while the stream is
// open: a writer (fmCreate, fmOpenWrite, fmOpenReadWrite) takes an exclusive lock unless it
// shares with fmShareDenyNone; a reader takes a shared lock with fmShareDenyWrite or
// fmShareDenyRead and an exclusive one with fmShareExclusive. A lock held by another stream
// makes the open fail. Failures raise EFCreateError "Cannot create file "name". <system text>"
// or EFOpenError "Cannot open file "name". <system text>"; a folder is refused with the system's
// text for it ("Is a directory").
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    int FHandle = -1;
};

}  // namespace kavori
KAVORI_EXPORT_END
