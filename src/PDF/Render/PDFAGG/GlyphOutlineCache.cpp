/*
 * Keeps the outlines and boxes of glyphs per font, so that repeated text does not ask the font
 * again. SelectFont must come first: it points mp_current at one font's entry, which Get then
 * searches by code and fills on a miss. Clear drops the entries and the selection together, so a
 * font has to be selected again before the next Get.
 */
#include "PDF/Render/PDFAGG/GlyphOutlineCache.h"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>

#include "Common/Exception.h"
#include "PDF/Content/TextMetrics.h"

namespace vqz {
namespace PDF {

namespace {

struct CodeHash {
    size_t operator()(uint32_t code) const { return static_cast<size_t>(HashMix(kHashBasis, code, 4)); }
};

} // namespace

struct GlyphOutlineCache::FontGlyphs {
    std::unordered_map<uint32_t, Glyph, CodeHash> glyphs;
    std::deque<uint32_t> order;  // codes, oldest first
    // The glyphs of one-byte codes (most text) by code, found without
    // hashing; the map's entries stay where they are until erased.
    std::array<Glyph*, 256> by_byte{};
};

GlyphOutlineCache::GlyphOutlineCache() : m_fonts(kMaxFonts) {}
GlyphOutlineCache::~GlyphOutlineCache() = default;

void GlyphOutlineCache::SelectFont(const Font& font)
{
    bool added = false;
    mp_current = &m_fonts.Select(font, added);
    if (added)
        mp_current->value = std::make_unique<FontGlyphs>();
}

const GlyphOutlineCache::Glyph& GlyphOutlineCache::Get(uint32_t code)
{
    VQZ_CHECK(mp_current != nullptr, "No font selected for the glyph cache");
    FontGlyphs& entry = *mp_current->value;
    // A null slot here means the code is not in the map, as slots are set on insertion and reset
    // on eviction.
    if (code < entry.by_byte.size() && entry.by_byte[code] != nullptr)
        return *entry.by_byte[code];
    const auto found = entry.glyphs.find(code);
    if (found != entry.glyphs.end())
        return found->second;

    Glyph glyph;
    // The font is asked before anything is evicted or stored, so an exception here leaves the
    // cache as it was.
    const bool outlined = mp_current->font.GetGlyphPath(code, glyph.operators, glyph.points, true);
    glyph.has_glyph = outlined && !glyph.points.empty();
    // Codes without an outline are kept too, as empty glyphs, so they also reach the font once
    // while cached.
    if (!glyph.has_glyph)
        glyph = Glyph();
    else
        OutlineBox(glyph.operators, glyph.points, glyph.x1, glyph.y1, glyph.x2, glyph.y2);
    // With 256 glyphs a miss still adds one, making 257; the next miss drops one first and ends at
    // 257 again. Hits do not change the order, so a much used glyph can go.
    if (entry.glyphs.size() > kMaxGlyphs) {
        const uint32_t oldest = entry.order.front();
        entry.glyphs.erase(oldest);
        // Without this the slot would point at the erased glyph.
        if (oldest < entry.by_byte.size())
            entry.by_byte[oldest] = nullptr;
        entry.order.pop_front();
    }
    entry.order.push_back(code);
    Glyph& kept = entry.glyphs.emplace(code, std::move(glyph)).first->second;
    if (code < entry.by_byte.size())
        entry.by_byte[code] = &kept;
    return kept;
}

bool GlyphOutlineCache::OutlineBox(const std::vector<uint8_t>& operators,
                                   const std::vector<double>& points, double& x1, double& y1,
                                   double& x2, double& y2)
{
    if (GetPathBBox(points.data(), static_cast<int>(points.size()), x1, y1, x2, y2,
                    operators.data(), static_cast<int>(operators.size())))
        return true;
    // Operators that ask for more points than there are: whatever part of
    // the outline gets drawn lies within the box of all the points.
    if (points.size() < 2) {
        x1 = y1 = x2 = y2 = 0;
        return false;
    }
    x1 = x2 = points[0];
    y1 = y2 = points[1];
    // A trailing x without its y is skipped: of five values, the last is not read.
    for (size_t i = 2; i + 1 < points.size(); i += 2) {
        x1 = std::min(x1, points[i]);
        x2 = std::max(x2, points[i]);
        y1 = std::min(y1, points[i + 1]);
        y2 = std::max(y2, points[i + 1]);
    }
    return true;
}

void GlyphOutlineCache::Clear()
{
    m_fonts.Clear();
    mp_current = nullptr;
}

size_t GlyphOutlineCache::FontCount() const { return m_fonts.Size(); }

size_t GlyphOutlineCache::GlyphCount() const { return mp_current ? mp_current->value->glyphs.size() : 0; }

} // namespace PDF
} // namespace vqz
