/*
 * Maps glyph names to 16-bit values through hash chains held as record indices. Build links the
 * chains at once, while BuildOnFirstUse only stores the pointers and lets the first Find link
 * them. The release store to m_linked publishes the finished chains to the acquire load in Find.
 * The chain walk itself takes no lock, so a table must not be rebuilt while another thread
 * searches it.
 */
#include "PDF/Font/GlyphNameTable.h"

#include <cstring>

namespace vqz {
namespace PDF {
namespace Fnt {

// Unsigned arithmetic wraps modulo 2^32. "ab" gives 97 * 17 + 98 = 1747.
uint32_t GlyphNameTable::Hash(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        h = h * 17 + *p;
    return h;
}

void GlyphNameTable::Build(const GlyphNameRecord* records, size_t count, const char* names) {
    std::lock_guard<std::mutex> lock(m_link_mutex);
    m_records = records;
    m_count = count;
    m_names = names;
    Link();
    m_linked.store(true, std::memory_order_release);
}

void GlyphNameTable::BuildOnFirstUse(const GlyphNameRecord* records, size_t count,
                                     const char* names) {
    std::lock_guard<std::mutex> lock(m_link_mutex);
    m_records = records;
    m_count = count;
    m_names = names;
    m_linked.store(false, std::memory_order_release);
}

void GlyphNameTable::Link() {
    m_buckets.assign(m_count, kEnd);
    m_next.assign(m_count, kEnd);
    // If records 0 and 3 share a bucket, its head ends as 3, m_next[3] is 0 and m_next[0] is kEnd.
    // With no records the loop never runs, so nothing is divided by zero.
    for (size_t i = 0; i < m_count; ++i) {
        uint32_t& head = m_buckets[Hash(m_names + m_records[i].name_offset) % m_count];
        m_next[i] = head;
        head = static_cast<uint32_t>(i);
    }
}

bool GlyphNameTable::Find(const char* name, uint16_t& value) const {
    if (!m_linked.load(std::memory_order_acquire)) {
        // The table is logically built already; linking the chains is a cache.
        auto* self = const_cast<GlyphNameTable*>(this);
        std::lock_guard<std::mutex> lock(self->m_link_mutex);
        // Another thread may have linked the chains while this one waited for the lock; the mutex
        // already gives the ordering, so a relaxed load is enough.
        if (!m_linked.load(std::memory_order_relaxed)) {
            self->Link();
            self->m_linked.store(true, std::memory_order_release);
        }
    }
    if (name == nullptr || m_buckets.empty())
        return false;
    for (uint32_t i = m_buckets[Hash(name) % m_buckets.size()]; i != kEnd; i = m_next[i]) {
        if (std::strcmp(m_names + m_records[i].name_offset, name) == 0) {
            value = m_records[i].value;
            return true;
        }
    }
    return false;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
