#include "Common/LargeBufferPool.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"

namespace vqz {
namespace Common {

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
    // Smallest fit; the first of equal capacities wins; an exact fit ends the scan.
    int64_t best = -1;
    uint64_t best_capacity = 0;
    for (uint32_t i = 0; i < m_free.size(); ++i) {
        const uint64_t c = m_slots[m_free[i]].Capacity();
        if (c >= n && (best < 0 || c < best_capacity)) {
            best = i;
            best_capacity = c;
            if (c == n)
                return best;
        }
    }
    if (best >= 0)
        return best;

    // Largest non-empty buffer below the request: it is grown, which keeps
    // the number of large blocks low.
    for (uint32_t i = 0; i < m_free.size(); ++i) {
        const uint64_t c = m_slots[m_free[i]].Capacity();
        if (c > 0 && c <= n && (best < 0 || c > best_capacity)) {
            best = i;
            best_capacity = c;
            if (c == n)
                return best;
        }
    }
    if (best >= 0)
        return best;

    // An emptied slot (after FreeUnused) before a new one, so that repeated
    // acquire/free cycles do not grow the slot array without bound.
    for (uint32_t i = 0; i < m_free.size(); ++i)
        if (m_slots[m_free[i]].Capacity() == 0)
            return i;
    return -1;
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
