/*
 * Hands out sized FreeType faces, reusing live faces and cached font programs before loading
 * anything. A request becomes two keys, one for the program and one for the program at a size and
 * resolution; GetFace tries the sized key, then the cached buffers, then the system font, and
 * records what it creates. Faces own a shared pointer to the library while the library's store
 * keeps faces, a cycle that ReleaseCachedFaces breaks. One library at a time is published as the
 * global one, under its own mutex.
 */
#include "FontSupport/FreeTypeLibrary.h"

#include <string>

#include "Common/Exception.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FaceStore.h"
#include "FontSupport/FontBuffer.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/SharedFaceFiles.h"
#include "FontSupport/SystemFontProgram.h"

namespace vqz {
namespace FT {

namespace {

std::mutex& GlobalMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or replace this only with GlobalMutex held, as both functions at the end do.
std::shared_ptr<FreeTypeLibrary>& GlobalLibrary() {
    static std::shared_ptr<FreeTypeLibrary> library;
    return library;
}

} // namespace

FreeTypeLibrary::FreeTypeLibrary(const UString& resource_path, Folian::TaskQueueHolder* queue)
    : mp_face_store(std::make_unique<FaceStore>(this, kFaceCacheBudget)),
      m_resource_path(resource_path),
      mp_task_queue(queue) {
    int error = 0;
    mp_library = LibraryHandle::Create(error);
    if (!mp_library)
        throw FreeTypeException("FreeType error", __LINE__, __FILE__, "",
                                "Freetype Library Inititialization Failed: ", error);
    mp_provider = std::make_unique<FontSupport::CachedFontProvider>(this);
}

// Each face owns a shared pointer to its library, so no face still holding this one can be alive
// when this runs.
FreeTypeLibrary::~FreeTypeLibrary() {
    mp_face_store->ClearFaces();
    mp_library.reset();
    mp_provider.reset();
    mp_face_store.reset();
}

// Drops only the store's hold on the faces; one that a caller still owns stays open until that
// caller releases it.
void FreeTypeLibrary::ReleaseCachedFaces() {
    std::lock_guard<std::mutex> lock(m_library_mutex);
    mp_face_store->ClearFaces();
}

// The plain key lets all sizes share one program, while the sized key tells faces apart: key "K"
// at size 640 and resolution 72 gives "K64072".
void FreeTypeLibrary::MakeKeys(const FontSupport::FontRequest& request, int size, int resolution,
                               std::string& key, std::string& sized_key) {
    key = request.GetKey();
    sized_key = key + std::to_string(static_cast<unsigned>(size)) +
                std::to_string(static_cast<unsigned>(resolution));
}

std::shared_ptr<FreeTypeFace> FreeTypeLibrary::GetFace(const FontSupport::FontRequest& request,
                                                       int size, int resolution,
                                                       const std::string& alternative_key) {
    if (size < 0 || resolution < 0)
        return nullptr;
    // Held from lookup to recording, so two threads asking for the same face cannot both create
    // it.
    std::lock_guard<std::mutex> lock(m_library_mutex);
    std::string key;
    std::string sized_key;
    MakeKeys(request, size, resolution, key, sized_key);
    if (std::shared_ptr<FreeTypeFace> face = FindSizedFace(key, sized_key))
        return face;
    std::shared_ptr<FontSupport::FontBuffer> buffer = FindBuffer(key, alternative_key);
    if (!buffer)
        buffer = FontSupport::SystemFontProgram::Load(request, mp_face_store->GetCache());
    if (!buffer)
        return nullptr;
    return CreateSizedFace(buffer, key, sized_key, size, resolution);
}

std::shared_ptr<FreeTypeFace> FreeTypeLibrary::FindSizedFace(const std::string& key,
                                                             const std::string& sized_key) {
    auto& faces = mp_face_store->GetFaceMap();
    auto it = faces.find(sized_key);
    if (it == faces.end())
        return nullptr;
    // The map holds weak pointers, so an entry can outlive its face; an expired one is erased and
    // the caller goes on to create a new face.
    std::shared_ptr<FreeTypeFace> face = it->second.lock();
    if (!face) {
        faces.erase(it);
        return nullptr;
    }
    // The live face still owns its program, so the buffer is offered to the cache again, where a
    // request for another size can find it under the plain key.
    mp_face_store->GetCache().Insert(key, face->GetBuffer());
    mp_face_store->PushRecent(face);
    return face;
}

std::shared_ptr<FontSupport::FontBuffer> FreeTypeLibrary::FindBuffer(
    const std::string& key, const std::string& alternative_key) {
    // The alternative key wins when it is given and cached; CreateSizedFace then records that
    // buffer under the request's own key too.
    FontSupport::FaceCache& cache = mp_face_store->GetCache();
    if (!alternative_key.empty())
        if (std::shared_ptr<FontSupport::FontBuffer> buffer = cache.Find(alternative_key))
            return buffer;
    return cache.Find(key);
}

std::shared_ptr<FreeTypeFace> FreeTypeLibrary::CreateSizedFace(
    const std::shared_ptr<FontSupport::FontBuffer>& buffer, const std::string& key,
    const std::string& sized_key, int size, int resolution) {
    // The face needs an owning pointer to the library; when no shared_ptr owns it, the result is
    // null instead of an exception.
    std::shared_ptr<FreeTypeLibrary> self = weak_from_this().lock();
    if (!self)
        return nullptr;
    std::shared_ptr<FreeTypeFace> face;
    {
        // Owns no mutex until one is assigned, so nothing is locked or unlocked when mp_face_lock
        // is null.
        std::unique_lock<std::recursive_mutex> face_lock;
        if (mp_face_lock != nullptr)
            face_lock = std::unique_lock<std::recursive_mutex>(*mp_face_lock);
        try {
            face = std::make_shared<FreeTypeFace>(self, buffer, size,
                                                  static_cast<uint32_t>(resolution));
        } catch (const FreeTypeException&) {
            // A program FreeType cannot open gives no face, and nothing is
            // recorded for it.
            return nullptr;
        }
        // Reached only after the constructor has succeeded; the entry is weak and does not keep
        // the face alive by itself.
        mp_face_store->GetFaceMap()[sized_key] = face;
        mp_face_store->GetCache().Insert(key, buffer);
    }
    mp_face_store->PushRecent(face);
    return face;
}

// Called from the face's destructor, which may run inside ReleaseCachedFaces with m_library_mutex
// held; taking that non-recursive mutex here would deadlock, so only the face lock is used.
void FreeTypeLibrary::CloseFace(FreeTypeFace& face) {
    if (mp_face_lock != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(*mp_face_lock);
        face.mp_face.reset();
    } else {
        face.mp_face.reset();
    }
}

void SetGlobalFreeTypeLibrary(std::shared_ptr<FreeTypeLibrary> library) {
    std::shared_ptr<FreeTypeLibrary> previous;
    {
        std::lock_guard<std::mutex> lock(GlobalMutex());
        // Swapping under the lock and cleaning up after it keeps other threads from waiting on the
        // release; a null library simply leaves no global one.
        previous = std::move(GlobalLibrary());
        GlobalLibrary() = std::move(library);
    }
    // The faces the previous library's store keeps hold the library: let
    // them go so that the library goes with its last outside holder.
    if (previous) {
        previous->ReleaseCachedFaces();
        // So do the shared stand-in faces opened on it.
        FontSupport::SharedFaceFiles::Clear();
    }
    // The previous library goes outside the lock: its faces may still close.
}

// Returns an owning copy, so the caller's library stays alive even if another thread replaces the
// global one right afterwards.
std::shared_ptr<FreeTypeLibrary> GetGlobalFreeTypeLibrary() {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    return GlobalLibrary();
}

} // namespace FT
} // namespace vqz
