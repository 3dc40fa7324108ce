// Throughput of the worker pool: posting small tasks and waiting for all of
// them, and the cost of fitting Bezier curves to a long stroke.
#include "Common/BezierFitter.h"
#include "Common/TaskQueueImpl.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Measures a round trip through the worker pool and, separately, curve fitting on a synthetic
// stroke. The posting thread puts a batch of tasks that share one counter into the queue, then
// sleeps on a condition variable; the task that brings the counter to zero wakes it.
class CountingTask : public vqz::Task {
public:
    CountingTask(std::atomic<int>& left, std::mutex& m, std::condition_variable& cv)
        : m_left(left), m_mutex(m), m_cond(cv) {}
    bool Run() override
    {
        // fetch_sub returns the value before the subtraction, so 1 marks the last task.
        if (m_left.fetch_sub(1) == 1) {
            // Without the lock, the notification could fall between the waiter's check of the
            // counter and its sleep, and be lost.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cond.notify_all();
        }
        return false;
    }

private:
    std::atomic<int>& m_left;
    std::mutex& m_mutex;
    std::condition_variable& m_cond;
};

} // namespace

static void BM_TaskQueuePostAndDrain(benchmark::State& state)
{
    vqz::TaskQueueImpl queue;
    const int batch = static_cast<int>(state.range(0));
    std::mutex m;
    std::condition_variable cv;
    for (auto _ : state) {
        // The counter starts at the full batch, so tasks finishing during posting cannot bring it
        // to zero early.
        std::atomic<int> left{batch};
        for (int i = 0; i < batch; ++i)
            queue.Post(std::make_shared<CountingTask>(left, m, cv), static_cast<uint32_t>(i & 7));
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return left.load() == 0; });
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
// The work runs on other threads, so the caller's CPU time would miss it.
BENCHMARK(BM_TaskQueuePostAndDrain)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime();

static void BM_BezierFitStroke(benchmark::State& state)
{
    std::vector<vqz::Common::BezierFitter::Point> points;
    // The slow wave repeats about every 126 points, the ripple about every 5.
    for (int i = 0; i < state.range(0); ++i)
        points.push_back({i * 0.7, 40 * std::sin(i * 0.05) + 3 * std::sin(i * 1.3)});
    for (auto _ : state) {
        std::vector<vqz::Common::BezierFitter::Segment> out;
        vqz::Common::BezierFitter(points).Fit(4, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BezierFitStroke)->Arg(100)->Arg(5000);
