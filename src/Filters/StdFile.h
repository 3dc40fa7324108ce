// A filter over a file of the C library's buffered streams, readable or
// writable, seekable. Paths are UTF-8; offsets are 64-bit.
#pragma once

#include <cstdio>

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class StdFile : public BufFilter {
public:
    // Open modes.
    enum OpenMode : int32_t {
        e_read_mode = 0,    // "rb": the only input mode
        e_write_mode = 1,   // "w+b": creates or truncates
        e_append_mode = 2,  // "a+b": every drain writes at the end
        e_update_mode = 3,  // "r+b": updates an existing file in place
    };

    static constexpr uint64_t kDefaultBufferSize = 65536;

    // Opens a file for reading.
    explicit StdFile(const char* utf8_path);
    // Opens in the given mode: input for mode 0, output otherwise. Throws
    // "Invalid filename" or "Unable to open the file".
    StdFile(const UString& path, int32_t mode, uint64_t buffer_size = kDefaultBufferSize);
    // An output filter (mode 1) over an open stream it neither owns nor closes.
    explicit StdFile(FILE* stream);
    ~StdFile() override;

    const char* GetName() const override { return "StdFile"; }
    bool CanSeek() const override { return true; }
    UString GetFilePath() const override { return m_file_path; }
    // Limits the reads from the file that follow; bytes already buffered are
    // delivered as they are.
    void SetStreamLength(uint64_t n) override { m_limit = n; }
    uint64_t Tell() override { return static_cast<uint64_t>(m_pos); }
    void Consume(uint64_t n) override;
    uint64_t Process() override;
    void Flush() override;
    void Seek(int64_t offset, ReferencePos origin) override;
    // A reader over the same stream starting at this filter's next unread byte.
    // It must be destroyed before this filter.
    std::unique_ptr<Filter> CreateInputIterator() override;

    // The file's length; the position is kept.
    uint64_t FileSize();

private:
    StdFile(const StdFile& parent, int);  // iterator copy
    void InitW(const UString& path);
    uint64_t DataRead();
    uint64_t DataWrite();

    FILE* m_stream = nullptr;
    int64_t m_pos = 0;
    int64_t m_write_pos = 0;
    bool m_own_stream = true;
    uint64_t m_limit = kNoLimit;
    int32_t m_mode = e_read_mode;
    UString m_file_path;
};

// True when both paths are empty, or when both name the same existing file
// (file-system identity, not text comparison).
bool IsSameFile(const UString& a, const UString& b);

} // namespace Filters
} // namespace vqz
