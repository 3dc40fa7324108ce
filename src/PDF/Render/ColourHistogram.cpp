/*
 * Counts the colours of a pixel buffer in an open-addressed hash table. Count clears the table,
 * turns each run of equal pixels into one key and adds it; a new colour may then make the table
 * posterise or double. Both go through Rehash, which adds the filled slots again and so merges
 * colours that have become equal. Entries unpacks the result.
 */
#include "PDF/Render/ColourHistogram.h"

#include "Common/Exception.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vqz {
namespace PDF {

namespace {

// A power of two, because Add masks the hash with the slot count less one; doubling keeps it so.
constexpr uint32_t kFirstSlots = 1024;
// Posterising stops at 4 bits a channel: 16^4 colours at most are left.
constexpr uint32_t kMaxPosterisedBits = 4;

size_t Hash(uint32_t colour)
{
    return (colour * 2654435761u) ^ (colour >> 15);
}

uint32_t Pack(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A channel's `bits` low bits replaced by its highest bits. Applied to a
// value posterised by fewer bits, it gives what the original gives, for
// up to 4 bits.
uint32_t PosteriseChannel(uint32_t v, uint32_t bits)
{
    // With 2 bits, 0xB7 keeps 0xB4 and takes its top bits, 2, as the low ones: 0xB6. With 0 bits
    // the value is unchanged.
    return (v & (0xFFu << bits) & 0xFFu) | (v >> (8 - bits));
}

uint32_t PosteriseColour(uint32_t colour, uint32_t bits)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= PosteriseChannel((colour >> (8 * c)) & 0xFF, bits) << (8 * c);
    return out;
}

} // namespace

uint32_t ColourHistogram::Key(const uint8_t* p) const
{
    if (p[3] == 0)
        return 0;
    const uint32_t colour = Pack(p);
    return m_bits == 0 ? colour : PosteriseColour(colour, m_bits);
}

void ColourHistogram::Count(const uint8_t* rgba, uint64_t pixels, uint32_t max_colours)
{
    VQZ_CHECK(rgba != nullptr || pixels == 0, "No pixels to count");
    m_slots.assign(kFirstSlots, Slot{0, 0});
    m_used = 0;
    m_bits = 0;
    m_max_colours = std::max<uint32_t>(1, max_colours);
    // Runs of one colour, the common case on a page, are counted at once.
    uint64_t i = 0;
    while (i < pixels) {
        const uint8_t* p = rgba + 4 * i;
        uint64_t run = 1;
        while (i + run < pixels && std::memcmp(p, p + 4 * run, 4) == 0)
            ++run;
        // Only a new colour can pass either bound. Growing past half full keeps empty slots in the
        // table, which Add's probe needs in order to end.
        if (Add(Key(p), run)) {
            if (m_used > m_max_colours && m_bits < kMaxPosterisedBits)
                Posterise();
            else if (m_used > m_slots.size() / 2)
                Rehash(m_slots.size() * 2);
        }
        i += run;
    }
}

// Probes linearly from the hashed slot, wrapping at the end. The count must not be 0, as that
// marks a slot as empty.
bool ColourHistogram::Add(uint32_t colour, uint64_t count)
{
    const size_t mask = m_slots.size() - 1;
    for (size_t at = Hash(colour) & mask;; at = (at + 1) & mask) {
        Slot& slot = m_slots[at];
        if (slot.count == 0) {
            slot = Slot{colour, count};
            ++m_used;
            return true;
        }
        if (slot.colour == colour) {
            slot.count += count;
            return false;
        }
    }
}

void ColourHistogram::Rehash(size_t slots)
{
    std::vector<Slot> old(slots, Slot{0, 0});
    // `old` now holds the former slots, and Add fills the empty table, counting m_used from 0.
    std::swap(old, m_slots);
    m_used = 0;
    for (const Slot& s : old)
        if (s.count != 0)
            Add(m_bits == 0 || s.colour == 0 ? s.colour : PosteriseColour(s.colour, m_bits), s.count);
}

void ColourHistogram::Posterise()
{
    // One bit may merge too few colours, so this repeats. The table keeps its size, since merging
    // cannot add colours.
    while (m_used > m_max_colours && m_bits < kMaxPosterisedBits) {
        ++m_bits;
        Rehash(m_slots.size());
    }
}

std::vector<ColourHistogram::Entry> ColourHistogram::Entries() const
{
    std::vector<Entry> out;
    out.reserve(m_used);
    for (const Slot& s : m_slots) {
        if (s.count == 0)
            continue;
        Entry e;
        for (int c = 0; c < 4; ++c)
            e.rgba[c] = static_cast<uint8_t>(s.colour >> (8 * c));
        e.count = s.count;
        out.push_back(e);
    }
    return out;
}

} // namespace PDF
} // namespace vqz
