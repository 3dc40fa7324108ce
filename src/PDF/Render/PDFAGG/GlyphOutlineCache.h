// Glyph outlines kept across text runs and pages, so that a glyph is
// outlined by its font once and then only copied through each run's matrix.
//
// Two levels: up to 31 fonts in least-recently-used order, and per font up to
// 257 glyphs by character code in the order they were made. Outlines stay in
// glyph space (font units, y down, as the font delivers them), so one entry
// serves every size and position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PDF/Render/PDFAGG/GlyphCacheFonts.h"

namespace vqz {
namespace PDF {

class GlyphOutlineCache {
public:
    struct Glyph {
        std::vector<uint8_t> operators;
        std::vector<double> points;
        // False when the font has no outline with points for the code.
        bool has_glyph = false;
        // The box of the outline in glyph space (zero without a glyph).
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };

    // Fonts held at once (a miss when they are all there drops the least
    // recently used one); a miss that finds more than kMaxGlyphs glyphs of
    // one font first drops the oldest.
    static constexpr size_t kMaxFonts = 31;
    static constexpr size_t kMaxGlyphs = 256;

    GlyphOutlineCache();
    ~GlyphOutlineCache();
    GlyphOutlineCache(const GlyphOutlineCache&) = delete;
    GlyphOutlineCache& operator=(const GlyphOutlineCache&) = delete;

    // Makes `font` the font that Get answers for and the most recent one.
    void SelectFont(const Font& font);
    // The outline of `code` in the selected font, made on a miss. The
    // reference holds until the next Get, SelectFont or Clear. Errors of the
    // font (an empty handle: "Bad font") pass through and cache nothing.
    const Glyph& Get(uint32_t code);
    void Clear();

    // The box of an outline: of the points its operators use, or of all its
    // points when the operators ask for more than there are. False without
    // points (the box is then zero).
    static bool OutlineBox(const std::vector<uint8_t>& operators, const std::vector<double>& points,
                           double& x1, double& y1, double& x2, double& y2);

    size_t FontCount() const;
    size_t GlyphCount() const;  // of the selected font

private:
    struct FontGlyphs;  // the outlines of one font
    RecentFonts<std::unique_ptr<FontGlyphs>> m_fonts;
    RecentFonts<std::unique_ptr<FontGlyphs>>::Entry* mp_current = nullptr;
};

} // namespace PDF
} // namespace vqz
