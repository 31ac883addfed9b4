/*
 * Holds fixed-size items back to back in one raw byte buffer and builds the vector, texture point
 * and single lists on it. SetCapacity does the allocating and the other methods resize through it,
 * so a pointer into the buffer is good only until the capacity changes. The buffer may be the
 * caller's memory, used in place until SetCapacity moves the items to an own block.
 * TBaseVectorList works on the first three floats of an item, whatever its size. A failed archive
 * read leaves the list empty.
 */
#include "persistence/VectorLists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

constexpr const char* kUnit = "VectorLists";
constexpr int64_t kFirstReadChunk = 65536;  // bytes; a read grows the list as the items arrive

}  // namespace

// ---- TBaseList
// ------------------------------------------------------------------------------------

TBaseList::TBaseList(int itemSize) : FItemSize(itemSize) {}

// The caller's memory of external storage is left alone.
TBaseList::~TBaseList() {
    if (!FOptions.Contains(ExternalStorage)) std::free(FBaseList);
}

void TBaseList::SetCount(int n) {
    Assert(n >= 0, kUnit);
    if (n > FCapacity) SetCapacity(n);
    if (n > FCount && FOptions.Contains(ZeroFillOnGrow))
        std::memset(ItemAddress(FCount), 0, size_t(n - FCount) * size_t(FItemSize));
    FCount = n;
}

void TBaseList::SetCapacity(int n) {
    Assert(n >= 0, kUnit);
    // An unchanged capacity leaves external memory in use: with 10 external items, SetCapacity(10)
    // does nothing, while 11 copies them to an own block.
    if (n == FCapacity) return;
    size_t bytes = size_t(n) * size_t(FItemSize);
    uint8_t* buffer;
    if (FOptions.Contains(ExternalStorage)) {
        // The caller's memory is left alone; what the list holds moves into its own buffer.
        buffer = static_cast<uint8_t*>(bytes ? std::malloc(bytes) : nullptr);
        if (bytes && buffer == nullptr) throw std::bad_alloc();
        if (int kept = std::min(FCount, n); kept > 0)
            std::memcpy(buffer, FBaseList, size_t(kept) * size_t(FItemSize));
        FOptions.Exclude(ExternalStorage);
    } else if (bytes == 0) {
        std::free(FBaseList);
        buffer = nullptr;
    } else {
        // On failure realloc leaves the old block alone and no field has changed yet, so the list
        // stays as it was.
        buffer = static_cast<uint8_t*>(std::realloc(FBaseList, bytes));
        if (buffer == nullptr) throw std::bad_alloc();
    }
    FBaseList = buffer;
    FCapacity = n;
    FCount = std::min(FCount, n);
}

void TBaseList::SetZeroFillOnGrow(bool value) {
    if (value)
        FOptions.Include(ZeroFillOnGrow);
    else
        FOptions.Exclude(ZeroFillOnGrow);
}

// The buffer must hold count items and stay alive until the list is destroyed, gets another buffer
// or changes its capacity.
void TBaseList::UseExternalStorage(void* buffer, int count) {
    Assert(count >= 0, kUnit);
    if (!FOptions.Contains(ExternalStorage)) std::free(FBaseList);
    FBaseList = static_cast<uint8_t*>(buffer);
    FCapacity = FCount = count;
    FOptions.Include(ExternalStorage);
}

void TBaseList::Exchange(int i, int j) {
    if (FSwapBuffer.empty()) FSwapBuffer.resize(size_t(FItemSize));
    void* a = ItemAddress(i);
    void* b = ItemAddress(j);
    std::memcpy(FSwapBuffer.data(), a, size_t(FItemSize));
    // memmove, because with i equal to j both addresses are the same and memcpy does not allow
    // overlap.
    std::memmove(a, b, size_t(FItemSize));
    std::memcpy(b, FSwapBuffer.data(), size_t(FItemSize));
}

void TBaseList::Clear() {
    SetCount(0);
    SetCapacity(0);
}

void TBaseList::Assign(const TPersistent* source) {
    if (source == nullptr) return Clear();
    auto* list = dynamic_cast<const TBaseList*>(source);
    if (list == nullptr) return TPersistentObject::Assign(source);
    if (list == this) return;
    SetCapacity(list->FCount);
    FGrowBy = list->FGrowBy;
    SetCount(list->FCount);
    // The bytes are copied only between lists of the same class, since the length is worked out
    // from this list's item size; a list of another class hands over just its count and growth
    // step.
    if (list->ClassType() == ClassType() && FCount > 0)
        std::memcpy(FBaseList, list->FBaseList, size_t(FCount) * size_t(FItemSize));
}

void TBaseList::WriteArchive(TVirtualWriter& writer) const {
    TPersistentObject::WriteArchive(writer);
    writer.WriteInteger(0);  // archive version
    writer.WriteInteger(FCount);
    writer.WriteInteger(FItemSize);
    if (FCount > 0) writer.WriteBytes(FBaseList, int64_t(FCount) * FItemSize);
}

