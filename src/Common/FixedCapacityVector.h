// A vector whose capacity is set explicitly by Reset and never grows by
// itself. The storage is one block aligned to `Align` bytes (or the element's
// own alignment when larger). Elements may be polymorphic: they are destroyed
// through their (virtual) destructors, last first.
//
//   FixedCapacityVector<SliceRenderer> renderers;
//   renderers.Reset(threads);
//   for (...) renderers.push_back(SliceRenderer(...));  // throws when full
#pragma once

#include "Common/AlignedBuffer.h"
#include "Common/CheckedMath.h"
#include "Common/Exception.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace vqz {
namespace Common {

template <typename T, size_t Align = 16>
class FixedCapacityVector {
public:
    static constexpr size_t kAlignment = Align > alignof(T) ? Align : alignof(T);

    FixedCapacityVector() = default;
    ~FixedCapacityVector()
    {
        Reset(0);
        FreeBlock();
    }
    FixedCapacityVector(const FixedCapacityVector&) = delete;
    FixedCapacityVector& operator=(const FixedCapacityVector&) = delete;

    // Destroys every element (last first) and makes the capacity at least
    // `count`: a smaller block is replaced by one of exactly `count` elements.
    // Throws BadAllocException when the block cannot be had (the vector is
    // then empty with capacity 0).
    void Reset(size_t count)
    {
        while (m_size > 0) {
            --m_size;
            mp_begin[m_size].~T();
        }
        if (capacity() >= count)
            return;
        FreeBlock();
        const uint64_t bytes = CheckedMul<uint64_t>(count, sizeof(T));
        void* block = bytes > SIZE_MAX ? nullptr
                                       : ::operator new(static_cast<size_t>(bytes),
                                                        std::align_val_t(kAlignment), std::nothrow);
        if (!block)
            throw BadAllocException("block != 0", __LINE__, __FILE__, VQZ_FUNCTION_NAME,
                                    "Bad Allocation", BadAllocCode(bytes));
        mp_begin = static_cast<T*>(block);
        mp_end = mp_begin + count;
    }

    // Copy-constructs `value` at the end; throws "vector capacity exceeded"
    // (the vector unchanged) when full.
    void push_back(const T& value)
    {
        VQZ_CHECK(m_size<capacity(), "vector capacity exceeded");
        new (mp_begin + m_size) T(value);
        ++m_size;
    }

    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        VQZ_CHECK(m_size<capacity(), "vector capacity exceeded");
        T* slot = new (mp_begin + m_size) T(std::forward<Args>(args)...);
        ++m_size;
        return *slot;
    }

    size_t size() const { return m_size; }
    size_t capacity() const { return static_cast<size_t>(mp_end - mp_begin); }
    bool empty() const { return m_size == 0; }
    T& operator[](size_t i) { return mp_begin[i]; }
    const T& operator[](size_t i) const { return mp_begin[i]; }
    T* begin() { return mp_begin; }
    T* end() { return mp_begin + m_size; }
    const T* begin() const { return mp_begin; }
    const T* end() const { return mp_begin + m_size; }

private:
    void FreeBlock()
    {
        if (mp_begin)
            ::operator delete(mp_begin, std::align_val_t(kAlignment));
        mp_begin = mp_end = nullptr;
    }

    T* mp_begin = nullptr;
    T* mp_end = nullptr;
    uint64_t m_size = 0;
};

} // namespace Common
} // namespace vqz
