/*
 * Drives a prioritised task queue that has one manager thread and up to four workers. Tests post
 * probe tasks that report their runs and destruction, and use latches to hold workers at known
 * points so that ordering, cancellation and shutdown can be checked. Thread counts come from the
 * kernel's list of this process's threads and are polled, because an ended thread may remain
 * visible briefly. Tasks refer to latches and counters in the test's scope, so the tests wait for
 * them before leaving.
 */
#include "Common/Exception.h"
#include "Common/FolianTaskQueue.h"
#include "Common/TaskQueueImpl.h"
#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using vqz::Task;
using vqz::TaskQueueImpl;

namespace {

// Generous: the tests run on loaded CI machines; a pass never waits this long.
constexpr auto kTimeout = std::chrono::seconds(60);

// A count-down latch with a timed wait.
class Latch {
public:
    explicit Latch(int count) : m_count(count) {}
    void CountDown()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The check for a positive count makes surplus calls harmless. Notifying under the mutex
        // keeps a waiter from returning, and perhaps destroying the latch, before notify_all is
        // done.
        if (m_count > 0 && --m_count == 0)
            m_cond.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a count that reached zero before the wait began, as well as
        // spurious wake-ups. A result of false means the time ran out.
        return m_cond.wait_for(lock, kTimeout, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_count;
};

// Waits for a condition that another thread makes true, up to kTimeout.
template <class Pred>
bool Eventually(Pred pred)
{
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Live threads of this process whose kernel name (cut to 15 bytes) starts
// with the prefix. A joined thread can linger in /proc/self/task for a moment,
// so callers wait for the count they expect.
size_t ThreadsNamed(const std::string& prefix)
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        // The line reads like "12 (Q1 TaskQueue M) S 1". The name may itself hold spaces or
        // parentheses, so it runs from the first "(" to the last ")", and the state letter is two
        // places after that.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
            continue;  // the thread ended while we looked
        const std::string comm = line.substr(open + 1, close - open - 1);
        const char state = line[close + 2];
        // Z and X mark threads that have already ended. Searching backwards from position 0 can
        // match only at the start, which makes this a prefix test.
        if (state != 'Z' && state != 'X' && comm.rfind(prefix, 0) == 0)
            ++n;
    }
    return n;
}

bool ThreadsNamedReach(const std::string& prefix, size_t expected)
{
    // The count must match exactly, so surplus threads fail the wait just as missing ones do.
    return Eventually([&] { return ThreadsNamed(prefix) == expected; });
}

// A task that records its runs and signals its own destruction.
class ProbeTask : public Task {
public:
    // The body receives the task so that it can read the run count, worker index and thread name.
    // The two pointers are not owned and must outlive the task.
    explicit ProbeTask(std::function<bool(ProbeTask&)> body = {}, Latch* destroyed = nullptr,
                       std::atomic<int>* runs_out = nullptr)
        : m_body(std::move(body)), m_destroyed(destroyed), m_runs_out(runs_out) {}
    ~ProbeTask() override
    {
        // The destructor runs when the last shared pointer goes, so waiting on this latch shows
        // that the queue has let go of the task too.
        if (m_destroyed)
            m_destroyed->CountDown();
    }
    bool Run() override
    {
        // Counted before the body is called, so on the first run the body already sees 1.
        ++runs;
        if (m_runs_out)
            ++*m_runs_out;
        thread_name = vqz::Platform::CurrentThreadName();
        // True asks the queue to run the task again, false ends it. A task without a body ends
        // after one run.
        return m_body ? m_body(*this) : false;
    }
    std::atomic<int> runs{0};
    std::string thread_name;

private:
    std::function<bool(ProbeTask&)> m_body;
    Latch* m_destroyed;
    std::atomic<int>* m_runs_out;
};

// Occupies every worker of a queue until released.
class Blockers {
public:
    explicit Blockers(TaskQueueImpl& queue, uint32_t priority = 1000)
    {
        // One task per possible worker, each holding its worker until released. The tasks capture
        // this object, so it must stay alive until they have finished.
        for (uint32_t i = 0; i < TaskQueueImpl::kWorkerLimit; ++i)
            queue.Post(std::make_shared<ProbeTask>([this](ProbeTask&) {
                           m_started.CountDown();
                           m_release.Wait();
                           return false;
                       }),
                       priority);
    }
    // Call this before posting tasks that must stay queued; until every blocker has started, a
    // free worker could take them at once.
    bool AllStarted() { return m_started.Wait(); }
    void Release() { m_release.CountDown(); }

private:
    Latch m_started{static_cast<int>(TaskQueueImpl::kWorkerLimit)};
    // A single count lets all the blocked tasks go together.
    Latch m_release{1};
};

} // namespace

