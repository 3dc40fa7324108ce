// The descendant font of a Type0 font: glyphs and metrics by CID. The widths
// come from W (DW for CIDs it does not name) and the vertical metrics from W2
// and DW2; the writing mode is set by the Type0 font from its CMap.
// CIDType0Font and CIDType2Font map CIDs to the glyphs of the program.
#pragma once

#include <map>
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

protected:
    // CIDs a CIDToGIDMap may map; the rest of a longer map is not read.
    static constexpr size_t kMaxMappedCIDs = size_t{1} << 20;

    // Reads DW, W, DW2 and W2. A font without a font descriptor is not
    // embedded and counts as a serif text font.
    explicit CIDFont(SDF::Obj* font_dict);
    // The glyphs by CID of the font dictionary's CIDToGIDMap stream (big-
    // endian 16-bit glyph numbers, a final odd byte ignored); empty for the
    // name Identity, no map, or a map that cannot be read at all.
    std::vector<uint16_t> ReadCIDToGIDMap() const;

private:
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
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
