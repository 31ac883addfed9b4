/*
 * Checks that values and component trees survive the binary form stream and its text counterpart,
 * and that bad input fails with a precise message. The first tests work on single values: the
 * bytes TWriter produces for them and what TReader accepts or refuses. The FormStream fixture then
 * registers the test classes, fills a form through Populate, writes it and reads it into another
 * form, where references, events and Loaded calls can be inspected. BadStream builds on that
 * fixture and reads broken streams into an empty form, expecting an EFilerError and a form that is
 * still empty. Component classes defined among the tests have to be registered before a stream
 * that names them is read.
 */
#include <gtest/gtest.h>

#include "tests/support/ByteStrings.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/platform/FormTestClasses.h"

namespace kavori::test {
namespace {

// Runs the callback against a writer on a fresh stream, so the returned bytes hold the output of
// that one callback and nothing from an earlier case.
template <class F>
std::string Written(F write) {
    TStringStream stream;
    TWriter writer(stream);
    write(writer);
    // The string is taken while the writer still exists, so the comparison holds only if the
    // writer has passed its bytes on by then and does not wait for its destructor.
    return stream.DataString();
}

struct TEncodingCase {
    const char* What;
    // A std::function lets capturing lambdas, which the two long-string cases need, share one
    // array with the captureless ones.
    std::function<void(TWriter&)> Write;
    std::string Expected;
};

TEST(Filer, ValuesAreEncodedByteForByte) {
    // 255 is the largest length that fits the one-byte count after tag 6. At 256 the writer has to
    // change to tag 12 with a four-byte count, low byte first: 0, 1, 0, 0.
    const std::string long256(256, 'x');
    const std::string short255(255, 'y');
    // The integer cases sit on both sides of each width limit, since the writer picks the
    // narrowest form: 127 fits one byte after tag 2, 128 needs two after tag 3, and 32768 needs
    // four after tag 4. The extended values carry a 64-bit mantissa, then sign and exponent: -2.5
    // is -1.25 * 2^1, so the mantissa starts with 0xA0 and the last two bytes are 0x00, 0xC0. A
    // string is tagged 20 when its non-ASCII bytes are valid UTF-8; a lone 0xE9 is not, so it
    // stays a tag 6 string.
    const TEncodingCase cases[] = {
        {"int 0", [](TWriter& w) { w.WriteInteger(0); }, Bytes({2, 0})},
        {"int 127", [](TWriter& w) { w.WriteInteger(127); }, Bytes({2, 0x7F})},
        {"int -128", [](TWriter& w) { w.WriteInteger(-128); }, Bytes({2, 0x80})},
        {"int 128", [](TWriter& w) { w.WriteInteger(128); }, Bytes({3, 0x80, 0})},
        {"int -32768", [](TWriter& w) { w.WriteInteger(-32768); }, Bytes({3, 0, 0x80})},
        {"int 32768", [](TWriter& w) { w.WriteInteger(32768); }, Bytes({4, 0, 0x80, 0, 0})},
        {"int -32769", [](TWriter& w) { w.WriteInteger(-32769); },
         Bytes({4, 0xFF, 0x7F, 0xFF, 0xFF})},
        {"ascii string", [](TWriter& w) { w.WriteString("abc"); }, Bytes({6, 3, 'a', 'b', 'c'})},
        {"255 chars", [&](TWriter& w) { w.WriteString(short255); }, Bytes({6, 255}) + short255},
        {"256 chars", [&](TWriter& w) { w.WriteString(long256); },
         Bytes({12, 0, 1, 0, 0}) + long256},
        {"utf-8 string", [](TWriter& w) { w.WriteString("\xC3\xA9"); },
         Bytes({20, 2, 0, 0, 0, 0xC3, 0xA9})},
        {"8-bit bytes", [](TWriter& w) { w.WriteString("\xE9"); }, Bytes({6, 1, 0xE9})},
        {"false", [](TWriter& w) { w.WriteBoolean(false); }, Bytes({8})},
        {"true", [](TWriter& w) { w.WriteBoolean(true); }, Bytes({9})},
        {"list begin", [](TWriter& w) { w.WriteListBegin(); }, Bytes({1})},
        {"list end", [](TWriter& w) { w.WriteListEnd(); }, Bytes({0})},
        {"extended 1", [](TWriter& w) { w.WriteFloat(1.0); },
         Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {"extended -2.5", [](TWriter& w) { w.WriteFloat(-2.5); },
         Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0})},
        {"single 1", [](TWriter& w) { w.WriteSingle(1.0f); }, Bytes({15, 0, 0, 0x80, 0x3F})},
        {"ident", [](TWriter& w) { w.WriteIdent("alTop"); },
         Bytes({7, 5, 'a', 'l', 'T', 'o', 'p'})},
        {"nil", [](TWriter& w) { w.WriteIdent("nil"); }, Bytes({13})},
        {"binary", [](TWriter& w) { w.WriteBinary("\x01\x02", 2); }, Bytes({10, 2, 0, 0, 0, 1, 2})},
        {"set",
         [](TWriter& w) {
             // Set members are stored as length-prefixed names without a tag of their own, and a
             // zero length closes the set. An empty member name would therefore read as the end.
             w.WriteSet({"a", "bc"});
         },
         Bytes({11, 1, 'a', 2, 'b', 'c', 0})},
        {"signature", [](TWriter& w) { w.WriteSignature(); }, "TPF0"},
    };
    for (const TEncodingCase& c : cases) EXPECT_EQ(Written(c.Write), c.Expected) << c.What;
}

TEST(Filer, ReaderTakesEveryIntegerWidthAndIntegersForFloats) {
    // The values lie back to back, so the reads below must follow this order and consume exactly
    // their own bytes. For example 2, 0xFF is -1, then 3, 0x00, 0x80 is -32768, and 4, 0x78, 0x56,
    // 0x34, 0x12 is 0x12345678 with the low byte first.
    TStringStream stream(
        Bytes({2, 0xFF, 3,    0x00, 0x80, 4, 0x78, 0x56, 0x34, 0x12, 2, 100,  3,    180, 0, 15,
               0, 0,    0xC0, 0x3F, 9,    8, 20,   2,    0,    0,    0, 0xC3, 0xA9, 6,   1, 0xE9}));
    TReader reader(stream);
    EXPECT_EQ(reader.ReadInteger(), -1);
    EXPECT_EQ(reader.ReadInteger(), -32768);
    EXPECT_EQ(reader.ReadInteger(), 0x12345678);
    // The stream holds an integer here (2, 100), and the next read meets another (3, 180, 0).
    // Float reads must accept integers because whole float properties are stored that way, as
    // IntegralFloatsAreStoredAsIntegers shows.
    EXPECT_EQ(reader.ReadFloat(), 100.0);
    EXPECT_EQ(reader.ReadSingle(), 180.0f);
    // Tag 15 holds a four-byte single; 0x3FC00000 is 1.5. ReadFloat takes it although it returns a
    // double, and no rounding occurs because a single always fits a double.
    EXPECT_EQ(reader.ReadFloat(), 1.5);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean());
    EXPECT_EQ(reader.ReadString(), "\xC3\xA9");
    // The stored value is the single byte 0xE9 under tag 6. The reader takes it as the character
    // U+00E9 and returns its two UTF-8 bytes, so writing the result again would use tag 20 rather
    // than tag 6.
    EXPECT_EQ(reader.ReadString(), "\xC3\xA9") << "8-bit characters come back as UTF-8";
    EXPECT_THROW(reader.ReadValue(), EReadError) << "end of stream";
}

