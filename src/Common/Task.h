// A unit of work for the SDK's worker pool (vqz::TaskQueueImpl).
//
// A task is posted with a priority and held by the queue through a shared
// reference until it finishes. A worker calls Run(); returning true asks to be
// run again later with the same id and priority, false ends the task. A task
// cancelled before a worker takes it is dropped without running. An exception
// thrown by Run() ends the task; it never reaches the queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vqz {

class Task {
public:
    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    virtual ~Task() = default;

    // One step of the work. Called by one worker at a time.
    virtual bool Run() = 0;

    // Asks the queue not to run the task (again). Safe from any thread; a
    // Run() already under way is not interrupted.
    void Cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // The index (0 to 3) of the worker running the task, valid inside Run().
    uint32_t GetWorkerIndex() const { return m_worker_index.load(std::memory_order_relaxed); }

    // Set by the queue just before Run().
    std::atomic<uint32_t> m_worker_index{0};
    std::atomic<bool> m_cancelled{false};
};

// A task over a callable: bool() runs again while it returns true, void()
// runs once.
template <class Fn>
class FunctionTask : public Task {
public:
    explicit FunctionTask(Fn fn) : m_fn(std::move(fn)) {}
    bool Run() override
    {
        if constexpr (std::is_same_v<decltype(m_fn()), void>) {
            m_fn();
            return false;
        } else {
            return static_cast<bool>(m_fn());
        }
    }

private:
    Fn m_fn;
};

} // namespace vqz
