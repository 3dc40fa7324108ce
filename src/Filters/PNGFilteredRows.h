// Rows of 8 or 16 bits per sample on their way into a PNGEncoder, each with
// the row filter chosen for it (ChooseRowFilter).
//
// zlib's level and strategy must be set before the first row goes to the
// library, so the image's first rows are held back until a DeflateSample of
// kSampleRows rows that differ from the row above has settled them, or
// kSampleBytes bytes are held, or the image ends. A row equal to the one
// above is held as a count, so blank margins take no room.
#pragma once

#include "Filters/PNGDeflateSample.h"
#include "Filters/PNGRowFilter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace Filters {
namespace PNG {

class PNGEncoder;

class FilteredRows {
public:
    static constexpr uint32_t kSampleRows = 32;
    static constexpr size_t kSampleBytes = size_t{8} << 20;

    // `encoder` has its header written and row filters offered; `chunk` is
    // the IDAT chunk size to set with the compression.
    FilteredRows(PNGEncoder& encoder, size_t row_bytes, size_t pixel_bytes, uint32_t chunk);

    // Each returns false on a library or sink error (the encoder tells which).
    bool Write(const uint8_t* row);
    // Writes whatever is still held; before the encoder's end.
    bool Finish();

    // The settings chosen, once rows have gone to the encoder.
    const DeflateSettings& Settings() const { return m_settings; }

private:
    bool Start();

    PNGEncoder& m_encoder;
    const size_t m_row_bytes, m_pixel_bytes;
    const uint32_t m_chunk;
    std::vector<uint8_t> m_previous;
    bool m_started = false;
    DeflateSample m_sample;
    DeflateSettings m_settings{};
    // Held rows, one after another, each with its filter and the number of
    // equal rows that follow it.
    std::vector<uint8_t> m_held;
    std::vector<RowFilter> m_filters;
    std::vector<uint32_t> m_repeats;
};

} // namespace PNG
} // namespace Filters
} // namespace vqz
