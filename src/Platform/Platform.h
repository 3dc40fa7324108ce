// The Linux layer under the SDK: the operating-system services the SDK needs
// (temporary folder, process identity and liveness, thread names, anonymous
// memory mappings, secure random bytes, the executable's path).
// Paths are UTF-8 byte strings throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vqz {
namespace Platform {

// $TMPDIR when set and not empty, else "/tmp"; never ends with '/' (except "/").
std::string TempDirectory();

// This process's id.
uint32_t CurrentProcessId();

// Start time of a process in seconds since 1970 (UTC), or 0 when the process
// does not exist or cannot be read.
uint64_t ProcessStartTime(uint32_t pid);

// This process's command line, arguments joined by single spaces.
std::string CurrentCommandLine();

// Whether a process exists. kill(pid, 0): ESRCH means ended, EPERM means it
// exists but belongs to someone else. Anything that cannot be decided is
// reported as Unknown, and callers must treat Unknown as alive.
enum class ProcessState { Alive, Ended, Unknown };
ProcessState QueryProcess(uint32_t pid);

// Names the calling thread. The kernel keeps at most 15 bytes; the full name
// is kept too and returned by CurrentThreadName().
void SetCurrentThreadName(const std::string& name);
std::string CurrentThreadName();

// Anonymous private read-write memory, page aligned; null on failure.
void* MapAnonymous(size_t bytes);
void UnmapAnonymous(void* base, size_t bytes);
size_t PageSize();
// Asks the kernel to back the whole 2 MiB pages inside [base, base + bytes)
// with huge pages when they are first written: a large pixel buffer then
// costs a few dozen page faults instead of tens of thousands. Only a hint;
// nothing happens where the kernel does not offer it.
void AdviseHugePages(void* base, size_t bytes);

// Fills the buffer from the kernel's secure random source. Returns false only
// when the source cannot be read.
bool SecureRandom(void* buffer, size_t bytes);

// Full path of the running executable, and the folder that holds it.
std::string ExecutablePath();
std::string ExecutableDirectory();

// Owner of this process (effective uid).
uint32_t CurrentUserId();

} // namespace Platform
} // namespace vqz
