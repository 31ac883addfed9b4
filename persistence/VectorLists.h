// Growable lists of fixed-size values stored contiguously, so that they can be handed to OpenGL
// or to the vector array functions as one block: singles, texture points, affine and
// homogeneous vectors. All are persistent objects with a binary archive form.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Geometry.h"
#include "persistence/PersistentClasses.h"
#include "platform/Export.h"
#include "platform/Lists.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

enum TBaseListOption : uint8_t { ExternalStorage, ZeroFillOnGrow };
using TBaseListOptions = TSet<TBaseListOption>;

// The common base: count and capacity in items, the capacity step of Add, the options and the
// item buffer. Item access is unchecked: the address of item i is the buffer + i * item size.
class TBaseList : public TPersistentObject {
    KAVORI_CLASS(TBaseList, TPersistentObject)
public:
    ~TBaseList() override;

    int Count() const { return FCount; }
    // Asserts n >= 0. Grows the capacity to exactly n when needed; new items are zero-filled
    // under ZeroFillOnGrow.
    void SetCount(int n);
    int Capacity() const { return FCapacity; }
    // Reallocates to n items, keeping the contents up to the smaller size; items beyond n leave
    // the list. A list on external storage moves into a buffer of its own.
    void SetCapacity(int n);
    int GrowBy() const { return FGrowBy; }
    void SetGrowBy(int value) { FGrowBy = value; }
    TBaseListOptions Options() const { return FOptions; }
    void SetZeroFillOnGrow(bool value);
    int ItemSize() const { return FItemSize; }
    // Views count items of the caller's memory, which the list never frees; growing the list
    // copies them into a buffer of its own.
    void UseExternalStorage(void* buffer, int count);

    void* ItemAddress(int index) const { return FBaseList + int64_t(index) * FItemSize; }
    void Exchange(int i, int j);
    void Clear();
    // Null: Clear. Another list: its count and GrowBy, and its items when it is of this class.
    void Assign(const TPersistent* source) override;

    // The version 0, the count, the item size, then the items as raw bytes.
    void WriteArchive(TVirtualWriter& writer) const override;
    // A negative count or an item size other than this class's raises EFilerException; a read
    // that fails leaves the list empty.
    void ReadArchive(TVirtualReader& reader) override;

protected:
    explicit TBaseList(int itemSize);
    uint8_t* BaseList() const { return FBaseList; }

private:
    void ReadItems(TVirtualReader& reader, int count);

    int FCount = 0;
    int FCapacity = 0;
    int FGrowBy = 16;
    std::vector<uint8_t> FSwapBuffer;  // one item, allocated by the first Exchange
    TBaseListOptions FOptions{ZeroFillOnGrow};
    uint8_t* FBaseList = nullptr;
    int FItemSize;
};

// Lists of vectors, seen as affine vectors (the first three components of each item).
class TBaseVectorList : public TBaseList {
    KAVORI_CLASS(TBaseVectorList, TBaseList)
public:
    TAffineVector AffineItem(int index) const;
    void SetAffineItem(int index, const TAffineVector& value);

    // The component-wise minimum and maximum; infinities for an empty list.
    void Extents(TAffineVector& min, TAffineVector& max) const;
    TAffineVector Total() const;
    virtual void NormalizeAll();
    // The largest distance between items of the same index; asserts equal counts.
    float LargestSpacing(const TBaseVectorList& other) const;
    virtual void TranslateAll(const TAffineVector& delta);
    // Item i += other item i (times f); assert that other has at least as many items.
    void TranslateEach(const TBaseVectorList& other);
    void CombineWith(const TBaseVectorList& other, float f);
    // Item i := the Euler-angle interpolation of a and b item i; asserts equal counts.
    void AngleLerpBetween(const TBaseVectorList& a, const TBaseVectorList& b, float t);

    void WriteArchive(TVirtualWriter& writer) const override;
    void ReadArchive(TVirtualReader& reader) override;

protected:
    using TBaseList::TBaseList;
};

class TAffineVectorList : public TBaseVectorList {
    KAVORI_CLASS(TAffineVectorList, TBaseVectorList)
public:
    TAffineVectorList();
    TAffineVector* List() const { return reinterpret_cast<TAffineVector*>(BaseList()); }
    TAffineVector& operator[](int index) const { return List()[index]; }
    void NormalizeAll() override;
    void TranslateAll(const TAffineVector& delta) override;
    // Only when a and b are affine vector lists too; asserts equal counts.
    void LerpBetween(const TBaseVectorList& a, const TBaseVectorList& b, float t);
};

class TVectorList : public TBaseVectorList {
    KAVORI_CLASS(TVectorList, TBaseVectorList)
public:
    TVectorList();
    TVector* List() const { return reinterpret_cast<TVector*>(BaseList()); }
    TVector& operator[](int index) const { return List()[index]; }
    // Only when a and b are vector lists too; asserts equal counts.
    void LerpBetween(const TBaseVectorList& a, const TBaseVectorList& b, float t);
};

class TTexPointList : public TBaseList {
    KAVORI_CLASS(TTexPointList, TBaseList)
public:
    TTexPointList();
    TTexPoint* List() const { return reinterpret_cast<TTexPoint*>(BaseList()); }
    TTexPoint& operator[](int index) const { return List()[index]; }
};

class TSingleList : public TBaseList {
    KAVORI_CLASS(TSingleList, TBaseList)
public:
    TSingleList();
    float* List() const { return reinterpret_cast<float*>(BaseList()); }
    float& operator[](int index) const { return List()[index]; }
    // Appends; grows the capacity by GrowBy (at least one) when it is full. Returns the index.
    int Add(float value);
    // Sorts items lo..hi ascending and applies every exchange to companion as well, so that
    // companion entry i stays paired with item i. Equal values end in the order this quicksort
    // gives them (the drawing order of equally distant objects depends on it).
    void SortWithCompanion(TList& companion, int lo, int hi);
};

// Unit start-up: registers the four lists, so archives can name them.
void InitializeVectorLists();

}  // namespace kavori
KAVORI_EXPORT_END