TEST(TaskQueue, IdleQueueHoldsOnlyTheManagerThread)
{
    EXPECT_EQ(TaskQueueImpl().GetName(), "Folian");
    // Threads left from an earlier queue of the same name would spoil the counts, so the test
    // first waits for none.
    ASSERT_TRUE(ThreadsNamedReach("Q1 TaskQueue", 0));
    {
        TaskQueueImpl queue("Q1");
        // The kernel keeps 15 bytes of "Q1 TaskQueue Manager", that is "Q1 TaskQueue Ma". The M
        // tells the manager from the workers, whose names go on with "#".
        EXPECT_EQ(ThreadsNamed("Q1 TaskQueue M"), 1u);  // named before the constructor returns
        EXPECT_TRUE(ThreadsNamedReach("Q1 TaskQueue", 1));
        EXPECT_EQ(queue.GetWorkerCount(), 0u);
    }
    EXPECT_TRUE(ThreadsNamedReach("Q1 TaskQueue", 0));
}

TEST(TaskQueue, WorkersAreMadeWithTheFirstTaskAndNeverExceedFour)
{
    ASSERT_TRUE(ThreadsNamedReach("Q4 TaskQueue", 0));
    TaskQueueImpl queue("Q4");
    // Twenty tasks are more than the worker limit, so the queue has reason to create its full set
    // of four.
    Latch done(20);
    for (int i = 0; i < 20; ++i)
        queue.Post(std::make_shared<ProbeTask>([&](ProbeTask&) {
                       done.CountDown();
                       return false;
                   }),
                   0);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(queue.GetWorkerCount(), 4u);
    EXPECT_TRUE(ThreadsNamedReach("Q4 TaskQueue #", 4));
    // Four workers and the manager make five.
    EXPECT_TRUE(ThreadsNamedReach("Q4 TaskQueue", 5));
    queue.Shutdown();
    EXPECT_TRUE(ThreadsNamedReach("Q4 TaskQueue", 0));
    EXPECT_EQ(queue.GetWorkerCount(), 0u);
}

TEST(TaskQueue, ThreadNames)
{
    struct Case {
        const char* queue;
        const char* manager;
        const char* worker2;
    } cases[] = {
        {"Folian", "Folian TaskQueue Manager", "Folian TaskQueue #2"},
        {"", "TaskQueue Manager", "TaskQueue #2"},
    };
    // With an empty queue name the separating space goes as well, leaving no leading blank.
    for (const auto& c : cases) {
        EXPECT_EQ(TaskQueueImpl::ManagerThreadName(c.queue), c.manager);
        EXPECT_EQ(TaskQueueImpl::WorkerThreadName(c.queue, 2), c.worker2);
    }

    // The name a running task sees is that of its worker.
    for (const std::string name : {"Folian", ""}) {
        TaskQueueImpl queue(name);
        Latch destroyed(1);
        std::string seen;
        // No worker has index 99, so a body that never stored its index fails the range check.
        uint32_t index = 99;
        queue.Post(std::make_shared<ProbeTask>([&](ProbeTask& self) {
                       seen = self.thread_name;
                       index = self.GetWorkerIndex();
                       return false;
                   }, &destroyed),
                   0);
        // The latch also orders memory between the threads: what the worker wrote to seen and
        // index is visible here once the wait succeeds.
        ASSERT_TRUE(destroyed.Wait());
        EXPECT_LT(index, 4u);
        EXPECT_EQ(seen, TaskQueueImpl::WorkerThreadName(name, index)) << name;
    }
}

TEST(TaskQueue, PriorityOrderOnASingleFreeWorker)
{
    TaskQueueImpl queue;
    // Three workers stay held for the whole test; the fourth is freed.
    Latch three_started(3);
    Latch hold(1);
    Latch one_started(1);
    Latch free_one(1);
    for (int i = 0; i < 3; ++i)
        queue.Post(std::make_shared<ProbeTask>([&](ProbeTask&) {
                       three_started.CountDown();
                       hold.Wait();
                       return false;
                   }),
                   100);
    queue.Post(std::make_shared<ProbeTask>([&](ProbeTask&) {
                   one_started.CountDown();
                   free_one.Wait();
                   return false;
               }),
               100);
    ASSERT_TRUE(three_started.Wait());
    // From here all four workers are held, so the five tasks posted next pile up in the queue, and
    // their order depends on priority and not on when they arrive.
    ASSERT_TRUE(one_started.Wait());

    std::vector<uint32_t> order;  // written by one worker only
    Latch done(5);
    for (uint32_t priority : {5u, 9u, 1u, 7u, 3u})
        queue.Post(std::make_shared<ProbeTask>([&, priority](ProbeTask&) {
                       order.push_back(priority);
                       done.CountDown();
                       return false;
                   }),
                   priority);
    // Freed only after all five are queued; otherwise the worker could take 5 before 9 had been
    // posted.
    free_one.CountDown();
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(order, (std::vector<uint32_t>{9, 7, 5, 3, 1}));
    // The other three workers are let go only after the order is checked, since a second free
    // worker could finish tasks out of turn.
    hold.CountDown();
}

