/*
 * Reads or writes one memory block through the window formed by mp_pos and m_avail. For an output,
 * Begin or Size calls Process when no room is left; it grows the block and places mp_pos, and
 * Consume then records how far the data reaches. For an input Process returns 0, so the end of the
 * buffer is the end of the data. SetAsInputFilter switches a finished output to reading without
 * copying it.
 */
#include "Filters/MemoryFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

namespace {
// Room given after a write position that a seek put beyond the buffer end.
constexpr uint64_t kGrowthPastSeek = 1024;

[[noreturn]] void SeekFailed(const char* condition, int line) {
    throw Common::Exception::Format(condition, line, __FILE__, "vqz::Filters::MemoryFilter::Seek",
                                    "File seek failed");
}
} // namespace

MemoryFilter::MemoryFilter(uint64_t buffer_size, bool is_input)
    : BufFilter(nullptr, std::max(kMinBufferSize, buffer_size), is_input) {
    // The block keeps its 64 bytes, but the window shrinks to the size asked for, so a 10-byte
    // input does not deliver 54 bytes of padding.
    if (is_input && buffer_size < kMinBufferSize) {
        m_buf_size = buffer_size;
        mp_buf_end = mp_buf_begin + buffer_size;
    }
    mp_pos = mp_buf_begin;
    m_avail = m_buf_size;
}

MemoryFilter::MemoryFilter(const MemoryFilter& parent, int)
    : BufFilter(nullptr, parent.m_buf_size, true, parent.mp_buf_begin), m_limit(parent.m_limit) {
    mp_pos = mp_buf_begin;
    m_avail = std::min(m_limit, m_buf_size);
}

uint8_t* MemoryFilter::Begin() {
    if (m_avail == 0) m_avail = Process();
    return mp_pos;
}

uint64_t MemoryFilter::Size() {
    if (m_avail == 0) m_avail = Process();
    return m_avail;
}

// The write offset is taken from mp_pos, so after a seek beyond the buffer Begin or Size must run
// first to move mp_pos to the real target. The maximum keeps the data size when earlier bytes are
// overwritten.
void MemoryFilter::Consume(uint64_t n) {
    BufFilter::Consume(n);
    if (!m_is_input) {
        m_write_offset = PosOffset();
        m_data_size = std::max(m_data_size, m_write_offset);
    }
}

uint64_t MemoryFilter::Count() { return m_is_input ? m_count : m_data_size; }

uint64_t MemoryFilter::Tell() { return m_is_input ? PosOffset() : m_write_offset; }

void MemoryFilter::SetStreamLength(uint64_t n) {
    m_limit = n;
    if (n < BytesToEnd()) m_avail = n;
}

void MemoryFilter::ResetBuffer() {
    m_count = 0;
    m_data_size = 0;
    m_write_offset = 0;
    mp_pos = mp_buf_begin;
    m_avail = std::min(m_limit, m_buf_size);
}

uint64_t MemoryFilter::Process() {
    if (m_is_input) return 0;
    if (m_write_offset > m_buf_size) {
        // A seek put the write position past the end: grow up to it (the gap
        // is zero-filled) with some room after it.
        uint64_t at = m_write_offset;
        if (at > UINT64_MAX - kGrowthPastSeek) VQZ_THROW_BAD_ALLOC(at);
        m_data_size = at;
        // SetBufferSize puts mp_pos back at the start, so it is set again afterwards. With a
        // 64-byte buffer and a seek to 200, the buffer grows to 1224 bytes and writing goes on at
        // 200 with 1024 bytes of room.
        SetBufferSize(at + kGrowthPastSeek);
        mp_pos = mp_buf_begin + at;
        return kGrowthPastSeek;
    }
    uint64_t old_size = m_buf_size;
    if (old_size > UINT64_MAX / 2) VQZ_THROW_BAD_ALLOC(old_size);
    SetBufferSize(old_size * 2);
    mp_pos = mp_buf_begin + old_size;
    m_write_offset = old_size;
    return old_size;
}

void MemoryFilter::SetBufferSize(uint64_t n) {
    // malloc(0) may return null, which would pass for a lack of memory. The old block is freed
    // only after the copy, so a failed allocation leaves the filter unchanged.
    uint8_t* grown = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!grown) VQZ_THROW_BAD_ALLOC(n);
    uint64_t keep = std::min(m_buf_size, n);
    if (keep) std::memcpy(grown, mp_buf_begin, keep);
    if (n > keep) std::memset(grown + keep, 0, n - keep);
    if (m_own_buffer) std::free(mp_buf_begin);
    m_own_buffer = true;
    mp_buf_begin = grown;
    mp_buf_end = grown + n;
    m_buf_size = n;
    // m_avail is not updated here; Process returns the new room and its caller stores it.
    mp_pos = grown;
}

void MemoryFilter::Seek(int64_t offset, ReferencePos origin) {
    // The target as a signed offset from the buffer start, computed without
    // leaving the buffer with a pointer.
    int64_t base;
    switch (origin) {
    case e_begin: base = 0; break;
    case e_cur: base = static_cast<int64_t>(m_is_input ? PosOffset() : m_write_offset); break;
    case e_end: base = static_cast<int64_t>(m_is_input ? m_buf_size : m_data_size); break;
    default: SeekFailed("mp_buf_begin<=new_pos", __LINE__);
    }
    // Checked before adding, because signed overflow is undefined: base 10 with offset INT64_MAX
    // fails as 10 > 0.
    if (offset < 0 ? base < INT64_MIN - offset : base > INT64_MAX - offset)
        SeekFailed(offset < 0 ? "mp_buf_begin<=new_pos" : "new_pos<=mp_buf_end", __LINE__);
    int64_t target = base + offset;
    if (target < 0) SeekFailed("mp_buf_begin<=new_pos", __LINE__);
    uint64_t utarget = static_cast<uint64_t>(target);
    if (m_is_input) {
        if (utarget > m_buf_size) SeekFailed("new_pos<=mp_buf_end", __LINE__);
    } else {
        // The true target is kept here while mp_pos stops at the buffer end. That leaves m_avail
        // at 0, so the buffer grows only when Begin or Size is next called, not on the seek
        // itself.
        m_write_offset = utarget;
        utarget = std::min(utarget, m_buf_size);
    }
    m_count = 0;
    mp_pos = mp_buf_begin + utarget;
    m_avail = std::min(m_limit, BytesToEnd());
}

std::unique_ptr<Filter> MemoryFilter::CreateInputIterator() {
    VQZ_CHECK(CanSeek() && IsInputFilter(), "CreateInputIterator is not supported by this filter");
    return std::unique_ptr<Filter>(new MemoryFilter(*this, 0));
}

void MemoryFilter::SetAsInputFilter() {
    if (m_is_input) return;
    m_is_input = true;
    mp_pos = mp_buf_begin;
    // Input code takes m_buf_size as the end of the data, so the unused room after the last
    // written byte must be cut off.
    m_buf_size = m_data_size;
    mp_buf_end = mp_buf_begin + m_data_size;
    m_limit = m_data_size;
    m_avail = m_data_size;
    m_count = 0;
}

} // namespace Filters
} // namespace vqz
