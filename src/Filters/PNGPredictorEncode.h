// Applies the PNG Up filter to rows of 8-bit samples, one byte per pixel,
// writing a tag byte 2 before each encoded row. Rows must fit the 256-byte
// buffer. Bytes of an incomplete row stay buffered, also across Flush.
#pragma once

#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/FilterWriter.h"

namespace vqz {
namespace Filters {

class PNGPredictorEncode : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 256;

    PNGPredictorEncode(std::unique_ptr<Filter> sink, int32_t columns);

    const char* GetName() const override { return "PNGPredictorEncode"; }
    uint8_t* Begin() override;
    uint64_t Size() override;
    // Encodes every complete row in the buffer; returns the free room.
    uint64_t Process() override;
    // Encodes the complete rows and flushes the sink.
    void Flush() override;
    void AttachFilter(std::unique_ptr<Filter> filter) override;

    // Applies filter `tag` (0 to 4) to the n bytes of `row` against `prev`,
    // writing the result to `out`; the inverse of PNGPredictorDecode::DecodeRow.
    static void EncodeRow(uint8_t tag, const uint8_t* row, const uint8_t* prev, uint8_t* out,
                          size_t n, size_t bpp);

private:
    FilterWriter m_out;
    size_t m_row_bytes;
    std::vector<uint8_t> m_rows;
    uint8_t* mp_cur;
    uint8_t* mp_prev;
};

} // namespace Filters
} // namespace vqz
