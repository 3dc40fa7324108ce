/*
 * Forwards each request, with its size and resolution, to the library's face lookup and keeps no
 * faces of its own.
 */
#include "FontSupport/CachedFontProvider.h"

#include "FontSupport/FreeTypeLibrary.h"

namespace vqz {
namespace FontSupport {

std::shared_ptr<FT::FreeTypeFace> CachedFontProvider::GetFont(const FontRequest& request,
                                                              int size, int resolution) {
    return mp_library->GetFace(request, size, resolution);
}

} // namespace FontSupport
} // namespace vqz
