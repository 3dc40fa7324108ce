// The descendant font of a Type0 font: glyphs and metrics by CID. The widths
// come from W (DW for CIDs it does not name) and the vertical metrics from W2
// and DW2; the writing mode is set by the Type0 font from its CMap.
//
// How a CID finds its glyph depends on the embedded program, whatever the
// font's Subtype (CIDFontType0 or CIDFontType2) says it should be:
// - a CID-keyed CFF program maps CIDs through its charset: a bare one by
//   FreeType itself (it takes CIDs for glyph numbers), one inside an
//   OpenType font through the charset read back glyph by glyph;
// - any other program (TrueType, a name-keyed CFF or Type 1 program) has no
//   CIDs: the font dictionary's CIDToGIDMap gives the glyph when it has one,
//   else the CID is the glyph number.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "PDF/Font/CIDRangeTable.h"
#include "PDF/Font/FontImpl.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class CIDFont : public FontImpl {
public:
    // Vertical metrics of a CID: the vertical displacement and the position
    // vector from the horizontal origin to the vertical one.
    struct VerticalMetrics {
        int32_t w1y;
        int32_t vx;
        int32_t vy;
    };

    static constexpr int32_t kDefaultWidth = 1000;
    static constexpr int32_t kDefaultW1y = -1000;
    static constexpr int32_t kDefaultVy = 880;

    bool IsHorizontalMode() const override { return m_horizontal; }
    void SetHMode(bool horizontal) override { m_horizontal = horizontal; }
    // The width of a CID in 1000 units per em.
    double GetWidth(uint32_t cid) const override;
    // The vertical displacement of a CID (`advance`) and the position of its
    // vertical origin (`pos_x`, `pos_y`).
    void GetVerticalAdvance(uint32_t cid, double& advance, double& pos_x,
                            double& pos_y) const override;
    double GetMissingWidth() const override { return m_default_width; }
    // The largest width W gives, at least 0.
    double GetMaxWidth() const override;
    // A bare CID-keyed CFF program (FontFile3 /CIDFontType0C).
    bool IsCFF() const override;
    // A CID font maps CIDs, not codes: these throw.
    bool MapToUnicode(uint32_t char_code, UString& out) const override;
    const char* const* GetEncoding() const override;
    // The glyph of a CID (see above); false without a program, for a CID
    // beyond a CIDToGIDMap and for a CID that the charset does not have.
    bool GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const override;

protected:
    // CIDs a CIDToGIDMap may map; the rest of a longer map is not read.
    static constexpr size_t kMaxMappedCIDs = size_t{1} << 20;

    // Reads DW, W, DW2, W2 and the CIDToGIDMap. A font without a font
    // descriptor is not embedded and counts as a serif text font.
    explicit CIDFont(SDF::Obj* font_dict);

private:
    enum class Keying { e_unknown, e_cids_are_glyphs, e_charset, e_names };

    // The glyphs by CID of the font dictionary's CIDToGIDMap stream (big-
    // endian 16-bit glyph numbers, a final odd byte ignored); empty for the
    // name Identity, no map, or a map that cannot be read at all.
    std::vector<uint16_t> ReadCIDToGIDMap() const;
    // Settles the keying once the program is open (under the font mutex).
    void SettleKeying() const;
    void ReadWidths(SDF::Obj* dict);
    void ReadVerticalMetrics(SDF::Obj* dict);
    // Enters the substitute's width of a CID in the table and in the
    // dictionary's W array (fonts the SDK made, marked by _CharSet).
    int32_t AddSubstituteWidth(uint32_t cid) const;

    int32_t m_default_width = kDefaultWidth;
    int32_t m_default_w1y = kDefaultW1y;
    int32_t m_default_vy = kDefaultVy;
    CIDRangeTable<int32_t> m_widths;
    CIDRangeTable<VerticalMetrics> m_vertical;
    int32_t m_max_width = 0;
    bool m_horizontal = true;
    // The dictionary has the private _CharSet entry.
    bool m_made_by_sdk = false;
    // Widths added for such fonts, under the font mutex.
    mutable std::map<uint32_t, int32_t> m_added_widths;
    // Glyphs by CID of the CIDToGIDMap stream; empty for the identity.
    std::vector<uint16_t> m_cid_to_gid;
    mutable Keying m_keying = Keying::e_unknown;
    // CID to glyph of the charset of a CID-keyed program inside OpenType.
    mutable std::unordered_map<uint32_t, uint32_t> m_charset;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
