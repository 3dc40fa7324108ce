// The process-wide lock around FreeType. FreeType's library object is not
// safe for concurrent face creation, so every call into FreeType (opening and
// closing faces, size requests, glyph loads, charmap walks, metric reads)
// runs while this lock is held. It is taken after a font's own lock, never
// before it, and it is recursive so that a caller may hold it across several
// calls of the FreeType adapter, which take it themselves too.
#pragma once

#include <mutex>

namespace vqz {
namespace FT {

std::recursive_mutex& GetFreeTypeLock();

using FreeTypeLockGuard = std::lock_guard<std::recursive_mutex>;

} // namespace FT
} // namespace vqz
