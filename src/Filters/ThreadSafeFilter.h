// Gives each of several readers its own position over one shared seekable
// input. The shared filter is touched only while a reader refills, under a
// mutex that all readers made from one ThreadSafeFilter share.
//
// Wrap a shared input once and make further readers with
// CreateInputIterator(): two ThreadSafeFilters built separately over one
// filter would not share the mutex. Each reader is used by one thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class ThreadSafeFilter : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 1024;

    // Takes `filter`, which must be a seekable input ("Provided filter is not a
    // seekable input filter"), and measures its length.
    explicit ThreadSafeFilter(std::unique_ptr<Filter> filter);

    const char* GetName() const override { return m_name.c_str(); }
    UString GetFilePath() const override { return m_base_filter->GetFilePath(); }
    bool CanSeek() const override { return true; }
    void Flush() override {}
    uint64_t Tell() override { return m_offset; }
    void Consume(uint64_t n) override;
    // Delivers exactly n more bytes (fewer at the end of the data), counting
    // those already in the window.
    void SetStreamLength(uint64_t n) override;
    // Throws "File seek failed" for a target outside [0, length].
    void Seek(int64_t offset, ReferencePos origin) override;
    uint64_t Process() override;
    // Another reader over the shared filter, from offset 0.
    std::unique_ptr<Filter> CreateInputIterator() override;

    // Length of the shared data, measured at construction.
    virtual uint64_t GetLength() const { return m_base_size; }

private:
    ThreadSafeFilter(const ThreadSafeFilter& parent, int);  // iterator
    uint64_t ReadShared();

    std::shared_ptr<Filter> m_base_filter;
    std::shared_ptr<std::mutex> m_lock;
    uint64_t m_offset = 0;
    uint64_t m_base_size = 0;
    uint64_t m_limit = kNoLimit;
    std::string m_name;
};

} // namespace Filters
} // namespace vqz
