/*
 * Records the path of change notices through chains of owners and compares it with the expected
 * sequence. Logging subclasses write an entry to one shared log on arrival and then call the
 * inherited SignalChange, which does the passing on; objects also log their OnChanged callback.
 * Since the log is ordered, the tests pin down who hears of a change, from which sender, and when
 * callbacks run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/GLUpdateAble.h"

namespace kavori::test {
namespace {

// Every notice any participant receives, in order: "who<-sender" or "who:OnChanged".
std::vector<std::string> gLog;

// Declared ahead because the classes below call it, while its body needs TLoggingObject complete
// for the cast.
std::string NameOf(const TObject* object);

class TLoggingObject : public TGLUpdateAbleObject {
    KAVORI_CLASS(TLoggingObject, TGLUpdateAbleObject)
public:
    TLoggingObject(TGLOwnerLink owner, std::string name)
        : TGLUpdateAbleObject(owner), FName(std::move(name)) {
        SetOnChanged(TNotifyEvent(this, &TLoggingObject::Changed));
    }
    void SignalChange(TObject* sender) override {
        // Logged before the inherited call; logged after it, the chain would appear from the top
        // down.
        gLog.push_back(FName + "<-" + NameOf(sender));
        TGLUpdateAbleObject::SignalChange(sender);
    }
    // Nothing lowers the count again, so the object stays held for the rest of its life.
    void HoldUpdates() { ++FUpdateCount; }
    std::string FName;

private:
    void Changed(TObject* sender) { gLog.push_back(FName + ":OnChanged(" + NameOf(sender) + ")"); }
};

class TLoggingComponent : public TGLUpdateAbleComponent {
    KAVORI_CLASS(TLoggingComponent, TGLUpdateAbleComponent)
public:
    TLoggingComponent(TComponent* owner, const std::string& name) : TGLUpdateAbleComponent(owner) {
        SetName(name);
    }
    void SignalChange(TObject* sender) override {
        gLog.push_back(Name() + "<-" + NameOf(sender));
        TGLUpdateAbleComponent::SignalChange(sender);
    }
};

std::string NameOf(const TObject* object) {
    if (auto* o = dynamic_cast<const TLoggingObject*>(object)) return o->FName;
    if (auto* c = dynamic_cast<const TComponent*>(object)) return c->Name();
    return object ? object->ClassName() : "nil";
}

class ChangePropagation : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
};

// The callback is installed by the constructor, yet it does not run: without an owner the notice
// ends before it.
TEST_F(ChangePropagation, ObjectWithoutOwnerStaysSilent) {
    TLoggingObject orphan(nullptr, "orphan");
    orphan.SignalChange(&orphan);
    EXPECT_EQ(gLog, (std::vector<std::string>{"orphan<-orphan"}));
}

// Each level names itself as sender, so material hears of colour and not of stranger. Callbacks
// run once the call to the owner has returned, hence material's before colour's.
TEST_F(ChangePropagation, ObjectPassesItselfUpThenCallsItsCallback) {
    TLoggingComponent scene(nullptr, "scene");
    TLoggingComponent object(&scene, "object");
    TLoggingObject material(&object, "material");
    TLoggingObject colour(&material, "colour");
    TLoggingObject stranger(nullptr, "stranger");
    colour.SignalChange(&stranger);
    EXPECT_EQ(gLog, (std::vector<std::string>{
                        "colour<-stranger", "material<-colour", "object<-material", "scene<-object",
                        "material:OnChanged(material)", "colour:OnChanged(colour)"}));
}

// Unlike a missing owner, an owner that cannot take notices still lets the callback run.
TEST_F(ChangePropagation, OwnerOfAnotherClassHearsNothingButCallbackRuns) {
    TComponent plain(nullptr);
    TLoggingObject child(&plain, "child");
    child.SignalChange(&child);
    EXPECT_EQ(gLog, (std::vector<std::string>{"child<-child", "child:OnChanged(child)"}));
}

TEST_F(ChangePropagation, HeldUpdatesStopTheNotice) {
    TLoggingObject owner(nullptr, "owner");
    TLoggingObject child(&owner, "child");
    child.HoldUpdates();
    child.SignalChange(&child);
    EXPECT_EQ(gLog, (std::vector<std::string>{"child<-child"}));
}

// A component also replaces the sender, here null, with itself. Having no owner ends the chain
// quietly, but an owner of an unsuitable class raises, where an object would skip it.
TEST_F(ChangePropagation, ComponentNeedsAnUpdateAbleOwner) {
    TLoggingComponent top(nullptr, "top");
    TLoggingComponent middle(&top, "middle");
    TLoggingComponent leaf(&middle, "leaf");
    leaf.SignalChange(nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"leaf<-nil", "middle<-leaf", "top<-middle"}));

    TComponent plain(nullptr);
    TLoggingComponent misplaced(&plain, "misplaced");
    EXPECT_THROW(misplaced.SignalChange(&misplaced), EInvalidCast);
}

}  // namespace
}  // namespace kavori::test
