/*
 * One internal mutex guards the reader count, the queued-writer count and the writer flag. It is
 * held just while these are checked or changed, not for the length of a hold, so blocked callers
 * sleep on one of two condition variables. Each release then wakes the side that may proceed.
 */
#include "Common/SharedMutex.h"

namespace vqz {
namespace Common {

void SharedMutex::lock()
{
    std::unique_lock<std::mutex> guard(m_state);
    // Counted before the wait, so new shared requests block from here on and the last reader
    // leaving knows to notify.
    ++m_waiting_writers;
    m_writers_cv.wait(guard, [this] { return !m_writer && m_readers == 0; });
    --m_waiting_writers;
    m_writer = true;
}

bool SharedMutex::try_lock()
{
    std::lock_guard<std::mutex> guard(m_state);
    if (m_writer || m_readers > 0)
        return false;
    m_writer = true;
    return true;
}

void SharedMutex::unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_state);
        m_writer = false;
    }
    m_writers_cv.notify_one();
    // Woken readers recheck the counts and sleep again while a writer is queued.
    m_readers_cv.notify_all();
}

void SharedMutex::lock_shared()
{
    std::unique_lock<std::mutex> guard(m_state);
    m_readers_cv.wait(guard, [this] { return !m_writer && m_waiting_writers == 0; });
    ++m_readers;
}

bool SharedMutex::try_lock_shared()
{
    std::lock_guard<std::mutex> guard(m_state);
    if (m_writer || m_waiting_writers > 0)
        return false;
    ++m_readers;
    return true;
}

void SharedMutex::unlock_shared()
{
    bool wake_writer;
    {
        std::lock_guard<std::mutex> guard(m_state);
        --m_readers;
        wake_writer = m_readers == 0 && m_waiting_writers > 0;
    }
    if (wake_writer)
        m_writers_cv.notify_one();
}

void SharedMutex::unlock_and_lock_shared()
{
    {
        std::lock_guard<std::mutex> guard(m_state);
        m_writer = false;
        m_readers = 1;
    }
    m_readers_cv.notify_all();
}

bool SharedMutex::try_unlock_shared_and_lock()
{
    std::lock_guard<std::mutex> guard(m_state);
    // With two readers the count is 2, so neither can upgrade until the other leaves.
    if (m_writer || m_readers != 1)
        return false;
    m_readers = 0;
    m_writer = true;
    return true;
}

} // namespace Common
} // namespace vqz
