/*
 * Each refill copies from the current member until the buffer is full or the members run out, so
 * one window can span several members.
 */
#include "Filters/ChainedFilter.h"

#include <algorithm>
#include <cstring>

namespace vqz {
namespace Filters {

ChainedFilter::ChainedFilter(Filter* const* members, uint32_t count)
    : BufFilter(nullptr, kBufferSize, true), mp_members(members), m_member_count(count) {}

uint64_t ChainedFilter::Process() {
    uint64_t filled = 0;
    while (filled < m_buf_size && m_current < m_member_count) {
        Filter& member = *mp_members[m_current];
        uint64_t n = member.Size();
        // An empty window is taken as the member's end; m_current only moves forward, so that
        // member is not read again.
        if (n == 0) {
            ++m_current;
            continue;
        }
        n = std::min(n, m_buf_size - filled);
        std::memcpy(mp_buf_begin + filled, member.Begin(), n);
        member.Consume(n);
        filled += n;
    }
    return filled;
}

} // namespace Filters
} // namespace vqz
