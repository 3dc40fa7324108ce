// A sink that only counts: the length data would have when written through a
// chain is the Count() of a CountFilter at its bottom after Flush().
#pragma once

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class CountFilter : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 2048;

    CountFilter() : BufFilter(nullptr, kBufferSize, false) {}

    const char* GetName() const override { return "CountFilter"; }
    void Flush() override {}
    // Counts n bytes; the window stays the whole buffer, so what is written
    // is discarded.
    void Consume(uint64_t n) override { m_count += n; }
    uint64_t Process() override { return m_avail; }
    uint64_t Tell() override { return m_count; }
};

} // namespace Filters
} // namespace vqz
