#include "Common/Exception.h"
#include "Common/RecursiveSharedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

using vqz::Common::Exception;
using vqz::Common::RecursiveSharedMutex;

namespace {

// What another thread sees: whether it could take the lock exclusively and
// whether it could take it shared (each released again at once).
struct Seen {
    bool exclusive;
    bool shared;
};

Seen FromOtherThread(RecursiveSharedMutex& m)
{
    Seen seen{};
    std::thread t([&] {
        seen.exclusive = m.try_lock();
        if (seen.exclusive)
            m.unlock();
        seen.shared = m.try_lock_shared();
        if (seen.shared)
            m.unlock_shared();
    });
    t.join();
    return seen;
}

void ExpectCounts(const RecursiveSharedMutex& m, int32_t reads, int32_t writes)
{
    EXPECT_EQ(m.GetLockCount().m_read_count, reads);
    EXPECT_EQ(m.GetLockCount().m_write_count, writes);
}

// Waits until pred holds (true) or a minute has passed (false). The helper
// threads hold their locks while they wait, so the bound must be far longer
// than anything the other threads do in between, also on a machine busy
// with other work: a reader that gave up after a moment would let the
// writer in early.
template <typename Pred>
bool WaitFor(Pred pred)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(RecursiveSharedMutex, NestedSharedHoldsTakeTheMutexOnce)
{
    RecursiveSharedMutex m;
    m.lock_shared();
    m.lock_shared();
    ExpectCounts(m, 2, 0);
    m.unlock_shared();
    Seen seen = FromOtherThread(m);
    EXPECT_FALSE(seen.exclusive);
    EXPECT_TRUE(seen.shared);
    m.unlock_shared();
    ExpectCounts(m, 0, 0);
    seen = FromOtherThread(m);
    EXPECT_TRUE(seen.exclusive);
}

TEST(RecursiveSharedMutex, ModeChangesWithinOneThread)
{
    RecursiveSharedMutex m;

    // lock, lock, unlock: still exclusive.
    m.lock();
    m.lock();
    m.unlock();
    ExpectCounts(m, 0, 1);
    Seen seen = FromOtherThread(m);
    EXPECT_FALSE(seen.exclusive);
    EXPECT_FALSE(seen.shared);
    m.unlock();

    // lock, lock_shared, unlock: the thread now holds the mutex shared.
    m.lock();
    m.lock_shared();
    m.unlock();
    ExpectCounts(m, 1, 0);
    seen = FromOtherThread(m);
    EXPECT_FALSE(seen.exclusive);
    EXPECT_TRUE(seen.shared);
    m.unlock_shared();
    EXPECT_TRUE(FromOtherThread(m).exclusive);

    // lock_shared, lock: the thread ends up exclusive; unlock goes back to shared.
    m.lock_shared();
    m.lock();
    ExpectCounts(m, 1, 1);
    EXPECT_FALSE(FromOtherThread(m).shared);
    m.unlock();
    seen = FromOtherThread(m);
    EXPECT_FALSE(seen.exclusive);
    EXPECT_TRUE(seen.shared);
    // A sole reader upgrades with try_lock.
    EXPECT_TRUE(m.try_lock());
    EXPECT_FALSE(FromOtherThread(m).shared);
    m.unlock();
    m.unlock_shared();
    ExpectCounts(m, 0, 0);
}

TEST(RecursiveSharedMutex, ReleasingAModeNotHeldThrows)
{
    RecursiveSharedMutex m;
    try {
        m.unlock_shared();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "This thread does not have a read lock.");
        EXPECT_EQ(e.GetConditionalExpression(), "m_lock_count.get() && m_lock_count->m_read_count");
        EXPECT_EQ(e.GetFunction(), "vqz::Common::RecursiveSharedMutex::unlock_shared");
    }

    m.lock_shared();
    try {
        m.unlock();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "This thread does not have an exclusive lock.");
        EXPECT_EQ(e.GetConditionalExpression(), "m_lock_count.get() && m_lock_count->m_write_count");
        EXPECT_EQ(e.GetFunction(), "vqz::Common::RecursiveSharedMutex::unlock");
    }
    ExpectCounts(m, 1, 0);
    EXPECT_FALSE(FromOtherThread(m).exclusive);  // the shared hold is still there
    m.unlock_shared();

    // Counts belong to a thread: another thread cannot release this one's hold.
    m.lock();
    std::thread t([&] { EXPECT_THROW(m.unlock(), Exception); });
    t.join();
    m.unlock();
}

TEST(RecursiveSharedMutex, WriterWaitsForAllReaders)
{
    RecursiveSharedMutex m;
    std::atomic<int> stage{0};
    std::atomic<bool> writer_in{false};

    std::thread reader1([&] {
        std::shared_lock<RecursiveSharedMutex> hold(m);
        ++stage;
        WaitFor([&] { return stage.load() >= 3; });
    });
    std::thread reader2([&] {
        std::shared_lock<RecursiveSharedMutex> hold(m);
        ++stage;
        WaitFor([&] { return stage.load() >= 4; });
    });
    ASSERT_TRUE(WaitFor([&] { return stage.load() == 2; }));  // two shared holds at once

    std::thread writer([&] {
        std::unique_lock<RecursiveSharedMutex> hold(m);
        writer_in = true;
    });
    // The waiting writer holds back new shared requests of other threads.
    ASSERT_TRUE(WaitFor([&] { return !FromOtherThread(m).shared; }));
    EXPECT_FALSE(writer_in.load());
    ++stage;  // reader1 leaves
    reader1.join();
    EXPECT_FALSE(writer_in.load());
    ++stage;  // reader2 leaves
    reader2.join();
    writer.join();
    EXPECT_TRUE(writer_in.load());
}

TEST(RecursiveSharedMutex, NestedSharedRequestDoesNotWaitBehindAWaitingWriter)
{
    RecursiveSharedMutex m;
    m.lock_shared();
    std::atomic<bool> writer_in{false};
    std::thread writer([&] {
        m.lock();
        writer_in = true;
        m.unlock();
    });
    ASSERT_TRUE(WaitFor([&] { return !FromOtherThread(m).shared; }));  // writer is waiting
    m.lock_shared();  // would deadlock if it reached the underlying mutex
    ExpectCounts(m, 2, 0);
    m.unlock_shared();
    EXPECT_FALSE(writer_in.load());
    m.unlock_shared();
    writer.join();
    EXPECT_TRUE(writer_in.load());
}

TEST(RecursiveSharedMutex, ALockAtTheAddressOfADestroyedOneStartsClean)
{
    alignas(RecursiveSharedMutex) unsigned char storage[sizeof(RecursiveSharedMutex)];
    auto* first = new (storage) RecursiveSharedMutex();
    first->lock_shared();
    first->lock_shared();
    first->~RecursiveSharedMutex();

    auto* second = new (storage) RecursiveSharedMutex();
    ExpectCounts(*second, 0, 0);
    EXPECT_THROW(second->unlock_shared(), Exception);
    second->lock();
    second->unlock();
    EXPECT_TRUE(FromOtherThread(*second).exclusive);
    second->~RecursiveSharedMutex();
}
