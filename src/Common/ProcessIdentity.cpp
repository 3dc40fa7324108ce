/*
 * Records this process's id and clock reading, and converts another process's start time to
 * file-time units. The identity and the command line are function-local statics, built by the
 * first call and shared by later ones; a namespace-scope reference makes the identity's first call
 * during static initialisation.
 */
#include "Common/ProcessIdentity.h"

#include <chrono>

#include "Platform/Platform.h"

namespace vqz {
namespace Common {

namespace {

// Seconds from 1970-01-01 to 3001-01-01: readings from then on are stored as -1.
constexpr int64_t kYear3001 = 32535216000;
// Seconds between 1601-01-01 and 1970-01-01, and file-time units per second.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ULL;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ULL;

ProcessIdentity MakeIdentity() {
    ProcessIdentity id;
    id.process_id = Platform::CurrentProcessId();
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    id.start_time = now >= kYear3001 ? -1 : now;
    // Process 42 started at 1700000000 gives "42-1700000000"; a start time of -1 gives "42--1".
    id.text = std::to_string(id.process_id) + "-" + std::to_string(id.start_time);
    return id;
}

// Builds the record during static initialisation.
[[maybe_unused]] const ProcessIdentity& s_identity_at_start = GetProcessIdentity();

} // namespace

const ProcessIdentity& GetProcessIdentity() {
    static const ProcessIdentity identity = MakeIdentity();
    return identity;
}

const std::string& GetProcessCommandLine() {
    static const std::string command_line = Platform::CurrentCommandLine();
    return command_line;
}

uint64_t GetProcessStartTime(uint32_t pid) {
    if (Platform::QueryProcess(pid) != Platform::ProcessState::Alive)
        return 0;
    const uint64_t seconds = Platform::ProcessStartTime(pid);
    // Must return before the epoch shift, which would turn 0 into 116444736000000000, a plausible
    // time.
    if (seconds == 0)
        return 0;
    return (seconds + kFileTimeEpochOffset) * kFileTimeUnitsPerSecond;
}

} // namespace Common
} // namespace vqz
