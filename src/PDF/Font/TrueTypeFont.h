// TrueType (and OpenType) simple fonts. When the program opens, one of its
// character maps is chosen by what the font dictionary says (an explicit
// encoding, the Symbolic flag) and what the program has ((3,1) Unicode,
// (1,0) Mac Roman, (3,0) symbol), and a 256-entry glyph table is built from
// it: through Mac Roman codes, through the Unicode values of the glyph
// names, or through the codes themselves (with the symbol fonts' private-
// use rows U+F000, U+F100, U+F200), and last through the glyph names of the
// program. A code found by its name whose character (or Mac Roman code) the
// map lacks takes the program's glyph of that name before the glyph of its
// own value. A font not flagged symbolic whose program has a (3,0) map alone
// finds there, by their values, the codes that nothing else gave a glyph.
// A code named .notdef draws the program's glyph 0, unless it is looked up
// by its value in the program's own map of codes ((3,0), (1,0)), or in a
// (3,0) map alone of a program without glyph names, and that map has a
// glyph for it.
#pragma once

#include <cstdint>

#include "PDF/Font/SimpleFont.h"

namespace vqz {
namespace FT {
class FaceHandle;
}
namespace PDF {
namespace Fnt {

class TrueTypeFont : public SimpleFont {
public:
    // Throws for a font that is not a standard font and has no descriptor,
    // and for malformed Encoding, Differences or Widths entries.
    explicit TrueTypeFont(SDF::Obj* font_dict);

    int GetType() const override { return e_TrueType; }
    // The glyph table's entry (possibly 0) for codes below 256 once the
    // program is open; false (glyph 0) otherwise.
    bool GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const override;
    // Opens the program and builds the glyph table.
    bool LoadEmbeddedFace() const override;

    // The glyph of `value` in the face's selected charmap, trying value +
    // 0xF000, + 0xF100 and + 0xF200 after it, and U+2026 for U+22EF.
    static uint32_t LookupSymbolGlyph(const FT::FaceHandle& face, uint32_t value);

private:
    enum class Mode { e_mac, e_unicode, e_symbol };
    // The program's glyphs by their names, read once when first asked.
    class ProgramGlyphNames;

    void BuildGlyphTable() const;
    // The glyph of each remaining code whose name a glyph of the program has.
    void MatchProgramGlyphNames(ProgramGlyphNames& names) const;
    // Names an empty code after `table` (WinAnsi or MacRoman), else
    // StandardEncoding.
    void NameEmptyCode(int code, const char* const* table) const;
    // Names `code` after the program's name of `glyph`; false when none.
    bool NameFromGlyph(int code, uint32_t glyph) const;
    // The glyph the selected map of codes gives a code named .notdef: its
    // value's, else (with `rows`) its U+F000 row's; 0 when neither.
    static uint32_t NotdefCodeGlyph(const FT::FaceHandle& face, uint32_t code, bool rows);
    // Gives each code still without a glyph, except one named .notdef, the
    // glyph of its value in charmap `symbol`, or of it in the U+F000, U+F100
    // or U+F200 row.
    void LookUpMissingCodesInSymbolMap(int symbol) const;

    bool m_has_explicit_encoding = false;
    mutable bool m_glyph_table_built = false;
    mutable uint32_t m_glyph_table[256] = {};
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
