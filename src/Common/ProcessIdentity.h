// Who this process is, recorded once at start-up, and whether another process
// is still running. Files and folders left in shared places carry the
// identity text in their names, so that a later process can tell which ones
// belong to a process that has ended.
#pragma once

#include <cstdint>
#include <string>

namespace vqz {
namespace Common {

struct ProcessIdentity {
    // The current process id.
    uint32_t process_id = 0;
    // The clock in whole seconds since 1970-01-01 UTC when the record was
    // made; -1 for readings from the year 3001 on.
    int64_t start_time = 0;
    // Process id and start time in decimal, joined by "-".
    std::string text;
};

// The process-wide record, made before main runs and the same for the whole
// run.
const ProcessIdentity& GetProcessIdentity();

// The command line as UTF-8, its arguments joined by spaces; read on the
// first call, the same for the whole run.
const std::string& GetProcessCommandLine();

// The creation time of a running process as a file time (100-nanosecond
// units since 1601-01-01 UTC); 0 when no process with that id runs or it
// cannot be queried.
uint64_t GetProcessStartTime(uint32_t pid);

} // namespace Common
} // namespace vqz
