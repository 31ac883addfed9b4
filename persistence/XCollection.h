// Extensible collections: ordered lists of items of different classes derived from one item
// base class, streamed inside a component stream with a reference to each item's class, and
// the process-wide registry through which reading finds item classes by name.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Classes.h"
#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TXCollection;
class TXCollectionItem;
class TXCollectionItemClassInfo;

// The class reference of an item class: its metaclass, its virtual constructor and its
// class-level operations.
using TXCollectionItemClass = const TXCollectionItemClassInfo*;

class TXCollectionItemClassInfo {
public:
    struct TOperations {
        TClass (*Class)();
        TXCollectionItem* (*Construct)(TXCollection* owner);
        std::string (*DisplayName)();
        std::string (*Description)();
        std::string (*Category)();
        bool (*IsUnique)();
    };
    explicit constexpr TXCollectionItemClassInfo(const TOperations& operations)
        : FOperations(operations) {}
    TXCollectionItemClassInfo(const TXCollectionItemClassInfo&) = delete;
    TXCollectionItemClassInfo& operator=(const TXCollectionItemClassInfo&) = delete;

    TClass Class() const { return FOperations.Class(); }
    const std::string& ClassName() const { return Class()->ClassName(); }
    bool InheritsFrom(TXCollectionItemClass other) const {
        return Class()->InheritsFrom(other->Class());
    }
    // The name shown to users; a class without one raises EAbstractError, and so does its
    // construction.
    std::string ClassDisplayName() const { return FOperations.DisplayName(); }
    std::string ClassDescription() const { return FOperations.Description(); }
    std::string ClassCategory() const { return FOperations.Category(); }
    // A unique class allows one item of its kind (its own class and those derived from it)
    // per collection.
    bool IsUniqueClass() const { return FOperations.IsUnique(); }
    // A new item appended to owner (when given), named after ClassDisplayName.
    TXCollectionItem* Create(TXCollection* owner) const;

private:
    TOperations FOperations;
};

namespace xcollection_detail {

template <class T>
TXCollectionItem* Construct(TXCollection* owner);

template <class T>
std::string Description() {
    if constexpr (requires { T::ClassDescription(); })
        return T::ClassDescription();
    else
        return T::ClassDisplayName();
}

template <class T>
TXCollectionItemClass ItemClassOf() {
    static const TXCollectionItemClassInfo info({&T::StaticClass, &Construct<T>,
                                                 &T::ClassDisplayName, &Description<T>,
                                                 &T::ClassCategory, &T::IsUniqueClass});
    return &info;
}

}  // namespace xcollection_detail

// Declares an item class inside its body: its metaclass and its item class reference. The
// class-level operations are static members that a class may redeclare: ClassDisplayName
// (every class that is created supplies it), ClassDescription (default: the display name),
// ClassCategory (default: empty), IsUniqueClass (default: false). A class that is created
// has the constructor Name(TXCollection* owner); items are created through
// Name::Create(owner), which also names them.
#define KAVORI_XCOLLECTION_ITEM_CLASS(Name, Parent)                                        \
    KAVORI_CLASS(Name, Parent)                                                             \
public:                                                                                    \
    static ::kavori::TXCollectionItemClass ItemClass() {                                   \
        return ::kavori::xcollection_detail::ItemClassOf<Name>();                          \
    }                                                                                      \
    ::kavori::TXCollectionItemClass ItemClassType() const override { return ItemClass(); } \
    static Name* Create(::kavori::TXCollection* owner) {                                   \
        return static_cast<Name*>(ItemClass()->Create(owner));                             \
    }                                                                                      \
                                                                                           \
private:

// One item of an extensible collection. Deleting it removes it from its collection.
class TXCollectionItem : public TPersistent {
    KAVORI_CLASS(TXCollectionItem, TPersistent)
public:
    static TXCollectionItemClass ItemClass() {
        return xcollection_detail::ItemClassOf<TXCollectionItem>();
    }
    virtual TXCollectionItemClass ItemClassType() const { return ItemClass(); }

    // Appends the item to owner when one is given. Use Create, which names the item too.
    explicit TXCollectionItem(TXCollection* owner);
    ~TXCollectionItem() override;
    TXCollectionItem(const TXCollectionItem&) = delete;
    TXCollectionItem& operator=(const TXCollectionItem&) = delete;

    static void Publish(TPublisher<TXCollectionItem>& p);
    static std::string ClassDisplayName();  // raises EAbstractError
    static std::string ClassCategory() { return {}; }
    static bool IsUniqueClass() { return false; }

    TXCollection* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    virtual void SetName(const std::string& value);
    // The position in the owner, -1 without one.
    int Index() const;
    // From another item: its name. Otherwise the platform's conversion error.
    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override;
    // "<owner's path>[<index>]" with an owner.
    std::string GetNamePath() const override;

    // The item's data in a collection payload: the version 0 and the name.
    virtual void WriteItem(TWriter& writer) const;
    virtual void ReadItem(TReader& reader);
    // Called once the form holding the collection has been read.
    virtual void CompleteLoading() {}

private:
    friend class TXCollection;
    TXCollection* FOwner;
    std::string FName;
};

// An owned, ordered list of items whose classes derive from ItemBaseClass.
class TXCollection : public TPersistent {
    KAVORI_CLASS(TXCollection, TPersistent)
public:
    explicit TXCollection(TPersistent* owner);
    ~TXCollection() override;
    TXCollection(const TXCollection&) = delete;
    TXCollection& operator=(const TXCollection&) = delete;

    virtual TXCollectionItemClass ItemBaseClass() const { return TXCollectionItem::ItemClass(); }
    // Whether an item of that class may be added: a unique class once per collection, and no
    // class derived from the class of a unique item already held.
    virtual bool AcceptsClass(TXCollectionItemClass cls) const;

    TPersistent* Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    // The item at index; EListError "List index out of bounds (N)" outside 0..Count-1.
    TXCollectionItem* Items(int index) const;
    // Destroys every item.
    void Clear();
    // Null: Clear. A collection of exactly this class: copies of its items, class by class.
    // Anything else: the platform's conversion error, this collection unchanged.
    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override { return FOwner; }
    // The class name; with an owner that has a name path, that path and ".XCollection".
    std::string GetNamePath() const override;

    // The collection payload: the item count, then each item's class (its name at the first
    // item of the class, after that its index among the classes named so far) and its data.
    void WriteCollection(TWriter& writer) const;
    // Clear, then the payload's items. An unknown class name fails an assertion and a class
    // index beyond those named raises EListError; the items read before stay, the item whose
    // data failed to read is destroyed.
    void ReadCollection(TReader& reader);
    void CompleteLoading();

private:
    friend class TXCollectionItem;
    void ReadOneItem(TReader& reader, std::vector<TXCollectionItemClass>& classes);

    TPersistent* FOwner;
    std::vector<TXCollectionItem*> FItems;
};

// The item class registry: registering a class again does nothing. FindItemClass answers the
// registered class of exactly that name, or null.
void RegisterXCollectionItemClass(TXCollectionItemClass cls);
void UnregisterXCollectionItemClass(TXCollectionItemClass cls);
TXCollectionItemClass FindItemClass(std::string_view name);

// Unit shut-down: frees the registry.
void FinalizeXCollection();

namespace xcollection_detail {

[[noreturn]] void RaiseNotConstructible(TClass cls);

template <class T>
TXCollectionItem* Construct(TXCollection* owner) {
    if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, TXCollection*>)
        return new T(owner);
    else
        RaiseNotConstructible(T::StaticClass());
}

}  // namespace xcollection_detail

}  // namespace kavori
KAVORI_EXPORT_END
