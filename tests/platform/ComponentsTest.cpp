/*
 * Checks component ownership, removal notices, naming, state flags, name paths and the class
 * registry. Small component classes record what they are told or count their deletions, in
 * variables that live longer than they do where the result is read after deletion. Many tests
 * build an owner with a few components, delete or rename one, and look at the effect on the
 * others. The registry tests share global state, so what they register can outlast a single test.
 */
#include <gtest/gtest.h>

#include "platform/Classes.h"
#include "tests/platform/FormTestClasses.h"

namespace kavori::test {
namespace {

// Counts its deletions and records the notices it receives.
class TWatcher : public TComponent {
    KAVORI_CLASS(TWatcher, TComponent)
public:
    // The counter is optional and belongs to the test, so it can still be read once the components
    // are gone.
    explicit TWatcher(TComponent* owner, int* deleted = nullptr)
        : TComponent(owner), FDeleted(deleted) {}
    ~TWatcher() override {
        if (FDeleted) ++*FDeleted;
    }
    // By tag: the components named are gone later.
    std::vector<std::pair<int32_t, TOperation>> FNotices;

protected:
    // The inherited method runs first, so the usual handling of a notice still happens.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        FNotices.emplace_back(component->Tag(), operation);
    }

private:
    int* FDeleted;
};

TEST(Components, OwnerDeletesWhatItOwnsAndDeletionLeavesTheOwner) {
    int deleted = 0;
    auto* owner = new TWatcher(nullptr, &deleted);
    auto* a = new TWatcher(owner, &deleted);
    auto* b = new TWatcher(owner, &deleted);
    // Owned by a and not by owner, so owner counts only 2. Deleting a takes this one along, which
    // makes 2 deletions; b and owner later bring the total to 4.
    new TWatcher(a, &deleted);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(b->ComponentIndex(), 1);
    delete a;
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->Components(0), b);
    EXPECT_EQ(b->ComponentIndex(), 0);
    EXPECT_THROW(owner->Components(1), EListError);
    delete owner;
    EXPECT_EQ(deleted, 4);
}

TEST(Components, OwnerAndSiblingsHearOfARemoval) {
    TWatcher owner(nullptr);
    auto* a = new TWatcher(&owner);
    auto* b = new TWatcher(&owner);
    a->SetTag(11);
    const int32_t gone = 11;
    // Drops the insertion notices from building the tree, leaving only what the deletion causes.
    owner.FNotices.clear();
    delete a;
    ASSERT_FALSE(owner.FNotices.empty());
    EXPECT_EQ(owner.FNotices.back(), std::make_pair(gone, opRemove));
    EXPECT_EQ(b->FNotices.back(), std::make_pair(gone, opRemove));
}

TEST(Components, InsertionIsNoticedByTheOwner) {
    TWatcher owner(nullptr);
    new TComponent(&owner);
    ASSERT_EQ(owner.FNotices.size(), 1u);
    EXPECT_EQ(owner.FNotices[0].second, opInsert);
}

// Links run between components of two owners, so neither owner can pass on the notice by itself.
// Deleting formA must clear the viewer's buddy, and deleting formB afterwards must not reach back
// to components that are already gone.
TEST(Components, FreeNotificationWorksAcrossOwnersBothWays) {
    auto* formA = new TComponent(nullptr);
    auto* formB = new TComponent(nullptr);
    auto* target = new TWatcher(formA);
    auto* viewer = new TTestComponent(formB);
    viewer->SetBuddy(static_cast<TTestComponent*>(nullptr));
    auto* buddy = new TTestComponent(formA);
    viewer->SetBuddy(buddy);
    target->FreeNotification(viewer);
    delete formA;  // buddy and target go
    EXPECT_EQ(viewer->Buddy(), nullptr);
    delete formB;  // the viewer goes; nothing is left to tell
}

