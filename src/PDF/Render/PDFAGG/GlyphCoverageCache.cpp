#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

namespace {

std::atomic<bool> s_enabled{true};

// What an entry costs besides its mask: its slot and bookkeeping.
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

GlyphCoverageCache::Slot& GlyphCoverageCache::SlotOf(const Key& key)
{
    const size_t mask = m_slots.size() - 1;
    for (size_t i = KeyHash()(key) & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.entry == kNoEntry || slot.key == key)
            return slot;
    }
}

GlyphCoverageCache::Entry* GlyphCoverageCache::Lookup(const Key& key)
{
    if (m_slots.empty())
        return nullptr;
    const Slot& slot = SlotOf(key);
    return slot.entry == kNoEntry ? nullptr : &m_entries[slot.entry];
}

void GlyphCoverageCache::Rehash(size_t slots)
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(slots, Slot{{}, kNoEntry});
    for (const Slot& slot : old)
        if (slot.entry != kNoEntry)
            SlotOf(slot.key) = slot;
}

const GlyphMask* GlyphCoverageCache::Find(uint32_t code, double fx, double fy, bool* taken)
{
    Entry* found = Lookup(Key{m_current, code, PlaceOf(fx, fy)});
    if (taken)
        *taken = found != nullptr;
    Usage& usage = m_usage[m_current];
    if (!found || !found->reach.Holds(fx - found->fx, fy - found->fy)) {
        ++usage.misses;
        return nullptr;
    }
    ++usage.hits;
    found->used = ++m_clock;
    return &found->mask;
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
    Entry* found = Lookup(Key{m_current, code, kOutlinePlace});
    if (!found)
        return nullptr;
    found->used = ++m_clock;
    return &found->outline;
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
    if (2 * (m_live + 1) > m_slots.size())
        Rehash(std::max<size_t>(1024, 2 * m_slots.size()));
    Slot& slot = SlotOf(key);
    if (slot.entry != kNoEntry)
        VQZ_THROW("The glyph cache's place is taken");
    if (m_free.empty()) {
        slot.entry = static_cast<uint32_t>(m_entries.size());
        m_entries.push_back(std::move(entry));
    } else {
        slot.entry = m_free.back();
        m_free.pop_back();
        m_entries[slot.entry] = std::move(entry);
    }
    slot.key = key;
    ++m_live;
    const Entry& kept = m_entries[slot.entry];
    m_bytes += EntryBytes(kept);
    return kept;
}

void GlyphCoverageCache::Trim()
{
    if (m_bytes <= kMaxBytes)
        return;
    // The least recently used first, until kTrimmedBytes remain; the slots
    // of the rest are then laid out again.
    std::vector<std::pair<uint64_t, Slot*>> order;
    order.reserve(m_live);
    for (Slot& slot : m_slots)
        if (slot.entry != kNoEntry)
            order.emplace_back(m_entries[slot.entry].used, &slot);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [used, slot] : order) {
        if (m_bytes <= kTrimmedBytes)
            break;
        Entry& entry = m_entries[slot->entry];
        m_bytes -= EntryBytes(entry);
        entry = Entry{};
        m_free.push_back(slot->entry);
        slot->entry = kNoEntry;
        --m_live;
    }
    Rehash(m_slots.size());
}

void GlyphCoverageCache::Clear()
{
    m_slots.clear();
    m_entries.clear();
    m_free.clear();
    m_live = 0;
    m_transforms.clear();
    m_usage.assign(1, Usage{});
    m_bytes = 0;
    m_current = 0;
}

} // namespace PDF
} // namespace vqz
