#include "Common/TaskQueueImpl.h"

#include "Common/Exception.h"
#include "Common/ThreadName.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vqz {

TaskQueueImpl::TaskQueueImpl(std::string name) : m_workers(kWorkerLimit), m_name(std::move(name))
{
    StartManager();
}

TaskQueueImpl::~TaskQueueImpl()
{
    try {
        Shutdown();
    } catch (...) {
        // Nothing can be reported from a destructor; the threads are gone or
        // were never made.
    }
}

void TaskQueueImpl::Destroy(std::unique_ptr<TaskQueueImpl>& queue) noexcept
{
    if (!queue)
        return;
    try {
        queue->Shutdown();
    } catch (...) {
        // Shutdown at SDK termination must not fail the termination.
    }
    queue.reset();
}

std::string TaskQueueImpl::ManagerThreadName(const std::string& queue_name)
{
    return queue_name.empty() ? std::string("TaskQueue Manager") : queue_name + " TaskQueue Manager";
}

std::string TaskQueueImpl::WorkerThreadName(const std::string& queue_name, uint32_t index)
{
    std::string name = queue_name.empty() ? std::string("TaskQueue #") : queue_name + " TaskQueue #";
    return name + std::to_string(index);
}

uint32_t TaskQueueImpl::GetWorkerCount() const
{
    return m_worker_count.load(std::memory_order_acquire);
}

void TaskQueueImpl::NameManagerThread() const
{
    Common::SetThreadName(ManagerThreadName(m_name).c_str());
}

void TaskQueueImpl::NameWorkerThread(uint32_t index) const
{
    Common::SetThreadName(WorkerThreadName(m_name, index).c_str());
}

uint32_t TaskQueueImpl::TakeFreeId()
{
    uint32_t id = 0;
    if (m_free_ids.try_pop(id))
        return id;
    auto slot = m_tasks.grow_by(1);
    const auto index = static_cast<uint64_t>(slot - m_tasks.begin());
    VQZ_CHECK(index <= std::numeric_limits<uint32_t>::max(), "Too many tasks are queued.");
    return static_cast<uint32_t>(index);
}

uint32_t TaskQueueImpl::Post(TaskRef task, uint32_t priority)
{
    VQZ_CHECK(task != nullptr, "A null task can't be queued.");
    VQZ_CHECK(!IsStopping(), "The task queue has been shut down.");
    const uint32_t id = TakeFreeId();
    Task* raw = task.get();
    m_tasks[id] = std::move(task);
    m_pending.push(PendingEntry{raw, id, priority});

    // Tell the manager whether it sleeps or waits for busy workers; taking
    // each lock before notifying means a manager about to wait sees m_wake.
    // When the flag was already up, the manager has not yet started the pass
    // that will see this entry, and whoever raised the flag notifies it.
    if (m_wake.exchange(true, std::memory_order_acq_rel))
        return id;
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_manager_cond.notify_all();
    NotifyManager();
    return id;
}

void TaskQueueImpl::StartManager()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop.store(false, std::memory_order_release);
    m_manager_started = false;
    m_manager_thread = std::thread([this] { ManagerMain(); });
    m_manager_cond.wait(lock, [this] { return m_manager_started; });
}

void TaskQueueImpl::ManagerMain()
{
    try {
        NameManagerThread();
    } catch (...) {
        // An unnamed manager works as well.
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!IsStopping()) {
        m_manager_started = true;
        m_manager_cond.notify_all();
        m_wake.exchange(false, std::memory_order_acq_rel);

        // The manager's lock is free while it dispatches and waits, so
        // posting never waits on the manager or a task.
        lock.unlock();
        try {
            Dispatch();
        } catch (...) {
            // A worker that cannot be made now is tried again on the next pass.
        }

        // Wait until the workers are idle, or new work or a stop arrives.
        {
            std::unique_lock<std::mutex> done(m_done_mutex);
            m_done_cond.wait(done, [this] {
                return m_busy_mask.load() == 0 || IsStopping() || m_wake.load();
            });
        }
        lock.lock();
        m_manager_cond.wait(lock, [this] { return IsStopping() || m_wake.load(); });
    }
}

void TaskQueueImpl::Dispatch()
{
    const uint32_t full_mask = (1u << m_worker_limit) - 1;
    while (!IsStopping() && !m_pending.empty()) {
        StartWorker();
        // A worker that was just woken marks itself busy; one that was
        // finishing parks itself again. Either tells the manager, which
        // sleeps meanwhile instead of spinning: on a shared core a spinning
        // manager takes the time the workers need. The timeout covers a
        // worker that parked between the wake and this wait.
        std::unique_lock<std::mutex> done(m_done_mutex);
        const uint32_t busy = m_busy_mask.load();
        if ((busy & full_mask) == full_mask)
            break;
        m_done_cond.wait_for(done, kDispatchRetry, [&] {
            return m_busy_mask.load() != busy || IsStopping() || m_pending.empty() || !m_idle_workers.empty();
        });
        if ((m_busy_mask.load() & full_mask) == full_mask)
            break;
    }
}

