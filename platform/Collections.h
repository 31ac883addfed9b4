// Collections: ordered lists of items of one item class, streamed as "item ... end" lists
// inside their owner's properties.
#pragma once

#include <string>
#include <vector>

#include "platform/Components.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TCollection;

// One item of a collection. Creating it with a collection appends it; deleting it removes it.
class TCollectionItem : public TPersistent {
    KAVORI_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* collection = nullptr);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return FCollection; }
    void SetCollection(TCollection* collection);
    // The position in the collection (-1 without one); setting it moves the item.
    int Index() const;
    virtual void SetIndex(int value);
    int ID() const { return FID; }
    // The text collection editors show; GetDisplayName defaults to the class name.
    std::string DisplayName() const { return GetDisplayName(); }
    virtual void SetDisplayName(const std::string& value);
    TPersistent* GetOwner() const override;
    std::string GetNamePath() const override;

protected:
    virtual std::string GetDisplayName() const { return ClassName(); }
    // Tells the collection that this item (or, with allItems, the whole collection) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

// An ordered, owning list of items of ItemClass. Every change ends in Update(item) (item null
// for the whole collection) unless BeginUpdate is outstanding; the last EndUpdate sends
// Update(nullptr).
class TCollection : public TPersistent {
    KAVORI_CLASS(TCollection, TPersistent)
public:
    explicit TCollection(TClass itemClass);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    TClass ItemClass() const { return FItemClass; }
    int Count() const { return int(FItems.size()); }
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;
    virtual void BeginUpdate();
    virtual void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    // Same class of items: the items are replaced by copies of the source's (each Assign'ed).
    void Assign(const TPersistent* source) override;
    std::string GetNamePath() const override;

protected:
    friend class TCollectionItem;
    virtual void Update(TCollectionItem* item);
    void Changed();

private:
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    void MoveItem(int from, int to);

    TClass FItemClass;
    std::vector<TCollectionItem*> FItems;
    int FUpdateCount = 0;
    int FNextID = 0;
};

// A collection that knows its owner (for name paths and change notices).
class TOwnedCollection : public TCollection {
    KAVORI_CLASS(TOwnedCollection, TCollection)
public:
    TOwnedCollection(TPersistent* owner, TClass itemClass)
        : TCollection(itemClass), FOwner(owner) {}
    TPersistent* GetOwner() const override { return FOwner; }

private:
    TPersistent* FOwner;
};

}  // namespace kavori
KAVORI_EXPORT_END
