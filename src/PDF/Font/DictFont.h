// A font answered from its dictionaries and its embedded program: the type
// from Subtype, the declared widths of a simple font, and glyphs of the
// program found through the program's own character map (composite fonts:
// the code is the glyph). Encodings, CMaps and substitution are not read
// yet; what needs them is reported as not supported yet.
#pragma once

#include "PDF/Font/FontImpl.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class DictFont : public FontImpl {
public:
    // Throws "Unknown font type" for a Subtype of no font kind.
    explicit DictFont(SDF::Obj* font_dict);

    int GetType() const override { return m_type; }
    bool IsSimple() const override;
    std::string GetName() const override;
    bool IsHorizontalMode() const override { return m_horizontal; }
    void SetHMode(bool horizontal) override { m_horizontal = horizontal; }
    double GetWidth(uint32_t char_code) const override;
    bool IsEmbedded() const override;
    Rect GetBBox() const override;
    bool IsCFF() const override;
    Common::Matrix2D GetType3FontMatrix() const override;
    SDF::Obj* GetType3GlyphStream(uint32_t char_code) const override;
    SDF::Obj* GetDescendant() const override;
    uint32_t MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& char_code,
                      uint32_t& cid) const override;
    bool GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const override;
    void ReadFontDescriptor() override;
    SDF::Obj* InitSubstFontDescriptor() override;
    bool LoadEmbeddedFace() const override;

private:
    bool IsComposite() const { return m_type == e_Type0; }

    int m_type;
    bool m_horizontal = true;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
