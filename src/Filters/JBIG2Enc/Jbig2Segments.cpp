/*
 * Writes the pieces of a JBIG2 embedded stream: big-endian fields, segment headers, page and
 * region descriptions, and arithmetic-coded integers and symbol numbers. Each segment's data is
 * built in a vector of its own first, because PutSegment puts the length ahead of it. The integer
 * and symbol coders choose an adaptive context from the bits already coded for the current value,
 * so a decoder must read the values in the same order.
 */
#include "Filters/JBIG2Enc/Jbig2Segments.h"

#include <iterator>

namespace vqz {
namespace JBIG2Enc {

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutTemplate0At(std::vector<uint8_t>& out) {
    // Four x, y pairs relative to the pixel being coded; negative values go out as two's
    // complement bytes, -1 as 0xFF.
    constexpr int8_t kAt[8] = {3, -1, -3, -1, 2, -2, -2, -2};
    for (int8_t at : kAt)
        out.push_back(static_cast<uint8_t>(at));
}

void PutSegment(std::vector<uint8_t>& out, uint32_t number, uint8_t type, uint8_t page,
                const std::vector<uint8_t>& data, const uint32_t* referred) {
    PutBE32(out, number);
    out.push_back(type);
    // The count sits in the top three bits, so 0x20 means one segment.
    out.push_back(referred ? 0x20 : 0x00); // count of referred-to segments
    // One byte, the size the format uses while the referring segment's own number is at most 256.
    if (referred)
        out.push_back(static_cast<uint8_t>(*referred));
    out.push_back(page);
    PutBE32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

void PutRegionInfo(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
    PutBE32(out, width);
    PutBE32(out, height);
    // Offset 0, 0 and operator OR: the region starts at the page's top-left corner.
    PutBE32(out, 0);
    PutBE32(out, 0);
    out.push_back(0);
}

void PutPageInfo(std::vector<uint8_t>& out, uint32_t number, uint32_t width, uint32_t height) {
    std::vector<uint8_t> info;
    PutBE32(info, width);
    PutBE32(info, height);
    PutBE32(info, 0); // resolutions unknown
    PutBE32(info, 0);
    info.push_back(0x01); // eventually lossless, default pixel white, OR
    info.push_back(0);    // not striped
    info.push_back(0);
    PutSegment(out, number, kPageInformation, 1, info);
}

void PutGenericRegion(std::vector<uint8_t>& out, uint32_t number, uint32_t width,
                      uint32_t height, const uint8_t* bits, size_t stride) {
    std::vector<uint8_t> region;
    PutRegionInfo(region, width, height);
    region.push_back(0x08); // arithmetic, template 0, typical prediction
    PutTemplate0At(region);
    MQEncoder mq;
    Contexts cx(kTemplate0Contexts);
    CodeGeneric(mq, cx, width, height, true, [&](uint32_t y, uint8_t* dest) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        // One byte per pixel from packed bits: x = 10 is byte 1, shifted right by 5.
        for (uint32_t x = 0; x < width; ++x)
            dest[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    });
    const std::vector<uint8_t> code = mq.Finish();
    region.insert(region.end(), code.begin(), code.end());
    PutSegment(out, number, kImmediateGenericRegion, 1, region);
}

// Codes a sign, a prefix of ones naming the range, then the distance from the range's base. For
// -25: sign 1, prefix 110 (base 20), then 5 in six bits, 000101.
void IntCoder::Encode(MQEncoder& mq, int64_t value) {
    struct Range {
        uint32_t prefix_ones;
        uint32_t bits;
        int64_t base;
    };
    static constexpr Range kRanges[] = {{0, 2, 0},  {1, 4, 4},    {2, 6, 20},
                                        {3, 8, 84}, {4, 12, 340}, {5, 32, 4436}};
    m_prev = 1;
    const int64_t magnitude = value < 0 ? -value : value;
    Bit(mq, value < 0 ? 1 : 0);
    size_t r = 0;
    while (r + 1 < std::size(kRanges) && magnitude >= kRanges[r + 1].base)
        ++r;
    for (uint32_t i = 0; i < kRanges[r].prefix_ones; ++i)
        Bit(mq, 1);
    // The last range has no closing 0, as five ones already identify it.
    if (kRanges[r].prefix_ones < 5)
        Bit(mq, 0);
    const uint64_t rest = static_cast<uint64_t>(magnitude - kRanges[r].base);
    for (uint32_t i = kRanges[r].bits; i-- > 0;)
        Bit(mq, static_cast<int>((rest >> i) & 1));
}

void IntCoder::EncodeOOB(MQEncoder& mq) {
    m_prev = 1;
    // This reads as minus zero, which Encode cannot produce because it gives 0 a positive sign.
    for (int b : {1, 0, 0, 0})
        Bit(mq, b);
}

void IntCoder::Bit(MQEncoder& mq, int bit) {
    mq.Encode(m_cx[m_prev], bit);
    // A leading 1 marks how many bits came before; from 256 on, only the last eight are kept below
    // it, so the index stays under 512.
    m_prev = m_prev < 256 ? (m_prev << 1) | bit : (((m_prev << 1) | bit) & 511) | 256;
}

// Highest bit first, the context being a 1 followed by the bits so far: id 5 in three bits uses
// contexts 1, 3 and 6. A length of 0 codes nothing.
void SymbolIdCoder::Encode(MQEncoder& mq, uint32_t id) {
    uint32_t prev = 1;
    for (uint32_t i = m_length; i-- > 0;) {
        const int bit = static_cast<int>((id >> i) & 1);
        mq.Encode(m_cx[prev], bit);
        prev = (prev << 1) | static_cast<uint32_t>(bit);
    }
}

} // namespace JBIG2Enc
} // namespace vqz
