/*
 * Exercises the run-time type information that form streaming rests on: metaclasses, checked
 * casts, published properties reached by name, the rule for which properties are stored, and
 * events. TDerivedComponent adds three properties to those of TTestComponent, each with a
 * different rule for defaults, and the tests look these up next to the inherited ones. Property
 * errors are raised as exceptions whose exact text is compared. Events are taken apart into a code
 * and a data part and put together again, the form in which SetMethodProp takes them.
 */
#include <gtest/gtest.h>

#include "platform/Classes.h"
#include "tests/platform/FormTestClasses.h"

namespace kavori::test {
namespace {

class TDerivedComponent : public TTestComponent {
    KAVORI_CLASS(TDerivedComponent, TTestComponent)
public:
    explicit TDerivedComponent(TComponent* owner) : TTestComponent(owner) {}
    int32_t FExtra = 0;
    int32_t Extra() const { return FExtra; }
    void SetExtra(int32_t v) { FExtra = v; }
    uint8_t FSmall = 0;
    uint8_t Small() const { return FSmall; }
    void SetSmall(uint8_t v) { FSmall = v; }
    float FRadius = 0.5f;
    float Radius() const { return FRadius; }
    void SetRadius(float v) { FRadius = v; }
    static void Publish(TPublisher<TDerivedComponent>& p) {
        // Without a default argument the value counts as always stored, even while it is 0.
        p.Integer("Extra", &TDerivedComponent::Extra, &TDerivedComponent::SetExtra);
        // The accessor's type sets the range: uint8_t admits 0 to 255. The trailing 0 is the
        // default, at which the property is not stored.
        p.Integer("Small", &TDerivedComponent::Small, &TDerivedComponent::SetSmall, 0);
        // A Float without a default is normally left out at 0, as Ratio is; the flag has it stored
        // even then.
        p.Float("Radius", &TDerivedComponent::Radius, &TDerivedComponent::SetRadius).AlwaysStored =
            true;
    }
};

TEST(TypInfo, MetaclassesKnowNameParentAndKind) {
    TClass cls = TDerivedComponent::StaticClass();
    EXPECT_EQ(cls->ClassName(), "TDerivedComponent");
    EXPECT_EQ(cls->ClassParent(), TTestComponent::StaticClass());
    EXPECT_TRUE(cls->InheritsFrom(TComponent::StaticClass()));
    EXPECT_TRUE(cls->InheritsFrom(TObject::StaticClass()));
    EXPECT_FALSE(TComponent::StaticClass()->InheritsFrom(cls));
    EXPECT_TRUE(cls->IsComponentClass());
    EXPECT_FALSE(TTestPoint::StaticClass()->IsComponentClass());
    EXPECT_TRUE(TTestPoint::StaticClass()->CanCreate());
    EXPECT_FALSE(TObject::StaticClass()->CanCreate());
    // TObject has a metaclass but cannot be created through it, so Create raises instead of
    // returning null.
    EXPECT_THROW(TObject::StaticClass()->Create(), EConvertError);

    TComponent owner(nullptr);
    // The new object belongs to owner, which is on the stack and frees it at the end of the test.
    TObject* made = cls->Create(&owner);
    EXPECT_EQ(made->ClassType(), cls);
    EXPECT_EQ(made->ClassName(), "TDerivedComponent");
    EXPECT_EQ(static_cast<TComponent*>(made)->Owner(), &owner);
}

TEST(TypInfo, CheckedCastsRaiseInvalidCast) {
    TTestComponent component(nullptr);
    TObject* object = &component;
    EXPECT_EQ(As<TComponent>(object), &component);
    // A null pointer passes the cast unchanged, so a null result does not mean a wrong type; that
    // raises.
    EXPECT_EQ(As<TTestComponent>(static_cast<TObject*>(nullptr)), nullptr);
    EXPECT_TRUE(Is<TPersistent>(object));
    EXPECT_FALSE(Is<TDerivedComponent>(object));
    try {
        As<TDerivedComponent>(object);
        FAIL();
    } catch (const EInvalidCast& e) {
        EXPECT_EQ(e.Message(), "Invalid class typecast");
    }
}

TEST(TypInfo, PropertiesFollowTheParentsInDeclarationOrder) {
    std::vector<std::string> names;
    for (const TPropInfo* info : TDerivedComponent::StaticClass()->Properties())
        names.push_back(info->Name);
    // Inherited properties come before the class's own, each group in the order it was published.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Name", "Tag", "Count", "Scale", "Ratio", "Enabled", "Mode",
                                        "Options", "Caption", "Position", "Items", "Buddy",
                                        "OnChange", "OnMouse", "Extra", "Small", "Radius"}));
    // The object lives only until the end of this statement; the property record belongs to the
    // class and outlasts it. The lower-case name shows that the lookup ignores case.
    const TPropInfo* ratio = GetPropInfo(&*std::make_unique<TDerivedComponent>(nullptr), "ratio");
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ratio->FloatType, ftSingle);
    EXPECT_EQ(TDerivedComponent::StaticClass()->FindProperty("Position")->PropClass(),
              TTestPoint::StaticClass());
}

