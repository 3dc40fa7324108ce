// The process-wide recursive locks of SDK set-up (the global lock and the
// resources lock): reached through a pointer that is made on first use and
// deleted by shutdown while its holder still holds it.
#pragma once

#include <mutex>

namespace vqz {
namespace PDF {

using ProcessMutex = std::recursive_timed_mutex;

// Makes the lock when `holder` is null; answers the holder's address.
inline ProcessMutex** EnsureProcessMutex(ProcessMutex*& holder) {
    if (!holder)
        holder = new ProcessMutex();
    return &holder;
}

// Clears `holder`, leaves the lock that `lock` holds (the holder's) and
// deletes it.
inline void DeleteHeldProcessMutex(std::unique_lock<ProcessMutex>& lock, ProcessMutex*& holder) {
    ProcessMutex* mutex = holder;
    holder = nullptr;
    lock.unlock();
    lock.release();
    delete mutex;
}

} // namespace PDF
} // namespace vqz
