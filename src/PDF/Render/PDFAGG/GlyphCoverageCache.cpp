#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

namespace {

std::atomic<bool> s_enabled{true};

// What an entry costs besides its mask: list and table nodes.
constexpr size_t kEntryOverhead = 64;

template <class Entry>
size_t EntryBytes(const Entry& e)
{
    return e.mask.Bytes() + e.outline.Bytes() + kEntryOverhead;
}

} // namespace

size_t GlyphCoverageCache::KeyHash::operator()(const Key& k) const
{
    // Looked up for every glyph drawn: two multiplications by odd constants
    // (of the golden ratio and of a well-mixing hash), folded.
    uint64_t h = ((uint64_t{k.transform} << 32) | k.code) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t{k.place} + 1) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 31));
}

size_t GlyphCoverageCache::TransformHash::operator()(const TransformKey& k) const
{
    uint64_t h = HashMix(kHashBasis, k.font);
    for (uint64_t v : k.m)
        h = HashMix(h, v);
    return static_cast<size_t>(h);
}

GlyphCoverageCache::GlyphCoverageCache() = default;
GlyphCoverageCache::~GlyphCoverageCache() = default;

void GlyphCoverageCache::SetEnabled(bool on) { s_enabled.store(on, std::memory_order_relaxed); }

bool GlyphCoverageCache::IsEnabled() { return s_enabled.load(std::memory_order_relaxed); }

void GlyphCoverageCache::Select(const Font& font, const Common::Matrix2D& transform)
{
    // A font its document has dropped can no longer be selected: its entry
    // goes, and its masks age out.
    bool added = false;
    uint64_t& serial = m_fonts.Select(font, added).value;
    if (added)
        serial = m_next_font++;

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
    m_usage.emplace_back();
}

uint32_t GlyphCoverageCache::PlaceOf(double fx, double fy)
{
    auto bucket = [](double f) {
        const int b = static_cast<int>(f * kBuckets);
        return static_cast<uint32_t>(b < 0 ? 0 : b >= kBuckets ? kBuckets - 1 : b);
    };
    return bucket(fx) * kBuckets + bucket(fy);
}

const GlyphMask* GlyphCoverageCache::Find(uint32_t code, double fx, double fy, bool* taken)
{
    const auto found = m_masks.find(Key{m_current, code, PlaceOf(fx, fy)});
    if (taken)
        *taken = found != m_masks.end();
    Usage& usage = m_usage[m_current];
    if (found == m_masks.end() || !found->second.reach.Holds(fx - found->second.fx, fy - found->second.fy)) {
        ++usage.misses;
        return nullptr;
    }
    ++usage.hits;
    found->second.used = ++m_clock;
    return &found->second.mask;
}

const GlyphMask& GlyphCoverageCache::Insert(uint32_t code, double fx, double fy, const OriginReach& reach,
                                            GlyphMask&& mask)
{
    Entry e{std::move(mask), fx, fy, reach, {}};
    return Keep(Key{m_current, code, PlaceOf(fx, fy)}, std::move(e)).mask;
}

bool GlyphCoverageCache::KeepsMasks() const
{
    const Usage& usage = m_usage[m_current];
    return usage.misses < kTrialMisses || usage.hits * kMissesPerHit >= usage.misses;
}

const FlatOutline* GlyphCoverageCache::FindOutline(uint32_t code)
{
    const auto found = m_masks.find(Key{m_current, code, kOutlinePlace});
    if (found == m_masks.end())
        return nullptr;
    found->second.used = ++m_clock;
    return &found->second.outline;
}

const FlatOutline& GlyphCoverageCache::InsertOutline(uint32_t code, FlatOutline&& outline)
{
    Entry e{{}, 0, 0, {}, std::move(outline)};
    return Keep(Key{m_current, code, kOutlinePlace}, std::move(e)).outline;
}

const GlyphCoverageCache::Entry& GlyphCoverageCache::Keep(const Key& key, Entry&& entry)
{
    // What is kept in a place may be part of the run being gathered: it
    // stays until the next Trim.
    entry.used = ++m_clock;
    const auto [it, added] = m_masks.emplace(key, std::move(entry));
    if (!added)
        VQZ_THROW("The glyph cache's place is taken");
    m_bytes += EntryBytes(it->second);
    return it->second;
}

void GlyphCoverageCache::Trim()
{
    if (m_bytes <= kMaxBytes)
        return;
    // The least recently used first, until kTrimmedBytes remain.
    std::vector<std::pair<uint64_t, Key>> order;
    order.reserve(m_masks.size());
    for (const auto& [key, entry] : m_masks)
        order.emplace_back(entry.used, key);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [used, key] : order) {
        if (m_bytes <= kTrimmedBytes)
            break;
        const auto found = m_masks.find(key);
        m_bytes -= EntryBytes(found->second);
        m_masks.erase(found);
    }
}

void GlyphCoverageCache::Clear()
{
    m_masks.clear();
    m_transforms.clear();
    m_usage.assign(1, Usage{});
    m_bytes = 0;
    m_current = 0;
}

} // namespace PDF
} // namespace vqz