TEST(TypInfo, PropertiesAreReadAndWrittenByName) {
    TDerivedComponent c(nullptr);
    SetOrdProp(&c, "Count", 42);
    SetFloatProp(&c, "Scale", 2.5);
    SetStrProp(&c, "Caption", "x");
    SetEnumProp(&c, "Mode", "tmSecond");
    SetEnumProp(&c, "Options", "[toBeta, toGamma]");
    SetEnumProp(&c, "Enabled", "False");
    EXPECT_EQ(c.Count(), 42);
    EXPECT_EQ(GetFloatProp(&c, "Scale"), 2.5);
    EXPECT_EQ(GetStrProp(&c, "Caption"), "x");
    EXPECT_EQ(GetEnumProp(&c, "Mode"), "tmSecond");
    // A set is accepted with a space after the comma but given back without it.
    EXPECT_EQ(GetEnumProp(&c, "Options"), "[toBeta,toGamma]");
    EXPECT_EQ(GetOrdProp(&c, "Enabled"), 0);
    EXPECT_EQ(GetObjectProp(&c, "Position"), &c.FPosition);

    TTestForm form(nullptr);
    // The event travels through the property as an untyped pair of code and object; calling
    // FOnChange afterwards shows that the pair still reaches the form.
    SetMethodProp(&c, "OnChange", TNotifyEvent(&form, &TTestForm::HandleChange).AsMethod());
    c.FOnChange(&c);
    EXPECT_EQ(form.FChanges, 1);
    EXPECT_EQ(GetMethodProp(&c, "OnChange").Data, &form);

    struct TCase {
        std::function<void()> Call;
        const char* Message;
    };
    // Each call must raise with just this text. 256 is one more than the uint8_t behind Small can
    // hold, and 2 is no Boolean; neither is cut down to fit.
    const TCase errors[] = {
        {[&] { SetOrdProp(&c, "Nope", 1); }, "Property Nope does not exist"},
        {[&] { SetOrdProp(&c, "Caption", 1); }, "Property Caption is not of the kind asked for"},
        {[&] { SetOrdProp(&c, "Small", 256); }, "Value 256 out of range for property Small"},
        {[&] { SetOrdProp(&c, "Enabled", 2); }, "Value 2 out of range for property Enabled"},
        {[&] { SetEnumProp(&c, "Mode", "tmNone"); }, "Invalid value tmNone for property Mode"},
        {[&] { SetEnumProp(&c, "Options", "[toBeta"); },
         "Invalid value [toBeta for property Options"},
        {[&] { SetObjectProp(&c, "Position", nullptr); }, "Property Position is read-only"},
        {[&] { SetObjectProp(&c, "Buddy", &form); }, "Invalid class typecast"},
    };
    for (const TCase& e : errors) {
        try {
            e.Call();
            ADD_FAILURE() << e.Message;
        } catch (const Exception& x) {
            EXPECT_EQ(x.Message(), e.Message);
        }
    }
}

