#include "FontSupport/FreeTypeLibrary.h"

#include "Common/Exception.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeFace.h"

namespace vqz {
namespace FT {

namespace {

std::mutex& GlobalMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<FreeTypeLibrary>& GlobalLibrary() {
    static std::shared_ptr<FreeTypeLibrary> library;
    return library;
}

} // namespace

FreeTypeLibrary::FreeTypeLibrary(const UString& resource_path, Folian::TaskQueueHolder* queue)
    : m_resource_path(resource_path), mp_task_queue(queue) {
    int error = 0;
    mp_library = LibraryHandle::Create(error);
    if (!mp_library)
        throw FreeTypeException("FreeType error", __LINE__, __FILE__, "",
                                "Freetype Library Inititialization Failed: ", error);
}

FreeTypeLibrary::~FreeTypeLibrary() = default;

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
        previous = std::move(GlobalLibrary());
        GlobalLibrary() = std::move(library);
    }
    // The previous library goes outside the lock: its faces may still close.
}

std::shared_ptr<FreeTypeLibrary> GetGlobalFreeTypeLibrary() {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    return GlobalLibrary();
}

} // namespace FT
} // namespace vqz
