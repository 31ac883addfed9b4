/*
 * Checks the typed lists of numbers and vectors: growth, sorting, archives, arithmetic, assignment
 * and the use of memory owned by the caller. The tests compare contents together with count and
 * capacity, because the lists promise exact capacities and not merely enough room. Archives are
 * compared with literal bytes and the raw memory of the items, while computed vectors are compared
 * with a float tolerance. Failing calls are tested for the state they leave as well as for the
 * error.
 */
#include <gtest/gtest.h>

#include "tests/support/ByteStrings.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "persistence/VectorLists.h"

namespace kavori::test {
namespace {

// The size is passed on because item data contains zero bytes, at which a plain character string
// would end.
std::string Raw(const void* data, size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

void ExpectVec(const TAffineVector& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// Copies the counted items only, not the spare capacity behind them.
std::vector<float> Values(const TSingleList& list) {
    return {list.List(), list.List() + list.Count()};
}

// Add returns the index of the new item. The seventeenth item is the first not to fit and adds 16
// places at once.
TEST(VectorLists, SingleListGrowsBySixteen) {
    TSingleList list;
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Add(0.5f), 0);
    EXPECT_EQ(list.Capacity(), 16);
    for (int i = 1; i < 16; ++i) list.Add(float(i));
    EXPECT_EQ(list.Capacity(), 16);
    EXPECT_EQ(list.Add(16), 16);
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list[0], 0.5f);
    EXPECT_EQ(list[16], 16.0f);
}

TEST(VectorLists, RaisedCountsAreZeroFilledUnlessSwitchedOff) {
    for (bool zeroFill : {true, false}) {
        SCOPED_TRACE(zeroFill);
        TSingleList list;
        list.SetZeroFillOnGrow(zeroFill);
        for (float v : {1.f, 2.f, 3.f, 4.f, 5.f}) list.Add(v);
        list.SetCount(2);
        EXPECT_EQ(list.Capacity(), 16) << "lowering the count keeps the capacity";
        // Lowering the count to 2 left 3, 4 and 5 in memory. Raising it again clears them, or
        // brings them back when filling is off.
        list.SetCount(5);
        std::vector<float> expected =
            zeroFill ? std::vector<float>{1, 2, 0, 0, 0} : std::vector<float>{1, 2, 3, 4, 5};
        EXPECT_EQ(Values(list), expected);
        // Setting a count does not round up to the growth step, which would give 48 here.
        list.SetCount(40);
        EXPECT_EQ(list.Capacity(), 40) << "the capacity becomes exactly the count";
    }
    TSingleList list;
    try {
        list.SetCount(-1);
        FAIL();
    } catch (const EAssertionFailed& e) {
        // Only the beginning of the message is compared; the line number after it may change.
        EXPECT_EQ(e.Message().rfind("Assertion failure (VectorLists, line ", 0), 0u) << e.Message();
    }
}

// Letters stand for original positions: 3, 1, 2 carry a, b, c and sort to "bca". The sort is not
// stable: in the case with ties the two ones come out as d before b.
TEST(VectorLists, SortWithCompanionKeepsPairsInTheQuicksortsOrder) {
    struct TCase {
        std::vector<float> Values;
        std::vector<float> Sorted;
        std::string Companions;  // the companion letters after the sort
    };
    const TCase cases[] = {
        {{3, 1, 2}, {1, 2, 3}, "bca"},
        {{2, 1, 2, 1, 2}, {1, 1, 2, 2, 2}, "dbeac"},  // ties: the order this quicksort gives
        {{2, 1}, {1, 2}, "ba"},
        {{1, 1}, {1, 1}, "ab"},
        {{5, 4, 3, 2, 1, 0.5f, -1}, {-1, 0.5f, 1, 2, 3, 4, 5}, "gfedcba"},
    };
    for (const TCase& c : cases) {
        TSingleList list;
        TList companion;
        static const char kLetters[] = "abcdefg";
        for (size_t i = 0; i < c.Values.size(); ++i) {
            list.Add(c.Values[i]);
            // The companion stores untyped, non-const pointers, hence the cast. They point into
            // the static array and are not owned, and the letters are only read.
            companion.Add(const_cast<char*>(kLetters + i));
        }
        // Both bounds are inclusive, so the last index is passed and not the count.
        list.SortWithCompanion(companion, 0, list.Count() - 1);
        EXPECT_EQ(Values(list), c.Sorted);
        std::string letters;
        for (int i = 0; i < companion.Count(); ++i) letters += *static_cast<char*>(companion[i]);
        EXPECT_EQ(letters, c.Companions) << ::testing::PrintToString(c.Values);
    }
    TSingleList list;
    TList companion;
    list.Add(2);
    list.Add(1);
    companion.Add(nullptr);
    EXPECT_THROW(list.SortWithCompanion(companion, 0, 1), EAssertionFailed)
        << "companion too short";
}

TEST(VectorLists, ArchivesAreByteExactAndRoundTrip) {
    TAffineVectorList affine;
    affine.SetCount(2);
    affine[0] = {1, 2, 3};
    affine[1] = {-4, 5.5f, 0};
    std::string archive = affine.SaveToString();
    // Version, count and item size take two bytes each, two items of 12 bytes follow, and the
    // vector-list version takes two more: 6 + 24 + 2 = 32.
    EXPECT_EQ(archive.size(), 32u);
    EXPECT_EQ(archive, Bytes({2, 0, 2, 2, 2, 12}) + Raw(affine.List(), 24) + Bytes({2, 0}));

    TSingleList singles;
    singles.Add(1);
    EXPECT_EQ(singles.SaveToString(), Bytes({2, 0, 2, 1, 2, 4, 0, 0, 0x80, 0x3F}))
        << "no vector-list version";
    EXPECT_EQ(TTexPointList().SaveToString(), Bytes({2, 0, 2, 0, 2, 8})) << "no items, no bytes";

    TAffineVectorList loaded;
    loaded.LoadFromString(archive);
    EXPECT_EQ(loaded.Count(), 2);
    // Loading reserves exactly the stored count, without a growth step.
    EXPECT_EQ(loaded.Capacity(), 2);
    ExpectVec(loaded[1], -4, 5.5f, 0);

    // Polymorphically, inside an object list.
    TPersistentObjectList holder;
    auto* vectors = new TVectorList;
    vectors->SetCount(1);
    (*vectors)[0] = {1, 2, 3, 4};
    holder.Add(vectors);
    holder.Add(singles.Clone());
    TPersistentObjectList copy;
    copy.LoadFromString(holder.SaveToString());
    auto* copied = As<TVectorList>(static_cast<TObject*>(copy.Items(0)));
    EXPECT_EQ(copied->List()[0].w, 4.0f);
    EXPECT_EQ(As<TSingleList>(static_cast<TObject*>(copy.Items(1)))->List()[0], 1.0f);
    holder.FreeItemsAndClear();
}

TEST(VectorLists, BadArchivesRaiseAndLeaveTheListEmpty) {
    struct TCase {
        const char* What;
        std::string Data;
        const char* Message;  // null: a read error
    };
    const TCase cases[] = {
        {"list version 1", Bytes({2, 1, 2, 0, 2, 12, 2, 0}),
         "TAffineVectorList : unknown archive version 1"},
        {"vector-list version 2", Bytes({2, 0, 2, 0, 2, 12, 2, 2}),
         "TAffineVectorList : unknown archive version 2"},
        {"item size of another list", Bytes({2, 0, 2, 1, 2, 4, 0, 0, 0, 0, 2, 0}),
         "TAffineVectorList : item size 4 where 12 is stored"},
        {"negative count", Bytes({2, 0, 2, -1, 2, 12, 2, 0}),
         "TAffineVectorList : invalid item count -1"},
        {"count beyond the data", Bytes({2, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F, 2, 12, 1, 2, 3}),
         nullptr},
        {"missing version", Bytes({2, 0, 2, 0, 2, 12}), nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TAffineVectorList list;
        // Starts with three items, so the empty list expected at the end proves that the failed
        // load dropped them.
        list.SetCount(3);
        try {
            list.LoadFromString(c.Data);
            ADD_FAILURE() << "no error";
        } catch (const EFilerException& e) {
            // A null Message stands for a read error, so arriving here with one compares against
            // an empty text and fails the case.
            EXPECT_STREQ(c.Message ? c.Message : "", e.Message().c_str());
        } catch (const EReadError& e) {
            EXPECT_EQ(c.Message, nullptr) << e.Message();
        }
        EXPECT_EQ(list.Count(), 0);
    }
}

TEST(VectorLists, VectorListsWorkOnTheFirstThreeComponents) {
    TAffineVector min, max;
    TVectorList empty;
    // Without items the minimum stays at plus infinity and the maximum at minus infinity, so
    // callers must expect an inverted box.
    empty.Extents(min, max);
    EXPECT_TRUE(std::isinf(min.x) && min.x > 0 && std::isinf(min.z) && std::isinf(max.y) &&
                max.y < 0);
    ExpectVec(empty.Total(), 0, 0, 0);

    TVectorList v;
    v.SetCount(2);
    v[0] = {1, -2, 3, 7};
    v[1] = {0, 4, 0, 8};
    v.Extents(min, max);
    ExpectVec(min, 0, -2, 0);
    ExpectVec(max, 1, 4, 3);
    ExpectVec(v.Total(), 1, 2, 3);
    // The second item (0, 4, 0) becomes (1, 5, 1), whose length is the square root of 1 + 25 + 1 =
    // 27.
    v.TranslateAll({1, 1, 1});
    v.NormalizeAll();
    ExpectVec(v.AffineItem(1), 1 / std::sqrt(27.f), 5 / std::sqrt(27.f), 1 / std::sqrt(27.f));
    EXPECT_EQ(v[0].w, 7.0f);
    EXPECT_EQ(v[1].w, 8.0f) << "w is left alone";

    TAffineVectorList a, b;
    a.SetCount(2);
    b.SetCount(2);
    a[0] = {0, 0, 0};
    a[1] = {1, 1, 1};
    b[0] = {0, 3, 4};
    b[1] = {1, 1, 2};
    // The first pair gives 0 + 3 + 4 = 7, where the straight distance would be 5; the second pair
    // gives only 1.
    EXPECT_FLOAT_EQ(a.LargestSpacing(b), 7) << "the spacing sums the component distances";
    TAffineVectorList c;
    // The steps below build on each other. The second item goes from (1, 1, 1.5) to (2, 1, 1.5),
    // then (3, 2, 3.5) after adding b, and (1, 0, 1.5) after adding a times -2.
    c.LerpBetween(a, b, 0.5f);
    ASSERT_EQ(c.Count(), 2);
    ExpectVec(c[0], 0, 1.5f, 2);
    c.TranslateAll({1, 0, 0});
    ExpectVec(c[1], 2, 1, 1.5f);
    c.TranslateEach(b);
    ExpectVec(c[0], 1, 4.5f, 6);
    c.CombineWith(a, -2);
    ExpectVec(c[1], 1, 0, 1.5f);
    c.NormalizeAll();
    ExpectVec(c[1], 1 / std::sqrt(3.25f), 0, 1.5f / std::sqrt(3.25f));

    TVectorList notAffine;
    c.LerpBetween(a, notAffine, 0.5f);
    EXPECT_EQ(c.Count(), 2) << "another class: nothing happens";
    TAffineVectorList angles;
    angles.AngleLerpBetween(a, a, 0.25f);
    EXPECT_EQ(angles.Count(), 2);
    ExpectVec(angles[0], 0, 0, 0);

    // The other list must have at least as many items. A longer one is accepted, as the last call
    // shows, and its surplus is ignored.
    TAffineVectorList shorter;
    shorter.SetCount(1);
    EXPECT_THROW(a.LargestSpacing(shorter), EAssertionFailed);
    EXPECT_THROW(a.TranslateEach(shorter), EAssertionFailed);
    EXPECT_THROW(a.CombineWith(shorter, 1), EAssertionFailed);
    EXPECT_THROW(c.AngleLerpBetween(a, shorter, 0), EAssertionFailed);
    EXPECT_THROW(c.LerpBetween(a, shorter, 0), EAssertionFailed);
    EXPECT_NO_THROW(shorter.TranslateEach(a));
}

TEST(VectorLists, AssignCopiesCountsAndSameClassItems) {
    TTexPointList points;
    points.SetGrowBy(5);
    points.SetCount(3);
    points[2] = {0.5f, 0.25f};
    TTexPointList copy;
    // The growth step is copied too, but the capacity becomes the count and not a multiple of that
    // step.
    copy.Assign(&points);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Capacity(), 3);
    EXPECT_EQ(copy.GrowBy(), 5);
    EXPECT_EQ(copy[2].T, 0.25f);
    std::unique_ptr<TPersistentObject> clone(points.Clone());
    EXPECT_EQ(As<TTexPointList>(clone.get())->List()[2].S, 0.5f);

    TSingleList singles;
    singles.Add(9);
    // Items of another class are not converted: the 9 stays and the two added places are zero.
    singles.Assign(&points);
    EXPECT_EQ(Values(singles), (std::vector<float>{9, 0, 0})) << "another class: the count only";
    // Null acts as an empty source and gives up the memory as well.
    singles.Assign(nullptr);
    EXPECT_EQ(singles.Count(), 0);
    EXPECT_EQ(singles.Capacity(), 0);
    TPersistentObjectList other;
    EXPECT_THROW(singles.Assign(&other), EConvertError);
}

TEST(VectorLists, ExternalStorageIsViewedThenCopiedNeverFreed) {
    float external[3] = {1, 2, 3};
    {
        TSingleList list;
        // The list already has memory of its own here, so the switch to the caller's array is
        // tested on a list in use.
        list.Add(42);
        list.UseExternalStorage(external, 3);
        EXPECT_TRUE(list.Options().Contains(ExternalStorage));
        EXPECT_EQ(list.List(), external);
        list.Exchange(0, 2);
        EXPECT_EQ(external[0], 3.0f) << "the list works on the caller's memory";
        // The view is full at three items. Growing moves them into memory of the list's own and
        // ends the view, so the 100 written below no longer reaches the array.
        list.Add(4);
        EXPECT_FALSE(list.Options().Contains(ExternalStorage));
        EXPECT_NE(list.List(), external);
        EXPECT_EQ(Values(list), (std::vector<float>{3, 2, 1, 4})) << "the items moved along";
        list[0] = 100;
    }
    EXPECT_EQ(external[0], 3.0f);
    EXPECT_EQ(external[2], 1.0f);
    TSingleList cleared;
    cleared.UseExternalStorage(external, 3);
    // Clear must only let go of the array: it lives on the stack, and freeing or clearing it would
    // damage the caller's data.
    cleared.Clear();
    EXPECT_EQ(cleared.Capacity(), 0);
    EXPECT_EQ(external[1], 2.0f);
}

}  // namespace
}  // namespace kavori::test