void TBaseList::ReadArchive(TVirtualReader& reader) {
    Clear();
    TPersistentObject::ReadArchive(reader);
    if (int32_t version = reader.ReadInteger(); version != 0) RaiseUnknownArchiveVersion(version);
    int32_t count = reader.ReadInteger();
    int32_t itemSize = reader.ReadInteger();
    if (count < 0) throw EFilerException(Format("%s : invalid item count %d", ClassName(), count));
    if (itemSize != FItemSize)
        throw EFilerException(
            Format("%s : item size %d where %d is stored", ClassName(), itemSize, FItemSize));
    TExitAction clearPartial([this] { Clear(); });
    ReadItems(reader, count);
    clearPartial.Dismiss();
}

// Grows the buffer as the bytes arrive, so that a count the stream cannot hold never allocates
// more than twice what the stream had.
void TBaseList::ReadItems(TVirtualReader& reader, int count) {
    int filled = 0;
    // With 12-byte items the first step is 65536 / 12 = 5461 items, so a count of 20000 is read up
    // to 5461, 10922 and 20000. An item larger than the chunk still gives a step of one.
    int firstChunk = int(std::max<int64_t>(1, kFirstReadChunk / FItemSize));
    while (filled < count) {
        int next =
            int(std::min<int64_t>(count, std::max<int64_t>(int64_t(filled) * 2, firstChunk)));
        // FCount is still 0 here; the items already read survive because realloc keeps the block's
        // bytes. ItemAddress must come after this call, since the block may move.
        SetCapacity(next);
        reader.ReadBytes(ItemAddress(filled), int64_t(next - filled) * FItemSize);
        filled = next;
    }
    FCount = count;
}

// ---- TBaseVectorList
// --------------------------------------------------------------------------------

TAffineVector TBaseVectorList::AffineItem(int index) const {
    // Takes the leading three floats of the item; for a TVectorList the fourth is skipped here and
    // left unchanged by SetAffineItem.
    TAffineVector v;
    std::memcpy(&v, ItemAddress(index), sizeof v);
    return v;
}

void TBaseVectorList::SetAffineItem(int index, const TAffineVector& value) {
    std::memcpy(ItemAddress(index), &value, sizeof value);
}

void TBaseVectorList::Extents(TAffineVector& min, TAffineVector& max) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The first item replaces these bounds; an empty list returns them as they are, with min above
    // max.
    min = {inf, inf, inf};
    max = {-inf, -inf, -inf};
    for (int i = 0; i < Count(); ++i) {
        TAffineVector v = AffineItem(i);
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], v[k]);
            max[k] = std::max(max[k], v[k]);
        }
    }
}

TAffineVector TBaseVectorList::Total() const {
    TAffineVector sum{0, 0, 0};
    for (int i = 0; i < Count(); ++i) VecAddInPlace(sum, AffineItem(i));
    return sum;
}

void TBaseVectorList::NormalizeAll() {
    for (int i = 0; i < Count(); ++i) {
        TAffineVector v = AffineItem(i);
        VecNormalizeInPlace(v);
        SetAffineItem(i, v);
    }
}

float TBaseVectorList::LargestSpacing(const TBaseVectorList& other) const {
    Assert(other.Count() == Count(), kUnit);
    float largest = 0;
    for (int i = 0; i < Count(); ++i)
        largest = std::max(largest, VecSpacing(AffineItem(i), other.AffineItem(i)));
    return largest;
}

void TBaseVectorList::TranslateAll(const TAffineVector& delta) {
    for (int i = 0; i < Count(); ++i) {
        TAffineVector v = AffineItem(i);
        VecAddInPlace(v, delta);
        SetAffineItem(i, v);
    }
}

void TBaseVectorList::TranslateEach(const TBaseVectorList& other) {
    // The other list may be longer, its extra items go unused; a shorter one would be read past
    // its end.
    Assert(other.Count() >= Count(), kUnit);
    for (int i = 0; i < Count(); ++i) {
        TAffineVector v = AffineItem(i);
        VecAddInPlace(v, other.AffineItem(i));
        SetAffineItem(i, v);
    }
}

void TBaseVectorList::CombineWith(const TBaseVectorList& other, float f) {
    Assert(other.Count() >= Count(), kUnit);
    for (int i = 0; i < Count(); ++i) {
        TAffineVector v = AffineItem(i);
        VecCombineInPlace(v, other.AffineItem(i), f);
        SetAffineItem(i, v);
    }
}