void TaskQueueImpl::StartWorker()
{
    const size_t count = std::min<size_t>(m_workers.size(), m_worker_limit);
    for (size_t i = 0; i < count; ++i) {
        if (!m_workers[i]) {
            m_workers[i] = std::make_unique<Worker<TaskQueueImpl>>(static_cast<uint32_t>(i), *this);
            m_worker_count.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    WakeIdleWorkers();
}

void TaskQueueImpl::WakeIdleWorkers()
{
    std::lock_guard<std::mutex> lock(m_waking_mutex);
    WakeIdleWorkersLocked();
}

void TaskQueueImpl::WakeIdleWorkersLocked()
{
    Worker<TaskQueueImpl>* worker = nullptr;
    while (m_idle_workers.try_pop(worker))
        worker->Wake();
}

void TaskQueueImpl::ParkIdleWorker(Worker<TaskQueueImpl>* worker)
{
    m_idle_workers.push(worker);
    NotifyManager();
}

void TaskQueueImpl::MarkWorkerBusy(uint32_t index)
{
    m_busy_mask.fetch_or(1u << index, std::memory_order_acq_rel);
    NotifyManager();
}

void TaskQueueImpl::NotifyManager()
{
    // Taking the lock first means a manager about to wait sees the change.
    { std::lock_guard<std::mutex> lock(m_done_mutex); }
    m_done_cond.notify_all();
}

void TaskQueueImpl::WorkerDone(uint32_t index)
{
    m_busy_mask.fetch_and(~(1u << index), std::memory_order_acq_rel);
    std::lock_guard<std::mutex> lock(m_done_mutex);
    m_done_cond.notify_one();
}

bool TaskQueueImpl::RunOne(Worker<TaskQueueImpl>& worker)
{
    // More pending tasks than workers: wake the idle siblings without waiting
    // for the manager (unless another thread is waking them already).
    if (m_pending.size() > m_workers.size() && !m_idle_workers.empty()) {
        std::unique_lock<std::mutex> waking(m_waking_mutex, std::try_to_lock);
        if (waking.owns_lock())
            WakeIdleWorkersLocked();
    }

    PendingEntry entry;
    if (!m_pending.try_pop(entry))
        return false;

    bool again = false;
    if (!entry.task->IsCancelled()) {
        entry.task->m_worker_index.store(worker.GetIndex(), std::memory_order_relaxed);
        try {
            again = entry.task->Run();
        } catch (...) {
            // A failing task ends; the queue and its worker go on.
            again = false;
        }
    }
    if (again)
        Requeue(entry);
    else
        RecycleTask(entry);
    return true;
}

void TaskQueueImpl::Requeue(const PendingEntry& entry)
{
    PendingEntry copy = entry;
    try {
        m_pending.push(copy);
    } catch (...) {
        // Out of memory: the task cannot wait for another run, so it ends here
        // rather than taking its worker thread down.
        RecycleTask(copy);
    }
}

void TaskQueueImpl::RecycleTask(PendingEntry& entry)
{
    if (!entry.task)
        return;
    TaskRef ref = std::move(m_tasks[entry.id]);
    m_free_ids.push(entry.id);
    entry = PendingEntry{};
    // The task is destroyed here, with its id already free again.
    ref.reset();
}

void TaskQueueImpl::StopThreads()
{
    m_stop.store(true, std::memory_order_release);
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_manager_cond.notify_all();
    NotifyManager();
    m_manager_thread.join();

    // Every worker stops and is joined before any is deleted: a worker may
    // still be waking a sibling that it took off the idle list.
    for (size_t i = m_workers.size(); i-- > 0;)
        if (m_workers[i])
            m_workers[i]->RequestStop();
    for (size_t i = m_workers.size(); i-- > 0;)
        if (m_workers[i])
            m_workers[i]->StopAndJoin();
    Worker<TaskQueueImpl>* parked = nullptr;
    while (m_idle_workers.try_pop(parked)) {
    }
    for (size_t i = m_workers.size(); i-- > 0;)
        m_workers[i].reset();
    m_worker_count.store(0, std::memory_order_release);
}

void TaskQueueImpl::Shutdown()
{
    if (m_manager_thread.joinable())
        StopThreads();
    else
        m_stop.store(true, std::memory_order_release);
    PendingEntry entry;
    while (m_pending.try_pop(entry))
        RecycleTask(entry);
}

} // namespace vqz
