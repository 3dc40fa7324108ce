/*
 * Serves the caller's memory block in place as a single window, from the current position to the
 * block's end or the set length. Nothing is copied or refilled; seeking just moves the window's
 * start.
 */
#include "Filters/ExtBufInputFilter.h"

#include <algorithm>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

ExtBufInputFilter::ExtBufInputFilter(const uint8_t* block, uint64_t size)
    // The filter only reads the block; the window type is shared with writers.
    : BufFilter(nullptr, size, true, const_cast<uint8_t*>(block)) {
    mp_pos = mp_buf_begin;
    m_avail = size;
}

void ExtBufInputFilter::SetStreamLength(uint64_t n) {
    m_limit = n;
    // The length counts from the current position: with 30 bytes left, n = 50 makes 30 available.
    m_avail = std::min(n, BytesToEnd());
}

void ExtBufInputFilter::Seek(int64_t offset, ReferencePos origin) {
    int64_t target;
    // A target equal to the block size is accepted and leaves nothing to read.
    bool valid_origin = origin == e_begin || origin == e_cur || origin == e_end;
    if (!valid_origin || !SeekTarget(Tell(), m_buf_size, offset, origin, target) || target < 0 ||
        static_cast<uint64_t>(target) > m_buf_size) {
        throw Common::Exception::Format("new_pos<=mp_buf_end && mp_buf_begin<=new_pos", __LINE__,
                                        __FILE__, VQZ_FUNCTION_NAME, "File seek failed");
    }
    mp_pos = mp_buf_begin + target;
    m_count = 0;
    // The length limit starts afresh here: after SetStreamLength(10), a seek offers up to 10 bytes
    // again.
    m_avail = std::min(m_limit, BytesToEnd());
}

std::unique_ptr<Filter> ExtBufInputFilter::CreateInputIterator() {
    VQZ_CHECK(CanSeek() && IsInputFilter(), "%s", "");
    return std::make_unique<ExtBufInputFilter>(mp_buf_begin, m_buf_size);
}

} // namespace Filters
} // namespace vqz
