// A chained hash table from glyph names to 16-bit values (the glyph widths
// of the standard fonts). It neither owns its records nor their names: the
// records' `next` fields carry the chains, so a static array of records is
// the table's storage once Build has linked it. BuildOnFirstUse leaves the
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

struct GlyphNameRecord {
    const char* name;
    uint16_t value;
    GlyphNameRecord* next;
};

class GlyphNameTable {
public:
    // Links `count` records into as many buckets; a later record goes in
    // front of an earlier one of the same bucket.
    void Build(GlyphNameRecord* records, size_t count);
    // As Build, done by the first Find (from any thread) instead of now.
    void BuildOnFirstUse(GlyphNameRecord* records, size_t count);
    // The value of the first record named `name` (compared whole, case and
    // all); false, with `value` untouched, when there is none.
    bool Find(const char* name, uint16_t& value) const;

private:
    static uint32_t Hash(const char* name);
    void Link(GlyphNameRecord* records, size_t count);

    std::vector<GlyphNameRecord*> m_buckets;
    // The records BuildOnFirstUse left to link; m_linked is false while they wait.
    GlyphNameRecord* m_pending = nullptr;
    size_t m_pending_count = 0;
    std::atomic<bool> m_linked{true};
    std::mutex m_link_mutex;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
