/*
 * Checks that scope guards undo or finish their work on both ways out of a scope, the normal end
 * and an exception. Most tests open a guard in an inner block, leave it by falling out or by
 * throwing, and then look at a variable, a counter or a log of calls. The order of letters in that
 * log shows how nested guards close.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/ScopeGuards.h"

namespace kavori {
namespace {

// Records the calls a bracket or an activation guard makes.
struct TLoggingTarget {
    std::string log;
    void BeginUpdate() { log += "B"; }
    void EndUpdate() { log += "E"; }
    void Activate() { log += "A"; }
    void Deactivate() { log += "D"; }
};

TEST(ScopeGuards, RestoredValueComesBackOnNormalExitAndOnException) {
    std::string text = "saved";
    {
        TRestoredValue restored(text, "inside");
        EXPECT_EQ(text, "inside");
    }
    EXPECT_EQ(text, "saved");
    // This guard is given no new value: it only remembers the current one, and the body changes
    // the variable itself.
    EXPECT_THROW(
        {
            TRestoredValue restored(text);
            text = "changed";
            throw std::runtime_error("fail");
        },
        std::runtime_error);
    EXPECT_EQ(text, "saved");
}

TEST(ScopeGuards, ExitActionRunsOnEveryExitUnlessDismissed) {
    int runs = 0;
    {
        TExitAction count([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(
        {
            TExitAction count([&] { ++runs; });
            throw std::runtime_error("fail");
        },
        std::runtime_error);
    EXPECT_EQ(runs, 2);
    {
        TExitAction count([&] { ++runs; });
        count.Dismiss();
    }
    EXPECT_EQ(runs, 2);
}

TEST(ScopeGuards, FailingCleanupReportsOnNormalExitAndYieldsToTheUnwindingError) {
    auto failingCleanup = [] { throw std::logic_error("cleanup"); };
    // The error leaves the guard's destructor, which works only if that destructor is allowed to
    // throw; otherwise the program would terminate.
    EXPECT_THROW({ TExitAction cleanup(failingCleanup); }, std::logic_error);
    // Here the cleanup fails while "first" is already unwinding. A second error leaving the
    // destructor would terminate the program, so the first one must arrive alone.
    EXPECT_THROW(
        {
            TExitAction cleanup(failingCleanup);
            throw std::runtime_error("first");
        },
        std::runtime_error);
}

// A guard made while another error unwinds its caller reports its own cleanup's error: only
// errors raised after the guard was made count as unwinding its scope.
TEST(ScopeGuards, GuardMadeDuringUnwindingStillReportsItsCleanupError) {
    struct TUnwindingProbe {
        std::string& seen;
        ~TUnwindingProbe() {
            // Caught inside the destructor, because an error that left it during unwinding would
            // end the program.
            try {
                TExitAction cleanup([] { throw std::logic_error("cleanup"); });
            } catch (const std::logic_error& e) {
                seen = e.what();
            }
        }
    };
    std::string seen;
    EXPECT_THROW(
        {
            TUnwindingProbe probe{seen};
            throw std::runtime_error("outer");
        },
        std::runtime_error);
    EXPECT_EQ(seen, "cleanup");
}

TEST(ScopeGuards, UpdateBracketsNestAndCloseWhenTheBodyThrows) {
    TLoggingTarget target;
    EXPECT_THROW(
        {
            TUpdateBracket outer(target);
            { TUpdateBracket inner(target); }
            TUpdateBracket failing(target);
            throw std::runtime_error("fail");
        },
        std::runtime_error);
    // B for outer, BE for inner, B for failing, then EE as the exception closes failing and outer.
    EXPECT_EQ(target.log, "BBEBEE");
}

TEST(ScopeGuards, ActivationPairsAndSkipsANullTarget) {
    TLoggingTarget target;
    EXPECT_THROW(
        {
            TActivation activation(target);
            throw std::runtime_error("fail");
        },
        std::runtime_error);
    EXPECT_EQ(target.log, "AD");
    { TActivation none(static_cast<TLoggingTarget*>(nullptr)); }
    { TActivation given(&target); }
    EXPECT_EQ(target.log, "ADAD");
}

}  // namespace
}  // namespace kavori
