// Writing and reading a form of 10,000 components with ten stored properties each (integer,
// single, double, boolean, enumeration, set, string, tag, binary coordinates, reference), as a
// binary stream and through the text form.
#include <benchmark/benchmark.h>

#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/platform/FormTestClasses.h"

using namespace kavori;
using namespace kavori::test;

namespace {

constexpr int kComponents = 10000;

// Every component is created with the form as its constructor argument and is never deleted here;
// BM_ReadForm uses DestroyComponents to clear such a form. The values vary with the index: for i =
// 3 the count is 3, the ratio 3.5, the scale 0.875 and the tag 4.
void Populate(TTestForm& form) {
    form.SetName("Form1");
    TTestComponent* previous = nullptr;
    for (int i = 0; i < kComponents; ++i) {
        auto* c = new TTestComponent(&form);
        c->SetName("Component" + std::to_string(i));
        c->SetCount(i);
        c->SetRatio(0.5f + float(i));
        c->SetScale(0.25 * i + 0.125);
        c->SetEnabled(false);
        c->SetMode(tmSecond);
        c->SetOptions({toAlpha, toGamma});
        c->SetCaption("Caption of component " + std::to_string(i));
        c->SetTag(i + 1);
        c->FPosition.V[0] = float(i);
        // The first component has no predecessor and refers to itself; each later one refers to
        // the component made just before it.
        c->SetBuddy(previous != nullptr ? previous : c);
        previous = c;
    }
}

// Returns the complete binary stream as a string, the common input of the read and text
// benchmarks.
std::string Stream(TTestForm& form) {
    TStringStream stream;
    WriteComponentToStream(stream, &form);
    return stream.DataString();
}

void BM_WriteForm(benchmark::State& state) {
    RegisterTestClasses();
    TTestForm form(nullptr);
    Populate(form);
    size_t bytes = 0;
    // The timed part covers building the stream object and copying its data out as well as the
    // writing; the setup above stays outside it.
    for (auto _ : state) bytes = Stream(form).size();
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * kComponents);
}

void BM_ReadForm(benchmark::State& state) {
    RegisterTestClasses();
    TTestForm source(nullptr);
    Populate(source);
    std::string bytes = Stream(source);
    for (auto _ : state) {
        // Each iteration reads into a new, empty form, so nothing from the previous pass is left
        // in it.
        TTestForm form(nullptr);
        TStringStream stream(bytes);
        ReadComponentFromStream(stream, &form);
        benchmark::DoNotOptimize(form.ComponentCount());
        state.PauseTiming();  // the form's destruction is not reading
        // The components are destroyed by hand within the pause, because the form's own destructor
        // runs at the end of the loop body, when the clock is going again.
        form.DestroyComponents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}

void BM_BinaryToText(benchmark::State& state) {
    RegisterTestClasses();
    TTestForm source(nullptr);
    Populate(source);
    std::string bytes = Stream(source);
    for (auto _ : state) benchmark::DoNotOptimize(ObjectBinaryToText(bytes));
    state.SetItemsProcessed(state.iterations() * kComponents);
}

void BM_TextToBinary(benchmark::State& state) {
    RegisterTestClasses();
    TTestForm source(nullptr);
    Populate(source);
    // The text comes from converting the same form's binary stream, so both directions work on the
    // same content.
    std::string text = ObjectBinaryToText(Stream(source));
    for (auto _ : state) benchmark::DoNotOptimize(ObjectTextToBinary(text));
    state.SetItemsProcessed(state.iterations() * kComponents);
}

}  // namespace

BENCHMARK(BM_WriteForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryToText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBinary)->Unit(benchmark::kMillisecond);
