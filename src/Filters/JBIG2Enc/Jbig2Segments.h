// The pieces of an embedded JBIG2 stream that the encoder writes: segment
// headers, page information, region information, generic-region coding
// (template 0, arithmetic) and the integer and symbol-number coders of
// symbol dictionaries and text regions.
#pragma once

#include "Filters/JBIG2Enc/MQEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vqz {
namespace JBIG2Enc {

// Segment types.
constexpr uint8_t kSymbolDictionary = 0;
constexpr uint8_t kImmediateTextRegion = 6;
constexpr uint8_t kImmediateGenericRegion = 38;
constexpr uint8_t kPageInformation = 48;

using Contexts = std::vector<MQEncoder::Context>;

// Contexts of template 0 (16 pixels).
constexpr size_t kTemplate0Contexts = 65536;

void PutBE32(std::vector<uint8_t>& out, uint32_t v);
// The adaptive pixels of template 0 at their usual places.
void PutTemplate0At(std::vector<uint8_t>& out);
// A segment header (at most one referred-to segment, numbers below 256)
// followed by `data`. `page` 0 marks a segment of the shared data.
void PutSegment(std::vector<uint8_t>& out, uint32_t number, uint8_t type, uint8_t page,
                const std::vector<uint8_t>& data, const uint32_t* referred = nullptr);
// Region segment information: size, origin 0, 0, OR.
void PutRegionInfo(std::vector<uint8_t>& out, uint32_t width, uint32_t height);
// The page information segment of page 1 (resolution unknown, white
// default pixel, not striped).
void PutPageInfo(std::vector<uint8_t>& out, uint32_t number, uint32_t width, uint32_t height);
// An immediate lossless generic region segment of page 1 covering the page:
// packed rows, 1 for black (template 0, typical prediction).
void PutGenericRegion(std::vector<uint8_t>& out, uint32_t number, uint32_t width,
                      uint32_t height, const uint8_t* bits, size_t stride);

// Codes a bitmap with template 0 into `mq`; `unpack(y, dest)` writes row y
// as one byte (0 or 1) per pixel to dest[0 .. width). `cx` holds
// kTemplate0Contexts contexts and may be shared between bitmaps.
template <typename Unpack>
void CodeGeneric(MQEncoder& mq, Contexts& cx, uint32_t width, uint32_t height, bool typical,
                 Unpack unpack) {
    // Context of the typical-prediction flag for template 0.
    constexpr uint32_t kTypicalContext0 = 0x9B25;
    // Pixels of margin on each side of an unpacked row, so that the
    // template never reads outside it.
    constexpr size_t kMargin = 4;
    const size_t padded = width + 2 * kMargin;
    // Rows y-2, y-1 and y, unpacked; the rows above the bitmap are white.
    std::vector<uint8_t> r2(padded, 0), r1(padded, 0), cur(padded, 0);
    int ltp = 0;
    for (uint32_t y = 0; y < height; ++y) {
        unpack(y, cur.data() + kMargin);
        if (typical) {
            // A row equal to the one above is coded with a single decision.
            const bool same = std::memcmp(cur.data() + kMargin, r1.data() + kMargin, width) == 0;
            mq.Encode(cx[kTypicalContext0], (same ? 1 : 0) ^ ltp);
            ltp = same ? 1 : 0;
        }
        if (!ltp) {
            const uint8_t* c = cur.data() + kMargin;
            const uint8_t* p1 = r1.data() + kMargin;
            const uint8_t* p2 = r2.data() + kMargin;
            for (int64_t x = 0; x < static_cast<int64_t>(width); ++x) {
                const uint32_t context =
                    uint32_t(c[x - 1]) | uint32_t(c[x - 2]) << 1 | uint32_t(c[x - 3]) << 2 |
                    uint32_t(c[x - 4]) << 3 | uint32_t(p1[x + 3]) << 4 |
                    uint32_t(p1[x + 2]) << 5 | uint32_t(p1[x + 1]) << 6 | uint32_t(p1[x]) << 7 |
                    uint32_t(p1[x - 1]) << 8 | uint32_t(p1[x - 2]) << 9 |
                    uint32_t(p1[x - 3]) << 10 | uint32_t(p2[x + 2]) << 11 |
                    uint32_t(p2[x + 1]) << 12 | uint32_t(p2[x]) << 13 |
                    uint32_t(p2[x - 1]) << 14 | uint32_t(p2[x - 2]) << 15;
                mq.Encode(cx[context], c[x]);
            }
        }
        std::swap(r2, r1);
        std::swap(r1, cur);
    }
}

// The integer coder of one kind of value (its own 512 contexts).
class IntCoder {
public:
    IntCoder() : m_cx(512) {}
    void Encode(MQEncoder& mq, int64_t value);
    // The out-of-band value: "minus zero".
    void EncodeOOB(MQEncoder& mq);

private:
    void Bit(MQEncoder& mq, int bit);

    Contexts m_cx;
    uint32_t m_prev = 1;
};

// The coder of symbol numbers: `length` bits, most significant first.
class SymbolIdCoder {
public:
    explicit SymbolIdCoder(uint32_t length) : m_length(length), m_cx(size_t(2) << length) {}
    void Encode(MQEncoder& mq, uint32_t id);

private:
    uint32_t m_length;
    Contexts m_cx;
};

} // namespace JBIG2Enc
} // namespace vqz
