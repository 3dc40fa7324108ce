#include "Filters/GrowingFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

namespace {

// The window of a reader before its first refill: points nowhere that is
// ever read.
uint8_t g_no_window[1];

// Largest piece handed to one write call.
constexpr uint64_t kMaxWrite = uint64_t(1) << 30;

} // namespace

GrowingFile::Mapping::~Mapping() {
    if (base)
        ::munmap(const_cast<uint8_t*>(base), capacity);
}

GrowingFile::GrowingFile(int fd, const UString& path) : m_fd(fd), m_path(path) {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        VQZ_THROW("Unable to open the file");
    }
    m_size = static_cast<uint64_t>(st.st_size);
    m_file_size = m_size;
}

GrowingFile::GrowingFile(const UString& path, int error)
    : m_fd(-1), m_memory_reason(error != 0 ? error : EIO), m_path(path) {}

GrowingFile::~GrowingFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<Filter> GrowingFile::CreateWriter() {
    return std::make_unique<GrowingFileWriter>(shared_from_this());
}

std::unique_ptr<Filter> GrowingFile::CreateReader() {
    return std::make_unique<GrowingFileReader>(shared_from_this());
}

uint64_t GrowingFile::Size() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_size;
}

bool GrowingFile::IsOpen() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_open;
}

int GrowingFile::MemoryReason() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_memory_reason;
}

void GrowingFile::SetWriteBehind(uint64_t bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_write_behind = bytes;
    if (m_write_behind == 0)
        FlushLocked();
}

bool GrowingFile::FlushToFile() {
    std::lock_guard<std::mutex> guard(m_lock);
    FlushLocked();
    return m_memory_reason == 0;
}

void GrowingFile::FlushLocked() {
    if (m_memory_reason != 0 || m_fd < 0 || m_size == m_file_size)
        return;
    // All or nothing: after a failure every block stays (the bytes the file
    // took of them count for nothing) and the file takes no more.
    uint64_t at = m_file_size;
    for (size_t i = 0; at < m_size; ++i) {
        const uint8_t* data = m_blocks[i].get();
        for (uint64_t left = std::min(kMemoryBlockSize, m_size - at); left > 0;) {
            const ssize_t written = ::pwrite(m_fd, data, static_cast<size_t>(left), static_cast<off_t>(at));
            const int error = written < 0 ? errno : EIO;
            if (written < 0 && error == EINTR)
                continue;
            if (written <= 0) {
                m_memory_reason = error;
                return;
            }
            at += static_cast<uint64_t>(written);
            data += written;
            left -= static_cast<uint64_t>(written);
        }
    }
    m_file_size = m_size;
    // Readers that have a window in a block keep it.
    m_blocks.clear();
}

void GrowingFile::MapLocked() {
    VQZ_CHECK(m_fd >= 0, "File is closed, cannot access data");
    // Twice the address space of the mapping before, so that a file growing
    // by small records is mapped anew only a few times in its life.
    uint64_t capacity = mp_mapping ? mp_mapping->capacity : kFirstMappingSize / 2;
    do {
        capacity = capacity <= UINT64_MAX / 2 ? capacity * 2 : m_file_size;
    } while (capacity < m_file_size);
    auto mapping = std::make_shared<Mapping>();
    void* base = ::mmap(nullptr, static_cast<size_t>(capacity), PROT_READ, MAP_SHARED, m_fd, 0);
    const int error = errno;
    VQZ_CHECK(base != MAP_FAILED, "%s", std::strerror(error));
    mapping->base = static_cast<const uint8_t*>(base);
    mapping->capacity = capacity;
    mp_mapping = std::move(mapping);
}

GrowingFile::Window GrowingFile::GetWindow(uint64_t offset) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (offset < m_file_size) {
        if (!mp_mapping || mp_mapping->capacity < m_file_size)
            MapLocked();
        return Window{mp_mapping, mp_mapping->base + offset, m_file_size - offset};
    }
    if (offset >= m_size)
        return Window{};
    const uint64_t from_start = offset - m_file_size;
    const std::shared_ptr<uint8_t[]>& block = m_blocks[from_start / kMemoryBlockSize];
    const uint64_t within = from_start % kMemoryBlockSize;
    return Window{std::shared_ptr<const void>(block, block.get()), block.get() + within,
                  std::min(kMemoryBlockSize - within, m_size - offset)};
}

void GrowingFile::Write(uint64_t offset, const uint8_t* data, uint64_t n) {
    std::lock_guard<std::mutex> guard(m_lock);
    VQZ_CHECK(m_open, "The file is closed");
    // No holes: a reader must find every byte up to the size written.
    VQZ_CHECK(offset <= m_size, "File seek failed");
    // Straight to the file while it takes bytes and none wait; else only
    // where it holds them already.
    const bool through = m_memory_reason == 0 && m_write_behind == 0;
    while (n > 0 && (through || offset < m_file_size)) {
        size_t piece = static_cast<size_t>(std::min(n, kMaxWrite));
        if (!through)
            piece = static_cast<size_t>(std::min<uint64_t>(piece, m_file_size - offset));
        const ssize_t written = ::pwrite(m_fd, data, piece, static_cast<off_t>(offset));
        const int error = written < 0 ? errno : EIO;
        if (written < 0 && error == EINTR)
            continue;
        if (written <= 0) {
            // The system's reason names what went wrong: a full disk, a
            // file-size limit, a quota. Bytes the file holds have no other
            // place; the file's end and what follows go to memory.
            VQZ_CHECK(offset >= m_file_size, "Error writing to the file: %s", std::strerror(error));
            m_memory_reason = error;
            break;
        }
        const uint64_t done = static_cast<uint64_t>(written);
        offset += done;
        data += done;
        n -= done;
        if (through)
            m_file_size = m_size = std::max(m_size, offset);
    }
    while (n > 0) {
        const uint64_t from_start = offset - m_file_size;
        const size_t index = static_cast<size_t>(from_start / kMemoryBlockSize);
        const uint64_t within = from_start % kMemoryBlockSize;
        while (m_blocks.size() <= index) {
            // Only bytes written into a block are ever read: no zeroing.
            uint8_t* bytes = new (std::nothrow) uint8_t[kMemoryBlockSize];
            if (!bytes)
                VQZ_THROW_BAD_ALLOC(kMemoryBlockSize);
            m_blocks.emplace_back(bytes);
        }
        const uint64_t k = std::min(n, kMemoryBlockSize - within);
        std::memcpy(m_blocks[index].get() + within, data, static_cast<size_t>(k));
        offset += k;
        data += k;
        n -= k;
        m_size = std::max(m_size, offset);
    }
    if (m_write_behind > 0 && m_size - m_file_size >= m_write_behind)
        FlushLocked();
}

