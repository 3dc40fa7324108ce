// Costs of the foundation's hot paths: reusing pooled image buffers from one
// image to the next, uncontended (and nested) document-lock holds, and the
// approximate comparison behind every matrix and rectangle test.
#include "Common/LargeBufferPool.h"
#include "Common/NearlyEqual.h"
#include "Common/RecursiveSharedMutex.h"

#include <benchmark/benchmark.h>

static void BM_PoolReuse(benchmark::State& state)
{
    vqz::Common::LargeBufferPool pool;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            benchmark::DoNotOptimize(pool.Acquire(65536 + i * 4096).first);
        pool.ReleaseAll();
    }
}
BENCHMARK(BM_PoolReuse);

static void BM_SharedLockNested(benchmark::State& state)
{
    vqz::Common::RecursiveSharedMutex m;
    for (auto _ : state) {
        m.lock_shared();
        m.lock_shared();
        m.unlock_shared();
        m.unlock_shared();
    }
}
BENCHMARK(BM_SharedLockNested);

static void BM_NearlyEqual(benchmark::State& state)
{
    double a = 1.0, b = 1.0 + 1e-16;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vqz::Common::NearlyEqual(a, b));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NearlyEqual);
