/*
 * Checks the base collection: item order and identity, change notices, copying and ownership. A
 * recording subclass logs each Update call, so tests can tell a change to one item from a change
 * to the whole collection. Tests clear that log right before the step they examine, because adding
 * items may log as well.
 */
#include <gtest/gtest.h>

#include "platform/Classes.h"
#include "tests/platform/FormTestClasses.h"

namespace kavori::test {
namespace {

// Records every Update it receives: the item, or null for the whole collection.
class TRecordingCollection : public TCollection {
    KAVORI_CLASS(TRecordingCollection, TCollection)
public:
    TRecordingCollection() : TCollection(TTestItem::StaticClass()) {}
    std::vector<TCollectionItem*> FUpdates;

protected:
    void Update(TCollectionItem* item) override { FUpdates.push_back(item); }
};

TEST(Collection, AddIndexDeleteAndUpdates) {
    TRecordingCollection c;
    // Insert(0) puts d in front, giving the order d, a, b.
    auto* a = static_cast<TTestItem*>(c.Add());
    auto* b = static_cast<TTestItem*>(c.Add());
    auto* d = static_cast<TTestItem*>(c.Insert(0));
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(d->Index(), 0);
    EXPECT_EQ(a->Index(), 1);
    EXPECT_EQ(a->Collection(), &c);
    EXPECT_EQ(a->GetOwner(), &c);
    EXPECT_EQ(c.ItemClass(), TTestItem::StaticClass());
    c.FUpdates.clear();
    // Moves b to the front, giving b, d, a. Several indices change at once, so one notice with
    // null is expected and not one per item.
    b->SetIndex(0);
    EXPECT_EQ(c.Items(0), b);
    EXPECT_EQ(c.Items(1), d);
    EXPECT_EQ(c.FUpdates, std::vector<TCollectionItem*>{nullptr});
    c.FUpdates.clear();
    a->SetDisplayName("x");
    EXPECT_EQ(c.FUpdates, std::vector<TCollectionItem*>{a});
    EXPECT_EQ(c.FindItemID(a->ID()), a);
    EXPECT_THROW(b->SetIndex(5), EListError);
    // Removes b, so that pointer must not be used from here on; d and a remain.
    c.Delete(0);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_THROW(c.Items(2), EListError);
    delete a;
    EXPECT_EQ(c.Count(), 1);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

// Calls nest: the first EndUpdate only undoes the inner BeginUpdate. Two additions and a move then
// arrive as a single null notice, and an EndUpdate without a partner raises.
TEST(Collection, UpdatesWaitForTheLastEndUpdate) {
    TRecordingCollection c;
    c.BeginUpdate();
    c.BeginUpdate();
    c.Add();
    c.Add()->SetIndex(0);
    c.EndUpdate();
    EXPECT_TRUE(c.FUpdates.empty());
    c.EndUpdate();
    EXPECT_EQ(c.FUpdates, std::vector<TCollectionItem*>{nullptr});
    EXPECT_THROW(c.EndUpdate(), EAssertionFailed);
}

TEST(Collection, AssignCopiesItemsOfTheSameCollectionKind) {
    TRecordingCollection source, target;
    static_cast<TTestItem*>(source.Add())->SetCaption("one");
    static_cast<TTestItem*>(source.Add())->SetValue(2);
    // This item must be gone after Assign, which replaces and does not append.
    target.Add();
    target.Assign(&source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(static_cast<TTestItem*>(target.Items(0))->Caption(), "one");
    EXPECT_EQ(static_cast<TTestItem*>(target.Items(1))->Value(), 2);
    EXPECT_EQ(target.Items(0)->DisplayName(), "one");
    // Without a caption the display name falls back to the class name.
    EXPECT_EQ(target.Items(1)->DisplayName(), "TTestItem");
    TTestPoint point;
    EXPECT_THROW(target.Assign(&point), EConvertError);
    EXPECT_EQ(target.Count(), 2);
}

TEST(Collection, ItemsWithoutCollectionAndOwnedCollections) {
    TTestItem item;
    EXPECT_EQ(item.Index(), -1);
    EXPECT_EQ(item.GetNamePath(), "TTestItem");
    TTestPoint owner;
    TOwnedCollection owned(&owner, TTestItem::StaticClass());
    EXPECT_EQ(owned.GetOwner(), &owner);
    item.SetCollection(&owned);
    EXPECT_EQ(owned.Count(), 1);
    // The item is a local that outlives owned, so it is detached before owned is destroyed.
    item.SetCollection(nullptr);
    EXPECT_EQ(owned.Count(), 0);
}

}  // namespace
}  // namespace kavori::test
