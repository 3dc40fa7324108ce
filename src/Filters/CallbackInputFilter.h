// An input whose bytes are produced chunk by chunk on demand: whenever the
// window is empty, a callback is asked for the next chunk. Used to hand an
// image to a writer while it is still being made, a few rows at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "Filters/Filter.h"

namespace vqz {
namespace Filters {

class CallbackInputFilter : public Filter {
public:
    // Sets data and size to the next chunk, which stays valid and unchanged
    // until the callback is called again, and returns true; returns false
    // at the end of the data (for good).
    using NextChunk = std::function<bool(const uint8_t*& data, uint64_t& size)>;

    explicit CallbackInputFilter(NextChunk next) : m_next(std::move(next)) {}

    const char* GetName() const override { return "CallbackInputFlt"; }
    uint8_t* Begin() override;
    uint64_t Size() override;
    void Consume(uint64_t n) override;
    uint64_t Count() override { return m_count; }
    uint64_t SetCount(uint64_t n) override;
    void Flush() override {}
    bool IsInputFilter() const override { return true; }
    // Asks for chunks until one has bytes; 0 at the end of the data.
    uint64_t Process() override;

private:
    NextChunk m_next;
    const uint8_t* mp_pos = nullptr;
    uint64_t m_avail = 0;
    uint64_t m_count = 0;
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
