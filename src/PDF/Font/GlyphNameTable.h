// A chained hash table from glyph names to 16-bit values (the glyph widths
// of the standard fonts). It neither owns its records nor their names: both
// stay read-only data of the caller, and the table keeps only the chains, as
// record indices, once Build has linked them. BuildOnFirstUse leaves the
// linking to the first Find, so tables that are never searched cost nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vqz {
namespace PDF {
namespace Fnt {

// A name and its value; the name is the zero-ended text at `name_offset` in
// the array of names the table is built with.
struct GlyphNameRecord {
    uint16_t name_offset;
    uint16_t value;
};

class GlyphNameTable {
public:
    // Links `count` records (fewer than 2^32) into as many buckets; a later
    // record goes in front of an earlier one of the same bucket. `records` and
    // `names` must outlive the table.
    void Build(const GlyphNameRecord* records, size_t count, const char* names);
    // As Build, done by the first Find (from any thread) instead of now.
    void BuildOnFirstUse(const GlyphNameRecord* records, size_t count, const char* names);
    // The value of the first record named `name` (compared whole, case and
    // all); false, with `value` untouched, when there is none.
    bool Find(const char* name, uint16_t& value) const;

private:
    static uint32_t Hash(const char* name);
    void Link();

    const GlyphNameRecord* m_records = nullptr;
    size_t m_count = 0;
    const char* m_names = nullptr;
    // The first record of each bucket and the next record of each chain, as
    // indices into m_records; kEnd ends a chain.
    static constexpr uint32_t kEnd = UINT32_MAX;
    std::vector<uint32_t> m_buckets;
    std::vector<uint32_t> m_next;
    // False while the records wait for their first Find to be linked.
    std::atomic<bool> m_linked{true};
    std::mutex m_link_mutex;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
