// The persistent and component base classes: assignment, ownership, names, removal notices and
// the hooks the component stream calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Export.h"
#include "platform/TypInfo.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TFiler;
class TReader;
class TWriter;

KAVORI_DECLARE_EXCEPTION(EComponentError, Exception);  // an invalid or duplicate component name

// An object with published properties that can be assigned from another and streamed.
class TPersistent : public TObject {
    KAVORI_CLASS(TPersistent, TObject)
public:
    // Copies source into this object. The default asks the source (AssignTo); a source that
    // cannot do it raises EConvertError "Cannot assign a TSource to a TThis" ("nil" for none).
    virtual void Assign(const TPersistent* source);
    // The object this one belongs to, for name paths and change notices; null by default.
    virtual TPersistent* GetOwner() const { return nullptr; }
    // The dotted path naming this object from its root ("Form1.Cube1.Material").
    virtual std::string GetNamePath() const;
    // Declares properties that are not published (binary blocks, custom values).
    virtual void DefineProperties(TFiler& filer);

protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum TComponentStateFlag : uint8_t {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csInline,
};
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation : uint8_t { opInsert, opRemove };

class TComponent;
using TGetChildProc = std::function<void(TComponent*)>;

// A named persistent object that belongs to an owner. The owner deletes the components it owns
// when it is deleted; deleting a component removes it from its owner. A component that keeps a
// pointer to another one registers with FreeNotification (or relies on sharing its owner) and
// clears the pointer in Notification(other, opRemove).
//
// A derived class whose owned components refer to its own members calls DestroyComponents() in
// its destructor, before those members go. One that deletes its owned components itself calls
// Destroying() first: a component being destroyed passes removal notices on to none of those
// it owns, so only free-notification partners hear of each deletion.
class TComponent : public TPersistent {
    KAVORI_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    static void Publish(TPublisher<TComponent>& p);

    TComponent* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override { return FOwner; }
    std::string GetNamePath() const override { return FName; }

    const std::string& Name() const { return FName; }
    // Validates and sets the name: empty, or an identifier unique (case-insensitively) among
    // the owner's components. Raises EComponentError "'X' is not a valid component name" or
    // "A component named X already exists".
    virtual void SetName(const std::string& name);
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t value) { FTag = value; }

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int index) const;
    // The owned component of that name (case-insensitive), or null.
    TComponent* FindComponent(std::string_view name) const;
    // The position among the owner's components, -1 without owner.
    int ComponentIndex() const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Deletes every owned component, the last first.
    void DestroyComponents();
    // Marks this component and those it owns as being destroyed.
    void Destroying();

    // Asks for Notification(component, opRemove) when component is destroyed (both ways).
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    TComponentState ComponentState() const { return FComponentState; }
    // Marks this component and those it owns as being designed; components inserted into a
    // designing owner are designing too.
    void SetDesigning(bool value);
    // Used by the reader while it builds the component.
    void IncludeState(TComponentStateFlag flag) { FComponentState.Include(flag); }
    void ExcludeState(TComponentStateFlag flag) { FComponentState.Exclude(flag); }

    // Streaming hooks. GetChildren hands the components stored nested inside this one; the
    // default hands, when this component is the root being written, the components it owns
    // that have no parent component.
    virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
    // The owner of the components read nested inside this one (null: the reader's root) and
    // the parent they get with SetParentComponent.
    virtual TComponent* GetChildOwner() { return nullptr; }
    virtual TComponent* GetChildParent() { return this; }
    virtual void SetParentComponent(TComponent* parent);
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual bool HasParent() const { return false; }
    virtual void SetChildOrder(TComponent* child, int order);
    // Reads this component's properties and nested components; overridden to switch the
    // reader's root or owner around the inherited call.
    virtual void ReadState(TReader& reader);
    virtual void WriteState(TWriter& writer);
    // Called once after a stream has been read and its references resolved; the base clears
    // csLoading.
    virtual void Loaded();

protected:
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void ValidateRename(TComponent* component, std::string_view oldName,
                        std::string_view newName) const;
    void SetReference(bool enable);
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void UnlinkFreeNotifications();

    TComponent* FOwner = nullptr;
    std::string FName;
    int32_t FTag = 0;
    std::vector<TComponent*> FComponents;
    std::unordered_map<std::string, TComponent*> FNameIndex;  // owned components by folded name
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState;
};

}  // namespace kavori
KAVORI_EXPORT_END
