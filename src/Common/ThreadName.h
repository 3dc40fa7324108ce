// Naming of the calling thread, so that debuggers, `top -H` and
// /proc/<pid>/task/<tid>/comm show what a thread is for.
#pragma once

namespace vqz {
namespace Common {

// Names the calling thread. The kernel keeps the first 15 bytes; the whole
// name stays readable through vqz::Platform::CurrentThreadName(). A null name
// does nothing.
void SetThreadName(const char* name);

} // namespace Common
} // namespace vqz
