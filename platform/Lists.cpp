/*
 * Implements a bounds-checked pointer list, a mutex-guarded wrapper around it and a string list,
 * the lists themselves being vectors. Bad indices end in RaiseListIndexError, so callers see one
 * exception type and message. In the string list, Compare defines both equality and order: Find,
 * Sort and the name lookup go through it. While the sorted flag is set, Find does a binary search,
 * so the entries must already be in Compare order; Add, SetSorted and SetCaseSensitive keep them
 * so.
 */
#include "platform/Lists.h"

#include <algorithm>
#include <cctype>

#include "platform/Streams.h"

namespace kavori {

void RaiseListIndexError(int64_t index) {
    throw EListError(Format("List index out of bounds (%d)", index));
}

void TList::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit) RaiseListIndexError(index);
}

void* TList::Get(int index) const {
    CheckIndex(index, Count());
    return FItems[size_t(index)];
}

void TList::Put(int index, void* item) {
    CheckIndex(index, Count());
    FItems[size_t(index)] = item;
}

int TList::Add(void* item) {
    FItems.push_back(item);
    return Count() - 1;
}

void TList::Insert(int index, void* item) {
    // The limit is Count() + 1, because inserting at Count() is a valid append.
    CheckIndex(index, Count() + 1);
    FItems.insert(FItems.begin() + index, item);
}

void TList::Delete(int index) {
    CheckIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}

