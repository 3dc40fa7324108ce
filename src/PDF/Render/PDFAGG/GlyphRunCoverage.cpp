#include "PDF/Render/PDFAGG/GlyphRunCoverage.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqz {
namespace PDF {

namespace {

// Bytes read and written in one step when adding covers.
constexpr int kBlock = 16;
// The bytes of n whole blocks.
constexpr int64_t BlockBytes(int64_t n) { return (n + kBlock - 1) / kBlock * kBlock; }

// dst[i] += src[i] for n bytes, saturated at 255, byte by byte.
void AddSaturated(uint8_t* dst, const uint8_t* src, int n)
{
    for (int i = 0; i < n; ++i) {
        const unsigned sum = unsigned{dst[i]} + src[i];
        dst[i] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    }
}

// The same in whole blocks: BlockBytes(n) bytes of src are read and of dst
// read and written, dst taking zeros past n (it keeps its bytes there).
void AddSaturatedBlocks(uint8_t* dst, const uint8_t* src, int n)
{
#if defined(__SSE2__)
    alignas(16) static const uint8_t kKeep[2 * kBlock] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                          255, 255, 255, 255, 255, 255, 255, 255};
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, s));
    }
    if (i < n) {
        const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + kBlock - (n - i)));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, s));
    }
#else
    AddSaturated(dst, src, n);
#endif
}

} // namespace

void GlyphRunCoverage::Begin(int x1, int y1, int x2, int y2)
{
    Clear();
    m_clip_x1 = x1;
    m_clip_y1 = y1;
    m_clip_x2 = x2;
    m_clip_y2 = y2;
}

void GlyphRunCoverage::SetGamma(const uint8_t gamma[256], uint64_t version)
{
    std::memcpy(m_gamma, gamma, sizeof(m_gamma));
    m_linear = true;
    for (int i = 0; i < 256 && m_linear; ++i)
        m_linear = m_gamma[i] == i;
    m_has_gamma = true;
    m_gamma_version = version;
}

void GlyphRunCoverage::Clear()
{
    m_places.clear();
    m_owned_used = 0;
    m_x1 = m_y1 = INT_MAX;
    m_x2 = m_y2 = INT_MIN;
}

GlyphMask& GlyphRunCoverage::MakeOwnedMask()
{
    if (m_owned_used == m_owned.size())
        m_owned.emplace_back();
    return m_owned[m_owned_used++];
}

void GlyphRunCoverage::Add(const GlyphMask& mask, int x, int y)
{
    // The stretch of the mask inside the clip box, in 64 bits: a placement
    // may lie anywhere.
    const int64_t left = std::max<int64_t>(x, m_clip_x1);
    const int64_t top = std::max<int64_t>(y, m_clip_y1);
    const int64_t right = std::min<int64_t>(int64_t{x} + mask.width, m_clip_x2);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + mask.height, m_clip_y2);
    if (left >= right || top >= bottom)
        return;
    Place p;
    p.covers = mask.covers.data() + (top - y) * mask.width + (left - x);
    p.stride = mask.width;
    p.x = static_cast<int32_t>(left);
    p.y = static_cast<int32_t>(top);
    p.width = static_cast<int32_t>(right - left);
    p.height = static_cast<int32_t>(bottom - top);
    // Rows whose blocks of covers end within the mask's.
    const int64_t left_after = static_cast<int64_t>(mask.covers.size()) - (p.covers - mask.covers.data());
    const int64_t spare = left_after - BlockBytes(p.width);
    p.block_rows = spare < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(spare / p.stride + 1, p.height));
    m_places.push_back(p);
    m_x1 = std::min(m_x1, p.x);
    m_y1 = std::min(m_y1, p.y);
    m_x2 = std::max(m_x2, p.x + p.width - 1);
    m_y2 = std::max(m_y2, p.y + p.height - 1);
}

bool GlyphRunCoverage::rewind_scanlines()
{
    if (m_places.empty())
        return false;
    m_width = int64_t{m_x2} - m_x1 + 1;
    const int64_t height = int64_t{m_y2} - m_y1 + 1;
    const size_t bytes = static_cast<size_t>(m_width * height);
    if (bytes > m_capacity) {
        // Not zeroed: only the columns each row is given are cleared below.
        // A block of covers added at the end of the last row reaches past it.
        m_buffer.reset(new uint8_t[bytes + kBlock]);
        m_capacity = bytes;
    }
    m_row_x1.assign(static_cast<size_t>(height), INT_MAX);
    m_row_x2.assign(static_cast<size_t>(height), INT_MIN);
    for (const Place& p : m_places) {
        for (int r = p.y - m_y1, end = r + p.height; r < end; ++r) {
            m_row_x1[r] = std::min(m_row_x1[r], p.x);
            m_row_x2[r] = std::max(m_row_x2[r], p.x + p.width);
        }
    }
    for (int r = 0; r < height; ++r)
        if (m_row_x1[r] < m_row_x2[r])
            std::memset(RowPointer(m_y1 + r) + m_row_x1[r], 0, static_cast<size_t>(m_row_x2[r] - m_row_x1[r]));
    for (const Place& p : m_places) {
        const uint8_t* src = p.covers;
        int r = 0;
        for (; r < p.block_rows; ++r, src += p.stride)
            AddSaturatedBlocks(RowPointer(p.y + r) + p.x, src, p.width);
        for (; r < p.height; ++r, src += p.stride)
            AddSaturated(RowPointer(p.y + r) + p.x, src, p.width);
    }
    m_row = m_y1;
    return true;
}

} // namespace PDF
} // namespace vqz