// Deletes its components itself, the newest first, as an owner whose components also form a
// tree of its own does.
class TOneByOneOwner : public TComponent {
public:
    using TComponent::TComponent;
    TOneByOneOwner(const TOneByOneOwner&) = delete;
    TOneByOneOwner& operator=(const TOneByOneOwner&) = delete;
    ~TOneByOneOwner() override {
        // Has to come before the loop: it marks the owner as being destroyed, which keeps each
        // deletion below from being announced to the siblings. The loop ends because a deleted
        // component leaves its owner and lowers the count.
        Destroying();
        while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    }
};

// Records in a list that outlives it the tag of every component it hears of.
class TTally : public TComponent {
public:
    // The list must outlive the component, since notices can arrive while the owner is being torn
    // down.
    TTally(TComponent* owner, std::vector<int32_t>* heard) : TComponent(owner), FHeard(heard) {}

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        FHeard->push_back(component->Tag());
    }

private:
    std::vector<int32_t>* FHeard;
};

// With siblings told of each removal, 2000 components would cause 1999 + 1998 + ... + 1 =
// 1,999,000 notices. Only the one explicit partner may hear anything. The list is not cleared
// after building, so the test also shows that siblings hear nothing of insertions.
TEST(Components, AnOwnerBeingDestroyedTellsOnlyFreeNotificationPartners) {
    constexpr int kComponents = 2000;
    std::vector<int32_t> heard;
    auto* owner = new TOneByOneOwner(nullptr);
    auto* holder = new TTally(owner, &heard);
    for (int i = 1; i < kComponents; ++i) new TTally(owner, &heard);
    // Index 1000, while the holder has index 0. Deletion runs from the newest down, so the holder
    // is still there to hear of it.
    TComponent* watched = owner->Components(kComponents / 2);  // deleted before the holder
    watched->SetTag(7);
    watched->FreeNotification(holder);
    delete owner;
    EXPECT_EQ(heard.size(), 1u) << "every sibling was told of every deletion";
    EXPECT_EQ(heard, std::vector<int32_t>{7});
}

