// Every published number of every primitive survives a form description, whatever its value:
// in particular a 0, which a float without a default would not be written as, and which would
// read back as the value a new object starts with.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "objects/GLObjects.h"
#include "platform/Classes.h"
#include "platform/TextForm.h"

namespace kavori::test {
namespace {

const char* const kPrimitives[] = {"TAnnulus",  "TArrowLine", "TCone",         "TCube",
                                   "TCylinder", "TDisk",      "TDodecahedron", "TDummyCube",
                                   "TFrustrum", "TLines",     "TPlane",        "TPolygon",
                                   "TSphere",   "TSprite",    "TTeapot",       "TTorus"};

// The float properties a primitive class adds to the scene object's.
std::vector<const TPropInfo*> OwnFloats(TClass cls) {
    std::vector<const TPropInfo*> floats;
    for (const TPropInfo* info : cls->Properties())
        if (info->Kind == tkFloat && !TKavoriObject::StaticClass()->FindProperty(info->Name))
            floats.push_back(info);
    return floats;
}

TEST(StoredValues, ZeroAndOtherNumbersOfEveryPrimitiveReadBack) {
    for (const char* name : kPrimitives) {
        const TClass cls = FindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        for (const TPropInfo* info : OwnFloats(cls)) {
            for (double value : {0.0, 0.375, -2.0}) {
                std::unique_ptr<TComponent> written(static_cast<TComponent*>(cls->Create()));
                written->SetName("Object1");
                info->SetFloat(written.get(), value);
                const double expected = info->GetFloat(written.get());  // after the setter's rules
                std::unique_ptr<TComponent> read(static_cast<TComponent*>(cls->Create()));
                ReadComponentFromText(ComponentToText(written.get()), read.get());
                EXPECT_EQ(info->GetFloat(read.get()), expected)
                    << name << "." << info->Name << " = " << value;
            }
        }
    }
}

}  // namespace
}  // namespace kavori::test
