// The colours of an RGBA image and how many pixels each covers, counted in
// 64 bits, for palettes of images too large for a quantiser's own counts.
//
// Colours are kept as 4 bytes R, G, B, A; every colour of alpha 0 counts
// as one, (0, 0, 0, 0). At most a set number of distinct colours is kept:
// when an image has more, every channel is posterised by one more bit (its
// lowest bits replaced by copies of its highest, so that 0 and 255 stay)
// until they fit, as libimagequant does with its own histogram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {

class ColourHistogram {
public:
    struct Entry {
        uint8_t rgba[4];
        uint64_t count;
    };

    // Counts `pixels` pixels of 4 bytes each, keeping at most max_colours
    // distinct colours (posterised by at most 4 bits a channel, which
    // leaves at most 65,536).
    void Count(const uint8_t* rgba, uint64_t pixels, uint32_t max_colours);

    // The colours counted, in no particular order.
    std::vector<Entry> Entries() const;
    // How many low bits of each channel were posterised away (0 to 7).
    uint32_t PosterisedBits() const { return m_bits; }

private:
    struct Slot {
        uint32_t colour;
        uint64_t count;  // 0: an empty slot
    };
    // Adds to a colour's count; true when the colour is new.
    bool Add(uint32_t colour, uint64_t count);
    // The same colours in a table of `slots` slots, posterised by m_bits.
    void Rehash(size_t slots);
    void Posterise();
    uint32_t Key(const uint8_t* p) const;

    std::vector<Slot> m_slots;
    uint32_t m_used = 0;
    uint32_t m_bits = 0;
    uint32_t m_max_colours = 1;
};

} // namespace PDF
} // namespace vqz
