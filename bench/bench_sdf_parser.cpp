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
