// Lists: a list of pointers, its thread-safe wrapper and a list of strings with name=value lines.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"
#include "platform/SysUtils.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Raises EListError "List index out of bounds (N)".
[[noreturn]] void RaiseListIndexError(int64_t index);

// An ordered list of untyped pointers; indices out of range raise EListError.
class TList {
public:
    int Count() const { return int(FItems.size()); }
    void* Get(int index) const;
    void Put(int index, void* item);
    void* operator[](int index) const { return Get(index); }
    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    // Removes the first occurrence; returns its former index or -1.
    int Remove(void* item);
    int IndexOf(const void* item) const;
    void Move(int from, int to);
    void Exchange(int a, int b);
    void Clear() { FItems.clear(); }
    void SetCount(int count);  // new entries are null
    void* First() const { return Get(0); }
    void* Last() const { return Get(Count() - 1); }
    int Capacity() const { return int(FItems.capacity()); }
    void SetCapacity(int capacity);

private:
    void CheckIndex(int index, int limit) const;
    std::vector<void*> FItems;
};

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// A list guarded by a lock: every operation holds it for its own duration; LockList hands out
// the list itself, locked until UnlockList. Add ignores duplicates unless told otherwise.
class TThreadList {
public:
    void Add(void* item);
    void Remove(void* item);
    void Clear();
    bool Contains(const void* item);
    int Count();
    TList& LockList();
    void UnlockList();
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }

private:
    std::recursive_mutex FLock;
    TList FList;
    TDuplicates FDuplicates = dupIgnore;
};

// A list of strings. Lines of the form name=value give Names and Values; Text joins the lines
// with CR LF. Comparison is case-insensitive unless CaseSensitive is set. A sorted list keeps
// its order on Add and refuses Insert.
class TStringList {
public:
    int Count() const { return int(FItems.size()); }
    const std::string& Get(int index) const;
    void Put(int index, const std::string& value);
    const std::string& operator[](int index) const { return Get(index); }
    int Add(const std::string& value);
    void Insert(int index, const std::string& value);
    void Delete(int index);
    void Clear() { FItems.clear(); }
    void Exchange(int a, int b);
    int IndexOf(std::string_view value) const;
    int IndexOfName(std::string_view name) const;
    // The part before the first '=' (empty for a line without one) and the part after it.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    // The value of the first line named so, empty when there is none. Setting an empty value
    // removes the line; setting another adds the line when it is missing.
    std::string Values(std::string_view name) const;
    void SetValue(std::string_view name, const std::string& value);
    // The lines, each ended by CR LF. Setting it splits on CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);
    // One line per entry, separated by commas; entries with spaces, commas or quotes are quoted.
    std::string CommaText() const;

    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    // In a sorted list: true when found; index is where it is or would be inserted.
    bool Find(std::string_view value, int& index) const;
    void Sort();
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    int Compare(std::string_view a, std::string_view b) const;
    void CheckIndex(int index, int limit) const;
    std::vector<std::string> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
};

}  // namespace kavori
KAVORI_EXPORT_END
