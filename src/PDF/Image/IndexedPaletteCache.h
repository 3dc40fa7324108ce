// Device colours of palette indices, converted once per index.
//
// The image span generators and slice renderers sample one-channel images
// (palette indices, or grey and tint bytes) pixel by pixel. The cache turns an
// index into its device colour bytes the first time the index is met and keeps
// the result: callers test IsComputed, call ComputeEntry when it is not, then
// read Entry.
//
// Entries hold n bytes: 1 grey, 3 blue-green-red, 4 CMYK. Without a colour
// space an index stands for itself (grey i, or ink 255 - i in all four CMYK
// bytes). With the tint flag (output with spot plates) there are no entries:
// callers take the sampled index itself as the tint.
//
// One cache belongs to one span generator or renderer and one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {

class ColorSpace;

class IndexedPaletteCache {
public:
    // `cs` (may be null or an empty handle) is borrowed and must outlive the
    // cache.
    IndexedPaletteCache(int bytes_per_entry, const ColorSpace* cs, bool tint);

    int GetEntrySize() const { return m_n; }
    bool IsTint() const { return m_tint; }
    bool IsComputed(uint8_t index) const { return m_computed[index] != 0; }
    // Marks the index computed and writes its entry. Does nothing with the
    // tint flag.
    void ComputeEntry(uint8_t index);
    // The entry's bytes (valid once computed; null with the tint flag).
    const uint8_t* Entry(uint8_t index) const
    {
        return m_entries.empty() ? nullptr : m_entries.data() + static_cast<size_t>(index) * m_n;
    }
    // The entry, computed first when needed.
    const uint8_t* Lookup(uint8_t index)
    {
        if (!IsComputed(index))
            ComputeEntry(index);
        return Entry(index);
    }

private:
    const ColorSpace* mp_cs;
    uint8_t m_computed[256];
    std::vector<uint8_t> m_entries;
    int m_n;
    bool m_tint;
};

} // namespace PDF
} // namespace vqz
