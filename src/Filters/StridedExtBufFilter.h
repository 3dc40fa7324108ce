// An input filter over rows in memory that belong to the caller: yields the
// rows one after the other, `row_bytes` each, skipping the bytes between one
// row's end and the next row's start (`stride` apart). Used to feed slice
// rows to stream-based converters and downsamplers.
#pragma once

#include "Filters/Filter.h"

namespace vqz {
namespace Filters {

class StridedExtBufFilter : public Filter {
public:
    StridedExtBufFilter(const uint8_t* data, uint64_t stride, uint64_t row_bytes, uint64_t rows)
        : mp_data(const_cast<uint8_t*>(data)), m_stride(stride), m_row_bytes(row_bytes), m_rows(rows) {}

    const char* GetName() const override { return "StrideExtBufFilter"; }
    uint8_t* Begin() override { return mp_data + m_row * m_stride + m_pos; }
    // The rest of the current row; a used-up row moves on to the next one.
    uint64_t Size() override;
    void Consume(uint64_t n) override { m_pos += n; }
    uint64_t Count() override { return m_row * m_row_bytes + m_count_offset + m_pos; }
    uint64_t SetCount(uint64_t n) override;
    void Flush() override {}
    bool IsInputFilter() const override { return true; }
    bool CanSeek() const override { return false; }
    // 0 on the last row (the end); else the next row's bytes.
    uint64_t Process() override;
    // Back to the first row.
    uint64_t ResetBuffer();

private:
    uint8_t* mp_data;
    uint64_t m_stride;
    uint64_t m_row_bytes;
    uint64_t m_pos = 0;
    uint64_t m_row = 0;
    uint64_t m_count_offset = 0;
    uint64_t m_rows;
};

} // namespace Filters
} // namespace vqz
