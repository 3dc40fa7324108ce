// Maps a file read-only in fixed chunks and keeps the mapped total under a
// budget by unmapping chunks nobody uses. Shared by a MappedFile and its
// iterators; every operation on the chunk table takes the manager's lock.
//
// Only the portion of the file that existed at open is ever mapped, and reads
// check that the file has not been cut shorter since (a mapped page past the
// end of a file would otherwise kill the process with SIGBUS).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Common/UString.h"

namespace vqz {
namespace Filters {

class MappingManager {
public:
    // A chunk is mapped whole (the last one up to the end of the file).
    static constexpr uint64_t kChunkSize = 26214400;  // 25 MiB
    // Address space one file may take while chunks can still be evicted.
    static constexpr uint64_t kMappingBudget = 262144000;  // 250 MiB
    // Largest window handed out by one refill.
    static constexpr uint64_t kWindowSize = 1024;

    struct ChunkRecord {
        uint64_t size = 0;              // 0 when not mapped
        const uint8_t* view = nullptr;  // null when not mapped
        int32_t use_count = 0;
    };

    // What a refill gets: `count` bytes at `data` (either inside a mapped
    // chunk, which stays held as `chunk_held`, or copied into the caller's
    // buffer with no chunk held: chunk_held == -1).
    struct Data {
        const uint8_t* data = nullptr;
        uint64_t count = 0;
        int32_t chunk_held = -1;
    };

    MappingManager() = default;
    MappingManager(const MappingManager&) = delete;
    MappingManager& operator=(const MappingManager&) = delete;
    ~MappingManager();

    // Opens the file. Throws "File does not exist." for a missing path or a
    // folder, "Unknown Exception while trying to open file. (<reason>)" when
    // it cannot be opened, with the system's reason ("Permission denied",
    // "Too many open files", "Too many levels of symbolic links") or "not a
    // regular file".
    void Init(const UString& path);

    // Byte range (whole pages) whose pages were seen to exist at the last
    // size check of one reader.
    struct CheckedRange {
        uint64_t begin = 0;
        uint64_t end = 0;
    };

    // Data at `offset` (at most to the end of its chunk). `destination` must
    // hold kWindowSize bytes. Before a refill touches a page outside the
    // reader's `checked` range, the file is checked to still hold the window;
    // when it was cut shorter since it was opened this raises instead of
    // touching pages that no longer exist.
    Data GetData(uint64_t offset, uint8_t* destination, CheckedRange& checked);
    // Uses one chunk; the flag is false when mapping it went beyond the budget
    // because all other chunks are in use.
    std::pair<ChunkRecord, bool> GetMapping(uint64_t chunk_index);
    // Gives back one use of a chunk (ignored for -1); the chunk stays mapped.
    void ReleaseMapping(int32_t chunk_index);
    uint64_t GetFileSize();
    // Closes the file and unmaps every chunk not in use (the others when their
    // last user releases them); later reads raise "File is closed, cannot
    // access data".
    void CloseAll();

    // Inspection, for callers that watch the budget.
    uint64_t GetMappedTotal();
    bool IsChunkMapped(uint64_t chunk_index);
    int32_t GetUseCount(uint64_t chunk_index);

private:
    void BuildChunkTable();
    void CreateMapping(uint64_t chunk_index);
    void Evict();
    void Unmap(ChunkRecord& chunk);
    void UnmapAllLocked();

    int m_fd = -1;
    std::vector<ChunkRecord> m_map_chunk_vector;
    std::mutex m_lock;
    uint64_t m_mapped_total = 0;
    uint64_t m_entire_file_size = 0;
    bool m_is_open = false;
};

} // namespace Filters
} // namespace vqz
