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
    m_buckets.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        GlyphNameRecord*& head = m_buckets[Hash(records[i].name) % count];
        records[i].next = head;
        head = &records[i];
    }
}

bool GlyphNameTable::Find(const char* name, uint16_t& value) const {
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