bool GrowingFile::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = false;
    if (m_fd < 0)
        return true;
    if (m_file_size > 0 && (!mp_mapping || mp_mapping->capacity < m_file_size)) {
        try {
            MapLocked();
        } catch (const Common::Exception&) {
            // Readers that need more than is mapped are told the file is
            // closed.
        }
    }
    const bool ok = ::close(m_fd) == 0;
    m_fd = -1;
    return ok;
}

std::unique_ptr<uint8_t[]> GrowingFile::TakeWriterBuffer() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (mp_spare_buffer)
            return std::move(mp_spare_buffer);
    }
    // Only bytes written into the buffer are ever drained: no zeroing.
    return std::unique_ptr<uint8_t[]>(new uint8_t[kWriterBufferSize]);
}

void GrowingFile::GiveBackWriterBuffer(std::unique_ptr<uint8_t[]> buffer) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!mp_spare_buffer)
        mp_spare_buffer = std::move(buffer);
}

GrowingFileReader::GrowingFileReader(std::shared_ptr<GrowingFile> file)
    : BufFilter(nullptr, 0, true, g_no_window), mp_file(std::move(file)) {}

void GrowingFileReader::Consume(uint64_t n) {
    const uint64_t before = m_avail;
    BufFilter::Consume(n);
    m_offset += before - m_avail;
}

void GrowingFileReader::SetStreamLength(uint64_t n) { LimitDelivery(n, m_limit); }

uint64_t GrowingFileReader::Process() {
    if (m_limit == 0)
        return 0;
    GrowingFile::Window next = mp_file->GetWindow(m_offset);
    if (next.size == 0) {
        mp_hold.reset();
        mp_buf_begin = mp_buf_end = g_no_window;
        m_buf_size = 0;
        return 0;
    }
    mp_hold = std::move(next.hold);
    const uint64_t window = std::min(next.size, m_limit);
    mp_buf_begin = const_cast<uint8_t*>(next.data);
    mp_buf_end = mp_buf_begin + window;
    m_buf_size = window;
    if (m_limit != kNoLimit)
        m_limit -= window;
    return window;
}

void GrowingFileReader::Seek(int64_t offset, ReferencePos origin) {
    const uint64_t size = mp_file->Size();
    int64_t target;
    if (!SeekTarget(m_offset, size, offset, origin, target) || target < 0 ||
        static_cast<uint64_t>(target) > size)
        VQZ_THROW("File seek failed");
    m_offset = static_cast<uint64_t>(target);
    mp_pos = mp_buf_end;
    m_avail = 0;
    m_count = 0;
}

std::unique_ptr<Filter> GrowingFileReader::CreateInputIterator() {
    return std::make_unique<GrowingFileReader>(mp_file);
}

GrowingFileWriter::GrowingFileWriter(std::shared_ptr<GrowingFile> file)
    : GrowingFileWriter(file, file->TakeWriterBuffer()) {}

GrowingFileWriter::GrowingFileWriter(std::shared_ptr<GrowingFile> file,
                                     std::unique_ptr<uint8_t[]> buffer)
    : BufFilter(nullptr, GrowingFile::kWriterBufferSize, false, buffer.get()),
      mp_file(std::move(file)), mp_buffer(std::move(buffer)), m_write_pos(mp_file->Size()) {}

GrowingFileWriter::~GrowingFileWriter() { mp_file->GiveBackWriterBuffer(std::move(mp_buffer)); }

uint64_t GrowingFileWriter::Tell() {
    return m_write_pos + static_cast<uint64_t>(mp_pos - mp_buf_begin);
}

void GrowingFileWriter::Drain() {
    const uint64_t n = static_cast<uint64_t>(mp_pos - mp_buf_begin);
    const uint64_t at = m_write_pos;
    // The buffer is free again whether or not the bytes made it.
    mp_pos = mp_buf_begin;
    m_avail = m_buf_size;
    if (n == 0)
        return;
    m_write_pos += n;
    mp_file->Write(at, mp_buf_begin, n);
}

uint64_t GrowingFileWriter::Process() {
    Drain();
    return m_buf_size;
}

void GrowingFileWriter::Flush() { Drain(); }

void GrowingFileWriter::Seek(int64_t offset, ReferencePos origin) {
    Drain();
    const uint64_t size = mp_file->Size();
    int64_t target;
    const bool valid_origin = origin == e_begin || origin == e_cur || origin == e_end;
    if (!valid_origin || !SeekTarget(m_write_pos, size, offset, origin, target) || target < 0 ||
        static_cast<uint64_t>(target) > size)
        VQZ_THROW("File seek failed");
    m_write_pos = static_cast<uint64_t>(target);
    SetCount(0);
}

} // namespace Filters
} // namespace vqz
