// Small classes with every kind of published property, a sub-object with a binary property, a
// collection, nested children, references and events, for the stream and text-form tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/Classes.h"

namespace kavori::test {

// The macro pairs the enum with a table of its names. TTestComponent::Publish hands kTestModeNames
// to p.Enum and kTestOptionNames to p.Set, so renaming a value here also changes its published
// name.
KAVORI_ENUM(TTestMode, uint8_t, kTestModeNames, tmFirst, tmSecond, tmThird)
KAVORI_ENUM(TTestOption, uint8_t, kTestOptionNames, toAlpha, toBeta, toGamma)
using TTestOptions = TSet<TTestOption>;
using TMouseEvent = TEvent<TObject*, int, int>;

// Four singles streamed as the 16-byte binary property "Coordinates"; X is published, not stored.
class TTestPoint : public TPersistent {
    KAVORI_CLASS(TTestPoint, TPersistent)
public:
    // X, Coordinates and Assign all work on this one array. Four floats of 4 bytes fill the 16
    // bytes that the stream lambdas read and write, so the element count and that number must
    // change together.
    float V[4] = {0, 0, 0, 1};
    float X() const { return V[0]; }
    void SetX(float x) { V[0] = x; }
    static void Publish(TPublisher<TTestPoint>& p) {
        // X is a view of V[0], which Coordinates already carries; Stored returns false so that the
        // same number is not written twice.
        p.Float("X", &TTestPoint::X, &TTestPoint::SetX).Stored = [](const TObject*) {
            return false;
        };
    }
    void DefineProperties(TFiler& filer) override {
        filer.DefineBinaryProperty(
            "Coordinates",
            [this](TStream& s) {
                // The length is checked before anything is read, so a wrong one raises the error
                // with V untouched. Three floats, 12 bytes, are refused, and so are 20 bytes, of
                // which ReadBuffer would otherwise take just the first 16.
                if (s.Size() != 16) throw EReadError("Coordinates need 16 bytes");
                s.ReadBuffer(V, 16);
            },
            [this](TStream& s) { s.WriteBuffer(V, 16); }, true);
    }
    void Assign(const TPersistent* source) override {
        // The cast gives null for a null source as well as for an object of another class, so both
        // cases end in TPersistent::Assign.
        if (auto* p = dynamic_cast<const TTestPoint*>(source)) {
            std::memcpy(V, p->V, sizeof V);
            return;
        }
        TPersistent::Assign(source);
    }
};

class TTestComponent;

class TTestItem : public TCollectionItem {
    KAVORI_CLASS(TTestItem, TCollectionItem)
public:
    std::string FCaption;
    int32_t FValue = 0;
    TTestComponent* FTarget = nullptr;
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v) { FCaption = v; }
    int32_t Value() const { return FValue; }
    void SetValue(int32_t v) { FValue = v; }
    TTestComponent* Target() const { return FTarget; }
    void SetTarget(TTestComponent* v) { FTarget = v; }
    static void Publish(TPublisher<TTestItem>& p);
    void Assign(const TPersistent* source) override {
        // Caption and value are copied, but FTarget is left alone: an item that is assigned to
        // keeps the reference it had.
        if (auto* item = dynamic_cast<const TTestItem*>(source)) {
            FCaption = item->FCaption;
            FValue = item->FValue;
            return;
        }
        TCollectionItem::Assign(source);
    }

protected:
    std::string GetDisplayName() const override {
        return FCaption.empty() ? ClassName() : FCaption;
    }
};

// Children nest under a parent TTestComponent (not owned by it: the root owns everything).
class TTestComponent : public TComponent {
    KAVORI_CLASS(TTestComponent, TComponent)
public:
    explicit TTestComponent(TComponent* owner) : TComponent(owner) {}
    ~TTestComponent() override {
        // Both directions of the parent link are cut here. Leaving the parent's list keeps it from
        // holding a dead pointer, and clearing the children's FParent keeps their later SetParent
        // calls from reaching into this object's destroyed FChildren.
        SetParent(nullptr);
        for (TTestComponent* child : FChildren) child->FParent = nullptr;
    }

