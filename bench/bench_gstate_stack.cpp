// q/Q on the graphics-state stack: after the first pair at a depth, pushes
// reuse freed states by assignment instead of allocating. Reports q/Q pairs
// per second at a few nesting depths, with a dash array shared by the copies.
#include <benchmark/benchmark.h>

#include "PDF/Content/GStateStack.h"

namespace {

void BM_PushPop(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    vqz::PDF::GStateStack stack;
    vqz::PDF::GStateImpl base;
    base.SetDashPattern({3, 2, 1}, 0);
    base.SetLineWidth(2);
    stack.Push(base);
    for (auto _ : state) {
        for (int i = 0; i < depth; ++i) {
            stack.Push(*stack.Current());
            stack.Current()->SetLineWidth(i);
        }
        for (int i = 0; i < depth; ++i) stack.Pop();
        benchmark::DoNotOptimize(stack.Current());
    }
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_PushPop)->Arg(1)->Arg(8)->Arg(64);

} // namespace
