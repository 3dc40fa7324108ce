// One worker thread of a task queue.
//
// The queue type provides, for its workers:
//   void NameWorkerThread(uint32_t index);   names the calling thread
//   void ParkIdleWorker(Worker<Queue>* w);   puts w on the idle list
//   void MarkWorkerBusy(uint32_t index);     sets the worker's busy bit
//   bool IsStopping() const;                 the queue is shutting down
//   bool RunOne(Worker<Queue>& w);           runs at most one pending task
//   void WorkerDone(uint32_t index);         clears the busy bit, tells the manager
//
// The thread parks itself on the queue's idle list and sleeps until Wake();
// then it runs pending tasks until none is left and parks again. Construction
// returns once the thread has started; destruction stops and joins it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vqz {

template <class Queue>
class Worker {
public:
    Worker(uint32_t index, Queue& queue) : m_index(index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_thread = std::thread([this, &queue] { Main(queue); });
        m_cond.wait(lock, [this] { return m_started; });
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    ~Worker() { StopAndJoin(); }

    uint32_t GetIndex() const { return m_index; }

    // Wakes the parked thread (used by the queue after taking it off the idle list).
    void Wake()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
        m_cond.notify_all();
    }

    // Asks the thread to end after its current task; does not wait.
    void RequestStop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_cond.notify_all();
    }

    // Stops the thread and waits for it. Safe to call more than once.
    void StopAndJoin()
    {
        RequestStop();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Main(Queue& queue)
    {
        queue.NameWorkerThread(m_index);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_not_running = false;
        m_started = true;
        m_cond.notify_one();
        while (!m_stop) {
            queue.ParkIdleWorker(this);
            // The flag makes a wake-up that comes before the wait, and a
            // spurious one, harmless: the thread is parked exactly once per
            // entry on the idle list.
            m_cond.wait(lock, [this] { return m_woken || m_stop; });
            m_woken = false;
            queue.MarkWorkerBusy(m_index);
            // Tasks run without the worker's own lock, so that a sibling that
            // wakes this worker never waits for a long task.
            lock.unlock();
            while (!IsStopRequested() && !queue.IsStopping() && queue.RunOne(*this)) {
            }
            queue.WorkerDone(m_index);
            lock.lock();
        }
        m_not_running = true;
    }

    bool IsStopRequested()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    const uint32_t m_index;
    bool m_stop = false;         // guarded by m_mutex
    bool m_woken = false;        // guarded by m_mutex
    bool m_started = false;      // guarded by m_mutex
    bool m_not_running = true;   // guarded by m_mutex: false while Main's loop runs
};

} // namespace vqz
