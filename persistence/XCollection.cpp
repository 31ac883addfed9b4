/*
 * Keeps items in the order they join a collection and streams them with a reference to each one's
 * class. An item enters its owner's list in the base constructor and leaves it in the destructor,
 * so creating and deleting items is what maintains the list, and cleanup after a failure relies on
 * this. Reading finds classes by name in a process-wide registry, so a class has to be registered
 * before a payload naming it is read. Writer and reader each build a table of the classes met so
 * far, and the two must grow in the same order.
 */
#include "persistence/XCollection.h"

#include <algorithm>
#include <memory>

namespace kavori {

namespace {

constexpr const char* kUnit = "XCollection";

// Created with the first registration, freed at shut-down.
std::unique_ptr<std::vector<TXCollectionItemClass>>& Registry() {
    // A function-local static is constructed on first use, so start-up code elsewhere can register
    // classes whatever the order of initialization.
    static std::unique_ptr<std::vector<TXCollectionItemClass>> registry;
    return registry;
}

}  // namespace

// ---- the item class registry --------------------------------------------------------------------

void RegisterXCollectionItemClass(TXCollectionItemClass cls) {
    auto& registry = Registry();
    if (!registry) registry = std::make_unique<std::vector<TXCollectionItemClass>>();
    if (std::find(registry->begin(), registry->end(), cls) == registry->end())
        registry->push_back(cls);
}

void UnregisterXCollectionItemClass(TXCollectionItemClass cls) {
    if (Registry()) std::erase(*Registry(), cls);
}

// Compares names exactly, including case. If two registered classes shared a name, the one
// registered first would be found.
TXCollectionItemClass FindItemClass(std::string_view name) {
    if (!Registry()) return nullptr;
    for (TXCollectionItemClass cls : *Registry())
        if (cls->ClassName() == name) return cls;
    return nullptr;
}

// Afterwards lookups answer null and unregistering does nothing; a later registration would start
// a new list.
void FinalizeXCollection() { Registry().reset(); }

// ---- item classes
// ---------------------------------------------------------------------------------

void xcollection_detail::RaiseNotConstructible(TClass cls) {
    throw EConvertError(Format("Cannot create an instance of %s", cls->ClassName()));
}

TXCollectionItem* TXCollectionItemClassInfo::Create(TXCollection* owner) const {
    std::string name = ClassDisplayName();  // before anything is created
    // Construct has already appended the item to owner. Should SetName throw, the unique_ptr
    // deletes the item and its destructor takes it out of the list again.
    std::unique_ptr<TXCollectionItem> item(FOperations.Construct(owner));
    item->SetName(name);
    return item.release();
}

// ---- TXCollectionItem ---------------------------------------------------------------------------

TXCollectionItem::TXCollectionItem(TXCollection* owner) : FOwner(owner) {
    // The pointer is listed before any derived constructor body has run. If one throws, this base
    // part is still destroyed, which removes the entry.
    if (owner != nullptr) owner->FItems.push_back(this);
}

TXCollectionItem::~TXCollectionItem() {
    // Later items move down, so their Index() drops by one.
    if (FOwner != nullptr) std::erase(FOwner->FItems, this);
}

void TXCollectionItem::Publish(TPublisher<TXCollectionItem>& p) {
    p.String("Name", &TXCollectionItem::Name, &TXCollectionItem::SetName);
}

std::string TXCollectionItem::ClassDisplayName() { throw EAbstractError("Abstract Error"); }

void TXCollectionItem::SetName(const std::string& value) { FName = value; }

int TXCollectionItem::Index() const {
    if (FOwner == nullptr) return -1;
    auto& items = FOwner->FItems;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TXCollectionItem::Assign(const TPersistent* source) {
    if (auto* item = dynamic_cast<const TXCollectionItem*>(source)) return SetName(item->Name());
    TPersistent::Assign(source);
}

TPersistent* TXCollectionItem::GetOwner() const { return FOwner; }

std::string TXCollectionItem::GetNamePath() const {
    if (FOwner == nullptr) return TPersistent::GetNamePath();
    // With an owner path of "Form1.Cube.XCollection", the third item gives
    // "Form1.Cube.XCollection[2]".
    return Format("%s[%d]", FOwner->GetNamePath(), Index());
}

void TXCollectionItem::WriteItem(TWriter& writer) const {
    writer.WriteInteger(0);  // item version
    writer.WriteString(FName);
}

void TXCollectionItem::ReadItem(TReader& reader) {
    Assert(reader.ReadInteger() == 0, kUnit);
    SetName(reader.ReadString());
}

// ---- TXCollection
// -----------------------------------------------------------------------------------

TXCollection::TXCollection(TPersistent* owner) : FOwner(owner) {}

TXCollection::~TXCollection() { Clear(); }

TXCollectionItem* TXCollection::Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[size_t(index)];
}

void TXCollection::Clear() {
    // The pointers move to a local list first, so item destructors that look at the collection
    // find it empty rather than holding deleted items.
    std::vector<TXCollectionItem*> items = std::move(FItems);
    FItems.clear();
    for (TXCollectionItem* item : items) {
        item->FOwner = nullptr;  // so that it does not remove itself
        delete item;
    }
}

void TXCollection::Assign(const TPersistent* source) {
    if (source == nullptr) return Clear();
    if (source->ClassType() != ClassType()) return TPersistent::Assign(source);
    // Without this test, Clear would destroy the very items about to be copied.
    if (source == this) return;
    auto* other = static_cast<const TXCollection*>(source);
    Clear();
    FItems.reserve(other->FItems.size());
    // Create appends the new item to this collection, so the order of the source is kept; Assign
    // then copies what the item class supports, in the base class the name.
    for (TXCollectionItem* item : other->FItems) item->ItemClassType()->Create(this)->Assign(item);
}

// Uniqueness is tested in both directions. A unique cls is refused if an item of it or of a
// derived class is held; any cls is refused if it is, or derives from, the class of a unique item
// held, even when cls itself is not unique.
bool TXCollection::AcceptsClass(TXCollectionItemClass cls) const {
    if (cls->IsUniqueClass())
        for (TXCollectionItem* item : FItems)
            if (item->InheritsFrom(cls->Class())) return false;
    for (TXCollectionItem* item : FItems)
        if (item->ItemClassType()->IsUniqueClass() && cls->InheritsFrom(item->ItemClassType()))
            return false;
    return true;
}

std::string TXCollection::GetNamePath() const {
    std::string ownerPath = FOwner ? FOwner->GetNamePath() : std::string();
    return ownerPath.empty() ? ClassName() : ownerPath + ".XCollection";
}

// Items of classes A, B, A are written as 3, "A", data, "B", data, 0, data: the last item refers
// to A by its place in the table.
void TXCollection::WriteCollection(TWriter& writer) const {
    writer.WriteInteger(Count());
    std::vector<TXCollectionItemClass> classes;
    for (TXCollectionItem* item : FItems) {
        TXCollectionItemClass cls = item->ItemClassType();
        auto known = std::find(classes.begin(), classes.end(), cls);
        if (known == classes.end()) {
            writer.WriteString(cls->ClassName());
            classes.push_back(cls);
        } else {
            writer.WriteInteger(int32_t(known - classes.begin()));
        }
        item->WriteItem(writer);
    }
}

void TXCollection::ReadCollection(TReader& reader) {
    Clear();
    std::vector<TXCollectionItemClass> classes;
    // A count of zero or less reads no items. The class table lives for this one call, so indexes
    // never refer to another payload.
    for (int32_t n = reader.ReadInteger(), i = 0; i < n; ++i) ReadOneItem(reader, classes);
}

void TXCollection::ReadOneItem(TReader& reader, std::vector<TXCollectionItemClass>& classes) {
    TXCollectionItemClass cls;
    // The type of the next value tells the two forms apart: a string is a class name seen for the
    // first time, anything else is read as a table index.
    if (TValueType type = reader.NextValue(); type == vaString || type == vaLString) {
        std::string name = reader.ReadString();
        cls = FindItemClass(name);
        Assert(cls != nullptr, kUnit,
               "Class " + name + " unknown. Add the relevant unit to your \"uses\".");
        // Appending in order of first appearance gives each class the index the writer used for
        // it.
        classes.push_back(cls);
    } else {
        int32_t index = reader.ReadInteger();
        if (index < 0 || size_t(index) >= classes.size()) RaiseListIndexError(index);
        cls = classes[size_t(index)];
    }
    // Create has already put the item into FItems. If ReadItem throws, the unique_ptr deletes it
    // and the destructor unlists it, leaving the earlier items in place.
    std::unique_ptr<TXCollectionItem> item(cls->Create(this));
    item->ReadItem(reader);
    static_cast<void>(item.release());  // the collection owns it now
}

void TXCollection::CompleteLoading() {
    // Count() is evaluated on each pass and items are fetched by index, so an item appended by a
    // CompleteLoading call is reached too, and growth of the vector does no harm.
    for (int i = 0; i < Count(); ++i) FItems[size_t(i)]->CompleteLoading();
}

}  // namespace kavori