TEST(Filer, ReaderRejectsValuesOfTheWrongType) {
    struct TCase {
        std::string Bytes;
        std::function<void(TReader&)> Read;
    };
    // Besides plain tag mismatches, some cases have the right tag and bad contents: 0xFF is not
    // valid UTF-8 under tag 20, a tag 12 string claims 2147483647 bytes but has one, a binary
    // length has its top bit set, and a four-byte integer stops after two. They must all end in
    // EReadError, just like a wrong type.
    const TCase cases[] = {
        {Bytes({6, 1, 'a'}), [](TReader& r) { r.ReadInteger(); }},
        {Bytes({2, 1}), [](TReader& r) { r.ReadString(); }},
        {Bytes({9}), [](TReader& r) { r.ReadFloat(); }},
        {Bytes({2, 1}), [](TReader& r) { r.ReadListBegin(); }},
        {Bytes({1}), [](TReader& r) { r.ReadListEnd(); }},
        {Bytes({20, 1, 0, 0, 0, 0xFF}), [](TReader& r) { r.ReadString(); }},
        {Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), [](TReader& r) { r.ReadString(); }},
        {Bytes({10, 0, 0, 0, 0x80}), [](TReader& r) { r.ReadBinary(); }},
        {Bytes({4, 1, 2}), [](TReader& r) { r.ReadInteger(); }},
        {"TPF1", [](TReader& r) { r.ReadSignature(); }},
    };
    for (const TCase& c : cases) {
        TStringStream stream(c.Bytes);
        TReader reader(stream);
        EXPECT_THROW(c.Read(reader), EReadError) << testing::PrintToString(c.Bytes);
    }
}

