// The memory that the off-screen layers of one page may hold at one time.
//
// Transparency groups, soft masks and tiling-pattern tiles each draw into a
// buffer of their own, and they nest: a group inside a group inside a soft
// mask holds three layers at once. The page renderer and the nested
// renderers made from it share one budget; a layer that would take it past
// its limit is refused with an exception (the element is reported and
// skipped) instead of allocating without bound.
#pragma once

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"

#include <cstdint>
#include <cstring>

namespace vqz {
namespace PDF {

struct LayerBudget {
    // Beyond the output itself: room for several nested page-sized groups
    // (kOutputs times the output, and never less than kMinLimit).
    static constexpr uint64_t kMinLimit = uint64_t{512} << 20;
    static constexpr uint64_t kOutputs = 6;

    uint64_t used = 0;
    uint64_t limit = kMinLimit;
    // The bytes of the page's pixels drawn at once (a strip of the page,
    // whose rows --max_memory bounds).
    uint64_t page = 0;
};

// Holds `bytes` of a budget for its lifetime.
class LayerReservation {
public:
    LayerReservation(LayerBudget& budget, uint64_t bytes) : m_budget(budget), m_bytes(bytes)
    {
        VQZ_CHECK(bytes <= budget.limit && budget.used <= budget.limit - bytes,
                  "Not enough memory for the nested layers of transparency groups, soft masks and patterns");
        m_budget.used += bytes;
    }
    ~LayerReservation() { m_budget.used -= m_bytes; }
    LayerReservation(const LayerReservation&) = delete;
    LayerReservation& operator=(const LayerReservation&) = delete;

private:
    LayerBudget& m_budget;
    uint64_t m_bytes;
};

// A zero-filled, 16-byte aligned layer of `bytes` bytes, held against a
// budget for its lifetime.
class Layer {
public:
    Layer(LayerBudget& budget, uint64_t bytes) : m_hold(budget, bytes)
    {
        VQZ_CHECK(bytes <= UINT32_MAX, "A layer of %llu bytes is too large", static_cast<unsigned long long>(bytes));
        m_buffer.Resize(static_cast<uint32_t>(bytes));
        if (bytes > 0)
            std::memset(m_buffer.Data(), 0, static_cast<size_t>(bytes));
    }
    uint8_t* Data() { return m_buffer.Data(); }

private:
    LayerReservation m_hold;
    Common::AlignedBuffer m_buffer;
};

} // namespace PDF
} // namespace vqz
