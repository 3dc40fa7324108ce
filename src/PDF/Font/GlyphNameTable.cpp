#include "PDF/Font/GlyphNameTable.h"

#include <cstring>

namespace vqz {
namespace PDF {
namespace Fnt {

uint32_t GlyphNameTable::Hash(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        h = h * 17 + *p;
    return h;
}

void GlyphNameTable::Build(GlyphNameRecord* records, size_t count) {
    std::lock_guard<std::mutex> lock(m_link_mutex);
    Link(records, count);
    m_linked.store(true, std::memory_order_release);
}

void GlyphNameTable::BuildOnFirstUse(GlyphNameRecord* records, size_t count) {
    std::lock_guard<std::mutex> lock(m_link_mutex);
    m_pending = records;
    m_pending_count = count;
    m_linked.store(false, std::memory_order_release);
}

void GlyphNameTable::Link(GlyphNameRecord* records, size_t count) {
    m_pending = nullptr;
    m_pending_count = 0;
    m_buckets.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        GlyphNameRecord*& head = m_buckets[Hash(records[i].name) % count];
        records[i].next = head;
        head = &records[i];
    }
}

bool GlyphNameTable::Find(const char* name, uint16_t& value) const {
    if (!m_linked.load(std::memory_order_acquire)) {
        // The table is logically built already; linking the chains is a cache.
        auto* self = const_cast<GlyphNameTable*>(this);
        std::lock_guard<std::mutex> lock(self->m_link_mutex);
        if (!m_linked.load(std::memory_order_relaxed)) {
            self->Link(m_pending, m_pending_count);
            self->m_linked.store(true, std::memory_order_release);
        }
    }
    if (name == nullptr || m_buckets.empty())
        return false;
    for (const GlyphNameRecord* r = m_buckets[Hash(name) % m_buckets.size()]; r != nullptr;
         r = r->next) {
        if (std::strcmp(r->name, name) == 0) {
            value = r->value;
            return true;
        }
    }
    return false;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
