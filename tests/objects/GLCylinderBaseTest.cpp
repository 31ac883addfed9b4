/*
 * Runs one set of checks over the four classes built on the cylinder base: registration, storing
 * and reading, assignment, invalidation and rendering. The tests reach an object's properties
 * through its type information rather than by name, so the same code serves each class. One
 * fixture works without GL; the other renders on Mesa, because the structure flag is only cleared
 * by a render and the image comparison needs pixels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/objects/ObjectsFixtures.h"
#include "tests/objects/QuadricFixtures.h"

namespace kavori::test {
namespace {

// One primitive of each class built on the cylinder base, made through its metaclass.
class CylinderBased : public ::testing::TestWithParam<TClass> {
protected:
    // The metaclass returns a general object, which is cast to the shared base; the caller owns
    // the result.
    static std::unique_ptr<TCylinderBase> Make() {
        return std::unique_ptr<TCylinderBase>(As<TCylinderBase>(GetParam()->Create(nullptr)));
    }
};

INSTANTIATE_TEST_SUITE_P(Classes, CylinderBased,
                         ::testing::Values(TCone::StaticClass(), TCylinder::StaticClass(),
                                           TAnnulus::StaticClass(), TArrowLine::StaticClass()),
                         [](const auto& info) { return info.param->ClassName(); });

TEST_P(CylinderBased, IsRegisteredAtStartUp) {
    EXPECT_EQ(FindClass(GetParam()->ClassName()), GetParam());
}

TEST_P(CylinderBased, ChangedValuesRoundTripThroughTheStoredForm) {
    auto object = Make();
    object->SetName("Shape1");
    ChangeOwnProperties(*object);
    const std::string text = ComponentToText(object.get());
    // The leading spaces and the equals sign keep a name from being found at the end of a longer
    // one.
    for (const TPropInfo* info : OwnProperties(*object))
        EXPECT_NE(text.find("  " + info->Name + " = "), std::string::npos) << info->Name << text;
    auto read = Make();
    ReadComponentFromText(text, read.get());
    EXPECT_EQ(OwnPropertyValues(*read), OwnPropertyValues(*object));
}

// Floats without a declared default are written whatever their value, so a 0 is not read
// back as the value the constructor gives.
TEST_P(CylinderBased, DefaultsAreLeftOutAndFloatsAreAlwaysWritten) {
    auto object = Make();
    object->SetName("Shape1");
    const std::string plain = ComponentToText(object.get());
    for (const TPropInfo* info : OwnProperties(*object)) {
        const bool written = plain.find("  " + info->Name + " = ") != std::string::npos;
        // The text was taken before the loop, so setting floats to 0 here does not disturb the
        // checks of later properties. The second half then stores the object with these zeros.
        EXPECT_EQ(written, info->Kind == tkFloat) << info->Name << plain;
        if (info->Kind == tkFloat) info->SetFloat(object.get(), 0);
    }
    auto read = Make();
    ReadComponentFromText(ComponentToText(object.get()), read.get());
    EXPECT_EQ(OwnPropertyValues(*read), OwnPropertyValues(*object));
}

TEST_P(CylinderBased, AssignCopiesEveryLevelAndTheInheritedState) {
    auto source = Make();
    ChangeOwnProperties(*source);
    source->Position()->SetPoint3(1, 2, 3);
    auto copy = Make();
    // Were the two equal from the start, the comparison after Assign would prove nothing.
    ASSERT_NE(OwnPropertyValues(*copy), OwnPropertyValues(*source));
    copy->Assign(source.get());
    EXPECT_EQ(OwnPropertyValues(*copy), OwnPropertyValues(*source));
    EXPECT_EQ(copy->Position()->Y(), 2);
}

TEST(CylinderBase, LoopsBelowOneAreIgnored) {
    TCone cone(nullptr);
    // Both values leave the default 1 in place; they are neither clamped nor reported.
    for (int loops : {0, -3}) {
        cone.SetLoops(loops);
        EXPECT_EQ(cone.Loops(), 1) << loops;
    }
    cone.SetLoops(3);
    EXPECT_EQ(cone.Loops(), 3);
}

// ---- rendered on Mesa --------------------------------------------------------------------------

class CylinderBasedOnMesa : public PrimitiveOnMesa, public ::testing::WithParamInterface<TClass> {
protected:
    // PrimitiveOnMesa is a test fixture already, so this class adds only the parameter interface;
    // TestWithParam would bring in a second Test base. Hence Make is repeated here.
    static std::unique_ptr<TCylinderBase> Make() {
        return std::unique_ptr<TCylinderBase>(As<TCylinderBase>(GetParam()->Create(nullptr)));
    }
    // Reads the picture of the latest Render row by row, so it has to be called before the next
    // object is drawn.
    static std::vector<Rgb> Image() {
        std::vector<Rgb> image;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) image.push_back(Pixel(x, y));
        return image;
    }
};

INSTANTIATE_TEST_SUITE_P(Classes, CylinderBasedOnMesa,
                         ::testing::Values(TCone::StaticClass(), TCylinder::StaticClass(),
                                           TAnnulus::StaticClass(), TArrowLine::StaticClass()),
                         [](const auto& info) { return info.param->ClassName(); });

// The display list is compiled again after a real change only.
TEST_P(CylinderBasedOnMesa, SettersInvalidateTheStructureOnlyOnARealChange) {
    auto object = Make();
    for (const TPropInfo* info : OwnProperties(*object)) {
        // Rendering clears the flag the previous property left set. The unchanged value has to be
        // written first: after a real change the flag would be set anyway.
        Render(*object);
        ASSERT_FALSE(object->Changes().Contains(ocStructure));
        if (info->Kind == tkFloat)
            info->SetFloat(object.get(), info->GetFloat(object.get()));
        else
            info->SetOrd(object.get(), info->GetOrd(object.get()));
        EXPECT_FALSE(object->Changes().Contains(ocStructure)) << info->Name;
        ChangeProperty(*object, *info);
        EXPECT_TRUE(object->Changes().Contains(ocStructure)) << info->Name;
    }
}

TEST_P(CylinderBasedOnMesa, ReReadObjectRendersTheSamePixels) {
    auto object = Make();
    object->SetName("Shape1");
    ChangeOwnProperties(*object);
    Render(*object);
    const std::vector<Rgb> original = Image();
    // At least one pixel must differ from the background, or two empty pictures would count as a
    // match.
    EXPECT_NE(std::count(original.begin(), original.end(), kBackground), kSize * kSize);
    auto read = Make();
    ReadComponentFromText(ComponentToText(object.get()), read.get());
    Render(*read);
    // Compared as a plain condition, so a failure does not print both pictures pixel by pixel.
    EXPECT_TRUE(Image() == original);
}

}  // namespace
}  // namespace kavori::test
