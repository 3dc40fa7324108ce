#include "Filters/MappingManager.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

namespace fs = std::filesystem;

MappingManager::~MappingManager() {
    UnmapAllLocked();
    if (m_fd >= 0) close(m_fd);
}

void MappingManager::Init(const UString& path) {
    std::string utf8 = path.ToUtf8();
    std::error_code ec;
    fs::path some_path(utf8);
    const bool exists = fs::exists(some_path, ec);
    // A path whose status cannot be read (a folder on the way that may not
    // be searched, a loop of links, a name too long) may still name a file:
    // the open below fails for the same reason and says which.
    if (!ec)
        VQZ_CHECK(exists && !fs::is_directory(some_path, ec), "File does not exist.");
    // Not blocking: a pipe named here must not wait for a writer (it is
    // refused below as no regular file).
    m_fd = open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    const char* reason = nullptr;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        reason = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        reason = "not a regular file";
    if (reason) {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        // The system's reason after the message, as in "... open file.
        // (Permission denied)".
        VQZ_THROW("Unknown Exception while trying to open file. (%s)", reason);
    }
    m_entire_file_size = static_cast<uint64_t>(st.st_size);
    BuildChunkTable();
    m_is_open = true;
}

void MappingManager::BuildChunkTable() {
    m_map_chunk_vector.assign((m_entire_file_size + kChunkSize - 1) / kChunkSize, ChunkRecord{});
}

void MappingManager::Unmap(ChunkRecord& chunk) {
    if (!chunk.view) return;
    munmap(const_cast<uint8_t*>(chunk.view), chunk.size);
    m_mapped_total -= chunk.size;
    chunk.view = nullptr;
    chunk.size = 0;
}

void MappingManager::UnmapAllLocked() {
    for (ChunkRecord& chunk : m_map_chunk_vector) Unmap(chunk);
}

void MappingManager::Evict() {
    for (ChunkRecord& chunk : m_map_chunk_vector) {
        if (m_mapped_total + kChunkSize <= kMappingBudget) return;
        if (chunk.view && chunk.use_count == 0) Unmap(chunk);
    }
}

void MappingManager::CreateMapping(uint64_t chunk_index) {
    ChunkRecord& chunk = m_map_chunk_vector[chunk_index];
    uint64_t offset = chunk_index * kChunkSize;
    // Never beyond the size seen at open.
    uint64_t size = std::min(kChunkSize, m_entire_file_size - offset);
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, m_fd, static_cast<off_t>(offset));
    VQZ_CHECK(view != MAP_FAILED, "%s", std::strerror(errno));
    chunk.view = static_cast<const uint8_t*>(view);
    chunk.size = size;
    m_mapped_total += size;
}

std::pair<MappingManager::ChunkRecord, bool> MappingManager::GetMapping(uint64_t chunk_index) {
    std::lock_guard<std::mutex> guard(m_lock);
    VQZ_CHECK(m_is_open, "File is closed, cannot access data");
    VQZ_CHECK(chunk_index < m_map_chunk_vector.size(), "Cannot access file at this offset!");
    bool fits = true;
    ChunkRecord& chunk = m_map_chunk_vector[chunk_index];
    if (!chunk.view) {
        Evict();
        fits = m_mapped_total + kChunkSize <= kMappingBudget;
        CreateMapping(chunk_index);
    }
    ++chunk.use_count;
    return {chunk, fits};
}

void MappingManager::ReleaseMapping(int32_t chunk_index) {
    if (chunk_index < 0) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (static_cast<uint64_t>(chunk_index) >= m_map_chunk_vector.size()) return;
    ChunkRecord& chunk = m_map_chunk_vector[static_cast<size_t>(chunk_index)];
    if (chunk.use_count > 0) --chunk.use_count;
    // After CloseAll a chunk lives only as long as the window of its last user.
    if (!m_is_open && chunk.use_count == 0) Unmap(chunk);
}

MappingManager::Data MappingManager::GetData(uint64_t offset, uint8_t* destination,
                                             CheckedRange& checked) {
    Data result;
    uint64_t file_size;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        VQZ_CHECK(m_is_open, "File is closed, cannot access data");
        file_size = m_entire_file_size;
        if (file_size == 0 || offset >= file_size) return result;
        // The pages of the window must still exist: reading a mapped page
        // past the end of a file raises SIGBUS. Each page is checked before
        // a reader first touches it (a file cut shorter in the moment between
        // the check and the read cannot be caught here).
        uint64_t needed = offset + std::min(kWindowSize, file_size - offset);
        if (offset < checked.begin || needed > checked.end) {
            struct stat st;
            VQZ_CHECK(fstat(m_fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= needed,
                      "The file has been cut shorter since it was opened, cannot access data");
            static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
            checked.begin = offset / page * page;
            checked.end = (needed + page - 1) / page * page;
        }
    }
    uint64_t chunk_index = offset / kChunkSize;
    auto [chunk, fits] = GetMapping(chunk_index);
    uint64_t in_chunk = offset - chunk_index * kChunkSize;
    uint64_t left = chunk.size - in_chunk;
    if (fits) {
        result.data = chunk.view + in_chunk;
        result.count = left;
        result.chunk_held = static_cast<int32_t>(chunk_index);
    } else {
        // Everything else is in use: copy one window and let the chunk go.
        result.count = std::min(kWindowSize, left);
        std::memcpy(destination, chunk.view + in_chunk, result.count);
        result.data = destination;
        ReleaseMapping(static_cast<int32_t>(chunk_index));
    }
    return result;
}

uint64_t MappingManager::GetFileSize() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entire_file_size;
}

void MappingManager::CloseAll() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Chunks under a reader's window stay mapped until that reader lets them
    // go, so a window handed out before the close stays readable.
    for (ChunkRecord& chunk : m_map_chunk_vector)
        if (chunk.use_count == 0) Unmap(chunk);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_entire_file_size = 0;
    m_is_open = false;
}

uint64_t MappingManager::GetMappedTotal() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mapped_total;
}

bool MappingManager::IsChunkMapped(uint64_t chunk_index) {
    std::lock_guard<std::mutex> guard(m_lock);
    return chunk_index < m_map_chunk_vector.size() && m_map_chunk_vector[chunk_index].view;
}

int32_t MappingManager::GetUseCount(uint64_t chunk_index) {
    std::lock_guard<std::mutex> guard(m_lock);
    return chunk_index < m_map_chunk_vector.size() ? m_map_chunk_vector[chunk_index].use_count : 0;
}

} // namespace Filters
} // namespace vqz
