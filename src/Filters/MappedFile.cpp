/*
 * Reads a file through windows that point into mapped chunks, or into the filter's own buffer when
 * the manager has to copy. Consume moves m_offset, and Process maps whatever lies there, so a Seek
 * only has to change the offset and drop the window. One chunk at most is held at a time, and it
 * is given back on the next refill or on destruction.
 */
#include "Filters/MappedFile.h"

#include <algorithm>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

MappedFile::MappedFile(const UString& path)
    : BufFilter(nullptr, MappingManager::kWindowSize, true), m_owns_manager(true),
      mp_manager(std::make_shared<MappingManager>()), mp_own_buf(mp_buf_begin),
      m_file_path(path) {
    mp_manager->Init(path);
    m_entire_file_size = mp_manager->GetFileSize();
}

// The iterator starts at offset 0 with no limit, whatever the parent's position and limit, and
// checks pages for itself.
MappedFile::MappedFile(const MappedFile& parent, int)
    : BufFilter(nullptr, MappingManager::kWindowSize, true), m_owns_manager(false),
      mp_manager(parent.mp_manager), mp_own_buf(mp_buf_begin),
      m_entire_file_size(parent.m_entire_file_size), m_file_path(parent.m_file_path) {}

MappedFile::~MappedFile() {
    mp_manager->ReleaseMapping(m_chunk_index);
    mp_buf_begin = mp_own_buf;  // the base frees its own buffer
    if (m_owns_manager) mp_manager->CloseAll();
}

void MappedFile::Consume(uint64_t n) {
    BufFilter::Consume(n);
    m_offset += n;
}

void MappedFile::SetStreamLength(uint64_t n) {
    LimitDelivery(n, m_limit);
}

uint64_t MappedFile::Process() {
    if (m_limit == 0) return 0;
    mp_manager->ReleaseMapping(m_chunk_index);
    // Cleared before GetData, which may throw: the destructor would otherwise release the same
    // chunk twice.
    m_chunk_index = -1;
    MappingManager::Data d = mp_manager->GetData(m_offset, mp_own_buf, m_checked);
    m_chunk_index = d.chunk_held;

    // A window never crosses a chunk: at offset 26214300 it holds 100 bytes, and the next refill
    // starts in the following chunk.
    uint64_t window = std::min(d.count, MappingManager::kWindowSize);
    mp_buf_begin = window ? const_cast<uint8_t*>(d.data) : mp_own_buf;
    mp_buf_end = mp_buf_begin + window;
    m_buf_size = window;

    // m_limit counts what is still to be handed out: 1500 gives 1024, then 476, then 0.
    uint64_t deliver = std::min(m_limit, window);
    if (m_limit != kNoLimit) m_limit -= deliver;
    return deliver;
}

void MappedFile::Seek(int64_t offset, ReferencePos origin) {
    int64_t tmp_offset;
    bool ok = SeekTarget(m_offset, m_entire_file_size, offset, origin, tmp_offset);
    if (!ok || tmp_offset < 0 || static_cast<uint64_t>(tmp_offset) > m_entire_file_size) {
        throw Common::Exception::Format("tmp_offset >= 0 && tmp_offset <= m_entire_file_size",
                                        __LINE__, __FILE__, VQZ_FUNCTION_NAME, "File seek failed");
    }
    m_offset = static_cast<uint64_t>(tmp_offset);
    mp_pos = mp_buf_end;
    m_avail = 0;
    m_count = 0;
}

std::unique_ptr<Filter> MappedFile::CreateInputIterator() {
    VQZ_CHECK(CanSeek() && IsInputFilter(), "%s", "");
    return std::unique_ptr<Filter>(new MappedFile(*this, 0));
}

} // namespace Filters
} // namespace vqz
