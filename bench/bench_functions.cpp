// Evaluating functions a million times: a three-input sampled function (a
// 16x16x16 grid with four outputs, as colour conversion tables are), a
// one-input sampled colour ramp, and a
// typical calculator tint transform of one input to four outputs, and one
// that shuffles its operands with roll (as a black separation into CMYK is
// often written).
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Filters/Filter.h"
#include "PDF/Function/Function.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

constexpr int kEvaluations = 1000000;

vqz::SDF::Obj* MakeStream(vqz::SDF::SDFDoc& doc, const std::string& data) {
    return doc.CreateIndirectStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

void PutNumbers(vqz::SDF::Obj* dict, const char* key, std::initializer_list<double> values) {
    vqz::SDF::Obj* arr = dict->PutArray(key);
    for (double v : values)
        arr->PushBackNumber(v);
}

// Times `f` over 1,024 tints of one input, repeated to kEvaluations calls.
template <int Outputs>
void EvaluateTints(benchmark::State& state, vqz::PDF::Function& f) {
    double in[1];
    double out[Outputs];
    for (auto _ : state) {
        for (int i = 0; i < kEvaluations; ++i) {
            in[0] = (i & 1023) / 1023.0;
            f.Eval(in, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

void BM_SampledThreeInputs(benchmark::State& state) {
    vqz::SDF::SDFDoc doc;
    std::string samples(16 * 16 * 16 * 4, '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>(i * 37);
    vqz::SDF::Obj* obj = MakeStream(doc, samples);
    obj->PutNumber("FunctionType", 0);
    obj->PutNumber("BitsPerSample", 8);
    PutNumbers(obj, "Domain", {0, 1, 0, 1, 0, 1});
    PutNumbers(obj, "Range", {0, 1, 0, 1, 0, 1, 0, 1});
    PutNumbers(obj, "Size", {16, 16, 16});
    vqz::PDF::Function f(obj);
    double in[3];
    double out[4];
    for (auto _ : state) {
        for (int i = 0; i < kEvaluations; ++i) {
            const double t = (i & 1023) / 1023.0;
            in[0] = t;
            in[1] = 1 - t;
            in[2] = t * 0.5;
            f.Eval(in, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_SampledThreeInputs)->Unit(benchmark::kMillisecond);

// A one-input sampled function of 256 samples and three outputs: a shading's
// colour ramp, evaluated once per entry of its colour table.
void BM_SampledOneInput(benchmark::State& state) {
    vqz::SDF::SDFDoc doc;
    std::string samples(256 * 3, '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>(i * 37);
    vqz::SDF::Obj* obj = MakeStream(doc, samples);
    obj->PutNumber("FunctionType", 0);
    obj->PutNumber("BitsPerSample", 8);
    PutNumbers(obj, "Domain", {0, 1});
    PutNumbers(obj, "Range", {0, 1, 0, 1, 0, 1});
    PutNumbers(obj, "Size", {256});
    vqz::PDF::Function f(obj);
    EvaluateTints<3>(state, f);
}
BENCHMARK(BM_SampledOneInput)->Unit(benchmark::kMillisecond);

// A one-input, four-output calculator tint transform of `program`, evaluated
// over 1,024 tints.
void RunPostScriptTint(benchmark::State& state, const char* program) {
    vqz::SDF::SDFDoc doc;
    vqz::SDF::Obj* obj = MakeStream(doc, program);
    obj->PutNumber("FunctionType", 4);
    PutNumbers(obj, "Domain", {0, 1});
    PutNumbers(obj, "Range", {0, 1, 0, 1, 0, 1, 0, 1});
    vqz::PDF::Function f(obj);
    EvaluateTints<4>(state, f);
}

void BM_PostScriptTintTransform(benchmark::State& state) {
    RunPostScriptTint(state, "{ dup 0.84 mul exch dup 0.0 mul exch dup 0.36 mul exch 0.5 gt "
                             "{ 0.2 } { 0.0 } ifelse }");
}
BENCHMARK(BM_PostScriptTintTransform)->Unit(benchmark::kMillisecond);

// A black separation's transform that rolls the stack eight times.
void BM_PostScriptRollTint(benchmark::State& state) {
    RunPostScriptTint(state, "{ 1 exch 1 exch 1 exch dup 1 exch sub exch 5 -1 roll 1 exch sub 5 1 roll "
                             "4 -1 roll 1 exch sub 4 1 roll 3 -1 roll 1 exch sub 3 1 roll 2 -1 roll "
                             "1 exch sub exch pop }");
}
BENCHMARK(BM_PostScriptRollTint)->Unit(benchmark::kMillisecond);

} // namespace