TEST(TypInfo, StoredFollowsDefaultsAndPredicates) {
    TDerivedComponent c(nullptr);
    auto stored = [&](const char* name) { return IsStoredProp(&c, *GetPropInfo(&c, name)); };
    struct TCase {
        const char* Name;
        bool Initially;
        std::function<void()> Change;
    };
    const TCase cases[] = {
        {"Count", false, [&] { c.SetCount(1); }},
        {"Scale", false, [&] { c.SetScale(0); }},     // default 1
        {"Ratio", false, [&] { c.SetRatio(0.5f); }},  // no default: written unless 0
        {"Enabled", false, [&] { c.SetEnabled(false); }},
        {"Mode", false, [&] { c.SetMode(tmThird); }},
        {"Options", false, [&] { c.SetOptions({toBeta}); }},
        {"Caption", false, [&] { c.SetCaption("x"); }},
        {"Extra", true, [] {}},                     // no default: always written
        {"Radius", true, [&] { c.SetRadius(0); }},  // always written, 0 too
        {"Buddy", false, [&] { c.SetBuddy(&c); }},
        {"Items", false, [&] { c.FItems.Add(); }},
        {"Name", false, [&] { c.SetName("A"); }},  // never: the header holds it
    };
    // These checks must all come before the changes, since the cases act on the same component.
    for (const TCase& e : cases) EXPECT_EQ(stored(e.Name), e.Initially) << e.Name;
    for (const TCase& e : cases) e.Change();
    for (const TCase& e : cases) EXPECT_EQ(stored(e.Name), std::string(e.Name) != "Name") << e.Name;
    // Buddy was set to the component itself, and the reference is dropped before the destructor
    // runs.
    c.SetBuddy(nullptr);
}

TEST(TypInfo, EventsCompareAndCallTheirHandler) {
    TTestForm form(nullptr), other(nullptr);
    TNotifyEvent empty;
    TNotifyEvent a(&form, &TTestForm::HandleChange);
    EXPECT_FALSE(static_cast<bool>(empty));
    empty(&form);  // does nothing
    EXPECT_TRUE(static_cast<bool>(a));
    EXPECT_EQ(a, TNotifyEvent(&form, &TTestForm::HandleChange));
    EXPECT_NE(a, TNotifyEvent(&other, &TTestForm::HandleChange));
    EXPECT_EQ(TNotifyEvent::FromMethod(a.AsMethod()), a);
    a(&form);
    EXPECT_EQ(form.FChanges, 1);
    const TMethodEntry* m = TTestForm::StaticClass()->FindMethod("handlemouse");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*m->EventType, typeid(TMouseEvent));
    // Code alone has no object to run on, so the form is paired with it here.
    TMouseEvent::FromMethod({&form, m->Code})(&form, 5, 6);
    EXPECT_EQ(form.FLastX, 5);
    EXPECT_EQ(TTestForm::StaticClass()->FindMethod(m->Code, typeid(TMouseEvent)), m);
    // The address matches but the event type does not, and a lookup by address must respect both.
    EXPECT_EQ(TTestForm::StaticClass()->FindMethod(m->Code, typeid(TNotifyEvent)), nullptr);
}

TEST(TypInfo, IdentifiersAndNamesCompareWithoutCase) {
    EXPECT_TRUE(SameText("Cube1", "CUBE1"));
    EXPECT_FALSE(SameText("Cube1", "Cube2"));
    for (const char* good : {"a", "_x", "Cube1", "A_b_9"}) EXPECT_TRUE(IsValidIdent(good)) << good;
    // The last one is a letter outside ASCII, which identifiers do not admit.
    for (const char* bad : {"", "1a", "a b", "a.b", "a-b", "\xC3\xA9"})
        EXPECT_FALSE(IsValidIdent(bad)) << bad;
}

}  // namespace
}  // namespace kavori::test
