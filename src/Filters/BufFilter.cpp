#include "Filters/BufFilter.h"

#include <cstdlib>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

BufFilter::BufFilter(std::unique_ptr<Filter> attached, uint64_t buffer_size, bool is_input,
                     uint8_t* external_buffer, bool zero_fill)
    : Filter(std::move(attached)), m_is_input(is_input), m_own_buffer(external_buffer == nullptr),
      m_buf_size(buffer_size) {
    if (m_own_buffer) {
        // Zeroed, so that gaps a memory filter leaves behind a seek read as 0.
        const size_t bytes = buffer_size ? buffer_size : 1;
        mp_buf_begin = static_cast<uint8_t*>(zero_fill ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (!mp_buf_begin) VQZ_THROW_BAD_ALLOC(buffer_size);
    } else {
        mp_buf_begin = external_buffer;
    }
    mp_buf_end = mp_buf_begin + buffer_size;
    if (m_is_input) {
        mp_pos = mp_buf_end;
        m_avail = 0;
    } else {
        mp_pos = mp_buf_begin;
        m_avail = buffer_size;
    }
}

BufFilter::~BufFilter() {
    if (m_own_buffer) std::free(mp_buf_begin);
}

void BufFilter::RefillIfEmpty() {
    if (m_avail == 0) {
        m_avail = Process();
        mp_pos = mp_buf_begin;
    }
}

uint8_t* BufFilter::Begin() {
    RefillIfEmpty();
    return mp_pos;
}

uint64_t BufFilter::Size() {
    RefillIfEmpty();
    return m_avail;
}

void BufFilter::Consume(uint64_t n) {
    // A reader holding a stale window may report more input than is left;
    // the window never runs past its end (which would turn the count of
    // bytes left into a huge number and let readers run off the buffer).
    if (m_is_input && n > m_avail)
        n = m_avail;
    mp_pos += n;
    m_avail -= n;
    m_count += n;
}

uint64_t BufFilter::SetCount(uint64_t n) {
    uint64_t previous = m_count;
    m_count = n;
    return previous;
}

void BufFilter::ResetBuffer() {
    m_count = 0;
    if (m_is_input) {
        mp_pos = mp_buf_end;
        m_avail = 0;
    } else {
        mp_pos = mp_buf_begin;
        m_avail = m_buf_size;
    }
}

void BufFilter::LimitDelivery(uint64_t n, uint64_t& limit) {
    if (m_avail >= n) {
        m_avail = n;
        limit = 0;
    } else {
        limit = n - m_avail;
    }
}

bool BufFilter::SeekTarget(uint64_t current, uint64_t size, int64_t offset, ReferencePos origin,
                           int64_t& target) {
    target = static_cast<int64_t>(current);
    switch (origin) {
    case e_begin: target = offset; return true;
    case e_cur: return !__builtin_add_overflow(static_cast<int64_t>(current), offset, &target);
    case e_end: return !__builtin_add_overflow(static_cast<int64_t>(size), offset, &target);
    default: return true;
    }
}

} // namespace Filters
} // namespace vqz
