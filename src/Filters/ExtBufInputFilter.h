// A seekable input over a memory block that belongs to the caller, who keeps
// it alive and unchanged while the filter (and its iterators) exist.
#pragma once

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class ExtBufInputFilter : public BufFilter {
public:
    ExtBufInputFilter(const uint8_t* block, uint64_t size);

    const char* GetName() const override { return "ExtBufFlt"; }
    bool CanSeek() const override { return true; }
    void Flush() override {}
    // The block is all there is.
    uint64_t Process() override { return 0; }
    uint8_t* Begin() override { return mp_pos; }
    uint64_t Size() override { return m_avail; }
    uint64_t Tell() override { return static_cast<uint64_t>(mp_pos - mp_buf_begin); }
    void SetStreamLength(uint64_t n) override;
    // Throws "File seek failed" for a target outside the block.
    void Seek(int64_t offset, ReferencePos origin) override;
    // A reader over the same block, from its start, without limit.
    std::unique_ptr<Filter> CreateInputIterator() override;

private:
    uint64_t BytesToEnd() const { return static_cast<uint64_t>(mp_buf_end - mp_pos); }
    uint64_t m_limit = kNoLimit;
};

} // namespace Filters
} // namespace vqz
