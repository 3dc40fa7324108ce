/*
 * Keeps one process-wide folder path behind a mutex, filled in by the first read that finds it
 * empty.
 */
#include "Common/SystemTempPath.h"

#include <mutex>

#include "Common/Exception.h"
#include "Platform/Platform.h"

namespace vqz {
namespace Folian {

namespace {

std::mutex& TempPathMutex() {
    static std::mutex mutex;
    return mutex;
}

UString& ConfiguredTempPath() {
    static UString path;
    return path;
}

} // namespace

UString GetSystemTempPath() {
    std::lock_guard<std::mutex> lock(TempPathMutex());
    UString& configured = ConfiguredTempPath();
    if (configured.IsEmpty()) {
        const std::string system = Platform::TempDirectory();
        // Throwing before the assignment leaves the path empty, so the next call asks the system
        // again.
        VQZ_CHECK(!system.empty(), "Could not open TEMP path");
        configured = UString(system);
    }
    // The returned value is built before the lock is released.
    return configured;
}

void SetSystemTempPath(const UString& path) {
    std::lock_guard<std::mutex> lock(TempPathMutex());
    ConfiguredTempPath() = path;
}

} // namespace Folian
} // namespace vqz
