/*
 * Keeps recently returned faces alive through strong references, while the face map holds only
 * weak ones.
 */
#include "FontSupport/FaceStore.h"

#include <algorithm>

#include "FontSupport/FreeTypeFace.h"

namespace vqz {
namespace FT {

FaceStore::FaceStore(FreeTypeLibrary* library, uint64_t budget)
    : m_cache(budget), mp_library(library) {}

// The faces go before the programs they read.
FaceStore::~FaceStore() { ClearFaces(); }

void FaceStore::PushRecent(const std::shared_ptr<FreeTypeFace>& face) {
    auto it = std::find(m_recent.begin(), m_recent.end(), face);
    if (it != m_recent.end()) {
        // Erasing the old position makes room, so moving a face in a full list of eight drops no
        // other face.
        m_recent.erase(it);
    } else if (m_recent.size() >= kRecentFaces) {
        m_recent.pop_back();
    }
    m_recent.push_front(face);
}

void FaceStore::ClearFaces() {
    m_faces.clear();
    m_recent.clear();
}

} // namespace FT
} // namespace vqz
