// The SDK's process-wide pool of worker threads.
//
// A manager thread hands prioritised tasks to at most four worker threads,
// each of which keeps running tasks until none is pending. Workers are made
// the first time work arrives; a queue that never gets a task holds exactly
// one thread, the manager. The SDK makes one queue at start-up and destroys
// it at shutdown (see Common/FolianTaskQueue.h).
//
// Threads are named "<name> TaskQueue Manager" and "<name> TaskQueue #<i>"
// (without the name and its space when the name is empty).
//
// Thread safety: Post() may be called from any thread, including from inside
// a running task. Shutdown() and destruction belong to the owner and must not
// be called from a task.
#pragma once

#include "Common/Task.h"
#include "Common/Worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <oneapi/tbb/concurrent_priority_queue.h>
#include <oneapi/tbb/concurrent_queue.h>
#include <oneapi/tbb/concurrent_vector.h>

namespace vqz {

class TaskQueueImpl {
public:
    using TaskRef = std::shared_ptr<Task>;

    // One queued task: the entry with the highest priority leaves first.
    struct PendingEntry {
        Task* task = nullptr;
        uint32_t id = 0;
        uint32_t priority = 0;
    };

    // The most worker threads a queue runs.
    static constexpr uint32_t kWorkerLimit = 4;
    // How long the manager sleeps, at most, before it wakes idle workers
    // again while tasks are pending and workers are free.
    static constexpr std::chrono::milliseconds kDispatchRetry{1};

    // Starts the manager thread and returns once it runs.
    explicit TaskQueueImpl(std::string name = "Folian");
    TaskQueueImpl(const TaskQueueImpl&) = delete;
    TaskQueueImpl& operator=(const TaskQueueImpl&) = delete;
    // Stops the threads if Shutdown() has not; pending tasks are dropped unrun.
    ~TaskQueueImpl();

    // Queues a task (not null) with a priority and returns its id; ids of
    // finished tasks are reused. The queue keeps a reference to the task
    // until it finishes or is dropped. Throws once Shutdown() has begun.
    uint32_t Post(TaskRef task, uint32_t priority);

    // Stops and joins every thread (a task already running is finished first,
    // no further pending task is started), then drops every pending task
    // without running it. The queue is unusable afterwards.
    void Shutdown();

    // Runs Shutdown(), ignoring any exception from it, then destroys the
    // queue and clears the pointer. Does nothing for an empty pointer.
    static void Destroy(std::unique_ptr<TaskQueueImpl>& queue) noexcept;

    const std::string& GetName() const { return m_name; }

    // The thread names for a queue name.
    static std::string ManagerThreadName(const std::string& queue_name);
    static std::string WorkerThreadName(const std::string& queue_name, uint32_t index);

    // Number of worker threads that exist (0 until work first arrives).
    uint32_t GetWorkerCount() const;

    // --- Used by the worker threads (vqz::Worker) ---
    void NameWorkerThread(uint32_t index) const;
    void ParkIdleWorker(Worker<TaskQueueImpl>* worker);
    void MarkWorkerBusy(uint32_t index);
    bool IsStopping() const { return m_stop.load(std::memory_order_acquire); }
    // Runs at most one pending task; reports whether it took one.
    bool RunOne(Worker<TaskQueueImpl>& worker);
    void WorkerDone(uint32_t index);

private:
    struct ByPriority {
        bool operator()(const PendingEntry& a, const PendingEntry& b) const
        {
            return a.priority < b.priority;
        }
    };

    void StartManager();
    void ManagerMain();
    void Dispatch();
    void StartWorker();
    void WakeIdleWorkers();
    void WakeIdleWorkersLocked();  // with m_waking_mutex held
    void NotifyManager();
    void NameManagerThread() const;
    void RecycleTask(PendingEntry& entry);
    void Requeue(const PendingEntry& entry);
    void StopThreads();
    uint32_t TakeFreeId();

    std::mutex m_mutex;              // the manager's lock; guards m_manager_started
    std::condition_variable m_manager_cond;
    std::mutex m_done_mutex;         // guards waiting for the workers to finish
    std::condition_variable m_done_cond;
    std::thread m_manager_thread;
    bool m_manager_started = false;

    const uint32_t m_worker_limit = kWorkerLimit;
    tbb::concurrent_priority_queue<PendingEntry, ByPriority> m_pending;
    tbb::concurrent_queue<Worker<TaskQueueImpl>*> m_idle_workers;
    tbb::concurrent_queue<uint32_t> m_free_ids;
    tbb::concurrent_vector<TaskRef> m_tasks;  // indexed by task id
    std::vector<std::unique_ptr<Worker<TaskQueueImpl>>> m_workers;  // changed by the manager only
    std::atomic<uint32_t> m_worker_count{0};

    std::atomic<uint32_t> m_busy_mask{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_wake{false};        // work was posted since the manager's last dispatch
    std::mutex m_waking_mutex;               // one thread at a time drains m_idle_workers
    std::string m_name;
};

} // namespace vqz
