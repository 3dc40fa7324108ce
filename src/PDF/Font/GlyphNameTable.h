// A chained hash table from glyph names to 16-bit values (the glyph widths
// of the standard fonts). It neither owns its records nor their names: the
// records' `next` fields carry the chains, so a static array of records is
// the table's storage once Build has linked it.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // The value of the first record named `name` (compared whole, case and
    // all); false, with `value` untouched, when there is none.
    bool Find(const char* name, uint16_t& value) const;

private:
    static uint32_t Hash(const char* name);

    std::vector<GlyphNameRecord*> m_buckets;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
