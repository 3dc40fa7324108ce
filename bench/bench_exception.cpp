// Cost of raising and catching an SDK exception, the error path of every check.
#include "Common/Exception.h"

#include <benchmark/benchmark.h>

static void BM_ThrowCatch(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            VQZ_THROW("object %d not found", 42);
        } catch (const vqz::Common::Exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(BM_ThrowCatch);
