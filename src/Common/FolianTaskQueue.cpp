#include "Common/FolianTaskQueue.h"

#include "Common/TaskQueueImpl.h"

#include <atomic>
#include <mutex>

namespace vqz {
namespace Folian {

namespace {

std::atomic<TaskQueueHolder*> g_holder{nullptr};
std::mutex g_create_mutex;  // one creator at a time

TaskQueueHolder* CreateHolder()
{
    std::lock_guard<std::mutex> lock(g_create_mutex);
    TaskQueueHolder* holder = g_holder.load(std::memory_order_acquire);
    if (holder)
        return holder;
    auto fresh = std::make_unique<TaskQueueHolder>(std::make_unique<TaskQueueImpl>());
    // Published only once filled, so no caller sees an empty holder.
    holder = fresh.release();
    g_holder.store(holder, std::memory_order_release);
    return holder;
}

} // namespace

TaskQueueHolder* GetTaskQueue()
{
    TaskQueueHolder* holder = g_holder.load(std::memory_order_acquire);
    return holder ? holder : CreateHolder();
}

TaskQueueHolder* ReleaseTaskQueue(bool release)
{
    if (!release)
        return GetTaskQueue();
    // A queue never made is not made here only to be shut down again.
    TaskQueueHolder* holder = g_holder.exchange(nullptr, std::memory_order_acq_rel);
    if (holder) {
        TaskQueueImpl::Destroy(*holder);
        delete holder;
    }
    return nullptr;
}

} // namespace Folian
} // namespace vqz
