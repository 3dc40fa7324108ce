// Throughput of the PDF lexer and object builder over typical object text
// (references are left out: the base parser hands "R" back to its caller),
// and the cost of adding and freeing objects in a document's table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Filters/MemoryFilter.h"
#include "SDF/Number.h"
#include "SDF/Parser.h"
#include "SDF/SDFDocImpl.h"

using namespace vqz;

static std::string ObjectText(int copies) {
    const std::string one =
        "<< /Type /Page /Parent 3 /MediaBox [0 0 612 792] /Resources << /Font << /F1 7"
        " >> /ProcSet [/PDF /Text] >> /Contents 9 /Annots [(Link one) <48656C6C6F> 1.5 -2"
        " true null] >>\n";
    std::string text;
    for (int i = 0; i < copies; ++i)
        text += one;
    return text;
}

static void BM_ParseObjects(benchmark::State& state) {
    const std::string text = ObjectText(1000);
    for (auto _ : state) {
        Filters::MemoryFilter input(text.size(), true);
        std::memcpy(input.Begin(), text.data(), text.size());
        SDF::Parser parser(nullptr, input);
        while (parser.GetObj() || parser.GetTokenSize() > 0)
            parser.ClearStack();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseObjects);

// Link annotations as a table page holds them by the ten thousand in one
// object stream: small dictionaries of predefined keys, nested dictionaries,
// arrays of reals.
static void BM_ParseLinkAnnotations(benchmark::State& state) {
    const std::string one =
        "<< /Type /Annot /Subtype /Link /StructParent 6 /QuadPoints [ 44.674999 749.75"
        " 46.012499 749.75 46.012499 746.75 44.674999 746.75 ] /Rect [ 44 746 47 750 ]"
        " /A << /Type /Action /S /URI /URI (https://example.com/) >> /BS << /W 0 >> >>\n";
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += one;
    for (auto _ : state) {
        Filters::MemoryFilter input(text.size(), true);
        std::memcpy(input.Begin(), text.data(), text.size());
        SDF::Parser parser(nullptr, input);
        while (parser.GetObj())
            ;
        benchmark::DoNotOptimize(parser.GetStackSize());
        parser.ClearStack();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseLinkAnnotations);

static void BM_AddFreeObjects(benchmark::State& state) {
    for (auto _ : state) {
        SDF::DocImpl doc(nullptr);
        for (int i = 0; i < 1000; ++i)
            doc.AddObj(new SDF::Number(i));
        for (uint32_t i = 2; i < 1000; i += 2)
            doc.FreeObj(doc.GetObj(i));
        for (int i = 0; i < 500; ++i)
            doc.AddObj(new SDF::Number(i));
    }
}
BENCHMARK(BM_AddFreeObjects);
