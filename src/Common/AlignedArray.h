// The growable array of the foundation, over a 16-byte aligned buffer.
//
// Growth: an array without storage first takes as many elements as fit in 128
// bytes; after that the capacity doubles (and doubles again until the needed
// count fits). Elements move across in order when the storage grows, so
// pointers to elements are invalidated by growth. Elements whose alignment
// exceeds 16 bytes are not supported. Throws BadAllocException when the
// storage cannot be had or its byte size would not fit 32 bits.
#pragma once

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace vqz {
namespace Common {

template <typename T>
class AlignedArray {
    static_assert(alignof(T) <= AlignedBuffer::kAlignment, "element alignment above 16 bytes");

public:
    AlignedArray() = default;
    ~AlignedArray() { clear(); }
    AlignedArray(AlignedArray&& other) noexcept
    {
        m_buffer.Swap(other.m_buffer);
        std::swap(m_count, other.m_count);
    }
    AlignedArray& operator=(AlignedArray&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_buffer.Free();
            m_buffer.Swap(other.m_buffer);
            std::swap(m_count, other.m_count);
        }
        return *this;
    }
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;

    uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    uint32_t capacity() const { return m_buffer.Capacity() / sizeof(T); }

    T* data() { return reinterpret_cast<T*>(m_buffer.Data()); }
    const T* data() const { return reinterpret_cast<const T*>(m_buffer.Data()); }
    T& operator[](uint32_t i) { return data()[i]; }
    const T& operator[](uint32_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + m_count; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_count; }
    T& back() { return data()[m_count - 1]; }

    // Makes room for at least `count` elements, growing by the rule above.
    void reserve(uint32_t count)
    {
        if (count <= capacity())
            return;
        uint64_t new_capacity = capacity() == 0 ? InitialCapacity() : uint64_t(capacity()) * 2;
        while (new_capacity < count)
            new_capacity *= 2;
        const uint64_t bytes = new_capacity * sizeof(T);
        if (bytes > 0xFFFFFFFFull)
            throw BadAllocException("bytes <= 0xFFFFFFFF", __LINE__, __FILE__, VQZ_FUNCTION_NAME,
                                    "Bad Allocation", BadAllocCode(bytes));
        AlignedBuffer grown(static_cast<uint32_t>(bytes));
        T* target = reinterpret_cast<T*>(grown.Data());
        T* source = data();
        for (uint32_t i = 0; i < m_count; ++i) {
            new (target + i) T(std::move(source[i]));
            source[i].~T();
        }
        m_buffer.Swap(grown);
    }

    void push_back(const T& value)
    {
        if (m_count == capacity()) {
            T copy(value);  // value may live in this array
            reserve(m_count + 1);
            new (data() + m_count) T(std::move(copy));
        } else {
            new (data() + m_count) T(value);
        }
        ++m_count;
    }

    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        reserve(m_count + 1);
        T* slot = new (data() + m_count) T(std::forward<Args>(args)...);
        ++m_count;
        return *slot;
    }

    void pop_back()
    {
        --m_count;
        data()[m_count].~T();
    }

    // Removes element i by moving the last element into its place.
    void erase_unordered(uint32_t i)
    {
        if (i + 1 != m_count)
            data()[i] = std::move(back());
        pop_back();
    }

    // Destroys the elements, last first; the storage stays.
    void clear()
    {
        while (m_count > 0)
            pop_back();
    }

private:
    static constexpr uint64_t InitialCapacity()
    {
        return sizeof(T) >= 128 ? 1 : 128 / sizeof(T);
    }

    AlignedBuffer m_buffer;
    uint32_t m_count = 0;
};

} // namespace Common
} // namespace vqz
