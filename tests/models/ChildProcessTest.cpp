// The child process the importer runs in first: what the program hears of each way it ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "models/GLChildProcess.h"
#include "models/GLModelImport.h"

namespace kavori::test {
namespace {

TEST(ChildProcess, EachEndOfTheStepIsReported) {
    struct Case {
        const char* Name;
        std::function<void()> Step;
        std::string Error;  // empty: none
        // Running out of memory raises std::bad_alloc, unless a sanitizer's allocator ends the
        // process on it first.
        std::string OrError = Error;
    };
    int changedHere = 0;
    const std::vector<Case> cases{
        {"returns", [&] { changedHere = 1; }, ""},
        {"raises", [] { throw EConvertError("the step's own reason"); }, "the step's own reason"},
        {"crashes", [] { std::raise(SIGSEGV); }, "the importer crashed on the file"},
        {"aborts", [] { std::abort(); }, "the importer crashed on the file"},
        {"hangs", [] { sleep(30); }, "the importer was stopped after 5 s"},
        {"takes too much memory",
         [] {
             std::vector<char> block(size_t(256) << 20);
             block[0] = 1;
         },
         "std::bad_alloc", "the importer crashed on the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            // Long enough that a loaded machine never stops a step that ends.
            RunInChildProcess(c.Step, 5, int64_t(64) << 20);
            EXPECT_EQ(c.Error, "");
        } catch (const EModelImportError& error) {
            EXPECT_THAT(error.Message(), ::testing::AnyOf(c.Error, c.OrError));
        }
    }
    // The step ran in the child: the program's memory is its own.
    EXPECT_EQ(changedHere, 0);
}

}  // namespace
}  // namespace kavori::test
