/*
 * Checks a persistent collection of mixed item classes: the exact bytes it writes, how it reads
 * them back, and how items, names, copies and unique classes behave. The payload helpers run a
 * collection through an in-memory stream, and Describe turns the result into class and name pairs
 * that can be compared. Reading looks classes up in a global registry, which the fixture fills
 * before each test and empties afterwards. Damaged payloads sit in a table that pairs the bytes
 * with the expected exception and the items that must survive.
 */
#include <gtest/gtest.h>

#include "tests/support/ByteStrings.h"

#include <functional>

#include "persistence/XCollection.h"
#include "tests/persistence/XCollectionTestClasses.h"

namespace kavori::test {
namespace {

// The return value is built while the writer still exists, so WriteCollection must have passed its
// bytes on to the stream by the time it returns.
std::string Payload(const TXCollection& collection) {
    TStringStream stream;
    TWriter writer(stream);
    collection.WriteCollection(writer);
    return stream.DataString();
}

// Exceptions pass through to the caller, which can then look at what the collection kept.
void ReadPayload(TXCollection& collection, const std::string& payload) {
    TStringStream stream(payload);
    TReader reader(stream);
    collection.ReadCollection(reader);
}

// Gives one "class:name" string per item in index order, such as "TItemB:Item B", so a failed
// comparison shows both class and order.
std::vector<std::string> Describe(const TXCollection& collection) {
    std::vector<std::string> items;
    for (int i = 0; i < collection.Count(); ++i)
        items.push_back(collection.Items(i)->ClassName() + ":" + collection.Items(i)->Name());
    return items;
}

// The registry outlives a single test, so it is rebuilt around each one. TearDown also runs after
// a test that has already finalized the registry itself, so finalizing twice has to be harmless.
class XCollection : public ::testing::Test {
protected:
    void SetUp() override { RegisterXCollectionTestClasses(); }
    void TearDown() override { FinalizeXCollection(); }
};

// Items A ("first"), B ("Item B", 300), A ("Item A") and their payload.
struct TThreeItems {
    TXCollection Collection{nullptr};
    // Create both builds the item and adds it to the collection. The last two items keep their
    // default names, which come from the class display name.
    TThreeItems() {
        TItemA::Create(&Collection)->SetName("first");
        TItemB::Create(&Collection)->Number = 300;
        TItemA::Create(&Collection);
    }
    // Written by hand and not by the writer, so a change of format shows up. Integers carry a
    // marker: 2 before a one-byte value, 3 before a two-byte one with the low byte first, so 300 =
    // 0x012C becomes 3, 0x2C, 0x01. After the count 3, each item gives its class, version 0 and
    // name. The second TItemA gives index 0 in place of its class name, because that class was the
    // first one named.
    static std::string Payload() {
        return Bytes({2, 3}) + ShortString("TItemA") + Bytes({2, 0}) + ShortString("first") +
               ShortString("TItemB") + Bytes({2, 0}) + ShortString("Item B") +
               Bytes({3, 0x2C, 0x01}) + Bytes({2, 0}) + Bytes({2, 0}) + ShortString("Item A");
    }
};

TEST_F(XCollection, PayloadsAreByteExactAndRoundTrip) {
    EXPECT_EQ(Payload(TXCollection(nullptr)), Bytes({2, 0})) << "empty collection";
    TThreeItems three;
    EXPECT_EQ(Payload(three.Collection), TThreeItems::Payload())
        << "class names at first appearance, then class indices";

    TXCollection read(nullptr);
    // An item already present must vanish: reading replaces the contents, so three items are
    // expected below and not four.
    TItemA::Create(&read);
    ReadPayload(read, TThreeItems::Payload());
    EXPECT_EQ(Describe(read),
              (std::vector<std::string>{"TItemA:first", "TItemB:Item B", "TItemA:Item A"}));
    EXPECT_EQ(static_cast<TItemB*>(read.Items(1))->Number, 300);
    EXPECT_EQ(Payload(read), TThreeItems::Payload());
}

// One damaged payload: What labels it in failure output, Check inspects the exception, and Kept
// lists the items expected afterwards in the form Describe returns.
struct TBadPayload {
    const char* What;
    std::string Data;
    std::function<void(const Exception&)> Check;
    std::vector<std::string> Kept;
};

// Builds a check that accepts E or a class derived from it. Only the start of the message is
// compared, which leaves the source line number at the end of assertion messages open. The default
// empty start matches any message.
template <class E>
std::function<void(const Exception&)> Raises(std::string messageStart = {}) {
    return [messageStart](const Exception& e) {
        EXPECT_NE(dynamic_cast<const E*>(&e), nullptr) << e.Message();
        EXPECT_EQ(e.Message().substr(0, messageStart.size()), messageStart);
    };
}

TEST_F(XCollection, BadPayloadsRaiseAndKeepTheItemsReadBefore) {
    // A complete item placed first in several cases, to show that what was read before the error
    // stays.
    const std::string a = ShortString("TItemA") + Bytes({2, 0}) + ShortString("a");
    // Where the count is 2, the second item is the damaged one. In the index case only TItemA has
    // been named, so index 0 is valid and 1 is not. The truncated item announces a string of 5
    // characters but supplies one, and the half-read item must not remain in the collection.
    const TBadPayload cases[] = {
        {"unregistered class",
         Bytes({2, 2}) + a + ShortString("TNowhere") + Bytes({2, 0}) + ShortString("x"),
         Raises<EAssertionFailed>(
             "Class TNowhere unknown. Add the relevant unit to your \"uses\". (XCollection, line "),
         {"TItemA:a"}},
        {"class index beyond those named",
         Bytes({2, 2}) + a + Bytes({2, 1, 2, 0}) + ShortString("b"),
         Raises<EListError>("List index out of bounds (1)"),
         {"TItemA:a"}},
        {"item version 1",
         Bytes({2, 2}) + a + Bytes({2, 0, 2, 1}) + ShortString("b"),
         Raises<EAssertionFailed>("Assertion failure (XCollection, line "),
         {"TItemA:a"}},
        {"truncated item",
         Bytes({2, 2}) + a + Bytes({2, 0, 2, 0, 6, 5, 'b'}),
         Raises<EReadError>(),
         {"TItemA:a"}},
        {"no count", "", Raises<EReadError>(), {}},
        {"class reference of another type", Bytes({2, 1, 9}), Raises<EReadError>(), {}},
    };
    for (const TBadPayload& c : cases) {
        SCOPED_TRACE(c.What);
        TXCollection collection(nullptr);
        try {
            ReadPayload(collection, c.Data);
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            c.Check(e);
        }
        EXPECT_EQ(Describe(collection), c.Kept);
    }

    FinalizeXCollection();
    EXPECT_EQ(FindItemClass("TItemA"), nullptr);
    TXCollection collection(nullptr);
    EXPECT_THROW(ReadPayload(collection, TThreeItems::Payload()), EAssertionFailed)
        << "empty registry";
    // A count of zero needs no class lookup, so it reads even with nothing registered.
    EXPECT_NO_THROW(ReadPayload(collection, Bytes({2, 0})));
}

TEST_F(XCollection, PayloadInsideAComponentStream) {
    // Embeds a collection in a component as one binary property. The reading and writing callbacks
    // wrap the property's stream in their own reader and writer, so the collection uses the same
    // format as on its own. The last argument leaves the property out when there are no items.
    class THolder : public TComponent {
    public:
        using TComponent::TComponent;
        TXCollection Effects{this};
        void DefineProperties(TFiler& filer) override {
            TComponent::DefineProperties(filer);
            filer.DefineBinaryProperty(
                "EffectsData",
                [this](TStream& s) {
                    TReader r(s);
                    Effects.ReadCollection(r);
                },
                [this](TStream& s) {
                    TWriter w(s);
                    Effects.WriteCollection(w);
                },
                Effects.Count() > 0);
        }
    };
    THolder saved(nullptr);
    saved.SetName("Holder");
    TThreeItems three;
    saved.Effects.Assign(&three.Collection);
    TStringStream stream;
    WriteComponentToStream(stream, &saved);
    // The payload must appear unchanged and in one piece inside the component's stream.
    EXPECT_NE(stream.DataString().find(TThreeItems::Payload()), std::string::npos);

    THolder loaded(nullptr);
    stream.SetPosition(0);
    // The list is static and may hold pointers from earlier loads, so it is emptied before the
    // load under test.
    TItemA::CompletedOrder().clear();
    ReadComponentFromStream(stream, &loaded);
    // The holder does not forward the end of loading, so the test calls it. Only TItemA records
    // the call, hence items 0 and 2 below.
    loaded.Effects.CompleteLoading();
    EXPECT_EQ(Describe(loaded.Effects), Describe(three.Collection));
    EXPECT_EQ(TItemA::CompletedOrder(),
              (std::vector<TXCollectionItem*>{loaded.Effects.Items(0), loaded.Effects.Items(2)}));
    EXPECT_EQ(loaded.Effects.GetNamePath(), "Holder.XCollection");
    EXPECT_EQ(loaded.Effects.Items(2)->GetNamePath(), "Holder.XCollection[2]");
}

TEST_F(XCollection, ItemsBelongToTheirCollection) {
    TXCollection collection(nullptr);
    EXPECT_EQ(collection.GetNamePath(), "TXCollection");
    TItemA* a = TItemA::Create(&collection);
    TItemB* b = TItemB::Create(&collection);
    EXPECT_EQ(a->Name(), "Item A") << "named after the class";
    EXPECT_EQ(GetStrProp(b, "Name"), "Item B") << "published";
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(b->GetNamePath(), "TXCollection[1]");
    // Deleting an item directly also takes it out of its collection, and b moves from index 1 to
    // 0.
    delete a;
    EXPECT_EQ(collection.Count(), 1);
    EXPECT_EQ(b->Index(), 0);

    // Without a collection the index is -1, the path is just the class name, and the caller has to
    // delete the item.
    TItemA* loose = TItemA::Create(nullptr);
    EXPECT_EQ(loose->Index(), -1);
    EXPECT_EQ(loose->GetNamePath(), "TItemA");
    delete loose;

    EXPECT_THROW(TNamelessItem::Create(&collection), EAbstractError);
    EXPECT_EQ(collection.Count(), 1) << "nothing was added";
    EXPECT_THROW(collection.Items(1), EListError);

    EXPECT_EQ(TItemB::ItemClass()->ClassDescription(), "An item with a number");
    EXPECT_EQ(TItemA::ItemClass()->ClassDescription(), "Item A") << "the display name by default";
    EXPECT_EQ(TItemA::ItemClass()->ClassCategory(), "Tests");
    EXPECT_EQ(TItemB::ItemClass()->ClassCategory(), "");
    EXPECT_EQ(FindItemClass("TItemB"), TItemB::ItemClass());
    EXPECT_EQ(FindItemClass("titemb"), nullptr) << "names match exactly";
}

TEST_F(XCollection, AssignCopiesSameClassCollectionsOnly) {
    TThreeItems three;
    TXCollection copy(nullptr);
    copy.Assign(&three.Collection);
    EXPECT_EQ(Describe(copy), Describe(three.Collection));
    EXPECT_EQ(static_cast<TItemB*>(copy.Items(1))->Number, 300);
    EXPECT_NE(copy.Items(0), three.Collection.Items(0));
    // Self-assignment needs its own check, since emptying the target first would also empty the
    // source.
    copy.Assign(&copy);
    EXPECT_EQ(Describe(copy), Describe(three.Collection)) << "assigning itself keeps the items";

    TOtherXCollection other(nullptr);
    TItemB::Create(&other);
    try {
        // The refusal must come before the target is touched; the check after the catch relies on
        // that.
        copy.Assign(&other);
        FAIL() << "another collection class";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TOtherXCollection to a TXCollection");
    }
    EXPECT_EQ(Describe(copy), Describe(three.Collection)) << "unchanged";
    // Null is a valid source here and empties the collection.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 0);
}

// A plain class may repeat. A unique class is refused when an item of the same class, its ancestor
// or its descendant is held: TUniqueItem and TUniqueChild block each other in both directions.
// Unrelated items do not matter, so a collection with TUniqueChild and TItemA still accepts
// another TItemA.
TEST_F(XCollection, AcceptsClassKeepsUniqueClassesSingle) {
    struct TCase {
        std::vector<TXCollectionItemClass> Held;
        TXCollectionItemClass Added;
        bool Accepted;
    };
    const TXCollectionItemClass a = TItemA::ItemClass(), unique = TUniqueItem::ItemClass(),
                                child = TUniqueChild::ItemClass();
    const TCase cases[] = {
        {{}, unique, true},        {{a}, a, true},           {{a}, unique, true},
        {{unique}, unique, false}, {{child}, unique, false}, {{unique}, child, false},
        {{child}, child, false},   {{unique}, a, true},      {{child, a}, a, true},
    };
    for (const TCase& c : cases) {
        TXCollection collection(nullptr);
        for (TXCollectionItemClass cls : c.Held) cls->Create(&collection);
        EXPECT_EQ(collection.AcceptsClass(c.Added), c.Accepted)
            << c.Added->ClassName() << " into " << ::testing::PrintToString(Describe(collection));
    }
}

}  // namespace
}  // namespace kavori::test
