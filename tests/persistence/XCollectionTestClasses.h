// Item classes for the extensible-collection tests and fuzzer: two plain ones, one that stores
// more than its name, a unique one with a derived class, and one without a display name.
#pragma once

#include <string>
#include <vector>

#include "persistence/XCollection.h"

namespace kavori::test {

// Its category and lack of a description let tests tell given class details from default ones.
// CompleteLoading notes the item in a shared list, which shows both that the call arrived and in
// what order.
class TItemA : public TXCollectionItem {
    KAVORI_XCOLLECTION_ITEM_CLASS(TItemA, TXCollectionItem)
public:
    using TXCollectionItem::TXCollectionItem;
    static std::string ClassDisplayName() { return "Item A"; }
    static std::string ClassCategory() { return "Tests"; }
    void CompleteLoading() override { CompletedOrder().push_back(this); }
    // One list for all instances, created on first use. It holds bare pointers that stay after
    // their items are deleted, so clear it before a check and compare only with live items.
    static std::vector<TXCollectionItem*>& CompletedOrder() {
        static std::vector<TXCollectionItem*> order;
        return order;
    }
};

// Stores a number after the inherited data.
class TItemB : public TXCollectionItem {
    KAVORI_XCOLLECTION_ITEM_CLASS(TItemB, TXCollectionItem)
public:
    using TXCollectionItem::TXCollectionItem;
    static std::string ClassDisplayName() { return "Item B"; }
    static std::string ClassDescription() { return "An item with a number"; }
    int32_t Number = 0;
    // Number is copied only from another TItemB; the inherited method then handles the rest of the
    // source.
    void Assign(const TPersistent* source) override {
        if (auto* b = dynamic_cast<const TItemB*>(source)) Number = b->Number;
        TXCollectionItem::Assign(source);
    }
    void WriteItem(TWriter& writer) const override {
        TXCollectionItem::WriteItem(writer);
        writer.WriteInteger(Number);
    }
    // Must read in the order WriteItem writes, inherited data first, or the reader would take the
    // name's bytes for the number.
    void ReadItem(TReader& reader) override {
        TXCollectionItem::ReadItem(reader);
        Number = reader.ReadInteger();
    }
};

class TUniqueItem : public TXCollectionItem {
    KAVORI_XCOLLECTION_ITEM_CLASS(TUniqueItem, TXCollectionItem)
public:
    using TXCollectionItem::TXCollectionItem;
    static std::string ClassDisplayName() { return "Unique"; }
    // Asked per class and inherited, so a derived class is unique without saying so.
    static bool IsUniqueClass() { return true; }
};

// Unique by inheritance.
class TUniqueChild : public TUniqueItem {
    KAVORI_XCOLLECTION_ITEM_CLASS(TUniqueChild, TUniqueItem)
public:
    using TUniqueItem::TUniqueItem;
    static std::string ClassDisplayName() { return "Unique child"; }
};

// Gives no display name, so creating one raises EAbstractError. It is left out of the registration
// below.
class TNamelessItem : public TXCollectionItem {
    KAVORI_XCOLLECTION_ITEM_CLASS(TNamelessItem, TXCollectionItem)
public:
    using TXCollectionItem::TXCollectionItem;
};

// Adds nothing; its different class alone must make TXCollection::Assign refuse it.
class TOtherXCollection : public TXCollection {
    KAVORI_CLASS(TOtherXCollection, TXCollection)
public:
    using TXCollection::TXCollection;
};

// Needed before reading a payload that names these classes, since an unknown name raises an
// assertion.
inline void RegisterXCollectionTestClasses() {
    for (TXCollectionItemClass cls : {TItemA::ItemClass(), TItemB::ItemClass(),
                                      TUniqueItem::ItemClass(), TUniqueChild::ItemClass()})
        RegisterXCollectionItemClass(cls);
}

}  // namespace kavori::test
