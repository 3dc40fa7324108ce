// The faces the font provider has handed out, one store per FreeType
// library: sized faces found again by their sized key while they live, the
// eight most recently returned faces kept alive, and the cache of the font
// programs behind them.
//
// No lock of its own: used under the library's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "FontSupport/FaceCache.h"

namespace vqz {
namespace FT {

class FreeTypeFace;
class FreeTypeLibrary;

class FaceStore {
public:
    // Faces kept alive by the recent list.
    static constexpr size_t kRecentFaces = 8;

    FaceStore(FreeTypeLibrary* library, uint64_t budget);
    ~FaceStore();
    FaceStore(const FaceStore&) = delete;
    FaceStore& operator=(const FaceStore&) = delete;

    // Sized key -> the face made for it (stale once the face is gone).
    std::map<std::string, std::weak_ptr<FreeTypeFace>>& GetFaceMap() { return m_faces; }
    FontSupport::FaceCache& GetCache() { return m_cache; }
    FreeTypeLibrary* GetLibrary() const { return mp_library; }

    // Puts `face` first in the recent list (moving it when it is there; the
    // last one drops out of a full list).
    void PushRecent(const std::shared_ptr<FreeTypeFace>& face);
    size_t GetRecentCount() const { return m_recent.size(); }
    // Empties the face map and the recent list (the faces hold the library).
    void ClearFaces();

private:
    std::map<std::string, std::weak_ptr<FreeTypeFace>> m_faces;
    std::deque<std::shared_ptr<FreeTypeFace>> m_recent;
    FontSupport::FaceCache m_cache;
    FreeTypeLibrary* mp_library;
};

} // namespace FT
} // namespace vqz
