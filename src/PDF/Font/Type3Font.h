// Type 3 fonts: each glyph is a content stream (a glyph procedure) of the
// CharProcs dictionary, found by the glyph name of the code's encoding entry
// and drawn by the content reader and the renderer in the font's own matrix.
// There is no font program, so the program-bound operations refuse.
#pragma once

#include <mutex>

#include "PDF/Font/SimpleFont.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class Type3Font : public SimpleFont {
public:
    // Throws without CharProcs or Widths, and for malformed Encoding,
    // Differences or Widths entries.
    explicit Type3Font(SDF::Obj* font_dict);

    int GetType() const override { return e_Type3; }
    // The Name entry, else "".
    std::string GetName() const override;
    std::string GetEmbeddedFontName() const override { return GetName(); }
    bool IsEmbedded() const override { return true; }
    // The FontMatrix entry (a required key).
    Common::Matrix2D GetType3FontMatrix() const override;
    // The glyph procedure of a code, null when its glyph name has none;
    // codes of 256 and more throw "Invalid charcode".
    SDF::Obj* GetType3GlyphStream(uint32_t char_code) const override;

    // These need a font program and throw "...() can't be applied to Type3
    // font.".
    uint16_t GetUnitsPerEm() const override;
    using FontImpl::GetGlyphPath;
    bool GetGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                      std::vector<double>& points, bool conics_to_cubics,
                      const Common::Matrix2D* matrix = nullptr, bool code_is_glyph_index = false,
                      uint32_t* glyph_index = nullptr) const override;
    SDF::Obj* GetEmbeddedFont() const override;
    int GetEmbeddedFontBufSize() const override;

protected:
    // Beyond the glyph names: the code itself for codes 32-255.
    bool MapToUnicodeUnits(uint32_t char_code, char16_t* buffer, int size,
                           int& count) const override;

private:
    SDF::Obj* mp_char_procs;
    mutable std::mutex m_type3_mutex;  // guards the glyph streams
    mutable bool m_streams_resolved = false;
    mutable SDF::Obj* m_glyph_streams[256] = {};
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
