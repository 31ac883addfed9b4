// How much memory the converters and the reader take for one long string value: the most
// they hold allocated at once, counted by the program's allocation functions (so the figure
// is exact and does not depend on the machine), as a multiple of the value's length.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/platform/FormTestClasses.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gHeld{0};
std::atomic<int64_t> gPeak{0};

void Count(int64_t bytes) {
    int64_t held = gHeld += bytes;
    for (int64_t peak = gPeak; held > peak && !gPeak.compare_exchange_weak(peak, held);) {
    }
}

}  // namespace

// Every plain (not over-aligned) allocation function of the program, so that each block is
// freed by the function family that allocated it.
void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    if (gCounting) Count(int64_t(malloc_usable_size(block)));
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr && gCounting) Count(-int64_t(malloc_usable_size(block)));
    std::free(block);
}

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }

namespace kavori::test {
namespace {

constexpr int64_t kLength = 4 << 20;

// The most f held allocated at once beyond what was held when it started, in lengths of the
// value (blocks it frees that were allocated before would lower the figure; none are large).
template <class F>
double PeakOf(F f) {
    gHeld = 0;
    gPeak = 0;
    gCounting = true;
    f();
    gCounting = false;
    return double(gPeak) / double(kLength);
}

class LongValue : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        FText = "object Form1: TTestForm\n  object First: TTestComponent\n    Caption = '" +
                std::string(size_t(kLength), 'x') + "'\n  end\nend\n";
        FBinary = ObjectTextToBinary(FText);
    }
    std::string FText, FBinary;
};

// The stream that the text gives, and nothing else: the value is not copied on the way.
TEST_F(LongValue, TextToBinaryHoldsOnlyTheStream) {
    std::string binary;
    double peak = PeakOf([&] { binary = ObjectTextToBinary(FText); });
    EXPECT_LT(peak, 1.6);
    EXPECT_EQ(binary.size(), FBinary.size());
}

// The value as read, and the text.
TEST_F(LongValue, BinaryToTextHoldsTheValueAndTheText) {
    std::string text;
    double peak = PeakOf([&] { text = ObjectBinaryToText(FBinary); });
    EXPECT_LT(peak, 2.6);
    EXPECT_EQ(text, FText);
}

// The value as read and the component's copy of it: the reader's read-ahead takes no copy.
TEST_F(LongValue, ReadingHoldsTheValueAndTheComponentsCopy) {
    TTestForm form(nullptr);
    TPointerStream stream(FBinary.data(), int64_t(FBinary.size()));
    double peak = PeakOf([&] { ReadComponentFromStream(stream, &form); });
    EXPECT_LT(peak, 2.1);
    EXPECT_EQ(As<TTestComponent>(form.FindComponent("First"))->Caption().size(), size_t(kLength));
}

}  // namespace
}  // namespace kavori::test