TEST(TaskQueue, CancelledTaskNeverRunsAndIsReleased)
{
    TaskQueueImpl queue;
    Blockers blockers(queue);
    // With every worker busy, the second task is certain to be still waiting when it is cancelled.
    ASSERT_TRUE(blockers.AllStarted());

    // One task cancelled before posting, one while it waits in the queue.
    Latch destroyed(2);
    // Kept outside the tasks because it is read after they have been destroyed.
    std::atomic<int> runs{0};
    auto early = std::make_shared<ProbeTask>(nullptr, &destroyed, &runs);
    early->Cancel();
    auto queued = std::make_shared<ProbeTask>(nullptr, &destroyed, &runs);
    queue.Post(std::move(early), 5);
    queue.Post(queued, 5);
    queued->Cancel();
    // Drops the test's own reference, so the destroyed latch now depends on the queue releasing
    // its copy.
    queued.reset();

    // Posted at priority 0, behind the cancelled tasks at 5; its run shows that they do not block
    // the queue.
    Latch after(1);
    queue.Post(std::make_shared<ProbeTask>([&](ProbeTask&) {
                   after.CountDown();
                   return false;
               }),
               0);
    blockers.Release();
    ASSERT_TRUE(destroyed.Wait());
    ASSERT_TRUE(after.Wait());
    EXPECT_EQ(runs.load(), 0);
}

TEST(TaskQueue, ThrowingTaskEndsAndFreesItsId)
{
    TaskQueueImpl queue;
    Latch destroyed(1);
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    const uint32_t id = queue.Post(std::make_shared<ProbeTask>([](ProbeTask&) -> bool {
                                       throw std::runtime_error("task failure");
                                   }, &destroyed),
                                   0);
    ASSERT_TRUE(destroyed.Wait());

    // The queue goes on, and the next task reuses the freed id.
    Latch ran(1);
    const uint32_t next = queue.Post(std::make_shared<ProbeTask>([&](ProbeTask&) {
                                         ran.CountDown();
                                         return false;
                                     }),
                                     0);
    // The id must be free by the time the task's destructor has run, or this Post would be given a
    // different one.
    EXPECT_EQ(next, id);
    EXPECT_TRUE(ran.Wait());
}

TEST(TaskQueue, TaskAskingForMoreRunsAgain)
{
    TaskQueueImpl queue;
    Latch destroyed(1);
    std::atomic<int> runs{0};
    // The count is raised before the body runs, so the body returns true at 1 and 2 and false at
    // 3, giving three runs.
    queue.Post(std::make_shared<ProbeTask>([](ProbeTask& self) { return self.runs < 3; }, &destroyed,
                                           &runs),
               0);
    // Waiting for destruction rather than for a run rules out a fourth run still to come.
    ASSERT_TRUE(destroyed.Wait());
    EXPECT_EQ(runs.load(), 3);
}

TEST(TaskQueue, ShutdownRunsNoPendingTask)
{
    auto queue = std::make_unique<TaskQueueImpl>("Stop");
    Blockers blockers(*queue);
    ASSERT_TRUE(blockers.AllStarted());

    Latch destroyed(3);
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i)
        queue->Post(std::make_shared<ProbeTask>(nullptr, &destroyed, &runs), 1);

    // The other thread resets the owning pointer inside Destroy, so this thread watches the queue
    // through a plain pointer and does not touch the owner until after the join.
    TaskQueueImpl* raw = queue.get();
    // Destroy waits for the running tasks, which are still blocked, so calling it on this thread
    // would never get as far as releasing them.
    std::thread stopper([&] { TaskQueueImpl::Destroy(queue); });
    // Release the running tasks only once the stop is under way (the queue
    // lives until they end).
    ASSERT_TRUE(Eventually([&] { return raw->IsStopping(); }));
    blockers.Release();
    stopper.join();
    EXPECT_EQ(queue, nullptr);
    EXPECT_TRUE(destroyed.Wait());
    // The three pending tasks were destroyed without a run.
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(ThreadsNamedReach("Stop TaskQueue", 0));

    // Destroy of an empty pointer does nothing.
    TaskQueueImpl::Destroy(queue);
}

