// A CIDFont with CFF or Type 1 outlines (CIDFontType0). How a CID finds its
// glyph depends on the program:
// - a CID-keyed CFF program maps CIDs through its charset: a bare one by
//   FreeType itself (it takes CIDs for glyph numbers), one inside an
//   OpenType font through the charset read back glyph by glyph;
// - a name-keyed program (bare CFF or inside OpenType, Type 1) has no CIDs:
//   the font dictionary's CIDToGIDMap gives the glyph when it has one, else
//   the CID is the glyph number.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "PDF/Font/CIDFont.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class CIDType0Font : public CIDFont {
public:
    explicit CIDType0Font(SDF::Obj* font_dict);

    int GetType() const override { return e_CIDType0; }
    // The glyph of a CID (see above); false without a program, for a CID
    // beyond a CIDToGIDMap and for a CID that the charset does not have.
    bool GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const override;

private:
    enum class Keying { e_unknown, e_cids_are_glyphs, e_charset, e_names };
    // Settles the keying once the program is open (under the font mutex).
    void SettleKeying() const;

    // Glyphs by CID of the CIDToGIDMap stream; empty for the identity.
    std::vector<uint16_t> m_cid_to_gid;
    mutable Keying m_keying = Keying::e_unknown;
    // CID to glyph of the charset of a CID-keyed program inside OpenType.
    mutable std::unordered_map<uint32_t, uint32_t> m_charset;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