int TList::Remove(void* item) {
    int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

int TList::IndexOf(const void* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

// The target is the item's final index. With A, B, C, D, Move(0, 2) first erases A, leaving B, C,
// D, then inserts at 2, giving B, C, A, D. Both indices are checked before the erase, so a bad one
// leaves the list intact.
void TList::Move(int from, int to) {
    if (from == to) return;
    CheckIndex(from, Count());
    CheckIndex(to, Count());
    void* item = FItems[size_t(from)];
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, item);
}

void TList::Exchange(int a, int b) {
    CheckIndex(a, Count());
    CheckIndex(b, Count());
    std::swap(FItems[size_t(a)], FItems[size_t(b)]);
}

// Shrinking drops the pointers at the end without freeing what they point to, since the list
// doesn't own its items.
void TList::SetCount(int count) {
    if (count < 0) RaiseListIndexError(count);
    FItems.resize(size_t(count), nullptr);
}

// A capacity below Count() raises, and one between Count() and the present capacity does nothing:
// storage is never shrunk here.
void TList::SetCapacity(int capacity) {
    if (capacity < Count()) RaiseListIndexError(capacity);
    if (capacity > Capacity()) FItems.reserve(size_t(capacity));
}

void TThreadList::Add(void* item) {
    // One lock covers both the duplicate search and the append, so two threads adding the same
    // pointer cannot both find it missing. The guard also releases the lock when dupError throws.
    std::lock_guard lock(FLock);
    if (FDuplicates != dupAccept && FList.IndexOf(item) >= 0) {
        if (FDuplicates == dupError) throw EListError("List does not allow duplicates");
        return;
    }
    FList.Add(item);
}

void TThreadList::Remove(void* item) {
    std::lock_guard lock(FLock);
    FList.Remove(item);
}

void TThreadList::Clear() {
    std::lock_guard lock(FLock);
    FList.Clear();
}

bool TThreadList::Contains(const void* item) {
    std::lock_guard lock(FLock);
    return FList.IndexOf(item) >= 0;
}

int TThreadList::Count() {
    std::lock_guard lock(FLock);
    return FList.Count();
}

// The mutex is recursive, so the holder may still call Add or Remove before unlocking. Each call
// needs its own UnlockList on the same thread, and the reference must not be used after that.
TList& TThreadList::LockList() {
    FLock.lock();
    return FList;
}

void TThreadList::UnlockList() { FLock.unlock(); }

// Returns a negative, zero or positive value. Without case sensitivity, bytes are compared in
// lower case and a common prefix is decided by length: "ab" against "ABC" agrees for two bytes,
// then gives -1 because 2 < 3.
int TStringList::Compare(std::string_view a, std::string_view b) const {
    if (FCaseSensitive) return a.compare(b);
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast matters because std::tolower is undefined for negative values, which bytes
        // above 127 have where char is signed.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void TStringList::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit) RaiseListIndexError(index);
}

const std::string& TStringList::Get(int index) const {
    CheckIndex(index, Count());
    return FItems[size_t(index)];
}

void TStringList::Put(int index, const std::string& value) {
    // Overwriting an entry in place could break the order that the binary search in Find depends
    // on.
    if (FSorted) throw EListError("Operation not allowed on sorted list");
    CheckIndex(index, Count());
    FItems[size_t(index)] = value;
}

// The duplicate setting counts only in a sorted list; an unsorted one always appends. With
// dupAccept, an equal string goes in front of those already present, because Find returns the
// first match.
int TStringList::Add(const std::string& value) {
    if (!FSorted) {
        FItems.push_back(value);
        return Count() - 1;
    }
    int index;
    if (Find(value, index)) {
        if (FDuplicates == dupIgnore) return index;
        if (FDuplicates == dupError) throw EListError("String list does not allow duplicates");
    }
    FItems.insert(FItems.begin() + index, value);
    return index;
}

void TStringList::Insert(int index, const std::string& value) {
    if (FSorted) throw EListError("Operation not allowed on sorted list");
    CheckIndex(index, Count() + 1);
    FItems.insert(FItems.begin() + index, value);
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}

void TStringList::Exchange(int a, int b) {
    CheckIndex(a, Count());
    CheckIndex(b, Count());
    std::swap(FItems[size_t(a)], FItems[size_t(b)]);
}

int TStringList::IndexOf(std::string_view value) const {
    if (FSorted) {
        int index;
        return Find(value, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(FItems[size_t(i)], value) == 0) return i;
    return -1;
}

// Scans linearly even when sorted, since the entries are ordered as whole lines and not by name.
// Lines without '=' are passed over.
int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = FItems[size_t(i)];
        size_t eq = line.find('=');
        if (eq != std::string::npos && Compare(std::string_view(line).substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

std::string TStringList::Names(int index) const {
    const std::string& line = Get(index);
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& line = Get(index);
    size_t eq = line.find('=');
    // Only the first '=' separates, so "a=b=c" has the value "b=c".
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TStringList::Values(std::string_view name) const {
    int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValue(std::string_view name, const std::string& value) {
    int index = IndexOfName(name);
    std::string line = std::string(name) + "=" + value;
    if (value.empty()) {
        if (index >= 0) Delete(index);
    } else if (index < 0) {
        Add(line);
    } else if (FSorted) {
        // The new value may sort elsewhere, so the line is taken out and added again; an unsorted
        // list keeps the line's position.
        Delete(index);
        Add(line);
    } else {
        FItems[size_t(index)] = line;
    }
}

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : FItems) text += line + "\r\n";
    return text;
}

// A break ends a line rather than starting one, so a final break adds no empty entry. "a\r\n\r\nb"
// gives "a", "" and "b".
void TStringList::SetText(std::string_view text) {
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        Add(std::string(text.substr(start, end - start)));
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

std::string TStringList::CommaText() const {
    std::string text;
    for (const std::string& item : FItems) {
        if (!text.empty()) text += ',';
        // Empty entries are quoted too, which keeps text non-empty after the first entry, so the
        // comma test above works. The entries a, an empty one and x"y give a,"","x""y".
        bool quote = item.empty() || item.find_first_of(" ,\"") != std::string::npos;
        if (!quote) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item) text += c == '"' ? std::string("\"\"") : std::string(1, c);
        text += '"';
    }
    return text;
}

void TStringList::SetSorted(bool value) {
    if (value && !FSorted) {
        FSorted = true;
        Sort();
    }
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    FCaseSensitive = value;
    // Changing the case rule changes the order, so a sorted list must be sorted again before the
    // next Find.
    if (FSorted) Sort();
}

bool TStringList::Find(std::string_view value, int& index) const {
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = Compare(FItems[size_t(mid)], value);
        if (c < 0) {
            low = mid + 1;
        } else {
            // The search continues to the left after a match, so index ends at the first of
            // several equal entries. In a, b, b, c, looking for b hits 1, then rejects 0 and stops
            // with low = 1. Without a match, low is the insertion point.
            high = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = low;
    return found;
}

void TStringList::Sort() {
    // The stable sort keeps entries that compare equal, such as "A" and "a" without case
    // sensitivity, in their previous relative order.
    std::stable_sort(
        FItems.begin(), FItems.end(),
        [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}

void TStringList::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    TStringStream text;
    text.CopyFrom(file, 0);
    // SetText clears the list only now, so an exception while opening or copying the file leaves
    // the old entries in place.
    SetText(text.DataString());
}

void TStringList::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    std::string text = Text();
    file.WriteBuffer(text.data(), int64_t(text.size()));
}

}  // namespace kavori
