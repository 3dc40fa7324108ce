// The SDK's one task queue: made at SDK start-up, stopped and destroyed at
// shutdown.
#pragma once

#include <memory>

namespace vqz {

// The queue itself (Common/TaskQueueImpl.h); this header only names it, so
// that its users do not compile the concurrent containers behind it.
class TaskQueueImpl;

namespace Folian {

// The owning holder of the process-wide queue.
using TaskQueueHolder = std::unique_ptr<TaskQueueImpl>;

// The process-wide holder, made with a running queue on the first call (and
// on the first call after ReleaseTaskQueue(true)); later calls return the same
// holder. Safe from any thread. Fails only when memory or a thread cannot be
// had.
TaskQueueHolder* GetTaskQueue();

// With false: as GetTaskQueue(). With true: takes the holder out of the
// process-wide pointer, shuts the queue down and destroys it
// (TaskQueueImpl::Destroy) and returns null; when no queue is held (none was
// made, or it was released already) it does nothing. Must not be called from
// a task.
TaskQueueHolder* ReleaseTaskQueue(bool release);

} // namespace Folian
} // namespace vqz
