/*
 * Expands run-length coded bytes into a fixed buffer, one refill per Process call. The current run
 * is kept in members, so a run that does not fit goes on in the next refill. The first cut run is
 * noted by its offset in the whole output, which GetDecodeFault reports.
 */
#include "Filters/RunLengthDecode.h"

namespace vqz {
namespace Filters {

RunLengthDecode::RunLengthDecode(std::unique_ptr<Filter> source)
    : SourceDecodeFilter(std::move(source), kBufferSize) {}

uint64_t RunLengthDecode::Process() {
    uint64_t filled = 0;
    while (filled < m_buf_size) {
        if (m_run_left == 0) {
            if (m_ended) break;
            const int32_t length = m_in.Get();
            if (length < 0 || length == 128) {
                // Remembered, so later refills return 0 without reading the source again.
                m_ended = true;
                break;
            }
            if (length < 128) {
                m_run_left = static_cast<uint32_t>(length) + 1;
                m_repeat = false;
            } else {
                // 129 gives 128 copies and 255 gives 2.
                m_run_left = 257 - static_cast<uint32_t>(length);
                m_repeat = true;
                const int32_t b = m_in.Get();
                if (b < 0) NoteCutRun(filled);
                m_byte = b < 0 ? 255 : static_cast<uint8_t>(b);
            }
        }
        if (m_repeat) {
            mp_buf_begin[filled++] = m_byte;
        } else {
            const int32_t b = m_in.Get();
            if (b < 0) NoteCutRun(filled);
            mp_buf_begin[filled++] = b < 0 ? 255 : static_cast<uint8_t>(b);
        }
        --m_run_left;
    }
    m_delivered += filled;
    return filled;
}

void RunLengthDecode::NoteCutRun(uint64_t filled) {
    if (m_cut_run) return;
    m_cut_run = true;
    // m_delivered counts finished refills only: 256 bytes delivered and 10 in this one give offset
    // 266.
    m_cut_at = m_delivered + filled;
}

DecodeFault RunLengthDecode::GetDecodeFault() const {
    if (!m_cut_run) return {};
    return {GetName(), "ends inside a run", m_cut_at, true};
}

} // namespace Filters
} // namespace vqz