TEST(TaskQueue, PostingRejectsNullAndStoppedQueue)
{
    TaskQueueImpl queue;
    EXPECT_THROW(queue.Post(nullptr, 0), vqz::Common::Exception);
    queue.Shutdown();
    EXPECT_THROW(queue.Post(std::make_shared<ProbeTask>(), 0), vqz::Common::Exception);
}

TEST(TaskQueue, TasksPostedFromTasksAndManyThreadsAllRun)
{
    TaskQueueImpl queue;
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 200;
    // 4 posters with 200 tasks each make 800, and every task posts one follow-up, so 1600 counts
    // are expected.
    Latch done(kPosters * kPerPoster * 2);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&] {
            // The tasks capture i by value, because the loop has moved on or ended by the time
            // they run.
            for (int i = 0; i < kPerPoster; ++i)
                queue.Post(std::make_shared<ProbeTask>([&, i](ProbeTask&) {
                               // A task may post a follow-up task.
                               queue.Post(std::make_shared<ProbeTask>([&](ProbeTask&) {
                                              done.CountDown();
                                              return false;
                                          }),
                                          static_cast<uint32_t>(i % 7));
                               // Counted after the follow-up has been posted, so when the latch
                               // reaches zero no task is still inside Post.
                               done.CountDown();
                               return false;
                           }),
                           static_cast<uint32_t>(i % 3));
        });
    for (auto& t : posters)
        t.join();
    EXPECT_TRUE(done.Wait());
}

TEST(TaskQueue, ProcessWideQueueIsMadeOnceAndReleased)
{
    // Thread names are cut to "Folian TaskQueu", so the full "Folian TaskQueue" would never match.
    // This shorter prefix fits both the manager and the workers.
    const std::string folian = "Folian TaskQue";
    ASSERT_TRUE(ThreadsNamedReach(folian, 0));
    vqz::Folian::TaskQueueHolder* holder = vqz::Folian::GetTaskQueue();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->get(), nullptr);
    EXPECT_EQ(vqz::Folian::GetTaskQueue(), holder);
    // With false the call leaves the queue running and returns the current holder; with true it
    // ends the queue and returns null.
    EXPECT_EQ(vqz::Folian::ReleaseTaskQueue(false), holder);
    // No task has been posted yet, so the manager is the only thread.
    EXPECT_TRUE(ThreadsNamedReach(folian, 1));

    Latch ran(1);
    (*holder)->Post(std::make_shared<ProbeTask>([&](ProbeTask&) {
                        ran.CountDown();
                        return false;
                    }),
                    0);
    ASSERT_TRUE(ran.Wait());

    EXPECT_EQ(vqz::Folian::ReleaseTaskQueue(true), nullptr);
    EXPECT_TRUE(ThreadsNamedReach(folian, 0));
    EXPECT_EQ(vqz::Folian::ReleaseTaskQueue(true), nullptr);  // nothing left to release

    // A later start-up gets a fresh queue.
    vqz::Folian::TaskQueueHolder* again = vqz::Folian::GetTaskQueue();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->get(), nullptr);
    EXPECT_EQ(vqz::Folian::ReleaseTaskQueue(true), nullptr);
    EXPECT_TRUE(ThreadsNamedReach(folian, 0));
}

TEST(TaskQueue, FunctionTasks)
{
    TaskQueueImpl queue;
    // One count for each task: the repeating one counts down only on its last run.
    Latch done(2);
    std::atomic<int> once{0};
    std::atomic<int> repeated{0};
    queue.Post(std::make_shared<vqz::FunctionTask<std::function<void()>>>([&] {
                   ++once;
                   done.CountDown();
               }),
               0);
    queue.Post(std::make_shared<vqz::FunctionTask<std::function<bool()>>>([&] {
                   // Returning true asks for another run. The count gives true at 1, 2 and 3 and
                   // stops at 4, while a function without a result runs once.
                   if (++repeated < 4)
                       return true;
                   done.CountDown();
                   return false;
               }),
               0);
    ASSERT_TRUE(done.Wait());
    queue.Shutdown();  // joins the workers, so the counts are final
    EXPECT_EQ(once.load(), 1);
    EXPECT_EQ(repeated.load(), 4);
}
