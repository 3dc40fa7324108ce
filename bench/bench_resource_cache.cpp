// Costs of the shared-resource cache: copying and releasing a handle (a link
// in a chain, no count), a cache hit through Find, and an insertion into a
// full cache, which makes the aging pass and evicts one idle entry.
#include <benchmark/benchmark.h>

#include <vector>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/ResourceHandle.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResource.h"

using namespace vqz::SDF;

namespace {
class BenchResource : public SharedResource {
public:
    explicit BenchResource(Obj* obj) : mp_obj(obj) {}
    Obj* GetSDFObj() const override { return mp_obj; }

private:
    Obj* mp_obj;
};
} // namespace

static void BM_HandleCopyRelease(benchmark::State& state) {
    DocImpl doc(nullptr);
    ResourceHandle held;
    held.Attach(new BenchResource(doc.AddObj(new Dict())));
    for (auto _ : state) {
        ResourceHandle copy(held);
        benchmark::DoNotOptimize(copy.GetResource());
    }
}
BENCHMARK(BM_HandleCopyRelease);

static void BM_FindHit(benchmark::State& state) {
    DocImpl doc(nullptr);
    std::vector<Indirect*> objs;
    for (int i = 0; i < 20; ++i) {
        objs.push_back(doc.AddObj(new Dict()));
        ResourceHandle h;
        h.Attach(new BenchResource(objs.back()));
    }
    size_t i = 0;
    for (auto _ : state) {
        ResourceHandle h;
        h.Find(objs[i++ % objs.size()]);
        benchmark::DoNotOptimize(h.GetResource());
    }
}
BENCHMARK(BM_FindHit);

// Each insertion finds more than 20 entries (21 of them in use when
// state.range(0) is 1), so each one makes the aging pass and evicts an idle
// entry.
static void BM_InsertIntoFullCache(benchmark::State& state) {
    DocImpl doc(nullptr);
    std::vector<ResourceHandle> held(21);
    for (auto& h : held) {
        h.Attach(new BenchResource(doc.AddObj(new Dict())));
        if (state.range(0) == 0)
            h.Release();
    }
    std::vector<Indirect*> fresh;
    for (int i = 0; i < 64; ++i)
        fresh.push_back(doc.AddObj(new Dict()));
    size_t i = 0;
    for (auto _ : state) {
        ResourceHandle h;
        h.Attach(new BenchResource(fresh[i++ % fresh.size()]));
    }
}
BENCHMARK(BM_InsertIntoFullCache)->Arg(0)->Arg(1);
