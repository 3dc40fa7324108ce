// A seekable input over a file read through memory mapping: windows of up to
// 1,024 bytes point straight into the mapped chunks of a MappingManager,
// which the filter and its iterators share.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"
#include "Filters/MappingManager.h"

namespace vqz {
namespace Filters {

class MappedFile : public BufFilter {
public:
    // Opens the file (see MappingManager::Init for the errors).
    explicit MappedFile(const UString& path);
    ~MappedFile() override;

    const char* GetName() const override { return "MappedFile"; }
    bool CanSeek() const override { return true; }
    void Flush() override {}
    UString GetFilePath() const override { return m_file_path; }
    uint64_t Tell() override { return m_offset; }
    void Consume(uint64_t n) override;
    // Delivers exactly n more bytes (fewer at the end of the file), counting
    // those already in the window.
    void SetStreamLength(uint64_t n) override;
    uint64_t Process() override;
    // Throws "File seek failed" for a target outside [0, file size].
    void Seek(int64_t offset, ReferencePos origin) override;
    // A reader from offset 0 sharing the mapping. Once this filter is gone the
    // iterator's next refill raises "File is closed, cannot access data".
    std::unique_ptr<Filter> CreateInputIterator() override;

    uint64_t FileSize() const { return m_entire_file_size; }
    MappingManager& GetManager() const { return *mp_manager; }

private:
    MappedFile(const MappedFile& parent, int);  // iterator

    bool m_owns_manager;
    std::shared_ptr<MappingManager> mp_manager;
    uint64_t m_offset = 0;
    uint64_t m_limit = kNoLimit;
    uint8_t* mp_own_buf;
    int32_t m_chunk_index = -1;
    uint64_t m_entire_file_size = 0;
    UString m_file_path;
    MappingManager::CheckedRange m_checked;  // pages seen to exist by this reader
};

} // namespace Filters
} // namespace vqz
