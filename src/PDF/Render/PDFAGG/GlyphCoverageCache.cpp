#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"

#include <atomic>
#include <cstring>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

namespace {

std::atomic<bool> s_enabled{true};

// 64-bit FNV-1a step over one value.
inline uint64_t Mix(uint64_t h, uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 1099511628211ull;
    }
    return h;
}

constexpr uint64_t kFnvBasis = 14695981039346656037ull;

// What an entry costs besides its mask: list and table nodes.
constexpr size_t kEntryOverhead = 64;

size_t EntryBytes(const GlyphMask& mask) { return mask.Bytes() + kEntryOverhead; }

} // namespace

size_t GlyphCoverageCache::KeyHash::operator()(const Key& k) const
{
    uint64_t h = Mix(kFnvBasis, (uint64_t{k.transform} << 32) | k.code);
    return static_cast<size_t>(Mix(h, k.phase));
}

size_t GlyphCoverageCache::TransformHash::operator()(const TransformKey& k) const
{
    uint64_t h = Mix(kFnvBasis, k.font);
    for (uint64_t v : k.m)
        h = Mix(h, v);
    return static_cast<size_t>(h);
}

GlyphCoverageCache::GlyphCoverageCache() = default;
GlyphCoverageCache::~GlyphCoverageCache() = default;

void GlyphCoverageCache::SetEnabled(bool on) { s_enabled.store(on, std::memory_order_relaxed); }

bool GlyphCoverageCache::IsEnabled() { return s_enabled.load(std::memory_order_relaxed); }

void GlyphCoverageCache::Select(const Font& font, const Common::Matrix2D& transform)
{
    VQZ_CHECK(font.IsValid(), "Bad font");
    const FontImpl* impl = font.GetImpl();
    uint64_t serial = 0;
    for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
        if (it->impl == impl && it->font.GetImpl() == impl) {
            m_fonts.splice(m_fonts.begin(), m_fonts, it);
            serial = it->serial;
            break;
        }
    }
    if (serial == 0) {
        // A font its document has dropped can no longer be selected: its
        // entry goes, and its masks age out.
        m_fonts.remove_if([](const FontEntry& e) { return !e.font.IsValid(); });
        if (m_fonts.size() >= kMaxFonts)
            m_fonts.pop_back();
        serial = m_next_font++;
        m_fonts.push_front(FontEntry{font, impl, serial});
    }

    // The transform's exact values: masks are made with them.
    TransformKey key{serial, {}};
    const double m[4] = {transform.m_a, transform.m_b, transform.m_c, transform.m_d};
    std::memcpy(key.m, m, sizeof(m));
    const auto found = m_transforms.find(key);
    if (found != m_transforms.end()) {
        m_current = found->second;
        return;
    }
    // Numbers are never given twice while a mask may carry them: past the
    // limit every mask goes, and numbering starts over.
    if (m_transforms.size() >= kMaxTransforms)
        Clear();
    m_current = static_cast<uint32_t>(m_transforms.size()) + 1;
    m_transforms.emplace(key, m_current);
}

const GlyphMask* GlyphCoverageCache::Find(uint32_t code, int px, int py)
{
    const auto found = m_masks.find(Key{m_current, code, static_cast<uint32_t>(px * kPhases + py)});
    if (found == m_masks.end())
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, found->second);
    return &found->second->mask;
}

const GlyphMask& GlyphCoverageCache::Insert(uint32_t code, int px, int py, GlyphMask&& mask)
{
    const Key key{m_current, code, static_cast<uint32_t>(px * kPhases + py)};
    const auto found = m_masks.find(key);
    if (found != m_masks.end()) {
        m_bytes -= EntryBytes(found->second->mask);
        m_lru.erase(found->second);
        m_masks.erase(found);
    }
    m_lru.push_front(Entry{key, std::move(mask)});
    m_masks.emplace(key, m_lru.begin());
    m_bytes += EntryBytes(m_lru.front().mask);
    return m_lru.front().mask;
}

void GlyphCoverageCache::Trim()
{
    while (m_bytes > kMaxBytes && !m_lru.empty()) {
        const Entry& last = m_lru.back();
        m_bytes -= EntryBytes(last.mask);
        m_masks.erase(last.key);
        m_lru.pop_back();
    }
}

void GlyphCoverageCache::Clear()
{
    m_masks.clear();
    m_lru.clear();
    m_transforms.clear();
    m_bytes = 0;
    m_current = 0;
}

} // namespace PDF
} // namespace vqz
