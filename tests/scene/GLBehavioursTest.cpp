/*
 * Exercises the behaviour and effect collections of a scene object: which classes they accept, the
 * order in which they progress and render, the rename hook, the stored text form and assignment.
 * Small test classes append a line to a shared log when the code under test calls them, and the
 * tests compare that log with an expected sequence. The fixture empties the log and registers the
 * test classes before each test, so each one starts from a fresh object and an empty log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "scene/Kavori.h"

namespace kavori::test {
namespace {

using Names = std::vector<std::string>;
Names gLog;

std::string ItemName(const TXCollectionItem* item) { return item->Name(); }

class TTestBehaviour : public TGLBehaviour {
    KAVORI_XCOLLECTION_ITEM_CLASS(TTestBehaviour, TGLBehaviour)
public:
    using TGLBehaviour::TGLBehaviour;
    static std::string ClassDisplayName() { return "Test behaviour"; }
    void Progress(const TProgressTimes& times) override {
        // %g drops trailing zeros, so a delta of 0.25 is logged as "progress B1 0.25".
        gLog.push_back(Format("progress %s %g", Name(), times.deltaTime));
    }
};

// The effects log their rendering with the buffer they were given.
template <class Base>
class TLoggingEffect : public Base {
public:
    using Base::Base;
    void RenderEffect(TKavoriBuffer* buffer, TRenderContextInfo&) override {
        // Base is a template parameter, so Name must be reached through this-> to be looked up in
        // it.
        gLog.push_back("render " + this->Name() + (buffer ? " with buffer" : ""));
    }
    void Progress(const TProgressTimes&) override { gLog.push_back("progress " + this->Name()); }
};

class TTestPreEffect : public TLoggingEffect<TGLObjectPreEffect> {
    // The template argument passes through the macro as one argument because it holds no comma; a
    // second template parameter would split it.
    KAVORI_XCOLLECTION_ITEM_CLASS(TTestPreEffect, TLoggingEffect<TGLObjectPreEffect>)
public:
    using TLoggingEffect::TLoggingEffect;
    static std::string ClassDisplayName() { return "Pre"; }
};

class TTestPostEffect : public TLoggingEffect<TGLObjectPostEffect> {
    KAVORI_XCOLLECTION_ITEM_CLASS(TTestPostEffect, TLoggingEffect<TGLObjectPostEffect>)
public:
    using TLoggingEffect::TLoggingEffect;
    static std::string ClassDisplayName() { return "Post"; }
};

class TTestAfterEffect : public TLoggingEffect<TGLObjectAfterEffect> {
    KAVORI_XCOLLECTION_ITEM_CLASS(TTestAfterEffect, TLoggingEffect<TGLObjectAfterEffect>)
public:
    using TLoggingEffect::TLoggingEffect;
    static std::string ClassDisplayName() { return "After"; }
};

class TStepObject : public TGLImmaterialSceneObject {
    KAVORI_CLASS(TStepObject, TGLImmaterialSceneObject)
public:
    explicit TStepObject(TComponent* owner) : TGLImmaterialSceneObject(owner) {}
    // Logs the name of the object the event is bound to; the sender is ignored.
    void Stepped(TObject*, double, double) { gLog.push_back("OnProgress " + Name()); }
    void Progress(const TProgressTimes& times) override {
        // Logged before the inherited call, so an object's own line comes ahead of those of its
        // children, behaviours and effects.
        gLog.push_back("progress " + Name());
        TGLImmaterialSceneObject::Progress(times);
    }
};

template <class T>
T* AddNamed(TXCollection* collection, const std::string& name) {
    // Create puts the item into the collection, so callers need no separate add.
    T* item = T::Create(collection);
    item->SetName(name);
    return item;
}

class Behaviours : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        for (TXCollectionItemClass cls : kItemClasses) RegisterXCollectionItemClass(cls);
        RegisterClass(TStepObject::StaticClass());
    }
    void TearDown() override {
        // Undoes SetUp, so the next test can register the same classes again. FObject is still
        // alive here, as fixture members are destroyed after TearDown.
        for (TXCollectionItemClass cls : kItemClasses) UnregisterXCollectionItemClass(cls);
        UnRegisterClass(TStepObject::StaticClass());
    }
    const std::vector<TXCollectionItemClass> kItemClasses{
        TTestBehaviour::ItemClass(), TTestPreEffect::ItemClass(), TTestPostEffect::ItemClass(),
        TTestAfterEffect::ItemClass()};
    TStepObject FObject{nullptr};
};

TEST_F(Behaviours, CollectionsAcceptTheirOwnKindOnly) {
    // Each row gives a class and the expected answer of either collection. The two base classes
    // are listed as well, since a collection accepts its base class itself and not just
    // descendants.
    const struct {
        TXCollectionItemClass cls;
        bool behaviours, effects;
    } cases[] = {
        {TTestBehaviour::ItemClass(), true, false},   {TGLBehaviour::ItemClass(), true, false},
        {TTestPreEffect::ItemClass(), false, true},   {TTestPostEffect::ItemClass(), false, true},
        {TTestAfterEffect::ItemClass(), false, true}, {TGLObjectEffect::ItemClass(), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FObject.Behaviours()->AcceptsClass(c.cls), c.behaviours) << c.cls->ClassName();
        EXPECT_EQ(FObject.Effects()->AcceptsClass(c.cls), c.effects) << c.cls->ClassName();
    }
    EXPECT_EQ(FObject.Behaviours()->ItemBaseClass(), TGLBehaviour::ItemClass());
    EXPECT_EQ(FObject.Effects()->ItemBaseClass(), TGLObjectEffect::ItemClass());
}

TEST_F(Behaviours, CollectionsBelongToSceneObjects) {
    TComponent plain(nullptr);
    // The unary plus turns both lambdas into the same function pointer type; without it the braced
    // list would hold two unrelated types and not compile. The delete is reached only if the
    // constructor fails to throw.
    for (auto create : {+[](TPersistent* o) { delete new TGLBehaviours(o); },
                        +[](TPersistent* o) { delete new TGLObjectEffects(o); }}) {
        try {
            create(&plain);
            FAIL() << "no assertion";
        } catch (const EAssertionFailed& e) {
            // rfind from position 0 can match only at the start, so this is a prefix test that
            // leaves the line number open.
            EXPECT_EQ(std::string(e.what()).rfind("Assertion failure (Kavori, line ", 0), 0u);
        }
    }
    // Must come before the first Behaviours() call, which creates the collection;
    // ExistingBehaviours() just reports it.
    EXPECT_EQ(FObject.ExistingBehaviours(), nullptr);
    EXPECT_EQ(FObject.Behaviours()->Owner(), &FObject);
    EXPECT_EQ(FObject.Behaviours(), FObject.ExistingBehaviours());
}

TEST_F(Behaviours, ProgressRunsChildrenBehavioursEffectsThenTheEvent) {
    FObject.SetName("Obj");
    auto* child = new TStepObject(&FObject);
    child->SetName("Child");
    FObject.AddChild(child);
    AddNamed<TTestBehaviour>(FObject.Behaviours(), "B1");
    AddNamed<TTestBehaviour>(FObject.Behaviours(), "B2");
    AddNamed<TTestPostEffect>(FObject.Effects(), "E1");
    FObject.OnProgress = TGLProgressEvent(&FObject, &TStepObject::Stepped);
    // The first value is the delta time, which reappears as 0.25 in the behaviours' lines.
    FObject.Progress({0.25, 1});
    EXPECT_EQ(gLog, (Names{"progress Obj", "progress Child", "progress B1 0.25", "progress B2 0.25",
                           "progress E1", "OnProgress Obj"}));
}

TEST_F(Behaviours, EffectsRenderByTheirClass) {
    TGLObjectEffects& effects = *FObject.Effects();
    // The kinds are mixed on purpose of order: each pass must pick its own class and keep the
    // insertion order, giving P1 before P2 although A1 and R1 stand between them.
    AddNamed<TTestPostEffect>(&effects, "P1");
    AddNamed<TTestAfterEffect>(&effects, "A1");
    AddNamed<TTestPreEffect>(&effects, "R1");
    AddNamed<TTestPostEffect>(&effects, "P2");
    TRenderContextInfo rci;
    TKavoriBuffer buffer(nullptr);
    effects.DrawPreEffects(&buffer, rci);
    EXPECT_EQ(gLog, (Names{"render R1 with buffer"}));
    gLog.clear();
    effects.DrawPostEffects(&buffer, rci);
    EXPECT_EQ(gLog, (Names{"render P1 with buffer", "render P2 with buffer"}));
    ASSERT_EQ(buffer.AfterEffects().size(), 1u);  // queued for the end of the frame
    EXPECT_EQ(buffer.AfterEffects()[0]->Name(), "A1");
    // Without a buffer there is nowhere to queue A1, so the count stays at 1 instead of growing to
    // 2.
    effects.DrawPostEffects(nullptr, rci);
    EXPECT_EQ(buffer.AfterEffects().size(), 1u);
}

TEST_F(Behaviours, RenamingCallsTheHook) {
    struct TWatcher : TObject {
        void Renamed(TObject* sender) {
            // The cast is unchecked and relies on the hook being called with a collection item as
            // sender.
            FNames.push_back(ItemName(static_cast<TXCollectionItem*>(sender)));
        }
        Names FNames;
    } watcher;
    OnBehaviourRenamed = TNotifyEvent(&watcher, &TWatcher::Renamed);
    auto* item = TTestBehaviour::Create(FObject.Behaviours());
    item->SetName("Walker");
    // The hook outlives this test while watcher is a local, so it must be cleared before watcher
    // goes out of scope.
    OnBehaviourRenamed = {};
    // Creation already fires the hook, with the class display name as the initial name; SetName
    // fires it again once the new name is in place.
    EXPECT_EQ(watcher.FNames, (Names{"Test behaviour", "Walker"}));
}

// The text form of the scene object's stored collections, as hexadecimal bytes.
std::string Hex(const std::string& bytes) {
    std::string text;
    // Unsigned, so bytes from 80 up do not turn negative; each byte gives exactly two digits, "T"
    // becoming 54.
    for (unsigned char b : bytes) text += Format("%.2X", b);
    return text;
}

TEST_F(Behaviours, StoredFormNamesEachClassOnceWithVersionZero) {
    FObject.SetName("Obj");
    FObject.Behaviours();  // empty: nothing written
    FObject.Effects();
    // "Data" is part of both property names, so one search covers both collections.
    EXPECT_EQ(ComponentToText(&FObject).find("Data"), std::string::npos);
    AddNamed<TTestBehaviour>(FObject.Behaviours(), "first");
    AddNamed<TTestBehaviour>(FObject.Behaviours(), "second");
    AddNamed<TTestPreEffect>(FObject.Effects(), "fx");
    const std::string text = ComponentToText(&FObject);
    // count 2; "TTestBehaviour", version 0; class index 0, version 0
    const std::string behaviours =
        "0202"
        "060E" +
        Hex("TTestBehaviour") +
        "0200"
        "0200"
        "0200";
    // 02 precedes a one-byte integer and 06 a string with its length: 0E is 14, the length of
    // either class name. A test class renamed to another length needs a new length byte here.
    const std::string effects =
        "0201"
        "060E" +
        Hex("TTestPreEffect") + "0200";
    // The closing brace directly after the bytes makes any extra trailing data fail the test.
    EXPECT_NE(text.find("BehavioursData = {\n    " + behaviours + "}"), std::string::npos) << text;
    EXPECT_NE(text.find("EffectsData = {\n    " + effects + "}"), std::string::npos) << text;
    EXPECT_LT(text.find("BehavioursData"), text.find("EffectsData"));

    TStepObject read(nullptr);
    ReadComponentFromText(text, &read);
    // Checked through ExistingBehaviours(), as Behaviours() would create an empty collection and
    // hide a failed read.
    ASSERT_NE(read.ExistingBehaviours(), nullptr);
    ASSERT_EQ(read.Behaviours()->Count(), 2);
    // The second item was stored by class index 0 rather than by name, so this shows that the
    // index leads back to the right class.
    EXPECT_TRUE(Is<TTestBehaviour>(read.Behaviours()->Items(1)));
    EXPECT_EQ(read.Behaviours()->Items(1)->Name(), "Test behaviour");  // names are not stored
    ASSERT_EQ(read.Effects()->Count(), 1);
    EXPECT_TRUE(Is<TTestPreEffect>(read.Effects()->Items(0)));
}

TEST_F(Behaviours, StoredVersionOtherThanZeroFails) {
    // One item of a known class, whose version is 0201, that is 1, where the writer puts 0200.
    const std::string text = "object Obj: TStepObject\n  BehavioursData = {0201060E" +
                             Hex("TTestBehaviour") + "0201}\nend\n";
    TStepObject read(nullptr);
    try {
        ReadComponentFromText(text, &read);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        // The failed assertion surfaces as a read error that names the property being read.
        EXPECT_NE(std::string(e.what()).find("BehavioursData: Assertion failure (Kavori, line "),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(Behaviours, AssignCopiesOrDropsTheCollections) {
    AddNamed<TTestBehaviour>(FObject.Behaviours(), "walk");
    TStepObject copy(nullptr);
    // FObject never creates effects, so this collection has to disappear from the copy rather than
    // keep "old".
    AddNamed<TTestPreEffect>(copy.Effects(), "old");
    copy.Assign(&FObject);
    ASSERT_NE(copy.ExistingBehaviours(), nullptr);
    ASSERT_EQ(copy.Behaviours()->Count(), 1);
    EXPECT_EQ(copy.Behaviours()->Items(0)->Name(), "walk");
    // The copy holds an item of its own, not a pointer to the source's item.
    EXPECT_NE(copy.Behaviours()->Items(0), FObject.Behaviours()->Items(0));
    EXPECT_EQ(copy.ExistingEffects(), nullptr);
}

}  // namespace
}  // namespace kavori::test
