// Type 1 fonts (the standard 14 among them, embedded or not) and MMType1
// fonts, which behave the same. Codes map to glyphs of the embedded program
// by the glyph names of the encoding; a font without an Encoding entry takes
// the program's own encoding, or StandardEncoding when it has no program.
#pragma once

#include <mutex>

#include "PDF/Font/SimpleFont.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class Type1Font : public SimpleFont {
public:
    // Throws for a font that is not a standard font and has no descriptor,
    // and for malformed Encoding, Differences or Widths entries.
    explicit Type1Font(SDF::Obj* font_dict);

    int GetType() const override { return e_Type1; }
    // The program's glyph named by the code's encoding entry (0 without a
    // name); false without a program. Codes of 256 and more throw "Invalid
    // charcode" once a program is open.
    bool GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const override;
    bool IsCFF() const override { return HasCFFProgram(); }

private:
    // The encoding the embedded program defines, from its charmap.
    void ReadProgramEncoding();

    mutable std::mutex m_type1_mutex;  // guards the glyph table
    mutable bool m_glyph_table_built = false;
    mutable uint32_t m_glyph_table[256] = {};
};

class MMType1Font : public Type1Font {
public:
    using Type1Font::Type1Font;
    int GetType() const override { return e_MMType1; }
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
