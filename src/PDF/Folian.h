// The SDK's process-wide set-up and shutdown, and its SDK-wide settings.
//
// Initialize brings every process-wide service up once, in a fixed order,
// under the global lock; Terminate takes them down again, so that a later
// Initialize starts afresh. The converter calls Initialize before it opens
// any document and Terminate once at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "Common/FolianTaskQueue.h"
#include "Common/SystemTempPath.h"
#include "Common/UString.h"

namespace vqz {
namespace Folian {

using GlobalMutex = std::recursive_timed_mutex;  // the same type as PDF::ProcessMutex

// Brings the SDK up (see Folian.cpp for the steps); a call after a completed
// one changes nothing. Throws on failure; steps already done stay done.
void Initialize();
// Takes the SDK down when it is initialised and deletes the global lock;
// otherwise only takes and releases the lock. Reports nothing.
void Terminate();
// True when set-up has completed and is not running now.
bool IsInitialized();

// The address of the global lock pointer; the lock is made when the pointer
// is null (also after Terminate has deleted it).
GlobalMutex** GetGlobalMutex();

// Copy of the persistent cache folder setting.
UString GetPersistentCachePath();

// 0 selects the ICC colour-management engine; every other value is accepted
// and changes nothing.
void SetColorManagement(int32_t type);

// Installs an ICC profile file as the engine's default RGB (CMYK) device
// profile. Does nothing without an engine. A path that cannot be opened is
// tried once more inside the fallback folder; then "Unable to open file".
// Bytes that are no profile give "Bad profile".
void SetDefaultDeviceRGBProfile(const UString& path);
void SetDefaultDeviceCMYKProfile(const UString& path);

// Deletes the cached standard-14 font objects and clears their built flag.
void ClearBase14Fonts();

// Called with the name of each set-up and shutdown step as it starts
// (diagnostics and tests); empty by default.
void SetStepObserver(std::function<void(const char* step)> observer);

} // namespace Folian
} // namespace vqz
