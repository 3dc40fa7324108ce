// The process-wide FreeType library on which every face of the SDK is
// opened. SDK set-up makes it and installs it with SetGlobalFreeTypeLibrary;
// shutdown installs null, and the library goes when its last holder lets go.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Common/FolianTaskQueue.h"
#include "Common/UString.h"

namespace vqz {
namespace FontSupport {
class FontBuffer;
class iFontProvider;
struct FontRequest;
}
namespace FT {

class FaceHandle;
class FaceStore;
class FreeTypeFace;
class LibraryHandle;

// Held by shared pointer: the faces it hands out hold it.
class FreeTypeLibrary : public std::enable_shared_from_this<FreeTypeLibrary> {
public:
    // Budget of the face store's program cache.
    static constexpr uint64_t kFaceCacheBudget = 0x800000;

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
    // The queue given at construction, else the SDK's process-wide one (made
    // on first use, so that processes that never queue work start no thread).
    Folian::TaskQueueHolder* GetTaskQueue() const
    {
        return mp_task_queue ? mp_task_queue : Folian::GetTaskQueue();
    }

    // Closes the face's FreeType face under the face lock.
    void CloseFace(FreeTypeFace& face);

    // The provider over this library (a CachedFontProvider).
    FontSupport::iFontProvider& GetFontProvider() { return *mp_provider; }
    FaceStore& GetFaceStore() { return *mp_face_store; }

    // The face for `request` at the character size (size, size) in 26.6
    // units and `resolution`, under the library mutex: a face made for the
    // same sized key that still lives; else a new face on the request's
    // program, found in the face cache (under `alternative_key` first, when
    // given, then the request key) or, failing that, read from the installed
    // system font that answers the request. Null when there is no program,
    // FreeType cannot open it, or size or resolution is negative.
    std::shared_ptr<FreeTypeFace> GetFace(const FontSupport::FontRequest& request, int size,
                                          int resolution,
                                          const std::string& alternative_key = std::string());
    // The request key, and the sized key: the request key followed by size
    // and resolution as unsigned decimal numbers.
    static void MakeKeys(const FontSupport::FontRequest& request, int size, int resolution,
                         std::string& key, std::string& sized_key);
    // Empties the face store's face map and recent list, whose faces hold
    // this library.
    void ReleaseCachedFaces();

private:
    std::shared_ptr<FreeTypeFace> FindSizedFace(const std::string& key,
                                                const std::string& sized_key);
    std::shared_ptr<FontSupport::FontBuffer> FindBuffer(const std::string& key,
                                                        const std::string& alternative_key);
    std::shared_ptr<FreeTypeFace> CreateSizedFace(const std::shared_ptr<FontSupport::FontBuffer>& buffer,
                                                  const std::string& key,
                                                  const std::string& sized_key, int size,
                                                  int resolution);

    std::unique_ptr<FaceStore> mp_face_store;
    std::unique_ptr<FontSupport::iFontProvider> mp_provider;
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
