#include "PDF/Font/CIDType0Font.h"

namespace vqz {
namespace PDF {
namespace Fnt {

bool CIDType0Font::GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const {
    if (!LoadEmbeddedFace()) {
        glyph_index = 0;
        return false;
    }
    glyph_index = cid;
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
