// A filter over a memory block it owns: an input over fixed data, or an output
// that grows as it is written (doubling, so writing n bytes costs O(n)).
// Seekable both ways; an output may seek beyond its end, and the gap reads as
// zero bytes once written past.
#pragma once

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class MemoryFilter : public BufFilter {
public:
    // Smallest buffer allocated.
    static constexpr uint64_t kMinBufferSize = 64;

    // Allocates max(64, buffer_size) zeroed bytes. An input filter is filled by
    // its creator through Begin() right after construction and delivers exactly
    // `buffer_size` bytes.
    MemoryFilter(uint64_t buffer_size, bool is_input);
    ~MemoryFilter() override = default;

    const char* GetName() const override { return "MemoryFilter"; }
    bool CanSeek() const override { return true; }
    void Flush() override {}
    uint8_t* Begin() override;
    uint64_t Size() override;
    void Consume(uint64_t n) override;
    // Input: bytes read since the last reset. Output: the size of the data
    // written (its highest written offset).
    uint64_t Count() override;
    uint64_t Tell() override;
    void SetStreamLength(uint64_t n) override;
    void ResetBuffer() override;
    uint64_t Process() override;
    void Seek(int64_t offset, ReferencePos origin) override;
    // A reader over the same buffer from its start; it must be destroyed
    // before this filter, and an output must not be written meanwhile.
    std::unique_ptr<Filter> CreateInputIterator() override;

    // Turns an output into an input over what was written; an input is left
    // as it is.
    void SetAsInputFilter();
    // Resizes the buffer to n bytes (growth is zero-filled).
    void SetBufferSize(uint64_t n);

    // The data: the whole buffer of an input, the first Count() bytes of an
    // output. Valid until the buffer grows.
    const uint8_t* GetBuffer() const { return mp_buf_begin; }
    uint64_t GetBufferSize() const { return m_buf_size; }

private:
    MemoryFilter(const MemoryFilter& parent, int);  // iterator over the parent's buffer
    uint64_t PosOffset() const { return static_cast<uint64_t>(mp_pos - mp_buf_begin); }
    uint64_t BytesToEnd() const { return static_cast<uint64_t>(mp_buf_end - mp_pos); }

    uint64_t m_limit = kNoLimit;
    uint64_t m_write_offset = 0;  // output: next write; may lie beyond the buffer
    uint64_t m_data_size = 0;     // output: high-water mark
};

} // namespace Filters
} // namespace vqz