TEST(Filer, ExtendedFloatsConvertExactlyBothWays) {
    // An extended has a 64-bit mantissa and a 15-bit exponent, so it can hold any finite double
    // exactly. 1e-310 is the delicate one: it is subnormal as a double but normal as an extended,
    // so the mantissa must be shifted one way and back again without losing bits.
    const double values[] = {
        0.0,          -0.0,    1.0,     -2.5,   M_PI,
        1e-310,       DBL_MIN, DBL_MAX, -1e300, std::numeric_limits<double>::infinity(),
        123456789.125};
    for (double value : values) {
        uint8_t bytes[10];
        DoubleToExtended(value, bytes);
        double back = ExtendedToDouble(bytes);
        EXPECT_EQ(back, value);
        // Comparing values is not enough, because 0.0 == -0.0 is true; only the sign bit tells
        // whether the negative zero survived.
        EXPECT_EQ(std::signbit(back), std::signbit(value));
    }
    // NaN is kept out of the table above because it compares unequal even to itself, so it needs
    // isnan.
    uint8_t nan[10];
    DoubleToExtended(std::nan(""), nan);
    EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
    // Beyond double's range: 2^10000 overflows, 2^-10000 underflows.
    const uint8_t huge[10] = {
        0, 0, 0, 0, 0, 0, 0, 0x80, uint8_t((16383 + 10000) & 0xFF), uint8_t((16383 + 10000) >> 8)};
    // The last two bytes are the exponent with a bias of 16383, low byte first, and the 0x80
    // before them is the leading mantissa bit of 1.0. Here 16383 - 10000 = 6383 = 0x18EF gives
    // 0xEF, 0x18; for the huge value 26383 = 0x670F gives 0x0F, 0x67.
    const uint8_t tiny[10] = {
        0, 0, 0, 0, 0, 0, 0, 0x80, uint8_t((16383 - 10000) & 0xFF), uint8_t((16383 - 10000) >> 8)};
    EXPECT_TRUE(std::isinf(ExtendedToDouble(huge)));
    EXPECT_EQ(ExtendedToDouble(tiny), 0.0);
}

// A form with two components, one nested in the other, with every kind of property set.
class FormStream : public ::testing::Test {
protected:
    // Reading creates components from the class names in the stream, so the classes must be known
    // first. This runs before each test of the fixture and those derived from it, so registering
    // the same classes repeatedly has to be harmless.
    void SetUp() override { RegisterTestClasses(); }

    // Both components are owned by the form, which is why nothing here deletes them. The form's
    // First and Second fields are never assigned here, yet tests read them afterwards: they are
    // filled as a consequence of the names given, so the names must match the fields.
    static void Populate(TTestForm& form) {
        form.SetName("Form1");
        form.SetTop(195);
        auto* first = new TTestComponent(&form);
        first->SetName("First");
        // Lies outside the range -32768 to 32767, so it exercises the four-byte integer form. The
        // fractions below, 0.25, 1.5 and 2.5, are exact in binary, which lets the tests compare
        // them with plain equality.
        first->SetCount(-70000);
        first->SetScale(0.25);
        first->SetRatio(1.5f);
        first->SetEnabled(false);
        first->SetMode(tmThird);
        first->SetOptions({toAlpha, toGamma});
        first->SetCaption("It's \xC3\xA9t\xC3\xA9");
        first->SetTag(7);
        // An untouched position is {0, 0, 0, 1}, as the text in DefaultsAreNotWritten shows, so
        // changing elements 0 and 3 makes both differ from what a new component already holds.
        first->FPosition.V[0] = 1;
        first->FPosition.V[3] = 2.5f;
        auto* second = new TTestComponent(&form);
        second->SetName("Second");
        // The parent decides the nesting in the stream while the owner stays the form, so Second
        // is written inside First. Its Buddy then points back to a component that has already been
        // read.
        second->SetParent(first);
        second->SetBuddy(first);
        second->SetScale(100);
        second->FOnChange = TNotifyEvent(&form, &TTestForm::HandleChange);
        second->FOnMouse = TMouseEvent(&form, &TTestForm::HandleMouse);
        auto* item = static_cast<TTestItem*>(first->FItems.Add());
        item->SetCaption("one");
        // This is a reference in the other direction: the items belong to First's properties,
        // which come before the nested Second, so the target does not exist yet when the item is
        // read.
        item->SetTarget(second);
        static_cast<TTestItem*>(first->FItems.Add())->SetValue(2);
    }

    static std::string Write(TComponent* root) {
        TStringStream stream;
        WriteComponentToStream(stream, root);
        return stream.DataString();
    }
};

