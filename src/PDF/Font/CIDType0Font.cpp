/*
 * Turns CIDs into glyph indices of an embedded program according to how that program is keyed.
 * GetGlyphIndex loads the face, has SettleKeying classify it on first use, and then goes through
 * the charset, the CIDToGIDMap or the CID itself. The outcome stays in m_keying and m_charset, so
 * later calls only look up.
 */
#include "PDF/Font/CIDType0Font.h"

#include <mutex>

#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLock.h"

namespace vqz {
namespace PDF {
namespace Fnt {

CIDType0Font::CIDType0Font(SDF::Obj* font_dict)
    : CIDFont(font_dict), m_cid_to_gid(ReadCIDToGIDMap()) {}

void CIDType0Font::SettleKeying() const {
    // The face must be loaded already: GetGlyphIndex calls LoadEmbeddedFace first and holds
    // m_mutex, which is taken before the FreeType lock.
    const FT::FaceHandle& face = *GetFace();
    FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
    if (!face.HasCIDKeyedProgram()) {
        m_keying = Keying::e_names;
        return;
    }
    if (!face.IsSfnt()) {
        m_keying = Keying::e_cids_are_glyphs;
        return;
    }
    const uint32_t glyphs = face.GetGlyphCount();
    m_charset.reserve(glyphs);
    for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        uint32_t cid = 0;
        if (face.GetCIDOfGlyph(glyph, cid))
            m_charset.emplace(cid, glyph);  // a CID given twice keeps its first glyph
    }
    m_keying = Keying::e_charset;
}

bool CIDType0Font::GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const {
    glyph_index = 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!LoadEmbeddedFace())
        return false;
    if (m_keying == Keying::e_unknown)
        SettleKeying();
    switch (m_keying) {
    case Keying::e_charset: {
        const auto found = m_charset.find(cid);
        if (found == m_charset.end())
            return false;
        glyph_index = found->second;
        return true;
    }
    case Keying::e_names:
        if (!m_cid_to_gid.empty()) {
            if (cid >= m_cid_to_gid.size())
                return false;
            glyph_index = m_cid_to_gid[cid];
            return true;
        }
        break;
    case Keying::e_cids_are_glyphs:
    case Keying::e_unknown:
        break;
    }
    // Reached by a name-keyed program without a map and by one whose CIDs are its glyph indices.
    glyph_index = cid;
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
