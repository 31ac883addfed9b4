/*
 * Implements collections that own their items, with the link between the two kept on both sides.
 * Attaching and detaching go through SetCollection, which calls the collection's InsertItem and
 * RemoveItem; these keep FItems and the item's FCollection in step. Changes reach the virtual
 * Update only while FUpdateCount is zero, so bulk operations raise the count first and send one
 * notice at the end.
 */
#include "platform/Collections.h"

#include <algorithm>

#include "platform/Lists.h"
#include "platform/ScopeGuards.h"

namespace kavori {

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == FCollection) return;
    // Removal must come first: RemoveItem clears FCollection and would undo the link that
    // InsertItem sets.
    if (FCollection != nullptr) FCollection->RemoveItem(this);
    if (collection != nullptr) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (FCollection == nullptr) return -1;
    auto& items = FCollection->FItems;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int value) {
    int current = Index();
    if (current < 0 || current == value) return;
    FCollection->MoveItem(current, value);
    // The move shifts the neighbours' positions too, so the whole collection is reported.
    Changed(true);
}

void TCollectionItem::SetDisplayName(const std::string&) { Changed(false); }

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

std::string TCollectionItem::GetNamePath() const {
    if (FCollection == nullptr) return TPersistent::GetNamePath();
    return Format("%s[%d]", FCollection->GetNamePath(), Index());
}

void TCollectionItem::Changed(bool allItems) {
    if (FCollection != nullptr && FCollection->FUpdateCount == 0)
        FCollection->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TClass itemClass) : FItemClass(itemClass) {
    Assert(itemClass != nullptr && itemClass->InheritsFrom(TCollectionItem::StaticClass()),
           "Classes", "Collection item class must derive from TCollectionItem");
}

// The loop ends because each item's destructor detaches it, which erases it from FItems.
TCollection::~TCollection() {
    FUpdateCount = 1;  // no change notices while the items go
    while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[size_t(index)];
}

TCollectionItem* TCollection::Add() {
    auto* item = As<TCollectionItem>(FItemClass->Create());
    item->SetCollection(this);
    return item;
}

TCollectionItem* TCollection::Insert(int index) {
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    // Holds back the notice from Add until the item has reached its final place.
    TUpdateBracket update(*this);
    TCollectionItem* item = Add();
    MoveItem(Count() - 1, index);
    return item;
}

void TCollection::Delete(int index) { delete Items(index); }

void TCollection::Clear() {
    if (FItems.empty()) return;
    BeginUpdate();
    while (!FItems.empty()) delete FItems.back();
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : FItems)
        if (item->FID == id) return item;
    return nullptr;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
    Assert(FUpdateCount > 0, "Classes", "EndUpdate without BeginUpdate");
    --FUpdateCount;
    // Changed checks the count again, so with nested brackets only the outermost EndUpdate sends a
    // notice.
    Changed();
}

void TCollection::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TCollection*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Without this test, assigning a collection to itself would delete the items before they could
    // be copied.
    if (other == this) return;
    TUpdateBracket update(*this);
    Clear();
    for (TCollectionItem* item : other->FItems) Add()->Assign(item);
}

std::string TCollection::GetNamePath() const {
    TPersistent* owner = GetOwner();
    if (owner == nullptr) return ClassName();
    std::string ownerPath = owner->GetNamePath();
    if (ownerPath.empty()) return ClassName();
    // The owner is searched for the property whose value is this collection. An owner path of
    // "Grid1" and a property "Columns" give "Grid1.Columns", and the item at index 2 becomes
    // "Grid1.Columns[2]".
    for (const TPropInfo* info : owner->ClassType()->Properties())
        if (info->Kind == tkClass && info->GetObject(owner) == this)
            return ownerPath + "." + info->Name;
    return ClassName();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
    if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
    FItems.push_back(item);
    item->FCollection = this;
    // IDs count up and are not reused after a deletion; an item moved to another collection gets a
    // new one.
    item->FID = FNextID++;
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    std::erase(FItems, item);
    item->FCollection = nullptr;
    Changed();
}

// The target is the position after removal: moving 0 to 2 in A B C D gives B C A D. It is checked
// before the list is touched, while from must already be valid. No notice is sent here; callers do
// that.
void TCollection::MoveItem(int from, int to) {
    if (to < 0 || to >= Count()) RaiseListIndexError(to);
    TCollectionItem* item = FItems[size_t(from)];
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, item);
}

}  // namespace kavori
