// The base of every concrete filter: a window over a byte buffer.
//
// Input: the window holds the bytes not yet read, and is refilled by Process()
// when it is empty. Output: the window is the free room after what was written,
// and Process() drains the buffer when it is full. A subclass implements
// Process(), Flush() and GetName().
#pragma once

#include "Filters/Filter.h"

namespace vqz {
namespace Filters {

class BufFilter : public Filter {
public:
    // Takes `attached` (may be empty). Without `external_buffer` a buffer of
    // `buffer_size` bytes is allocated and owned, zeroed unless `zero_fill` is
    // false (for filters that never expose a byte they did not put there);
    // with one, that block is used and never freed. An input filter starts
    // empty, an output filter with its whole buffer free.
    BufFilter(std::unique_ptr<Filter> attached, uint64_t buffer_size, bool is_input,
              uint8_t* external_buffer = nullptr, bool zero_fill = true);
    ~BufFilter() override;

    uint8_t* Begin() override;
    uint64_t Size() override;
    void Consume(uint64_t n) override;
    uint64_t Count() override { return m_count; }
    uint64_t SetCount(uint64_t n) override;
    bool IsInputFilter() const override { return m_is_input; }

    // Counter to 0; an input window becomes empty (refilled on the next read),
    // an output window gets the whole buffer free.
    virtual void ResetBuffer();

protected:
    // An empty window is refilled (input) or drained (output) through
    // Process(), and starts again at the buffer start.
    void RefillIfEmpty();
    // For seekable inputs that deliver exactly n more bytes: the bytes still
    // in the window count towards n, and `limit` receives what later refills
    // may deliver.
    void LimitDelivery(uint64_t n, uint64_t& limit);
    // The target of Seek(offset, origin) from `current` in data of `size`
    // bytes; any other origin keeps `current`. False when it overflows.
    static bool SeekTarget(uint64_t current, uint64_t size, int64_t offset, ReferencePos origin,
                           int64_t& target);

    bool m_is_input;
    bool m_own_buffer;
    uint8_t* mp_buf_begin;
    uint8_t* mp_buf_end;
    uint64_t m_buf_size;
    uint8_t* mp_pos;
    uint64_t m_avail;
    uint64_t m_count = 0;
};

// Marks "no limit" in the stream-length limits of seekable inputs.
inline constexpr uint64_t kNoLimit = ~uint64_t(0);

} // namespace Filters
} // namespace vqz
