/*
 * Maps a CID to a glyph index through the CIDToGIDMap read at construction when the font is
 * embedded and the map is not empty, and otherwise takes the CID as the index.
 */
#include "PDF/Font/CIDType2Font.h"

namespace vqz {
namespace PDF {
namespace Fnt {

CIDType2Font::CIDType2Font(SDF::Obj* font_dict)
    : CIDFont(font_dict), m_cid_to_gid(ReadCIDToGIDMap()) {}

bool CIDType2Font::GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const {
    glyph_index = 0;
    if (!LoadEmbeddedFace())
        return false;
    if (IsEmbedded() && !m_cid_to_gid.empty()) {
        if (cid >= m_cid_to_gid.size())
            return false;
        glyph_index = m_cid_to_gid[cid];
        return true;
    }
    glyph_index = cid;
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
