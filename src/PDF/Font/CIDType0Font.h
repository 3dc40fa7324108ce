// A CIDFont with CFF or Type 1 outlines (CIDFontType0): the CID is the glyph
// of the program (FreeType reads a CID-keyed program's glyphs by CID).
#pragma once

#include "PDF/Font/CIDFont.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class CIDType0Font : public CIDFont {
public:
    explicit CIDType0Font(SDF::Obj* font_dict) : CIDFont(font_dict) {}

    int GetType() const override { return e_CIDType0; }
    // The CID itself, when the program can be opened.
    bool GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const override;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
