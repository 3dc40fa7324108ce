// Costs of the object layer's hot paths: predefined-name look-up, dictionary
// insertion and look-up by predefined key, hashing and writing.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/NameTable.h"
#include "SDF/Number.h"

using namespace vqz::SDF;

// Times single operations of the object layer, using one set of ten distinct keys for name
// look-up, dictionary filling and hashing. Benchmarks that only read build their object before the
// timed loop; the fill and write benchmarks make a new target in each iteration. The loops over
// the keys use a literal 10, which must change together with this list.
static const char* const kKeys[] = {"Type", "Subtype", "Length", "Filter", "BBox", "Resources",
                                    "MyPrivateKey", "Font", "XObject", "NotInTheTable"};

static void BM_FindPredefinedName(benchmark::State& state) {
    // Lengths are measured up front so that strlen stays out of the timing.
    size_t lens[10];
    for (int i = 0; i < 10; ++i)
        lens[i] = std::strlen(kKeys[i]);
    for (auto _ : state)
        for (int i = 0; i < 10; ++i)
            benchmark::DoNotOptimize(FindPredefinedName(kKeys[i], lens[i]));
}
BENCHMARK(BM_FindPredefinedName);

static void BM_DictPutFind(benchmark::State& state) {
    for (auto _ : state) {
        // A new dictionary each time makes every put an insertion, and its construction and
        // destruction are timed too.
        Dict d;
        for (int i = 0; i < 10; ++i)
            d.PutNumber(kKeys[i], i);
        for (int i = 0; i < 10; ++i)
            benchmark::DoNotOptimize(d.FindObj(kKeys[i]));
    }
}
BENCHMARK(BM_DictPutFind);

static void BM_FindById(benchmark::State& state) {
    Dict d;
    d.PutNumber(Names::e_Length, 1);
    d.PutName(Names::e_Type, Names::e_XObject);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.FindObj(Names::e_Length));
}
BENCHMARK(BM_FindById);

static void BM_HashDict(benchmark::State& state) {
    Dict d;
    for (int i = 0; i < 10; ++i)
        d.PutNumber(kKeys[i], i);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Hash());
}
BENCHMARK(BM_HashDict);

static void BM_WriteArray(benchmark::State& state) {
    Array a;
    // The values run from 0 to 59.5, alternating whole numbers and halves.
    for (int i = 0; i < 120; ++i)
        a.PushBackNumber(i * 0.5);
    for (auto _ : state) {
        vqz::Filters::MemoryFilter out(4096, false);
        vqz::Filters::FilterWriter w(out);
        a.Write(w);
        // Flushing inside the loop charges any bytes the writer still holds to this iteration.
        w.Flush();
    }
}
BENCHMARK(BM_WriteArray);
