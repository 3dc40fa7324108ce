// Costs of file streams: the search for a missing length over a large stream
// (data full of partial keyword matches), and writing a new stream into the
// document's temporary file and reading it back.
#include <benchmark/benchmark.h>

#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

using namespace vqz;

static std::string StreamBody(size_t bytes) {
    std::string body;
    while (body.size() < bytes)
        body += "endstre endsXream e 0 0 1 rg ";
    return body + "\nendstream\nendobj";
}

static void BM_LengthSearch(benchmark::State& state) {
    const std::string body = StreamBody(static_cast<size_t>(state.range(0)));
    SDF::FileStream stream(nullptr, 0, 0, 0, false);
    for (auto _ : state) {
        Filters::ExtBufInputFilter input(reinterpret_cast<const uint8_t*>(body.data()), body.size());
        benchmark::DoNotOptimize(stream.CalcStmLength(input));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_LengthSearch)->Arg(1 << 16)->Arg(1 << 20);

static void BM_NewStreamRoundTrip(benchmark::State& state) {
    const std::string data(static_cast<size_t>(state.range(0)), 'x');
    SDF::SDFDoc doc;
    for (auto _ : state) {
        SDF::Indirect* stm =
            doc.CreateIndirectStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        auto raw = stm->GetRawStream(false);
        Filters::FilterReader reader(*raw);
        std::string back(data.size(), '\0');
        benchmark::DoNotOptimize(reader.Read(reinterpret_cast<uint8_t*>(back.data()), back.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_NewStreamRoundTrip)->Arg(1 << 12)->Arg(1 << 20);
