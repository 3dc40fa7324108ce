// A string stream that keeps up to N - 1 bytes of content inside the object
// and moves to a 16-byte-aligned heap block beyond that.
#pragma once

#include "Common/SmallAlignedArray.h"
#include "Common/StringStream.h"

#include <algorithm>

namespace vqz {

template <uint32_t N>
class FlexStringStream final : public iStringStream {
public:
    FlexStringStream() = default;
    FlexStringStream(const FlexStringStream&) = delete;
    FlexStringStream& operator=(const FlexStringStream&) = delete;

    // Throws BadAllocException when the content would pass 2 GiB or the
    // 32-bit length would wrap around; the content is then unchanged.
    BufferView Grow(uint32_t n) override
    {
        const uint32_t old = m_array.Size();
        using Array = Common::SmallAlignedArray<N>;
        Array::CheckNeeded(uint64_t(old) + n + 1);
        const uint32_t size = old + n;
        m_array.Reserve(old, size + 1);
        m_array.Resize(size);
        return {reinterpret_cast<char*>(m_array.Data()) + old, n};
    }

    void Shrink(uint32_t n) override { m_array.Resize(m_array.Size() - std::min(m_array.Size(), n)); }

    BufferView GetBuffer() override { return {reinterpret_cast<char*>(m_array.Data()), m_array.Size()}; }

    void Clear() override { m_array.Clear(); }

    BufferView Extend(uint32_t n) override { return Grow(n); }

    // The storage in use: N bytes inline, or the heap block's capacity.
    uint32_t GetCapacity() const { return m_array.Capacity(); }
    bool IsInline() const { return m_array.IsInline(); }

private:
    Common::SmallAlignedArray<N> m_array;
};

} // namespace vqz
