#include "Filters/Jbig2Encoder.h"

#include "Common/Exception.h"
#include "Filters/MQEncoder.h"

#include <cstring>

namespace vqz {
namespace Filters {

namespace {

// Segment types.
constexpr uint8_t kImmediateGenericRegion = 38;
constexpr uint8_t kPageInformation = 48;

// Context of the typical-prediction flag for template 0.
constexpr uint32_t kTypicalContext0 = 0x9B25;
// Pixels of margin on each side of an unpacked row, so that the template
// never reads outside it.
constexpr size_t kMargin = 4;

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A segment header without referred-to segments, associated with page 1,
// followed by `data`.
void PutSegment(std::vector<uint8_t>& out, uint32_t number, uint8_t type,
                const std::vector<uint8_t>& data) {
    PutBE32(out, number);
    out.push_back(type);
    out.push_back(0); // no referred-to segments, none retained
    out.push_back(1); // page association
    PutBE32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Row `y` as one byte per pixel, with kMargin zero pixels on both sides.
void Unpack(const uint8_t* row, uint32_t width, std::vector<uint8_t>& dest) {
    for (uint32_t x = 0; x < width; ++x)
        dest[kMargin + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
}

} // namespace

std::vector<uint8_t> EncodeGenericRegion(uint32_t width, uint32_t height, const uint8_t* bits,
                                         size_t stride) {
    MQEncoder mq;
    std::vector<MQEncoder::Context> cx(65536);
    const size_t padded = width + 2 * kMargin;
    // Rows y-2, y-1 and y, unpacked.
    std::vector<uint8_t> r2(padded, 0), r1(padded, 0), cur(padded, 0);
    int ltp = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        Unpack(row, width, cur);
        // A row equal to the one above is coded with a single decision; the
        // row above the first one is white.
        bool same;
        if (y == 0) {
            same = true;
            for (size_t x = 0; x < width && same; ++x)
                same = cur[kMargin + x] == 0;
        } else {
            same = std::memcmp(cur.data() + kMargin, r1.data() + kMargin, width) == 0;
        }
        mq.Encode(cx[kTypicalContext0], (same ? 1 : 0) ^ ltp);
        ltp = same ? 1 : 0;
        if (!same) {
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
    return mq.Finish();
}

Jbig2Encoder::Jbig2Encoder(float threshold, float weight)
    : m_threshold(threshold), m_weight(weight) {}

void Jbig2Encoder::AddPage(uint32_t width, uint32_t height, const uint8_t* bits, size_t stride) {
    VQZ_CHECK(width > 0 && height > 0 && width < 0x80000000u && height < 0x80000000u,
              "JBIG2 encoder: the page size is not usable");
    VQZ_CHECK(bits && stride >= (static_cast<size_t>(width) + 7) / 8,
              "JBIG2 encoder: the page rows are shorter than its width");
    std::vector<uint8_t> page;
    std::vector<uint8_t> info;
    PutBE32(info, width);
    PutBE32(info, height);
    PutBE32(info, 0); // resolutions unknown
    PutBE32(info, 0);
    info.push_back(0x01); // eventually lossless, default pixel white, OR
    info.push_back(0);    // not striped
    info.push_back(0);
    PutSegment(page, 0, kPageInformation, info);

    std::vector<uint8_t> region;
    PutBE32(region, width);
    PutBE32(region, height);
    PutBE32(region, 0); // at the page's origin
    PutBE32(region, 0);
    region.push_back(0); // OR
    region.push_back(0x08); // arithmetic, template 0, typical prediction
    // The adaptive pixels of template 0 at their usual places.
    for (int8_t at : {int8_t(3), int8_t(-1), int8_t(-3), int8_t(-1), int8_t(2), int8_t(-2),
                      int8_t(-2), int8_t(-2)})
        region.push_back(static_cast<uint8_t>(at));
    const std::vector<uint8_t> code = EncodeGenericRegion(width, height, bits, stride);
    region.insert(region.end(), code.begin(), code.end());
    PutSegment(page, 1, kImmediateGenericRegion, region);
    m_pages.push_back(std::move(page));
}

std::vector<uint8_t> Jbig2Encoder::PagesComplete() { return {}; }

std::vector<uint8_t> Jbig2Encoder::ProducePage(size_t index) {
    VQZ_CHECK(index < m_pages.size(), "JBIG2 encoder: no page %zu", index);
    return m_pages[index];
}

} // namespace Filters
} // namespace vqz
