#include "platform/Components.h"

#include <algorithm>

#include "platform/Lists.h"
#include "platform/Reader.h"
#include "platform/Writer.h"

namespace kavori {

void TPersistent::Assign(const TPersistent* source) {
    if (source == nullptr) AssignError(nullptr);
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    std::string sourceName = source ? source->ClassName() : std::string("nil");
    throw EConvertError(Format("Cannot assign a %s to a %s", sourceName, ClassName()));
}

std::string TPersistent::GetNamePath() const {
    std::string path = ClassName();
    TPersistent* owner = GetOwner();
    if (owner == nullptr) return path;
    std::string ownerPath = owner->GetNamePath();
    return ownerPath.empty() ? path : ownerPath + "." + path;
}

void TPersistent::DefineProperties(TFiler&) {}

TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    UnlinkFreeNotifications();
    DestroyComponents();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::Publish(TPublisher<TComponent>& p) {
    p.String("Name", &TComponent::Name, &TComponent::SetName).Stored = [](const TObject*) {
        return false;  // the stream keeps the name in the component's header
    };
    p.Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0);
}

void TComponent::UnlinkFreeNotifications() {
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        std::erase(other->FFreeNotifies, this);
        other->Notification(this, opRemove);
    }
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
    return FComponents[size_t(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    auto it = FNameIndex.find(LowerCase(name));
    return it == FNameIndex.end() ? nullptr : it->second;
}

int TComponent::ComponentIndex() const {
    if (FOwner == nullptr) return -1;
    auto& list = FOwner->FComponents;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetName(const std::string& name) {
    if (name == FName) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(Format("'%s' is not a valid component name", name));
    if (FOwner != nullptr) FOwner->ValidateRename(this, FName, name);
    SetReference(false);
    if (FOwner != nullptr && !FName.empty()) FOwner->FNameIndex.erase(LowerCase(FName));
    FName = name;
    if (FOwner != nullptr && !FName.empty()) FOwner->FNameIndex[LowerCase(FName)] = this;
    SetReference(true);
}

void TComponent::ValidateRename(TComponent* component, std::string_view oldName,
                                std::string_view newName) const {
    if (component != nullptr && !SameText(oldName, newName) && component->FOwner == this &&
        FindComponent(newName) != nullptr)
        throw EComponentError(Format("A component named %s already exists", newName));
}

// Points the owner's published field of this component's name at it, or clears the field when
// it points here. A field of another class is left alone.
void TComponent::SetReference(bool enable) {
    if (FOwner == nullptr || FName.empty()) return;
    const TFieldEntry* field = FOwner->ClassType()->FindField(FName);
    if (field == nullptr) return;
    if (!enable && field->Get(FOwner) == this) field->Set(FOwner, nullptr);
    if (enable && InheritsFrom(field->FieldClassOf())) field->Set(FOwner, this);
}

void TComponent::InsertComponent(TComponent* component) {
    if (component->FOwner == this) return;
    if (FindComponent(component->FName) != nullptr)
        throw EComponentError(Format("A component named %s already exists", component->FName));
    if (component->FOwner != nullptr) component->FOwner->RemoveComponent(component);
    Insert(component);
    component->SetReference(true);
    // What a designing owner holds is being designed too.
    if (FComponentState.Contains(csDesigning)) component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component->FOwner != this) return;
    component->SetReference(false);
    Remove(component);
    Notification(component, opRemove);
}

void TComponent::Insert(TComponent* component) {
    FComponents.push_back(component);
    if (!component->FName.empty()) FNameIndex[LowerCase(component->FName)] = component;
    component->FOwner = this;
}

void TComponent::Remove(TComponent* component) {
    // The last first: owners usually lose their newest components first.
    auto it = std::find(FComponents.rbegin(), FComponents.rend(), component);
    if (it != FComponents.rend()) FComponents.erase(std::next(it).base());
    if (!component->FName.empty()) FNameIndex.erase(LowerCase(component->FName));
    component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    // Every owned component goes, so the others are not told of each one: a component that
    // keeps a reference hears of it through its free-notification link.
    while (!FComponents.empty()) {
        TComponent* component = FComponents.back();
        component->SetReference(false);
        Remove(component);
        delete component;
    }
}

void TComponent::Destroying() {
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    auto& theirs = component->FFreeNotifies;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) return;
    std::erase(FFreeNotifies, component);
    std::erase(component->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation != opRemove || component == nullptr) return;
    RemoveFreeNotification(component);
    // A component being destroyed passes the notice on to none of those it owns: they all go
    // too, and one that keeps a reference hears of it through its free-notification link.
    // Owners that delete their components one by one would otherwise tell every sibling of
    // each, which is quadratic.
    if (FComponentState.Contains(csDestroying)) return;
    // Handlers may delete components, so the list is walked by index.
    // NOLINTNEXTLINE(modernize-loop-convert)
    for (size_t i = 0; i < FComponents.size(); ++i)
        FComponents[i]->Notification(component, operation);
}

void TComponent::SetDesigning(bool value) {
    if (value)
        FComponentState.Include(csDesigning);
    else
        FComponentState.Exclude(csDesigning);
    for (TComponent* c : FComponents) c->SetDesigning(value);
}

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
    if (root != this) return;
    // NOLINTNEXTLINE(modernize-loop-convert): the procedure may add or remove components
    for (size_t i = 0; i < FComponents.size(); ++i)
        if (!FComponents[i]->HasParent()) proc(FComponents[i]);
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::SetChildOrder(TComponent*, int) {}

void TComponent::ReadState(TReader& reader) { reader.ReadData(this); }

void TComponent::WriteState(TWriter& writer) { writer.WriteData(this); }

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

}  // namespace kavori
