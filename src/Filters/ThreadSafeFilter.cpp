/*
 * Each reader keeps its own offset, delivery limit and 1024-byte window, while the base filter and
 * its mutex are shared. Process refills the window through ReadShared, which seeks the base filter
 * to the reader's offset under the lock. The offset moves on in Consume, not on a refill, so it
 * counts bytes delivered rather than bytes fetched.
 */
#include "Filters/ThreadSafeFilter.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace vqz {
namespace Filters {

ThreadSafeFilter::ThreadSafeFilter(std::unique_ptr<Filter> filter)
    : BufFilter(nullptr, kBufferSize, true), m_base_filter(std::move(filter)) {
    VQZ_CHECK(m_base_filter, "Provided filter is not a seekable input filter");
    VQZ_CHECK(m_base_filter->CanSeek() && m_base_filter->IsInputFilter(),
              "Provided filter is not a seekable input filter");
    m_base_filter->Seek(0, e_end);
    m_base_size = m_base_filter->Tell();
    m_base_filter->Seek(0, e_begin);
    m_lock = std::make_shared<std::mutex>();
    m_name = std::string("ThreadSafeFilter: ") + m_base_filter->GetName();
}

// The unused int tells this constructor from a copy constructor; offset and limit keep their
// defaults, not the parent's.
ThreadSafeFilter::ThreadSafeFilter(const ThreadSafeFilter& parent, int)
    : BufFilter(nullptr, kBufferSize, true), m_base_filter(parent.m_base_filter),
      m_lock(parent.m_lock), m_base_size(parent.m_base_size), m_name(parent.m_name) {}

void ThreadSafeFilter::Consume(uint64_t n) {
    BufFilter::Consume(n);
    m_offset += n;
}

void ThreadSafeFilter::SetStreamLength(uint64_t n) {
    LimitDelivery(n, m_limit);
}

void ThreadSafeFilter::Seek(int64_t offset, ReferencePos origin) {
    int64_t tmp_offset;
    // An unresolved target becomes -1 so that the check below rejects it; a target equal to the
    // length passes.
    if (!SeekTarget(m_offset, m_base_size, offset, origin, tmp_offset)) tmp_offset = -1;
    VQZ_CHECK(tmp_offset >= 0 && size_t(tmp_offset) <= m_base_size, "File seek failed");
    m_offset = static_cast<uint64_t>(tmp_offset);
    // Empties the window, whose bytes belong to the old offset.
    mp_pos = mp_buf_end;
    m_avail = 0;
    m_count = 0;
}

uint64_t ThreadSafeFilter::Process() {
    if (m_limit == 0) return 0;
    uint64_t got = ReadShared();
    // With a limit of 1500, full refills take 1024, then 476, then nothing.
    if (m_limit != kNoLimit) m_limit -= got;
    return got;
}

uint64_t ThreadSafeFilter::ReadShared() {
    if (m_offset >= m_base_size) return 0;
    std::lock_guard<std::mutex> guard(*m_lock);
    FilterReader reader(*m_base_filter);
    reader.Seek(static_cast<int64_t>(m_offset), e_begin);
    uint64_t got = reader.Read(mp_buf_begin, std::min(m_limit, kBufferSize));
    reader.Tell();  // reports the bytes taken, leaving the shared filter consistent
    return got;
}

std::unique_ptr<Filter> ThreadSafeFilter::CreateInputIterator() {
    return std::unique_ptr<Filter>(new ThreadSafeFilter(*this, 0));
}

} // namespace Filters
} // namespace vqz
