// Faces of font files on disk, opened once and shared by every font that
// stands in with the same file and face: the installed standard programs,
// configured substitute files and installed system fonts. A face lives while
// a font holds it; besides, the most recently asked faces are kept open, so
// that documents read one after another find them again. Faces are opened on
// the process-wide FreeType library and found again only while that library
// is the installed one.
//
// Sharing is safe because every use of a face (size requests, glyph loads and
// the reads that follow them) runs under the process-wide FreeType lock; the
// charmap is chosen once, when the face is opened (Unicode, else the Windows
// symbol charmap, else FreeType's choice), and is not changed afterwards.
//
// Thread-safe. The cache's lock is taken before the FreeType lock, never
// while it is held: do not call Open under the FreeType lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vqz {
namespace FT {
class FaceHandle;
}
namespace FontSupport {

class SharedFaceFiles {
public:
    // Faces kept open beyond those that fonts hold.
    static constexpr size_t kKeptFaces = 16;

    // Face `index` of the font file `path`, shared; null when there is no
    // FreeType library, the file does not open or the face has no units per
    // em.
    static std::shared_ptr<FT::FaceHandle> Open(const std::string& path, long index);
    // Forgets every face (fonts keep the ones they hold).
    static void Clear();
    // Faces that are open and known to the cache.
    static size_t GetOpenCount();
    // Turns sharing off (every Open opens a face of its own) or on again;
    // for measuring what sharing saves.
    static void SetSharing(bool on);
};

} // namespace FontSupport
} // namespace vqz
