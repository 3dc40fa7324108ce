// The CCITTFaxDecode filter: Group 3 (one-dimensional Modified Huffman, or
// mixed one- and two-dimensional READ) and Group 4 bi-level data in, one row
// of packed pixels per refill out ((Columns + 7) / 8 bytes, most significant
// bit first, bits after the last column cleared).
//
// Unless BlackIs1 is set, black pixels come out as 0 bits. Damaged rows are
// completed with white and counted; the data ends once the count passes
// DamagedRowsBeforeError. When the data ends early (damage, or the source
// running dry) and Rows is known, the last row is repeated up to Rows rows;
// the end-of-block code (RTC / EOFB) ends the data at once. A two-dimensional
// code that moves the position backwards raises "Bad stream".
#pragma once

#include <memory>
#include <vector>

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

// The decode parameters, with the defaults of a stream that names none.
struct CCITTFaxParams {
    // < 0: Group 4; 0: one-dimensional; > 0: mixed, a tag bit per row.
    int32_t k = 0;
    // End-of-line codes are expected.
    bool end_of_line = false;
    // Rows start on byte boundaries.
    bool encoded_byte_align = false;
    // Pixels per row, 1 to CCITTFaxDecode::kMaxColumns.
    int32_t columns = 1728;
    // Rows expected; 0 (or negative) when unknown.
    int32_t rows = 0;
    // The data ends with RTC / EOFB; always on when the rows are unknown.
    bool end_of_block = true;
    // 1 bits are black in the output.
    bool black_is_1 = false;
    // Damaged rows tolerated; only used with end_of_line and k >= 0.
    int32_t damaged_rows_before_error = 0;
};

class CCITTFaxDecode : public BufFilter {
public:
    // Run positions are kept in 16 bits.
    static constexpr int32_t kMaxColumns = 65535;

    // Takes the source. Throws when the columns are outside 1 to kMaxColumns.
    CCITTFaxDecode(std::unique_ptr<Filter> source, const CCITTFaxParams& params);
    CCITTFaxDecode(std::unique_ptr<Filter> source, int32_t k, bool end_of_line,
                   bool encoded_byte_align, int32_t columns, int32_t rows, bool end_of_block,
                   bool black_is_1, int32_t damaged_rows_before_error);
    ~CCITTFaxDecode() override;

    const char* GetName() const override { return "CCITTFaxDecode"; }
    // Both report the bytes taken from the old source's window to it first;
    // the new source is read from its current window. Without a source the
    // data has ended.
    void AttachFilter(std::unique_ptr<Filter> filter) override;
    std::unique_ptr<Filter> ReleaseAttachedFilter() override;
    // Reports the bytes taken from the source's window and flushes the source.
    void Flush() override;
    uint64_t Process() override;

private:
    // Bit input.
    void ReportTaken();
    bool NextWindow();
    void Refill();
    uint32_t Peek(int n);
    void Skip(int n);
    bool SkipEol();
    void SkipToEol();

    int64_t ReadRun(int color);
    bool DecodeRow1D();
    bool DecodeRow2D();
    bool Push(int64_t pos);
    void CompleteRow();
    void Damage();
    void FillRow();
    uint64_t Pad();

    CCITTFaxParams m_p;
    uint64_t m_row_bytes;

    uint32_t m_acc = 0;
    int m_bits = 0;
    bool m_exhausted = false;
    const uint8_t* mp_in = nullptr;
    uint64_t m_in_left = 0;
    uint64_t m_in_used = 0;

    // Rows as the ends of their runs, white run first, each followed by
    // sentinels at Columns; one line is the reference for the other.
    std::vector<uint32_t> m_lines[2];
    uint32_t* mp_ref;
    uint32_t* mp_cur;
    size_t m_n = 0;        // run ends on the coding line
    size_t m_max_runs;     // room for run ends while decoding a row
    int64_t m_a0 = 0;      // position reached on the coding line

    uint64_t m_rows_done = 0;
    uint64_t m_damaged = 0;
    bool m_end_after_row = false;
    bool m_ended = false;    // data over; pad to Rows
    bool m_finished = false; // nothing more at all
};

} // namespace Filters
} // namespace vqz
