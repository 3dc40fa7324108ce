// Undoes TIFF predictor 2 (horizontal differencing) row by row: every sample
// after a row's first pixel is the difference to the same component of the
// pixel before it, modulo 2^bits. Bit depths 1, 2, 4, 8 and 16 (big-endian).
//
// Always delivers whole rows: a short last row is decoded as a full row whose
// missing bytes keep the previous row's bytes; then the data ends.
#pragma once

#include <vector>

#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class TIFFPredictorDecode : public SourceDecodeFilter {
public:
    TIFFPredictorDecode(std::unique_ptr<Filter> source, int32_t columns, int32_t colors,
                        int32_t bits_per_component);

    const char* GetName() const override { return "TIFFPredictorDecode"; }
    uint64_t Process() override;

private:
    void DecodeRow();

    int32_t m_columns;
    int32_t m_colors;
    int32_t m_bpc;
    int64_t m_row_bytes;
    std::vector<uint32_t> m_sums;
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
