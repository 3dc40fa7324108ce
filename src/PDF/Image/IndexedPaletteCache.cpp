/*
 * Fills palette entries on demand, passing the index as a one-component pixel to the colour space,
 * or deriving the bytes from the index itself without one.
 */
#include "PDF/Image/IndexedPaletteCache.h"

#include "PDF/Color/ColorSpace.h"

#include <cstring>

namespace vqz {
namespace PDF {

IndexedPaletteCache::IndexedPaletteCache(int bytes_per_entry, const ColorSpace* cs, bool tint)
    : mp_cs(cs), m_n(bytes_per_entry), m_tint(tint)
{
    std::memset(m_computed, 0, sizeof(m_computed));
    if (!m_tint && m_n > 0)
        m_entries.assign(256 * static_cast<size_t>(m_n), 0);
}

void IndexedPaletteCache::ComputeEntry(uint8_t index)
{
    // Returns before marking the index, so with the tint flag IsComputed stays false and Lookup
    // gives null.
    if (m_entries.empty())
        return;
    m_computed[index] = 1;
    uint8_t* e = m_entries.data() + static_cast<size_t>(index) * m_n;
    const bool has_cs = mp_cs != nullptr && static_cast<bool>(*mp_cs);
    switch (m_n) {
    case 1:
        if (has_cs)
            mp_cs->Convert2Gray(&index, 1, e);
        else
            e[0] = index;
        break;
    case 3:
        if (has_cs) {
            mp_cs->Convert2RGB(&index, 1, e);
            std::swap(e[0], e[2]);  // blue, green, red
        } else {
            e[0] = e[1] = e[2] = index;
        }
        break;
    case 4:
        if (has_cs)
            mp_cs->Convert2CMYK(&index, 1, e);
        else
            std::memset(e, 255 - index, 4);
        break;
    // Other entry sizes keep their initial zeros, though the index counts as computed.
    default:
        break;
    }
}

} // namespace PDF
} // namespace vqz
