#include "Common/FastMemcpy.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace Common {

void FastMemcpyScalar(void* dst, const void* src, size_t bytes)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < bytes; ++i)
        d[i] = s[i];
}

void FastMemcpy(void* dst, const void* src, size_t bytes)
{
#if defined(__SSE2__)
    if (bytes <= 32) {
        FastMemcpyScalar(dst, src, bytes);
        return;
    }
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // Up to the destination's first 16-byte boundary.
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    FastMemcpyScalar(d, s, head);
    d += head;
    s += head;
    bytes -= head;
    // Aligned stores; the source is read unaligned, which costs nothing on
    // current processors and never reads outside the source range.
    const size_t blocks = bytes / 16;
    for (size_t i = 0; i < blocks; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(d) + i,
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s) + i));
    FastMemcpyScalar(d + blocks * 16, s + blocks * 16, bytes - blocks * 16);
#else
    FastMemcpyScalar(dst, src, bytes);
#endif
}

} // namespace Common
} // namespace vqz
