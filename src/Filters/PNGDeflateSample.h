// zlib's settings for one PNG image, chosen from a sample of its first rows.
//
// An image's data is one zlib stream whose level and strategy are fixed
// before the first row goes in (ImageDataStream; images compressed in one
// call by libdeflate take a level of its own for each choice), so the PNG
// writer holds back the image's first rows that differ from the row above
// (rows equal to it compress to almost nothing whatever the settings),
// looks at their filtered bytes and then picks:
// - level 6 for smooth images (shadings, gradients) and blank ones: their
//   filtered bytes are small steps that repeat at long distances, which the
//   short match search of lower levels misses (up to three times the size);
//   on such bytes the longer search costs little;
// - level 4 with zlib's strategy for filtered data for dense grey images
//   (photographs, hatching): it drops short matches, which on one-byte
//   pixels cost more than they save (over a tenth of the size);
// - level 4 otherwise (text, line art, colour photographs): nearly the size
//   of level 6 in half the time or less.
// Images that repeat a pattern with edges over distances of many pixels
// (hatching that is not grey and dense) keep level 4 and can come out
// several times larger than at level 6: the sample does not tell them apart
// from line art, for which level 6 costs up to three times the time.
#pragma once

#include "Filters/PNGRowFilter.h"

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {
namespace PNG {

struct DeflateSettings {
    int level;
    bool filtered; // zlib's Z_FILTERED strategy instead of the default one
};

class DeflateSample {
public:
    // Adds a row that differs from `previous`, filtered with `filter`.
    void AddRow(const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes, RowFilter filter);
    uint32_t Rows() const { return m_rows; }
    // The settings for an image of `pixel_bytes` bytes per pixel.
    DeflateSettings Settings(size_t pixel_bytes) const;

private:
    // Filtered bytes by magnitude: 0, 1 or 2, and more.
    uint64_t m_zero = 0, m_small = 0, m_large = 0;
    uint32_t m_rows = 0;
};

} // namespace PNG
} // namespace Filters
} // namespace vqz
