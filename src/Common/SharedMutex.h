// A reader-writer mutex that prefers writers and can turn an exclusive hold
// into a shared one atomically.
//
// A waiting exclusive request holds back new shared requests, so a stream of
// readers cannot starve a writer. Not recursive: RecursiveSharedMutex adds the
// per-thread counting on top of it. Satisfies the standard SharedMutex
// requirements (usable with std::unique_lock and std::shared_lock).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vqz {
namespace Common {

class SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

    // Exclusive to shared without letting a writer in between.
    void unlock_and_lock_shared();
    // Shared to exclusive when the caller is the only reader and no writer
    // holds the mutex; false (the shared hold kept) otherwise.
    bool try_unlock_shared_and_lock();

private:
    std::mutex m_state;
    std::condition_variable m_readers_cv;
    std::condition_variable m_writers_cv;
    uint32_t m_readers = 0;
    uint32_t m_waiting_writers = 0;
    bool m_writer = false;
};

} // namespace Common
} // namespace vqz
