// A reader-writer lock that one thread may take again and again, in either
// mode, without blocking itself.
//
// Each thread keeps its own count of shared and exclusive holds on each lock;
// only the outermost hold of a thread touches the underlying SharedMutex, so a
// nested request never waits (not even behind a writer that waits for this
// very thread). Releasing the last exclusive hold while shared holds remain
// turns the thread's hold into a shared one atomically.
//
// `lock` from a thread that holds the lock only shared gives up the shared
// hold and then waits for the exclusive one (another writer may run in
// between); `try_lock` in that state upgrades only when the thread is the
// sole reader.
//
// Usable with std::unique_lock and std::shared_lock. Every thread must release
// what it took; releasing a mode the thread does not hold throws
// vqz::Common::Exception and changes nothing.
#pragma once

#include "Common/SharedMutex.h"

#include <cstdint>

namespace vqz {
namespace Common {

class RecursiveSharedMutex {
public:
    struct LockCount {
        int32_t m_read_count = 0;   // shared holds of this thread on this lock
        int32_t m_write_count = 0;  // exclusive holds of this thread on this lock
    };

    RecursiveSharedMutex();
    // Drops the calling thread's counts for this lock.
    ~RecursiveSharedMutex();
    RecursiveSharedMutex(const RecursiveSharedMutex&) = delete;
    RecursiveSharedMutex& operator=(const RecursiveSharedMutex&) = delete;

    void lock_shared();
    bool try_lock_shared();
    // Throws "This thread does not have a read lock." when the calling thread
    // holds no shared lock.
    void unlock_shared();

    void lock();
    bool try_lock();
    // Throws "This thread does not have an exclusive lock." when the calling
    // thread holds no exclusive lock.
    void unlock();

    // The calling thread's counts for this lock (both 0 when it holds none).
    LockCount GetLockCount() const;

private:
    SharedMutex m_mutex;
    // Identifies this lock in the per-thread count tables; never reused, so a
    // lock created at the address of a destroyed one starts from zero counts.
    const uint64_t m_id;
};

} // namespace Common
} // namespace vqz
