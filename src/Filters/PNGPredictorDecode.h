// Undoes the PNG row filters: each row starts with a tag byte (0 None, 1 Sub,
// 2 Up, 3 Average, 4 Paeth; other tags leave the row unchanged) that decides
// that row's filter, whatever /Predictor value selected this decoder.
//
// A short last row is delivered short and ends the data.
#pragma once

#include <vector>

#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class PNGPredictorDecode : public SourceDecodeFilter {
public:
    static constexpr uint64_t kBufferSize = 256;

    PNGPredictorDecode(std::unique_ptr<Filter> source, int32_t columns, int32_t colors,
                       int32_t bits_per_component);

    const char* GetName() const override { return "PNGPredictorDecode"; }
    uint64_t Process() override;

    // Undoes filter `tag` on the n bytes of `row` against `prev` (the row
    // before, all zero for the first row); bpp is the bytes per pixel.
    static void DecodeRow(uint8_t tag, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp);

private:
    size_t m_row_bytes;
    size_t m_bpp;
    std::vector<uint8_t> m_rows;  // current and previous row, swapped per row
    uint8_t* mp_cur;
    uint8_t* mp_prev;
    size_t m_pending_pos = 0;
    size_t m_pending_end = 0;
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
