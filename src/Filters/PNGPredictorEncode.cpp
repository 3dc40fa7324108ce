/*
 * Collects written bytes in the base buffer and sends each complete row to the sink as tag 2
 * followed by its difference from the row above. Begin and Size call Process when no room is left;
 * Flush calls it to push out complete rows early. The row above survives between calls in mp_prev
 * or mp_cur, so prediction carries across buffer loads.
 */
#include "Filters/PNGPredictorEncode.h"

#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

PNGPredictorEncode::PNGPredictorEncode(std::unique_ptr<Filter> sink, int32_t columns)
    : BufFilter(std::move(sink), kBufferSize, false), m_out(*mp_attached),
      m_row_bytes(columns > 0 ? static_cast<size_t>(columns) : 0), m_rows(2 * m_row_bytes, 0),
      mp_cur(m_rows.data()), mp_prev(m_rows.data() + m_row_bytes) {}

uint8_t* PNGPredictorEncode::Begin() {
    if (m_avail == 0) Process();
    return mp_pos;
}

uint64_t PNGPredictorEncode::Size() {
    if (m_avail == 0) Process();
    return m_avail;
}

uint64_t PNGPredictorEncode::Process() {
    const size_t held = static_cast<size_t>(mp_pos - mp_buf_begin);
    size_t done = 0;
    if (m_row_bytes > 0) {
        while (held - done >= m_row_bytes) {
            // The last raw row becomes mp_prev, and the half that held encoded bytes is
            // overwritten by the new row.
            std::swap(mp_cur, mp_prev);
            std::memcpy(mp_cur, mp_buf_begin + done, m_row_bytes);
            m_out.WriteUChar(2);
            // The previous row is no longer needed: encode into its half.
            EncodeRow(2, mp_cur, mp_prev, mp_prev, m_row_bytes, 1);
            m_out.WriteBuffer(mp_prev, m_row_bytes);
            done += m_row_bytes;
        }
    }
    const size_t kept = held - done;
    // The start of an incomplete row moves to the front and waits for its remaining bytes; the
    // ranges can overlap, hence memmove.
    if (done > 0 && kept > 0) std::memmove(mp_buf_begin, mp_buf_begin + done, kept);
    mp_pos = mp_buf_begin + kept;
    m_avail = m_buf_size - kept;
    return m_avail;
}

void PNGPredictorEncode::Flush() {
    Process();
    // The writer lets go of its window after the last row is written and before the sink itself is
    // flushed.
    m_out.ReleaseWindow();
    if (mp_attached) mp_attached->Flush();
}

void PNGPredictorEncode::AttachFilter(std::unique_ptr<Filter> filter) {
    m_out.ReleaseWindow();
    VQZ_CHECK(filter != nullptr, "A sink is required");
    // The writer is bound to the new sink while `filter` still owns it; the move below empties the
    // pointer.
    m_out = FilterWriter(*filter);
    Filter::AttachFilter(std::move(filter));
}

void PNGPredictorEncode::EncodeRow(uint8_t tag, const uint8_t* row, const uint8_t* prev,
                                   uint8_t* out, size_t n, size_t bpp) {
    // Computed from the last byte back, so `out` may be `prev` or `row`: each
    // output byte needs only inputs at its own or earlier positions.
    for (size_t k = n; k-- > 0;) {
        // Encoding 10, 20, 30 in place with tag 1 and bpp 1 gives 10, 10, 10; going forwards, the
        // last byte would see the encoded 10 and become 20.
        const int left = k >= bpp ? row[k - bpp] : 0;
        const int up = prev[k];
        const int up_left = k >= bpp ? prev[k - bpp] : 0;
        int pred = 0;
        switch (tag) {
        case 1: pred = left; break;
        case 2: pred = up; break;
        case 3: pred = (left + up) / 2; break;
        case 4: {
            const int pa = std::abs(up - up_left), pb = std::abs(left - up_left),
                      pc = std::abs(left + up - 2 * up_left);
            pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : up_left);
            break;
        }
        default: break;
        }
        // Differences wrap modulo 256: 5 under 10 is stored as 251, and adding 10 back gives 5
        // again.
        out[k] = static_cast<uint8_t>(row[k] - pred);
    }
}

} // namespace Filters
} // namespace vqz
