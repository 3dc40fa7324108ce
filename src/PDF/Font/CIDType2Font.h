// A CIDFont with TrueType outlines (CIDFontType2): CIDs map to glyphs
// through the CIDToGIDMap stream, or are the glyphs themselves (Identity).
#pragma once

#include <vector>

#include "PDF/Font/CIDFont.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class CIDType2Font : public CIDFont {
public:
    explicit CIDType2Font(SDF::Obj* font_dict);

    int GetType() const override { return e_CIDType2; }
    // The mapped glyph of an embedded font (false beyond the map's end), the
    // CID itself without a map; false without a program.
    bool GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const override;

private:
    // Glyphs by CID; empty for the identity.
    std::vector<uint16_t> m_cid_to_gid;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
