/*
 * Steps through caller-owned rows with a row index and a position inside the row, from which the
 * current address and the running count are computed.
 */
#include "Filters/StridedExtBufFilter.h"

namespace vqz {
namespace Filters {

uint64_t StridedExtBufFilter::Size()
{
    if (m_row >= m_rows)
        return 0;
    if (m_pos >= m_row_bytes)
        return Process();
    return m_row_bytes - m_pos;
}

uint64_t StridedExtBufFilter::SetCount(uint64_t n)
{
    const uint64_t previous = Count();
    // After 30 bytes, SetCount(0) stores minus 30 modulo 2^64, and Count then wraps back to 0.
    m_count_offset = n - (previous - m_count_offset);
    return previous;
}

uint64_t StridedExtBufFilter::Process()
{
    if (m_row + 1 >= m_rows)
        return 0;  // the last row: the end of the data
    ++m_row;
    m_pos = 0;
    return m_row_bytes;
}

uint64_t StridedExtBufFilter::ResetBuffer()
{
    m_row = 0;
    m_pos = 0;
    return 0;
}

} // namespace Filters
} // namespace vqz
