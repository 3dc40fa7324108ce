// Rows of 8 or 16 bits per sample on their way into a PNG file: each is
// filtered with the filter chosen for it (ChooseRowFilter) and goes, led by
// its filter type byte, into the image's zlib stream (ImageDataStream).
//
// zlib's level and strategy must be set before the first bytes go into the
// stream, so the image's first rows are held back until a DeflateSample of
// kSampleRows rows that differ from the row above has settled them, or
// kSampleBytes bytes are held, or the image ends. A row equal to the one
// above is held as a count, so blank margins take no room. Filtered rows
// are passed on in batches of about kBatchBytes.
//
// After that, rows equal to the one above are counted too; a run of at
// least kRunBytes of image data goes to the stream as one repeated row,
// which codes it as runs (ImageDataStream::WriteRepeated).
#pragma once

#include "Filters/PNGDeflateSample.h"
#include "Filters/PNGImageData.h"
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
    static constexpr size_t kBatchBytes = size_t{256} << 10;
    static constexpr uint64_t kRunBytes = uint64_t{256} << 10;

    // `encoder` has its info chunks written; `chunk` is the IDAT chunk size.
    FilteredRows(PNGEncoder& encoder, uint32_t height, size_t row_bytes, size_t pixel_bytes, uint32_t chunk);

    // Each returns false on a library, zlib or sink error (the encoder
    // tells a sink's).
    bool Write(const uint8_t* row);
    // Writes whatever is still held and ends the image data and the file.
    bool Finish();

    // The settings chosen, once rows have gone to the stream.
    const DeflateSettings& Settings() const { return m_settings; }

private:
    bool Start();
    // Appends `row` filtered with `filter` against m_previous to the batch.
    bool Add(const uint8_t* row, const uint8_t* previous, RowFilter filter);
    // `count` copies of `row` under itself.
    bool AddRepeats(const uint8_t* row, uint64_t count);
    bool WriteBatch();

    ImageDataStream m_stream;
    const uint32_t m_height;
    const size_t m_row_bytes, m_pixel_bytes;
    std::vector<uint8_t> m_previous;
    // Rows equal to m_previous not yet added, once started.
    uint64_t m_run = 0;
    bool m_started = false;
    DeflateSample m_sample;
    DeflateSettings m_settings{};
    // Held rows, one after another, each with its filter and the number of
    // equal rows that follow it.
    std::vector<uint8_t> m_held;
    std::vector<RowFilter> m_filters;
    std::vector<uint32_t> m_repeats;
    // Filtered rows not yet in the stream.
    std::vector<uint8_t> m_batch;
    size_t m_batched = 0;
};

} // namespace PNG
} // namespace Filters
} // namespace vqz
