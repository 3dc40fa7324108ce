// Reads several input filters one after the other as one stream. The members
// stay owned by the caller and must outlive the chained filter.
#pragma once

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class ChainedFilter : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 2048;

    ChainedFilter(Filter* const* members, uint32_t count);

    const char* GetName() const override { return "ChainedFilter"; }
    void Flush() override {}
    uint64_t Process() override;

private:
    Filter* const* mp_members;
    uint32_t m_member_count;
    uint32_t m_current = 0;
};

} // namespace Filters
} // namespace vqz