TEST_F(FormStream, TreeWrittenAndReadBackIsEqual) {
    TTestForm source(nullptr);
    Populate(source);
    std::string bytes = Write(&source);

    TTestForm form(nullptr);
    TStringStream stream(bytes);
    // The reader fills the form it is given and returns that same form; it does not create another
    // one.
    ASSERT_EQ(ReadComponentFromStream(stream, &form), &form);
    ASSERT_NE(form.First, nullptr);
    ASSERT_NE(form.Second, nullptr);
    EXPECT_EQ(form.Name(), "Form1");
    EXPECT_EQ(form.Top(), 195);
    TTestComponent& first = *form.First;
    EXPECT_EQ(first.Count(), -70000);
    EXPECT_EQ(first.Scale(), 0.25);
    EXPECT_EQ(first.Ratio(), 1.5f);
    EXPECT_FALSE(first.Enabled());
    EXPECT_EQ(first.Mode(), tmThird);
    EXPECT_EQ(first.Options(), (TTestOptions{toAlpha, toGamma}));
    EXPECT_EQ(first.Caption(), "It's \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(first.Tag(), 7);
    EXPECT_EQ(first.FPosition.V[0], 1);
    EXPECT_EQ(first.FPosition.V[3], 2.5f);
    ASSERT_EQ(first.FItems.Count(), 2);
    EXPECT_EQ(static_cast<TTestItem*>(first.FItems.Items(0))->Caption(), "one");
    EXPECT_EQ(static_cast<TTestItem*>(first.FItems.Items(0))->Target(), form.Second);
    EXPECT_EQ(static_cast<TTestItem*>(first.FItems.Items(1))->Value(), 2);
    TTestComponent& second = *form.Second;
    EXPECT_EQ(second.FParent, &first);
    EXPECT_EQ(second.Buddy(), &first);
    EXPECT_EQ(second.Scale(), 100);
    // Calling the events shows more than that they are set: the counters checked are those of the
    // new form, so the handlers must have been bound to it and not to the source form.
    second.FOnChange(&second);
    second.FOnMouse(&second, 3, 4);
    EXPECT_EQ(form.FChanges, 1);
    EXPECT_EQ(form.FLastX, 3);
    EXPECT_EQ(form.FLastY, 4);
    // Writing the copy again and comparing the bytes also covers written properties that have no
    // check of their own above, along with their order.
    EXPECT_EQ(Write(&form), bytes);
}

TEST_F(FormStream, ReferencesAreResolvedBeforeLoadedRunsOncePerComponent) {
    // Second refers to a component that comes later in the stream.
    const std::string text =
        "object Form1: TTestForm\n"
        "  object Second: TTestComponent\n"
        "    Buddy = First\n"
        "    OnChange = HandleChange\n"
        "  end\n"
        "  object First: TTestComponent\n"
        "  end\n"
        "end\n";
    TTestForm form(nullptr);
    ReadComponentFromText(text, &form);
    ASSERT_NE(form.Second, nullptr);
    EXPECT_EQ(form.Second->Buddy(), form.First);
    // The component records this inside Loaded, so it shows the order: references are resolved
    // first, and only then is Loaded called. Checking Buddy after the read could not reveal a
    // wrong order.
    EXPECT_TRUE(form.Second->FBuddyResolvedAtLoaded);
    EXPECT_TRUE(static_cast<bool>(form.Second->FOnChange));
    for (TTestComponent* c : {form.First, form.Second}) {
        EXPECT_EQ(c->FLoadedCalls, 1);
        // Also recorded during the call: csLoading must already be gone when Loaded runs, not
        // merely once the read has returned.
        EXPECT_FALSE(c->FLoadingAtLoaded);
        EXPECT_FALSE(c->ComponentState().Contains(csLoading));
        EXPECT_FALSE(c->ComponentState().Contains(csReading));
    }
    EXPECT_FALSE(form.ComponentState().Contains(csLoading));
}

TEST_F(FormStream, DefaultsAreNotWritten) {
    TTestForm form(nullptr);
    form.SetName("Form1");
    (new TTestComponent(&form))->SetName("Plain");
    // Only Top and Position.Coordinates appear for these fresh objects, so a default of 0 does not
    // keep Top out. The 16 bytes are four singles, low byte first: three zeros and 00 00 80 3F,
    // which is 1.0.
    EXPECT_EQ(ComponentToText(&form),
              "object Form1: TTestForm\n"
              "  Top = 0\n"
              "  object Plain: TTestComponent\n"
              "    Position.Coordinates = {\n"
              "      0000000000000000000000000000803F}\n"
              "  end\n"
              "end\n");
}

TEST_F(FormStream, IntegralFloatsAreStoredAsIntegers) {
    TTestForm form(nullptr);
    auto* c = new TTestComponent(&form);
    c->SetScale(100);
    c->SetRatio(180);
    std::string bytes = Write(&form);
    // The property name comes with its length, then the value: 100 fits one byte after tag 2,
    // while 180 is above 127 and needs two after tag 3. The reader has to accept integers for
    // float properties for this to work.
    EXPECT_NE(bytes.find(Bytes({5, 'S', 'c', 'a', 'l', 'e', 2, 100})), std::string::npos);
    EXPECT_NE(bytes.find(Bytes({5, 'R', 'a', 't', 'i', 'o', 3, 180, 0})), std::string::npos);
}

TEST_F(FormStream, DestroyingAReferencedComponentClearsTheReference) {
    TTestForm form(nullptr);
    Populate(form);
    // The pointer is taken before the deletion. Second remains valid because the form owns it;
    // First was only its parent and its buddy.
    TTestComponent* second = form.Second;
    delete form.First;
    EXPECT_EQ(form.First, nullptr) << "the owner's field is cleared";
    EXPECT_EQ(second->Buddy(), nullptr);
    EXPECT_EQ(second->FParent, nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST_F(FormStream, NestedComponentsMayBelongToTheOwnerOfTheirContainer) {
    TTestForm form(nullptr);
    form.SetName("Form1");
    auto* scene = new TTestScene(&form);
    scene->SetName("Scene1");
    // This component is not part of the text. The Buddy reference below can be resolved only if
    // the search covers the components of the scene's owner, not just what was read from the
    // stream.
    auto* other = new TTestComponent(&form);
    other->SetName("Second");
    const std::string text =
        "object Scene1: TTestScene\n"
        "  object First: TTestComponent\n"
        "    Buddy = Second\n"
        "  end\n"
        "end\n";
    // The scene is the root of this read, yet the new component is owned by the form and merely
    // parented to the scene. That is why the form's First field is filled and the scene's own
    // component count stays 0.
    ReadComponentFromText(text, scene);
    ASSERT_NE(form.First, nullptr);
    EXPECT_EQ(form.First->Owner(), &form);
    EXPECT_EQ(form.First->FParent, scene);
    EXPECT_EQ(form.First->Buddy(), other);
    EXPECT_EQ(scene->ComponentCount(), 0);
}

TEST_F(FormStream, InheritedComponentsAreReadIntoTheExistingOnes) {
    TTestForm form(nullptr);
    auto* made = new TTestComponent(&form);
    made->SetName("First");
    // With "inherited" the reader looks up an existing component by name and sets its properties
    // instead of creating one, so the count stays 1 and the pointer held in made remains the same
    // object. An unknown name is an error, not a reason to create it.
    ReadComponentFromText(
        "object Form1: TTestForm\n  inherited First: TTestComponent\n    Count = 5\n  end\nend\n",
        &form);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(made->Count(), 5);
    EXPECT_EQ(made->FLoadedCalls, 1);
    EXPECT_THROW(
        ReadComponentFromText(
            "object Form1: TTestForm\n  inherited Missing: TTestComponent\n  end\nend\n", &form),
        EReadError);
    EXPECT_EQ(form.ComponentCount(), 1) << "an inherited component is not removed on failure";
}

TEST_F(FormStream, RootOfTheStreamsClassIsCreatedWhenNoneIsGiven) {
    TTestForm source(nullptr);
    Populate(source);
    TStringStream stream(Write(&source));
    // With no root given, the class name in the stream decides what is created, and the caller
    // owns the result, hence the unique_ptr.
    std::unique_ptr<TComponent> root(ReadComponentFromStream(stream, nullptr));
    auto* form = As<TTestForm>(root.get());
    ASSERT_NE(form->Second, nullptr);
    EXPECT_EQ(form->Second->Buddy(), form->First);
}

// Keeps a list of values that are not published, as the custom property "Values".
class TCustomComponent : public TComponent {
    KAVORI_CLASS(TCustomComponent, TComponent)
public:
    explicit TCustomComponent(TComponent* owner) : TComponent(owner) {}
    std::vector<std::string> FValues;
    // One definition serves both directions: the first callback runs when reading, the second when
    // writing, and the last argument tells whether there is anything to write. With no values the
    // property is left out altogether.
    void DefineProperties(TFiler& filer) override {
        filer.DefineProperty(
            "Values",
            [this](TReader& r) {
                // The begin and end markers must be paired exactly as the write callback pairs
                // them. A skipped end marker would be taken for the start of whatever follows the
                // property.
                r.ReadListBegin();
                while (!r.EndOfList()) FValues.push_back(r.ReadString());
                r.ReadListEnd();
            },
            [this](TWriter& w) {
                w.WriteListBegin();
                for (const std::string& v : FValues) w.WriteString(v);
                w.WriteListEnd();
            },
            !FValues.empty());
    }
};

TEST_F(FormStream, CustomPropertiesAreWrittenWhenTheyHaveData) {
    // Needed for the read at the end of the test, which has to create the component from its class
    // name.
    RegisterClass(TCustomComponent::StaticClass());
    TTestForm form(nullptr);
    form.SetName("Form1");
    auto* custom = new TCustomComponent(&form);
    custom->SetName("Custom");
    const std::string empty =
        "object Form1: TTestForm\n  Top = 0\n  object Custom: TCustomComponent\n  end\nend\n";
    EXPECT_EQ(ComponentToText(&form), empty);
    custom->FValues = {"a", "b"};
    std::string text = ComponentToText(&form);
    EXPECT_NE(text.find("Values = (\n      'a'\n      'b')"), std::string::npos) << text;
    TTestForm back(nullptr);
    ReadComponentFromText(text, &back);
    EXPECT_EQ(As<TCustomComponent>(back.FindComponent("Custom"))->FValues, custom->FValues);
}

// Every failure leaves the form as it was before the read: no component of the stream in it.
class BadStream : public FormStream {
protected:
    // Takes a part of the expected message, so cases need not repeat the whole text. Only
    // EFilerError and types derived from it count as the expected failure; any other exception
    // escapes and fails the test.
    void ExpectFailure(const std::string& bytes, const std::string& messagePart) {
        TTestForm form(nullptr);
        TStringStream stream(bytes);
        try {
            ReadComponentFromStream(stream, &form);
            ADD_FAILURE() << "no error for " << messagePart;
        } catch (const EFilerError& e) {
            EXPECT_NE(e.Message().find(messagePart), std::string::npos) << e.Message();
        }
        // The form starts without components, so a count of 0 means that whatever was created
        // before the error has been removed again.
        EXPECT_EQ(form.ComponentCount(), 0) << messagePart;
        EXPECT_EQ(form.First, nullptr);
        EXPECT_FALSE(form.ComponentState().Contains(csLoading));
    }
    void ExpectTextFailure(const std::string& text, const std::string& messagePart) {
        // The conversion happens outside the try block of ExpectFailure, so the text itself must
        // be well formed; the error has to come from reading the binary result.
        ExpectFailure(ObjectTextToBinary(text), messagePart);
    }
};

TEST_F(BadStream, EveryTruncationIsAReadError) {
    TTestForm source(nullptr);
    Populate(source);
    std::string bytes = Write(&source);
    // Tries every proper prefix, from no bytes up to all but the last, and leaves out the full
    // length because that one is valid. Even one missing end marker must be noticed, and each
    // prefix gets a new form so leftovers cannot hide.
    for (size_t length = 0; length < bytes.size(); ++length) {
        TTestForm form(nullptr);
        TStringStream stream(bytes.substr(0, length));
        EXPECT_THROW(ReadComponentFromStream(stream, &form), EReadError) << length;
        EXPECT_EQ(form.ComponentCount(), 0) << length;
    }
}

TEST_F(BadStream, WrongContentNamesWhatFailed) {
    const std::string head = "object Form1: TTestForm\n";
    struct TCase {
        std::string Text;
        std::string Message;
    };
    // Each text closes its own objects, as the head leaves Form1 open. The case with Count = 1 in
    // First and Scale = x in Second checks that the error names the component being read at that
    // moment and not the previous one.
    const TCase cases[] = {
        {head + "object A: TNope\nend\nend\n", "Class TNope not found"},
        {head + "object First: TTestComponent\nBogus = 1\nend\nend\n",
         "Error reading First.Bogus: Property Bogus does not exist"},
        {head + "object First: TTestComponent\nCount = 'x'\nend\nend\n", "First.Count"},
        {head + "object First: TTestComponent\nMode = tmFourth\nend\nend\n",
         "Invalid property value tmFourth"},
        {head + "object First: TTestComponent\nOptions = [toDelta]\nend\nend\n", "toDelta"},
        {head + "object First: TTestComponent\nEnabled = 1\nend\nend\n", "First.Enabled"},
        {head + "object First: TTestComponent\nPosition.Coordinates = {00}\nend\nend\n",
         "Coordinates need 16 bytes"},
        {head + "object First: TTestComponent\nPosition.Bogus = 1\nend\nend\n", "Position.Bogus"},
        {head + "object First: TTestComponent\nCaption.Bogus = 1\nend\nend\n",
         "Invalid property path"},
        {head + "object First: TTestComponent\nBuddy = Nobody\nend\nend\n",
         "Unresolved reference to Nobody"},
        {head + "object First: TTestComponent\nOnChange = Missing\nend\nend\n",
         "Method Missing not found in TTestForm"},
        {head + "object First: TTestComponent\nOnChange = HandleMouse\nend\nend\n",
         "does not fit event OnChange"},
        {head + "object First: TTestComponent\nend\nobject First: TTestComponent\nend\nend\n",
         "A component named First already exists"},
        {head + "object First: TTestForm\nend\nend\n", "its field needs a TTestComponent"},
        {head + "object First: TTestComponent\nItems = <item Bogus = 1 end>\nend\nend\n",
         "Property Bogus does not exist"},
        {head + "object First: TTestComponent\nItems = <>\nItems = <>\nend\nend\n",
         "Collection given twice"},
        {head + "object First: TTestComponent\nCount = 1\nend\nobject Second: "
                "TTestComponent\nScale = x\nend\nend\n",
         "Second.Scale"},
        {"object Form1: TTestComponent\nend\n", "Stream holds a TTestComponent, not a TTestForm"},
    };
    for (const TCase& c : cases) ExpectTextFailure(c.Text, c.Message);
}

// Keeps a number in a binary property that it reads with a reader of its own.
class TPackedComponent : public TComponent {
    KAVORI_CLASS(TPackedComponent, TComponent)
public:
    explicit TPackedComponent(TComponent* owner) : TComponent(owner) {}
    int32_t FNumber = 0;
    void DefineProperties(TFiler& filer) override {
        TComponent::DefineProperties(filer);
        // The callbacks get a stream that holds just this property's data, so the inner reader
        // counts offsets from 0 there. The number is stored as a tagged integer, for example 5 as
        // the bytes 2, 5, and a number of 0 writes no property.
        filer.DefineBinaryProperty(
            "Packed", [this](TStream& s) { FNumber = TReader(s).ReadInteger(); },
            [this](TStream& s) { TWriter(s).WriteInteger(FNumber); }, FNumber != 0);
    }
};

// The whole message: the component and property, what the property takes and what the stream
// holds (by name), and the line of the text the stream was made of.
TEST_F(BadStream, MessagesNameThePropertyBothKindsAndTheLine) {
    RegisterClass(TPackedComponent::StaticClass());
    const std::string head = "object Form1: TTestForm\nobject First: TTestComponent\n";
    const std::string invalid = "Invalid property value: ";
    struct TCase {
        std::string Lines;  // from line 3 on
        std::string Message;
    };
    const TCase cases[] = {
        {"Enabled = 1", "Error reading First.Enabled: " + invalid +
                            "Boolean (False or True) expected, found integer (line 3)"},
        {"Count = 'x'",
         "Error reading First.Count: " + invalid + "integer expected, found string (line 3)"},
        {"Scale = tmFirst",
         "Error reading First.Scale: " + invalid + "number expected, found identifier (line 3)"},
        {"Mode = 2",
         "Error reading First.Mode: " + invalid + "identifier expected, found integer (line 3)"},
        {"Options = 1",
         "Error reading First.Options: " + invalid + "set expected, found integer (line 3)"},
        {"Caption = 1.5", "Error reading First.Caption: " + invalid +
                              "string expected, found extended float (line 3)"},
        {"Ratio = [toAlpha]",
         "Error reading First.Ratio: " + invalid + "number expected, found set (line 3)"},
        {"Position = 1",
         "Error reading First.Position: " + invalid +
             "nil (the properties of Position are given one by one: Position.<name> = value) "
             "expected, found integer (line 3)"},
        {"Items = (1)",
         "Error reading First.Items: " + invalid + "collection expected, found list (line 3)"},
        {"Buddy = {00}", "Error reading First.Buddy: " + invalid +
                             "component name expected, found binary value (line 3)"},
        {"OnChange = 1", "Error reading First.OnChange: " + invalid +
                             "method name expected, found integer (line 3)"},
        {"Count = 1\nMode = tmFourth",
         "Error reading First.Mode: Invalid property value tmFourth (line 4)"},
        {"Items = <\nitem\nCaption = 'a'\nend\nitem\nValue = 'x'\nend>",
         "Error reading First.Items[1].Value: " + invalid +
             "integer expected, found string (line 8)"},
        {"Items = <item Target = Nobody end>",
         "Error reading First.Items[0].Target: Unresolved reference to Nobody (line 3)"},
        {"Position.Coordinates = {00}",
         "Error reading First.Position.Coordinates: Coordinates need 16 bytes (line 3)"},
        {"\n\nBuddy = Nobody",
         "Error reading First.Buddy: Unresolved reference to Nobody (line 5)"},
        {"end\nobject Second: TNope", "Class TNope not found (line 4)"},
        // A property's own reader names the place in the property's data, the text the line.
        {"end\nobject P: TPackedComponent\nPacked = {0600}",
         "Error reading P.Packed: Integer expected, found string (stream offset 0) (line 5)"},
    };
    for (const TCase& c : cases) {
        TTestForm form(nullptr);
        try {
            // The two ends close the component that is open at that point and then the form. Cases
            // that start with "end" close First themselves and open another component in its
            // place, so the same ending fits them.
            ReadComponentFromText(head + c.Lines + "\nend\nend\n", &form);
            ADD_FAILURE() << "no error for " << c.Lines;
        } catch (const EFilerError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(form.ComponentCount(), 0) << c.Lines;
    }
}

TEST_F(BadStream, BinaryMessagesNameTheStreamOffset) {
    // The signature and the root's class and name: the form's properties start at offset 20.
    const std::string head = "TPF0" + Bytes({9}) + "TTestForm" + Bytes({5}) + "Form1";
    // After the form's end of properties (20), First's class and name: its properties at 42.
    const std::string first = head + Bytes({0, 14}) + "TTestComponent" + Bytes({5}) + "First";
    const std::string invalid = "Invalid property value: ";
    struct TCase {
        std::string Bytes;
        std::string Message;
    };
    // A bad value is reported at its tag, after the property name: "Top" takes offsets 20 to 23
    // with its length byte, so the tag 99 is at 24. In the same way "Enabled" starts at 42 and its
    // value at 42 + 1 + 7 = 50, and the coordinates at 42 + 1 + 20 = 63. An unknown class is
    // reported at the length byte of its name, here 21, just after the form's end of properties.
    const TCase cases[] = {
        {head + Bytes({3}) + "Top" + Bytes({99}),
         "Error reading Form1.Top: " + invalid +
             "integer expected, found unknown value type 99 (stream offset 24)"},
        {first + Bytes({7}) + "Enabled" + Bytes({2, 1, 0, 0, 0, 0}),
         "Error reading First.Enabled: " + invalid +
             "Boolean (False or True) expected, found integer (stream offset 50)"},
        {first + Bytes({20}) + "Position.Coordinates" + Bytes({10, 1, 0, 0, 0, 0xAB, 0, 0, 0, 0}),
         "Error reading First.Position.Coordinates: Coordinates need 16 bytes (stream offset 63)"},
        {head + Bytes({0, 5}) + "TNope" + Bytes({1}) + "A" + Bytes({0, 0, 0, 0}),
         "Class TNope not found (stream offset 21)"},
    };
    for (const TCase& c : cases) {
        TTestForm form(nullptr);
        TStringStream stream(c.Bytes);
        try {
            ReadComponentFromStream(stream, &form);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EFilerError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// A tool reads descriptions of programs it does not contain: the root's unregistered class is
// read as the stand-in, every component is designing, handlers the stand-in lacks stay empty.
TEST_F(FormStream, ADesigningReadTakesAStandInForAnUnknownRootClass) {
    const std::string text =
        "object Form1: TProgramForm\n  Top = 7\n  object First: TTestComponent\n"
        "    OnChange = ProgramHandler\n    OnMouse = HandleMouse\n  end\nend\n";
    TStringStream binary(ObjectTextToBinary(text));
    TReader reader(binary);
    // Both settings must be made before ReadRootComponent, since it creates the root and the
    // components while it runs.
    reader.SetDesigning(true);
    reader.SetStandInRootClass(TTestForm::StaticClass());
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
    auto* form = As<TTestForm>(root.get());
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->Top(), 7);
    EXPECT_TRUE(form->ComponentState().Contains(csDesigning));
    auto* first = As<TTestComponent>(form->FindComponent("First"));
    EXPECT_TRUE(first->ComponentState().Contains(csDesigning));
    // ProgramHandler does not exist in TTestForm and is passed over silently, whereas HandleMouse
    // does exist and is connected to the new root. In a read that is not designing, a missing
    // method is an error, as the next test checks.
    EXPECT_FALSE(first->FOnChange);
    EXPECT_EQ(first->FOnMouse, TMouseEvent(form, &TTestForm::HandleMouse));
}

TEST_F(BadStream, AStandInTakesOnlyTheRootsUnknownClass) {
    struct TCase {
        const char* Text;
        const char* Message;
    };
    const TCase cases[] = {
        // A registered root class is read as itself, and its handlers are checked.
        {"object Form1: TTestForm\nobject First: TTestComponent\nOnChange = Missing\nend\nend\n",
         "Error reading First.OnChange: Method Missing not found in TTestForm (line 3)"},
        {"object Form1: TProgramForm\nobject First: TNope\nend\nend\n",
         "Class TNope not found (line 2)"},
    };
    for (const TCase& c : cases) {
        TStringStream binary(ObjectTextToBinary(c.Text));
        TReader reader(binary);
        reader.SetStandInRootClass(TTestForm::StaticClass());
        // Replaces the stream offset at the end of messages with a line of the source text, found
        // by mapping the offset back. The lambda refers to c, which is fine because the reader
        // lives only within this pass of the loop.
        reader.SetDescribePlace([&](int64_t offset) {
            return Format("line %d", TextLineOfStreamOffset(c.Text, offset));
        });
        try {
            // Reached with a root only when the expected error did not occur; the caller owns that
            // root, so it is deleted before the failure is recorded.
            delete reader.ReadRootComponent(nullptr);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EFilerError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// Refuses to finish loading when its tag is 13.
class TFussyComponent : public TTestComponent {
    KAVORI_CLASS(TFussyComponent, TTestComponent)
public:
    explicit TFussyComponent(TComponent* owner) : TTestComponent(owner) {}
    void Loaded() override {
        // The inherited part runs first, so the error strikes after the component's ordinary
        // loading work is done, which is the harder case to undo.
        TTestComponent::Loaded();
        if (Tag() == 13) throw EConvertError("unlucky");
    }
};

TEST_F(BadStream, AFailingLoadedUndoesTheWholeRead) {
    RegisterClass(TFussyComponent::StaticClass());
    // First precedes Fussy and both have been read completely when the error comes, yet
    // ExpectFailure still requires an empty form. The message shows that the reader puts the
    // component's name in front of the text thrown by Loaded.
    ExpectTextFailure(
        "object Form1: TTestForm\nobject First: TTestComponent\nend\n"
        "object Fussy: TFussyComponent\nTag = 13\nend\nend\n",
        "Error loading Fussy: unlucky");
}

TEST_F(BadStream, HostileLengthsAndNestingAreRefused) {
    std::string head = "TPF0" + Bytes({9}) + "TTestForm" + Bytes({5}) + "Form1";
    // The 0 ends the form's properties and lets a child start; the child's own properties are left
    // open so that each case can append one.
    std::string child = head + Bytes({0, 14}) + "TTestComponent" + Bytes({1}) + "A";
    // The string claims 0x7FFFFFFF bytes with nothing after the length. The length must be
    // compared with what remains in the stream before memory is set aside for it.
    ExpectFailure(child + Bytes({7}) + "Caption" + Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F}),
                  "exceeds the rest of the stream");
    ExpectFailure(
        child + Bytes({20}) + "Position.Coordinates" + Bytes({10, 0xFF, 0xFF, 0xFF, 0xFF}),
        "exceeds the rest of the stream");
    ExpectFailure(head + Bytes({3}) + "Top" + Bytes({99}),
                  "integer expected, found unknown value type 99");
    ExpectFailure(head + Bytes({0, 14}) + "TTestComponent" + Bytes({1}) + "9" + Bytes({0, 0, 0}),
                  "'9' is not a valid component name");
    std::string deep = head + Bytes({0});
    // Every round adds a class name, an empty component name and an empty property list but no end
    // of children, so each component lies inside the one before, 200 deep. The expected message
    // shows that the depth limit must strike before the reader runs into the missing end markers.
    for (int i = 0; i < 200; ++i) deep += Bytes({14}) + "TTestComponent" + Bytes({0, 0});
    ExpectFailure(deep, "nested too deeply");
}

}  // namespace
}  // namespace kavori::test
