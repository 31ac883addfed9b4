// Scope guards of the runtime base: small objects that finish or undo a step however their
// scope is left, in place of hand-written "catch everything, clean up, rethrow" blocks.
//
// Cleanups that fail: a guard whose cleanup cannot throw has a noexcept destructor. A guard
// whose cleanup may throw lets that error leave the scope when the scope ends normally, as the
// statement after a try block would. When the scope is left by an exception, that exception is
// the one that goes on: an error of the cleanup is dropped, because a second exception leaving
// a destructor during unwinding would end the process. The first failure is the cause; the
// cleanup's failure is a consequence of it.
//
// Guards are locals only: they cannot be copied or moved, and they run in the reverse order of
// their declaration.
#pragma once

#include "platform/Export.h"

#include <exception>
#include <type_traits>
#include <utility>

KAVORI_EXPORT_BEGIN
namespace kavori {

namespace scope_guards {

// Runs a guard's cleanup from its destructor. exceptionsAtEntry is the number of exceptions in
// flight when the guard was made: more now means the guard's scope is being unwound.
template <class F>
void RunCleanup(F& cleanup, int exceptionsAtEntry) noexcept(std::is_nothrow_invocable_v<F&>) {
    if constexpr (std::is_nothrow_invocable_v<F&>) {
        cleanup();
    } else if (std::uncaught_exceptions() > exceptionsAtEntry) {
        try {
            cleanup();
        } catch (...) {
            // Dropped: the exception being unwound goes on (see the rule above).
        }
    } else {
        cleanup();
    }
}

}  // namespace scope_guards

// Saves a variable and puts the saved value back when the scope ends; the second constructor
// also gives the variable a new value for the scope.
template <class T>
class TRestoredValue {
    static_assert(std::is_nothrow_move_assignable_v<T>, "restoring must not be able to fail");

public:
    explicit TRestoredValue(T& variable) : FVariable(variable), FSaved(variable) {}
    TRestoredValue(T& variable, std::type_identity_t<T> value)
        : FVariable(variable), FSaved(std::exchange(variable, std::move(value))) {}
    ~TRestoredValue() noexcept { FVariable = std::move(FSaved); }
    TRestoredValue(const TRestoredValue&) = delete;
    TRestoredValue& operator=(const TRestoredValue&) = delete;

private:
    T& FVariable;
    T FSaved;
};

// Runs an action when the scope ends, unless Dismiss() was called first: a cleanup that must
// only run on failure is dismissed as the last step of the success path.
template <class F>
class TExitAction {
public:
    explicit TExitAction(F action) : FAction(std::move(action)) {}
    // NOLINTNEXTLINE(bugprone-exception-escape): throws on a normal exit only, as said above
    ~TExitAction() noexcept(std::is_nothrow_invocable_v<F&>) {
        if (FArmed) scope_guards::RunCleanup(FAction, FExceptionsAtEntry);
    }
    TExitAction(const TExitAction&) = delete;
    TExitAction& operator=(const TExitAction&) = delete;

    void Dismiss() noexcept { FArmed = false; }

private:
    F FAction;
    int FExceptionsAtEntry = std::uncaught_exceptions();
    bool FArmed = true;
};

// BeginUpdate on construction, EndUpdate when the scope ends.
template <class T>
class TUpdateBracket {
    static constexpr bool kEndCannotThrow = noexcept(std::declval<T&>().EndUpdate());

public:
    explicit TUpdateBracket(T& target) : FTarget(target) { FTarget.BeginUpdate(); }
    // NOLINTNEXTLINE(bugprone-exception-escape): throws on a normal exit only, as said above
    ~TUpdateBracket() noexcept(kEndCannotThrow) {
        auto end = [this]() noexcept(kEndCannotThrow) { FTarget.EndUpdate(); };
        scope_guards::RunCleanup(end, FExceptionsAtEntry);
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    T& FTarget;
    int FExceptionsAtEntry = std::uncaught_exceptions();
};

// Activate on construction, Deactivate when the scope ends (a rendering context, for one).
// Given a null pointer it does neither, for code that activates only when needed.
template <class T>
class TActivation {
    static constexpr bool kDeactivateCannotThrow = noexcept(std::declval<T&>().Deactivate());

public:
    explicit TActivation(T& target) : TActivation(&target) {}
    explicit TActivation(T* target) : FTarget(target) {
        if (FTarget != nullptr) FTarget->Activate();
    }
    // NOLINTNEXTLINE(bugprone-exception-escape): throws on a normal exit only, as said above
    ~TActivation() noexcept(kDeactivateCannotThrow) {
        if (FTarget == nullptr) return;
        auto deactivate = [this]() noexcept(kDeactivateCannotThrow) { FTarget->Deactivate(); };
        scope_guards::RunCleanup(deactivate, FExceptionsAtEntry);
    }
    TActivation(const TActivation&) = delete;
    TActivation& operator=(const TActivation&) = delete;

private:
    T* FTarget;
    int FExceptionsAtEntry = std::uncaught_exceptions();
};

}  // namespace kavori
KAVORI_EXPORT_END