// Names are compared without case, and naming a component also binds the form's published field of
// that name. Renaming must release the old field as well as set the new one.
TEST(Components, NamesAreIdentifiersUniqueInTheirOwner) {
    TTestForm form(nullptr);
    auto* a = new TTestComponent(&form);
    auto* b = new TTestComponent(&form);
    a->SetName("First");
    EXPECT_EQ(form.First, a) << "published field bound by name";
    EXPECT_EQ(form.FindComponent("FIRST"), a);
    struct TCase {
        TComponent* Target;
        const char* Name;
        const char* Message;
    };
    const TCase cases[] = {
        {b, "first", "A component named first already exists"},
        {b, "1x", "'1x' is not a valid component name"},
        {b, "a b", "'a b' is not a valid component name"},
    };
    for (const TCase& c : cases) {
        try {
            c.Target->SetName(c.Name);
            ADD_FAILURE() << c.Name;
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // A refused name leaves the old one, here still empty, in place.
        EXPECT_EQ(c.Target->Name(), "");
    }
    a->SetName("FIRST");  // another case of its own name
    a->SetName("Second");
    EXPECT_EQ(form.First, nullptr);
    EXPECT_EQ(form.Second, a);
    // An empty name is allowed and only releases the field.
    a->SetName("");
    EXPECT_EQ(form.Second, nullptr);
    // The name First is free again by now, so the class alone decides that the field stays null.
    auto* wrongClass = new TComponent(&form);
    wrongClass->SetName("First");
    EXPECT_EQ(form.First, nullptr) << "a field of another class is not bound";
}

TEST(Components, InsertingIntoAnotherOwnerMovesTheComponent) {
    TComponent a(nullptr), b(nullptr);
    auto* c = new TComponent(&a);
    c->SetName("C");
    // Inserting takes the component out of its old owner first, so it never has two.
    b.InsertComponent(c);
    EXPECT_EQ(a.ComponentCount(), 0);
    EXPECT_EQ(c->Owner(), &b);
    // The same name is fine under a, but b already owns a component called C.
    auto* clash = new TComponent(&a);
    clash->SetName("C");
    EXPECT_THROW(b.InsertComponent(clash), EComponentError);
}

TEST(Components, StateFlagsAndDesigning) {
    TComponent owner(nullptr);
    auto* child = new TComponent(&owner);
    // The flag reaches components already owned, and those that join later pick it up on
    // insertion.
    owner.SetDesigning(true);
    EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
    auto* later = new TComponent(&owner);
    EXPECT_TRUE(later->ComponentState().Contains(csDesigning)) << "joining a designing owner";
    // Set by hand to stand for a load in progress; Loaded must clear it.
    child->IncludeState(csLoading);
    child->Loaded();
    EXPECT_FALSE(child->ComponentState().Contains(csLoading));
    owner.Destroying();
    EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
}

// Assigning between unrelated classes, or from null, raises an error that names source and
// destination, with "nil" for null. The end shows the case that works, two objects of the same
// class.
TEST(Persistent, AssignErrorsNameBothClasses) {
    TTestPoint point;
    TTestComponent component(nullptr);
    struct TCase {
        TPersistent* Dest;
        const TPersistent* Source;
        const char* Message;
    };
    const TCase cases[] = {
        {&point, &component, "Cannot assign a TTestComponent to a TTestPoint"},
        {&point, nullptr, "Cannot assign a nil to a TTestPoint"},
        {&component, &point, "Cannot assign a TTestPoint to a TTestComponent"},
    };
    for (const TCase& c : cases) {
        try {
            c.Dest->Assign(c.Source);
            ADD_FAILURE() << c.Message;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    TTestPoint other;
    other.V[2] = 9;
    point.Assign(&other);
    EXPECT_EQ(point.V[2], 9);
}

// A path starts at the component, so the form's name is left out: "First" and not "Form1.First".
// Collections add their property name, items add their index in brackets, and an object without an
// owner gives its class name.
TEST(Persistent, NamePathsFollowOwners) {
    TTestForm form(nullptr);
    form.SetName("Form1");
    auto* c = new TTestComponent(&form);
    c->SetName("First");
    auto* item = c->FItems.Add();
    c->FItems.Add();
    EXPECT_EQ(c->GetNamePath(), "First");
    EXPECT_EQ(c->FItems.GetNamePath(), "First.Items");
    EXPECT_EQ(c->FItems.Items(1)->GetNamePath(), "First.Items[1]");
    EXPECT_EQ(item->GetNamePath(), "First.Items[0]");
    EXPECT_EQ(TTestPoint().GetNamePath(), "TTestPoint");
}

// The two lookups differ on a miss: GetClass returns null, while FindClass raises. Both need the
// exact case, unlike component names.
TEST(ClassRegistry, FindsExactNamesOnly) {
    RegisterClass(TTestComponent::StaticClass());
    RegisterClass(TTestComponent::StaticClass());  // again: nothing happens
    EXPECT_EQ(FindClass("TTestComponent"), TTestComponent::StaticClass());
    EXPECT_EQ(GetClass("ttestcomponent"), nullptr);
    try {
        FindClass("TMissing");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), "Class TMissing not found");
    }
    UnRegisterClass(TTestComponent::StaticClass());
    EXPECT_EQ(GetClass("TTestComponent"), nullptr);
}

namespace other {
// Has the same bare name as the class in the enclosing namespace, which is all the registry goes
// by.
class TTestComponent : public TComponent {
    KAVORI_CLASS(TTestComponent, TComponent)
public:
    using TComponent::TComponent;
};
}  // namespace other

// Registering the same class twice is harmless, but a different class under a taken name raises,
// and the first entry stays.
TEST(ClassRegistry, AnotherClassOfTheSameNameIsRefused) {
    RegisterClass(TTestComponent::StaticClass());
    EXPECT_THROW(RegisterClass(other::TTestComponent::StaticClass()), EFilerError);
    EXPECT_EQ(FindClass("TTestComponent"), TTestComponent::StaticClass());
}

}  // namespace
}  // namespace kavori::test