    int32_t FCount = 0;
    double FScale = 1;
    float FRatio = 0;
    bool FEnabled = true;
    TTestMode FMode = tmFirst;
    TTestOptions FOptions;
    std::string FCaption;
    TTestPoint FPosition;
    // The collection gets this component as its owner and TTestItem as the class of its items.
    TOwnedCollection FItems{this, TTestItem::StaticClass()};
    TTestComponent* FBuddy = nullptr;
    TNotifyEvent FOnChange;
    TMouseEvent FOnMouse;
    TTestComponent* FParent = nullptr;
    std::vector<TTestComponent*> FChildren;
    int FLoadedCalls = 0;
    bool FBuddyResolvedAtLoaded = false;
    bool FLoadingAtLoaded = false;

    int32_t Count() const { return FCount; }
    void SetCount(int32_t v) { FCount = v; }
    double Scale() const { return FScale; }
    void SetScale(double v) { FScale = v; }
    float Ratio() const { return FRatio; }
    void SetRatio(float v) { FRatio = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    TTestMode Mode() const { return FMode; }
    void SetMode(TTestMode v) { FMode = v; }
    TTestOptions Options() const { return FOptions; }
    void SetOptions(TTestOptions v) { FOptions = v; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v) { FCaption = v; }
    const TTestPoint* Position() const { return &FPosition; }
    const TOwnedCollection* Items() const { return &FItems; }
    TTestComponent* Buddy() const { return FBuddy; }
    void SetBuddy(TTestComponent* v) {
        // Registration follows the reference: the old buddy stops reporting its destruction to
        // this component and the new one starts. Notification relies on that to clear FBuddy,
        // which would otherwise dangle when the buddy is owned elsewhere.
        if (FBuddy) RemoveFreeNotification(FBuddy);
        FBuddy = v;
        if (v) v->FreeNotification(this);
    }

    static void Publish(TPublisher<TTestComponent>& p) {
        // The last arguments for Count, Scale, Enabled and Mode repeat the initial values of their
        // fields (0, 1, true, tmFirst). Keep the two in step, or a fresh component would no longer
        // hold its declared defaults.
        p.Integer("Count", &TTestComponent::Count, &TTestComponent::SetCount, 0);
        p.Float("Scale", &TTestComponent::Scale, &TTestComponent::SetScale, 1.0);
        p.Float("Ratio", &TTestComponent::Ratio, &TTestComponent::SetRatio);
        p.Boolean("Enabled", &TTestComponent::Enabled, &TTestComponent::SetEnabled, true);
        p.Enum("Mode", &TTestComponent::Mode, &TTestComponent::SetMode, kTestModeNames, tmFirst);
        p.Set("Options", &TTestComponent::Options, &TTestComponent::SetOptions, kTestOptionNames);
        p.String("Caption", &TTestComponent::Caption, &TTestComponent::SetCaption);
        p.Object("Position", &TTestComponent::Position);
        p.Object("Items", &TTestComponent::Items);
        p.Component("Buddy", &TTestComponent::Buddy, &TTestComponent::SetBuddy);
        p.Event("OnChange", &TTestComponent::FOnChange);
        p.Event("OnMouse", &TTestComponent::FOnMouse);
    }

    void SetParent(TTestComponent* parent) {
        // The child leaves its old parent's list before it joins the new one, so it is never
        // listed twice. The new place is at the end: setting the same parent again moves the first
        // of three children to third.
        if (FParent) std::erase(FParent->FChildren, this);
        FParent = parent;
        if (parent) parent->FChildren.push_back(this);
    }
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        // This walks the live vector, so proc must not add, remove or reorder children. The second
        // argument is ignored, and children are reported whoever owns them.
        for (TTestComponent* child : FChildren) proc(child);
    }
    void SetParentComponent(TComponent* parent) override {
        // A parent that is not a TTestComponent, such as a TTestForm, becomes null in the cast,
        // which leaves the component without a parent.
        SetParent(dynamic_cast<TTestComponent*>(parent));
    }
    TComponent* GetParentComponent() const override { return FParent; }
    bool HasParent() const override { return FParent != nullptr; }
    void SetChildOrder(TComponent* child, int order) override {
        auto* c = As<TTestComponent>(child);
        // The child is taken out first, so order counts places among the remaining children and is
        // clamped to them. With A, B, C, moving A to 5 leaves two, clamps to 2 and gives B, C, A;
        // a negative order puts it first.
        std::erase(FChildren, c);
        FChildren.insert(FChildren.begin() + std::clamp<int>(order, 0, int(FChildren.size())), c);
    }
    void Loaded() override {
        // The inherited call comes first, so FLoadingAtLoaded shows the csLoading state as
        // TComponent::Loaded leaves it. The counter reveals a component that is told twice, and
        // the buddy flag whether references were already resolved by then.
        TComponent::Loaded();
        ++FLoadedCalls;
        FLoadingAtLoaded = ComponentState().Contains(csLoading);
        FBuddyResolvedAtLoaded = FBuddy != nullptr;
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // This is the other half of SetBuddy. The same notice also drops the component from the
        // children, where erasing one that is not listed does nothing.
        if (operation == opRemove && component == FBuddy) FBuddy = nullptr;
        if (operation == opRemove) std::erase(FChildren, component);
    }
};

