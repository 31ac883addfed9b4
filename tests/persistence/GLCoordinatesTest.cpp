/*
 * Checks the rules a TGLCoordinates object keeps for its fourth component, for the notices it
 * sends its owner and for its form in a component stream. Most tests build objects of chosen kinds
 * on an owner that counts notices, then compare all four components and the count, so a stray
 * notice fails as surely as a wrong number. The streaming tests put the object inside a small
 * component and go through form text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "persistence/GLCoordinates.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"

namespace kavori::test {
namespace {

// An update-able owner that counts the notices it receives.
class TCountingOwner : public TGLUpdateAbleObject {
    KAVORI_CLASS(TCountingOwner, TGLUpdateAbleObject)
public:
    TCountingOwner() : TGLUpdateAbleObject(nullptr) {}
    // The inherited method is not called, so the count is exactly the number of notices that
    // arrived.
    void SignalChange(TObject*) override { ++FNotices; }
    int FNotices = 0;
};

void ExpectVector(const TVector& actual, const TVector& expected) {
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "component " << i;
}

// The w of 5 passed in tells the kinds apart: a point stores 1, a vector 0, and a free one keeps
// the 5.
TEST(Coordinates, SetFromVectorForcesWByKind) {
    const struct {
        TGLCoordinatesKind kind;
        float w;
    } cases[] = {{ckPoint, 1}, {ckVector, 0}, {ckFree, 5}};
    for (const auto& c : cases) {
        TCountingOwner owner;
        TGLCoordinates coords(&owner, {0, 0, 0, 0}, c.kind);
        coords.SetFromVector({1, 2, 3, 5});
        ExpectVector(coords.AsVector(), {1, 2, 3, c.w});
        EXPECT_EQ(owner.FNotices, 1);
    }
}

TEST(Coordinates, ConstructionAndAssignTakeValuesAsGivenWithoutNotice) {
    TCountingOwner owner;
    TGLCoordinates vector(&owner, {1, 2, 3, 1}, ckVector);
    ExpectVector(vector.AsVector(), {1, 2, 3, 1});
    TGLCoordinates point(&owner, {0, 0, 0, 1}, ckPoint);
    // Assign takes over w but not the kind: after the second source the point holds w 0 and still
    // answers ckPoint.
    point.Assign(&vector);
    ExpectVector(point.AsVector(), {1, 2, 3, 1});
    TGLCoordinates source(&owner, {4, 5, 6, 0}, ckVector);
    point.Assign(&source);
    ExpectVector(point.AsVector(), {4, 5, 6, 0});
    EXPECT_EQ(point.Kind(), ckPoint);
    EXPECT_EQ(owner.FNotices, 0);
    EXPECT_THROW(point.Assign(&owner), EConvertError);
}

TEST(Coordinates, SettersSignalOnceAndAssertOnTheWrongKind) {
    TCountingOwner owner;
    TGLCoordinates point(&owner, {1, 1, 1, 1}, ckPoint);
    TGLCoordinates vector(&owner, {0, 0, 1, 0}, ckVector);
    TGLCoordinates free(&owner, {0, 0, 0, 0}, ckFree);
    // Caught by hand because the text matters too: it must name the unit GLMisc, while the line
    // number is left open.
    try {
        point.SetVector3(7, 8, 9);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("(GLMisc, line "), std::string::npos) << e.what();
    }
    EXPECT_THROW(point.SetVector4(7, 8, 9, 0), EAssertionFailed);
    EXPECT_THROW(vector.SetPoint3(7, 8, 9), EAssertionFailed);
    ExpectVector(point.AsVector(), {1, 1, 1, 1});
    ExpectVector(vector.AsVector(), {0, 0, 1, 0});
    EXPECT_EQ(owner.FNotices, 0);

    // Five accepted calls give five notices. On the free object, SetPoint3 replaces the w of 4
    // given just before with 1.
    point.SetPoint3(1, 2, 3);
    vector.SetVector3(4, 5, 6);
    free.SetVector4(1, 2, 3, 4);
    free.SetPoint3(5, 6, 7);
    vector.SetZ(9);
    ExpectVector(point.AsVector(), {1, 2, 3, 1});
    ExpectVector(vector.AsVector(), {4, 5, 9, 0});
    ExpectVector(free.AsVector(), {5, 6, 7, 1});
    EXPECT_EQ(owner.FNotices, 5);
}

TEST(Coordinates, LengthIncludesWAndNormalizeClearsIt) {
    TCountingOwner owner;
    TGLCoordinates coords(&owner, {3, 4, 0, 1}, ckFree);
    // 9 + 16 + 0 + 1 = 26, so w counts here. Normalize below divides by 2 alone; with w in the
    // length, z would come out near 0.894 instead of 1.
    EXPECT_FLOAT_EQ(coords.Length(), std::sqrt(26.0f));
    coords.InitializeValue({0, 0, 2, 1});
    coords.Normalize();
    ExpectVector(coords.AsVector(), {0, 0, 1, 0});
    EXPECT_TRUE(coords.Equals({0, 0, 1, 0}));
    EXPECT_FALSE(coords.Equals({0, 0, 1, 1}));
    EXPECT_EQ(owner.FNotices, 0);
}

// A component publishing one coordinates object, as scene objects publish Position.
class THolder : public TComponent {
    KAVORI_CLASS(THolder, TComponent)
public:
    explicit THolder(TComponent* owner) : TComponent(owner) {}
    static void Publish(TPublisher<THolder>& p) { p.Object("Position", &THolder::Position); }
    TGLCoordinates* Position() const { return const_cast<TGLCoordinates*>(&FPosition); }

private:
    TGLCoordinates FPosition{this, {0, 0, 0, 1}, ckPoint};
};

// The payload is four little-endian floats: 1 is 0000803F, -2 is 000000C0. Reading applies no kind
// rule, so a stored w of 0 stays 0 although Position is a point.
TEST(Coordinates, StreamAsSixteenBytesAndKeepTheStoredW) {
    THolder holder(nullptr);
    holder.SetName("Holder1");
    holder.Position()->InitializeValue({1, -2, 0.5f, 1});
    const std::string text = ComponentToText(&holder);
    EXPECT_EQ(text,
              "object Holder1: THolder\n"
              "  Position.Coordinates = {\n"
              "    0000803F000000C00000003F0000803F}\n"
              "end\n");

    THolder read(nullptr);
    ReadComponentFromText(
        "object Holder1: THolder\n"
        "  Position.Coordinates = {0000803F000000400000404000000000}\n"
        "end\n",
        &read);
    ExpectVector(read.Position()->AsVector(), {1, 2, 3, 0});
}

// The payloads hold 4 and 18 bytes where 16 are needed. The starting value must survive, so a
// refused payload may not be stored even in part.
TEST(Coordinates, PayloadOfAnotherSizeIsRefusedAndLeavesTheValue) {
    for (const char* payload : {"0000803F", "0000803F0000004000004040000000000000"}) {
        THolder read(nullptr);
        const std::string text =
            std::string("object Holder1: THolder\n  Position.Coordinates = {") + payload +
            "}\nend\n";
        EXPECT_THROW(ReadComponentFromText(text, &read), EReadError) << payload;
        ExpectVector(read.Position()->AsVector(), {0, 0, 0, 1});
    }
}

TEST(Coordinates, InitialValueIsNotWrittenWhenStoredAsDefault) {
    // The flag takes effect at construction, so it is on for this one object only; left on, the
    // later object would get a default value too.
    StoreInitialAsDefault = true;
    THolder holder(nullptr);
    StoreInitialAsDefault = false;
    holder.SetName("Holder1");
    ASSERT_NE(holder.Position()->DefaultValue(), nullptr);
    EXPECT_EQ(ComponentToText(&holder), "object Holder1: THolder\nend\n");
    holder.Position()->SetX(2);
    EXPECT_NE(ComponentToText(&holder).find("Position.Coordinates"), std::string::npos);
    THolder plain(nullptr);
    EXPECT_EQ(plain.Position()->DefaultValue(), nullptr);
}

}  // namespace
}  // namespace kavori::test
