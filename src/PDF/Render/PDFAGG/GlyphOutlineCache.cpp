#include "PDF/Render/PDFAGG/GlyphOutlineCache.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "Common/Exception.h"
#include "PDF/Content/TextMetrics.h"
#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {

namespace {

// 64-bit FNV-1a over the four bytes of a character code.
struct CodeHash {
    size_t operator()(uint32_t code) const
    {
        uint64_t h = 14695981039346656037ull;
        for (int i = 0; i < 4; ++i) {
            h ^= (code >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h);
    }
};

} // namespace

struct GlyphOutlineCache::FontEntry {
    // The handle keeps the font alive while it is cached, so no other font
    // can take its address; when its document drops the font the handle is
    // emptied and the entry no longer matches.
    Font font;
    const FontImpl* impl = nullptr;
    std::unordered_map<uint32_t, Glyph, CodeHash> glyphs;
    std::deque<uint32_t> order;  // codes, oldest first
};

GlyphOutlineCache::GlyphOutlineCache() = default;
GlyphOutlineCache::~GlyphOutlineCache() = default;

void GlyphOutlineCache::SelectFont(const Font& font)
{
    VQZ_CHECK(font.IsValid(), "Bad font");
    const FontImpl* impl = font.GetImpl();
    for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
        FontEntry& entry = **it;
        if (entry.impl == impl && entry.font.GetImpl() == impl) {
            m_fonts.splice(m_fonts.begin(), m_fonts, it);
            mp_current = &entry;
            return;
        }
    }
    // Entries of fonts their document has dropped go first, then the least
    // recently used one when the cache is full.
    m_fonts.remove_if([](const std::unique_ptr<FontEntry>& e) { return !e->font.IsValid(); });
    if (m_fonts.size() > kMaxFonts)
        m_fonts.pop_back();
    auto entry = std::make_unique<FontEntry>();
    entry->font = font;
    entry->impl = impl;
    mp_current = entry.get();
    m_fonts.push_front(std::move(entry));
}

const GlyphOutlineCache::Glyph& GlyphOutlineCache::Get(uint32_t code)
{
    VQZ_CHECK(mp_current != nullptr, "No font selected for the glyph cache");
    FontEntry& entry = *mp_current;
    const auto found = entry.glyphs.find(code);
    if (found != entry.glyphs.end())
        return found->second;

    Glyph glyph;
    const bool outlined = entry.font.GetGlyphPath(code, glyph.operators, glyph.points, true);
    glyph.has_glyph = outlined && !glyph.points.empty();
    if (!glyph.has_glyph)
        glyph = Glyph();
    else
        OutlineBox(glyph.operators, glyph.points, glyph.x1, glyph.y1, glyph.x2, glyph.y2);
    if (entry.glyphs.size() > kMaxGlyphs) {
        entry.glyphs.erase(entry.order.front());
        entry.order.pop_front();
    }
    entry.order.push_back(code);
    return entry.glyphs.emplace(code, std::move(glyph)).first->second;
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
    m_fonts.clear();
    mp_current = nullptr;
}

size_t GlyphOutlineCache::FontCount() const { return m_fonts.size(); }

size_t GlyphOutlineCache::GlyphCount() const { return mp_current ? mp_current->glyphs.size() : 0; }

} // namespace PDF
} // namespace vqz