// Defined down here because TTestItem has just a forward declaration of TTestComponent, while
// p.Component is given a property of that type. It is inline since the header may be included by
// several sources.
inline void TTestItem::Publish(TPublisher<TTestItem>& p) {
    p.String("Caption", &TTestItem::Caption, &TTestItem::SetCaption);
    p.Integer("Value", &TTestItem::Value, &TTestItem::SetValue, 0);
    p.Component("Target", &TTestItem::Target, &TTestItem::SetTarget);
}

// A root with published fields and handlers, like an application's form.
class TTestForm : public TComponent {
    KAVORI_CLASS(TTestForm, TComponent)
public:
    explicit TTestForm(TComponent* owner) : TComponent(owner) {}
    // Owned components go while First, Second and the handler counters still exist; left to the
    // base destructor, they would be destroyed after this class's members.
    ~TTestForm() override { DestroyComponents(); }

    TTestComponent* First = nullptr;
    TTestComponent* Second = nullptr;
    int FChanges = 0;
    int FLastX = 0, FLastY = 0;
    int32_t FTop = 0;
    int32_t Top() const { return FTop; }
    void SetTop(int32_t v) { FTop = v; }

    void HandleChange(TObject*) { ++FChanges; }
    void HandleMouse(TObject*, int x, int y) {
        FLastX = x;
        FLastY = y;
    }
    static void Publish(TPublisher<TTestForm>& p) {
        p.Integer("Top", &TTestForm::Top, &TTestForm::SetTop);
        p.Field("First", &TTestForm::First);
        p.Field("Second", &TTestForm::Second);
        p.Method("HandleChange", &TTestForm::HandleChange);
        p.Method("HandleMouse", &TTestForm::HandleMouse);
    }
};

// Reads its nested components with its owner as the reader's root, so that they belong to
// and are named within that owner.
class TTestScene : public TTestComponent {
    KAVORI_CLASS(TTestScene, TTestComponent)
public:
    explicit TTestScene(TComponent* owner) : TTestComponent(owner) {}
    void ReadState(TReader& reader) override {
        TComponent* savedRoot = reader.Root();
        // Without an owner the reader keeps its present root. Both ways out of the nested read put
        // the saved root back, so whatever is read after this scene is not attached to the wrong
        // owner.
        if (Owner() != nullptr) reader.SetRoot(Owner());
        try {
            TTestComponent::ReadState(reader);
        } catch (...) {
            reader.SetRoot(savedRoot);
            throw;
        }
        reader.SetRoot(savedRoot);
    }
};

inline void RegisterTestClasses() {
    // TTestPoint and TTestItem are not in the list: the point is a plain member of its component,
    // and the collection was given its item class directly.
    RegisterClasses(
        {TTestComponent::StaticClass(), TTestForm::StaticClass(), TTestScene::StaticClass()});
}

}  // namespace kavori::test