void TBaseVectorList::AngleLerpBetween(const TBaseVectorList& a, const TBaseVectorList& b,
                                       float t) {
    Assert(a.Count() == b.Count(), kUnit);
    // Either source may be this list: its count stays the same, and item i is read before it is
    // written.
    SetCapacity(a.Count());
    SetCount(a.Count());
    for (int i = 0; i < Count(); ++i)
        SetAffineItem(i, VecAngleLerp(a.AffineItem(i), b.AffineItem(i), t));
}

void TBaseVectorList::WriteArchive(TVirtualWriter& writer) const {
    TBaseList::WriteArchive(writer);
    writer.WriteInteger(0);  // archive version
}

void TBaseVectorList::ReadArchive(TVirtualReader& reader) {
    TBaseList::ReadArchive(reader);
    // The base has already accepted the items, so a wrong version here needs a guard of its own to
    // empty the list.
    TExitAction clearRead([this] { Clear(); });
    if (int32_t version = reader.ReadInteger(); version != 0) RaiseUnknownArchiveVersion(version);
    clearRead.Dismiss();
}

// ---- the concrete lists
// -------------------------------------------------------------------------------

TAffineVectorList::TAffineVectorList() : TBaseVectorList(sizeof(TAffineVector)) {}

void TAffineVectorList::NormalizeAll() { VecArrayNormalize(List(), Count()); }

void TAffineVectorList::TranslateAll(const TAffineVector& delta) {
    VecArrayAdd(List(), delta, Count(), List());
}

void TAffineVectorList::LerpBetween(const TBaseVectorList& a, const TBaseVectorList& b, float t) {
    auto* la = dynamic_cast<const TAffineVectorList*>(&a);
    auto* lb = dynamic_cast<const TAffineVectorList*>(&b);
    // A source of another class leaves this list as it was, without an error.
    if (la == nullptr || lb == nullptr) return;
    Assert(a.Count() == b.Count(), kUnit);
    SetCapacity(a.Count());
    SetCount(a.Count());
    // The pointers are taken after resizing, which may have moved the buffer if a source is this
    // list.
    VecArrayLerp(la->List(), lb->List(), Count(), t, List());
}

TVectorList::TVectorList() : TBaseVectorList(sizeof(TVector)) {}

void TVectorList::LerpBetween(const TBaseVectorList& a, const TBaseVectorList& b, float t) {
    auto* la = dynamic_cast<const TVectorList*>(&a);
    auto* lb = dynamic_cast<const TVectorList*>(&b);
    if (la == nullptr || lb == nullptr) return;
    Assert(a.Count() == b.Count(), kUnit);
    SetCapacity(a.Count());
    SetCount(a.Count());
    VecArrayLerp(la->List(), lb->List(), Count(), t, List());
}

TTexPointList::TTexPointList() : TBaseList(sizeof(TTexPoint)) {}

TSingleList::TSingleList() : TBaseList(sizeof(float)) {}

int TSingleList::Add(float value) {
    if (Count() == Capacity()) SetCapacity(Capacity() + std::max(GrowBy(), 1));
    int index = Count();
    SetCount(index + 1);
    List()[index] = value;
    return index;
}

namespace {

// The quicksort whose order of equal values the scene's drawing order relies on.
void SortRange(TSingleList& list, TList& companion, int lo, int hi) {
    float* v = list.List();
    auto exchange = [&](int i, int j) {
        list.Exchange(i, j);
        companion.Exchange(i, j);
    };
    if (hi - lo <= 1) {
        // A pair passed in alone is exchanged only when out of order; a pair left over by the loop
        // goes through the partition, which exchanges equal values as well. Another algorithm, or
        // <= in a scan, could order equal values differently.
        if (hi - lo == 1 && v[hi] < v[lo]) exchange(lo, hi);
        return;
    }
    do {
        int i = lo;
        int j = hi;
        // A copy, since the exchanges may move the pivot item. For 3, 1, 2 the pivot is 1: the
        // first pass gives 1, 3, 2, and the second, over the last two, 1, 2, 3.
        float pivot = v[(lo + hi) / 2];
        do {
            while (v[i] < pivot) ++i;
            while (v[j] > pivot) --j;
            if (i <= j) {
                exchange(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) SortRange(list, companion, lo, j);
        // The right part is sorted by going round again, so only the left part costs a nested
        // call.
        lo = i;
    } while (lo < hi);
}

}  // namespace

// Both bounds are inclusive. A range of one item or none returns before the check, so 0 and -1
// will do for an empty list.
void TSingleList::SortWithCompanion(TList& companion, int lo, int hi) {
    if (hi <= lo) return;
    Assert(lo >= 0 && hi < Count() && hi < companion.Count(), kUnit);
    SortRange(*this, companion, lo, hi);
}

// Must run before archives that name these classes are read, as TPersistentObjectList looks
// classes up by name.
void InitializeVectorLists() {
    RegisterClasses({TAffineVectorList::StaticClass(), TVectorList::StaticClass(),
                     TTexPointList::StaticClass(), TSingleList::StaticClass()});
}

}  // namespace kavori
