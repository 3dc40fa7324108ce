#include "Common/LargeBufferPool.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"

#include <atomic>
#include <cstring>

namespace vqz {
namespace Common {

namespace {
std::atomic<int> g_fill_for_testing{-1};
} // namespace

void LargeBufferPool::SetFillForTesting(int byte)
{
    g_fill_for_testing.store(byte < 0 ? -1 : (byte & 0xFF), std::memory_order_relaxed);
}

LargeBufferPool::~LargeBufferPool()
{
    m_slots.clear();  // last slot first
}

uint64_t LargeBufferPool::TotalCapacity() const
{
    uint64_t total = 0;
    for (const LargeBuffer& b : m_slots)
        total += b.Capacity();
    return total;
}

int64_t LargeBufferPool::ChooseFree(uint64_t n) const
{
    // The first free slot whose capacity `fits` and that no earlier one beats
    // (`better`); an exact fit ends the scan.
    auto scan = [&](auto fits, auto better) {
        int64_t best = -1;
        uint64_t best_capacity = 0;
        for (uint32_t i = 0; i < m_free.size(); ++i) {
            const uint64_t c = m_slots[m_free[i]].Capacity();
            if (fits(c) && (best < 0 || better(c, best_capacity))) {
                best = i;
                best_capacity = c;
                if (c == n)
                    break;
            }
        }
        return best;
    };

    // Smallest buffer that is large enough.
    int64_t best = scan([&](uint64_t c) { return c >= n; },
                        [](uint64_t c, uint64_t b) { return c < b; });
    // Else the largest non-empty buffer below the request: it is grown, which
    // keeps the number of large blocks low.
    if (best < 0)
        best = scan([&](uint64_t c) { return c > 0 && c <= n; },
                    [](uint64_t c, uint64_t b) { return c > b; });
    // Else an emptied slot (after FreeUnused) before a new one, so that
    // repeated acquire/free cycles do not grow the slot array without bound.
    if (best < 0)
        best = scan([](uint64_t c) { return c == 0; }, [](uint64_t, uint64_t) { return false; });
    return best;
}

std::pair<uint8_t*, uint64_t> LargeBufferPool::Acquire(uint64_t num_bytes)
{
    if (num_bytes > UINT64_MAX - (kSizeGranularity - 1))  // rounding up would wrap
        throw BadAllocException("num_bytes <= UINT64_MAX - 4095", __LINE__, __FILE__,
                                VQZ_FUNCTION_NAME, "Bad Allocation", BadAllocCode(num_bytes));
    const uint64_t rounded = CheckedAlignUp<uint64_t>(num_bytes, kSizeGranularity);
    // Room in both lists first, so that moving a slot between them cannot fail.
    m_used.reserve(m_used.size() + 1);
    m_free.reserve(m_slots.size() + 1);
    uint32_t slot;
    const int64_t chosen = ChooseFree(num_bytes);
    if (chosen >= 0) {
        slot = m_free[static_cast<uint32_t>(chosen)];
        m_free.erase_unordered(static_cast<uint32_t>(chosen));
    } else {
        slot = m_slots.size();
        m_slots.emplace_back(LargeBuffer::kDefaultHeapLimit);
    }
    m_used.push_back(slot);
    LargeBuffer& buffer = m_slots[slot];
    try {
        if (buffer.Capacity() < num_bytes)
            buffer.Allocate(rounded);
    } catch (...) {
        // Not handed out: the (now empty) slot is available again.
        m_used.pop_back();
        m_free.push_back(slot);
        throw;
    }
    if (const int fill = g_fill_for_testing.load(std::memory_order_relaxed); fill >= 0)
        std::memset(buffer.Data(), fill, static_cast<size_t>(buffer.Capacity()));
    return {buffer.Data(), num_bytes};
}

void LargeBufferPool::ReleaseAll()
{
    m_free.reserve(m_slots.size());
    for (uint32_t i = m_used.size(); i > 0; --i)
        m_free.push_back(m_used[i - 1]);
    m_used.clear();
}

void LargeBufferPool::FreeUnused()
{
    for (uint32_t slot : m_free)
        m_slots[slot].Free();
}

} // namespace Common
} // namespace vqz
