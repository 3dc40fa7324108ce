// The process-wide FreeType library on which every face of the SDK is
// opened. SDK set-up makes it and installs it with SetGlobalFreeTypeLibrary;
// shutdown installs null, and the library goes when its last holder lets go.
#pragma once

#include <memory>
#include <mutex>

#include "Common/FolianTaskQueue.h"
#include "Common/UString.h"

namespace vqz {
namespace FT {

class FaceHandle;
class FreeTypeFace;
class LibraryHandle;

class FreeTypeLibrary {
public:
    // Creates FreeType's library over the SDK heap, with the default modules.
    // Throws FreeTypeException "Freetype Library Inititialization Failed: "
    // (with FreeType's error code) when FreeType cannot start.
    FreeTypeLibrary(const UString& resource_path, Folian::TaskQueueHolder* queue);
    ~FreeTypeLibrary();
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    LibraryHandle& GetHandle() { return *mp_library; }

    // The lock held around face creation and destruction (the process-wide
    // FreeType lock once SDK set-up has given it; absent before).
    void SetFaceLock(std::recursive_mutex* lock) { mp_face_lock = lock; }
    std::recursive_mutex* GetFaceLock() const { return mp_face_lock; }
    // The library's own lock, for lookups of the font provider.
    std::mutex& GetLibraryMutex() { return m_library_mutex; }

    const UString& GetResourcePath() const { return m_resource_path; }
    Folian::TaskQueueHolder* GetTaskQueue() const { return mp_task_queue; }

    // Closes the face's FreeType face under the face lock.
    void CloseFace(FreeTypeFace& face);

private:
    std::unique_ptr<LibraryHandle> mp_library;
    UString m_resource_path;
    Folian::TaskQueueHolder* mp_task_queue;
    std::recursive_mutex* mp_face_lock = nullptr;
    std::mutex m_library_mutex;
};

// Installs `library` as the process-wide library (null clears it); a
// previous one is released.
void SetGlobalFreeTypeLibrary(std::shared_ptr<FreeTypeLibrary> library);
// The process-wide library; null outside SDK set-up and shutdown.
std::shared_ptr<FreeTypeLibrary> GetGlobalFreeTypeLibrary();

} // namespace FT
} // namespace vqz
