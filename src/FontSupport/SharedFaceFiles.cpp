/*
 * Opens a font file's face once and hands the same object to later callers. Open searches a map of
 * weak references by path and face index, and opens the file when no live face of the installed
 * library is there. A short list of strong references holds recent faces open between users. The
 * public functions work on one process-wide cache under its mutex.
 */
#include "FontSupport/SharedFaceFiles.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"

namespace vqz {
namespace FontSupport {

namespace {

struct Entry {
    // Both references are weak, so an entry alone keeps neither library nor face alive.
    std::weak_ptr<FT::FreeTypeLibrary> library;
    std::weak_ptr<FT::FaceHandle> face;
};

struct Cache {
    std::mutex mutex;
    std::map<std::pair<std::string, long>, Entry> faces;
    std::deque<std::shared_ptr<FT::FaceHandle>> kept;  // most recent first
    bool sharing = true;
};

Cache& TheCache() {
    static Cache* cache = new Cache();  // outlives every font at exit
    return *cache;
}

// Puts `face` first among the kept faces; the oldest drops out of a full list.
void Keep(Cache& cache, const std::shared_ptr<FT::FaceHandle>& face) {
    // Removing the face first keeps it in the list once: with A, B, C kept, asking for C again
    // gives C, A, B.
    auto found = std::find(cache.kept.begin(), cache.kept.end(), face);
    if (found != cache.kept.end())
        cache.kept.erase(found);
    cache.kept.push_front(face);
    if (cache.kept.size() > SharedFaceFiles::kKeptFaces)
        cache.kept.pop_back();
}

// Erases entries whose face or library is gone. The caller holds the cache's mutex.
void DropClosed(Cache& cache) {
    for (auto it = cache.faces.begin(); it != cache.faces.end();) {
        if (it->second.face.expired() || it->second.library.expired())
            it = cache.faces.erase(it);
        else
            ++it;
    }
}

std::shared_ptr<FT::FaceHandle> OpenFace(FT::FreeTypeLibrary& library, const std::string& path,
                                         long index) {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    int error = 0;
    std::unique_ptr<FT::FaceHandle> face =
        FT::FaceHandle::OpenFile(library.GetHandle(), path, index, error);
    // Fonts divide by the units per em to get their scale, so a face reporting zero is refused
    // here.
    if (!face || face->GetUnitsPerEm() == 0)
        return nullptr;
    if (face->SelectEncoding(FT::e_enc_unicode) != 0)
        face->SelectEncoding(FT::e_enc_ms_symbol);
    return std::shared_ptr<FT::FaceHandle>(std::move(face));
}

} // namespace

std::shared_ptr<FT::FaceHandle> SharedFaceFiles::Open(const std::string& path, long index) {
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetGlobalFreeTypeLibrary();
    if (!library || path.empty() || index < 0)
        return nullptr;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // With sharing off, the map and the kept list are neither read nor changed.
    if (!cache.sharing)
        return OpenFace(*library, path, index);
    const auto key = std::make_pair(path, index);
    auto found = cache.faces.find(key);
    // The pointer comparison rejects a face that still lives but was opened on an earlier library.
    if (found != cache.faces.end() && found->second.library.lock() == library) {
        if (std::shared_ptr<FT::FaceHandle> face = found->second.face.lock()) {
            Keep(cache, face);
            return face;
        }
    }
    std::shared_ptr<FT::FaceHandle> face = OpenFace(*library, path, index);
    if (!face)
        return nullptr;
    // Sweeping before each insertion stops dead entries from piling up; the assignment below
    // replaces a stale entry under the same key.
    DropClosed(cache);
    cache.faces[key] = Entry{library, face};
    Keep(cache, face);
    return face;
}

void SharedFaceFiles::Clear() {
    Cache& cache = TheCache();
    // Declared outside the inner block, so that it is destroyed after the mutex is released.
    std::deque<std::shared_ptr<FT::FaceHandle>> kept;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        cache.faces.clear();
        kept.swap(cache.kept);
    }
    // The faces close here, outside the cache's lock.
}

size_t SharedFaceFiles::GetOpenCount() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    DropClosed(cache);
    return cache.faces.size();
}

void SharedFaceFiles::SetSharing(bool on) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.sharing = on;
}

} // namespace FontSupport
} // namespace vqz
