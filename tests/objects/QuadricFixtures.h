// Fixtures shared by the tests of the primitives drawn with GLU quadrics: the calls around one
// emission, and the published properties of a primitive read, changed and compared through
// its run-time type information.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/TypInfo.h"
#include "scene/KavoriObject.h"
#include "tests/objects/ObjectsFixtures.h"

namespace kavori::test {

// The calls of one emission: the quadric is made and configured, the body drawn, the quadric
// freed.
inline Calls QuadricEmission(const Calls& body, const std::string& normals = "GLU_SMOOTH",
                             const std::string& orientation = "GLU_OUTSIDE") {
    return Join(
        {{"gluNewQuadric()", "gluQuadricDrawStyle(ptr, GLU_FILL)",
          "gluQuadricNormals(ptr, " + normals + ")",
          "gluQuadricOrientation(ptr, " + orientation + ")", "gluQuadricTexture(ptr, GL_TRUE)"},
         body,
         {"gluDeleteQuadric(ptr)"}});
}

// The properties a primitive publishes on top of the material-bearing scene object.
inline std::vector<const TPropInfo*> OwnProperties(const TObject& object) {
    const auto& inherited = TKavoriObject::StaticClass()->Properties();
    std::vector<const TPropInfo*> own;
    for (const TPropInfo* info : object.ClassType()->Properties())
        if (std::find(inherited.begin(), inherited.end(), info) == inherited.end())
            own.push_back(info);
    return own;
}

// "Name = value" of every own property, one a line.
inline std::string OwnPropertyValues(const TObject& object) {
    std::string text;
    for (const TPropInfo* info : OwnProperties(object)) {
        text += info->Name + " = ";
        text += info->Kind == tkFloat ? std::to_string(info->GetFloat(&object))
                                      : std::to_string(info->GetOrd(&object));
        text += '\n';
    }
    return text;
}

// Another value for one property: floats 0.125 larger, integers 1 larger, enumerations the
// first member or, from the first, the second; sets lose their first member or gain it.
inline void ChangeProperty(TObject& object, const TPropInfo& info) {
    if (info.Kind == tkFloat) {
        info.SetFloat(&object, info.GetFloat(&object) + 0.125);
        return;
    }
    const int64_t value = info.GetOrd(&object);
    switch (info.Kind) {
        case tkEnumeration:
            info.SetOrd(&object, value == 0 ? 1 : 0);
            break;
        case tkSet:
            info.SetOrd(&object, value ^ 1);
            break;
        default:
            info.SetOrd(&object, value + 1);
    }
}

inline void ChangeOwnProperties(TObject& object) {
    for (const TPropInfo* info : OwnProperties(object)) ChangeProperty(object, *info);
}

// The lit view with the outline of a primitive checked at points of its own coordinates.
class QuadricOnMesa : public PrimitiveOnMesa {
protected:
    struct Probe {
        float X, Y, Z;
        bool Covered;
    };
    // Where the primitives are placed: away from the origin, so that the placement shows.
    static constexpr float kAt[3] = {0.25f, -0.125f, 0.125f};

    static void Place(TGLBaseSceneObject& object) {
        object.Position()->SetPoint3(kAt[0], kAt[1], kAt[2]);
    }
    // Each probe, placed like the primitive, is seen covered or on the background.
    static void ExpectOutline(std::initializer_list<Probe> probes) {
        for (const Probe& p : probes) {
            const Rgb pixel = PixelAt(kAt[0] + p.X, kAt[1] + p.Y, kAt[2] + p.Z);
            if (p.Covered)
                EXPECT_NE(pixel, kBackground) << p.X << ", " << p.Y << ", " << p.Z;
            else
                EXPECT_EQ(pixel, kBackground) << p.X << ", " << p.Y << ", " << p.Z;
        }
    }
    static Rgb PixelOf(float x, float y, float z) {
        return PixelAt(kAt[0] + x, kAt[1] + y, kAt[2] + z);
    }
};

}  // namespace kavori::test
