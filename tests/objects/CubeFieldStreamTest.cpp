#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/support/CubeField.h"
#include "tests/support/GLRecorder.h"

namespace kavori::test {
namespace {

struct StreamCase {
    const char* Name;
    bench::TCubeFieldOptions Options;
};

// The cube-field benchmark compares the engine with a plain loop: only a loop that sends the
// same calls in the same order, culled cubes included, makes that a comparison of the engine's
// own cost. A frame of each, both forwarded to the driver.
TEST(CubeFieldStream, PlainLoopSendsTheEngineFrameCallForCall) {
    const StreamCase cases[] = {{"whole field", {4, false}}, {"culled", {24, true}}};
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bench::TCubeField field(c.Options);
        GLRecorder recorder(GLRecorder::Forward);
        field.EngineFrame();
        const std::vector<std::string> engine = recorder.TakeCalls();
        field.LoopFrame();
        const std::vector<std::string> loop = recorder.TakeCalls();
        const auto cubes = std::count(engine.begin(), engine.end(), "glBegin(GL_QUADS)");
        if (c.Options.Culled) {
            EXPECT_GT(cubes, 0);
            EXPECT_LT(cubes, field.Cubes());
        } else {
            EXPECT_EQ(cubes, field.Cubes());
        }
        ASSERT_EQ(engine.size(), loop.size());
        for (size_t i = 0; i < engine.size(); ++i) ASSERT_EQ(engine[i], loop[i]) << "call " << i;
    }
}

}  // namespace
}  // namespace kavori::test
