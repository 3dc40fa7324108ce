#include "Filters/JBIG2SegmentHeaders.h"

namespace vqz {
namespace Filters {

namespace {

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The data length of a segment whose end is found by scanning for its end
// marker (an immediate generic region).
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

} // namespace

bool IsJBIG2Region(uint8_t type) {
    switch (type) {
    case 4: case 6: case 7:     // text
    case 20: case 22: case 23:  // halftone
    case 36: case 38: case 39:  // generic
    case 40: case 42: case 43:  // refinement
        return true;
    default:
        return false;
    }
}

std::vector<JBIG2Segment> ReadJBIG2Segments(const uint8_t* data, size_t size) {
    std::vector<JBIG2Segment> segments;
    size_t pos = 0;
    while (data && size - pos >= 11) {
        JBIG2Segment s;
        s.number = Be32(data + pos);
        const uint8_t flags = data[pos + 4];
        s.type = flags & 0x3F;
        size_t at = pos + 5;
        // Referred-to segments: the count in the top three bits, or 7 there
        // and the count in the low 29 bits of a 32-bit field, followed by
        // one retention bit per referred segment and one for this segment.
        uint64_t referred = data[at] >> 5;
        if (referred == 7) {
            if (size - at < 4)
                break;
            referred = Be32(data + at) & 0x1FFFFFFF;
            at += 4 + (referred + 8) / 8;
        } else {
            at += 1;
        }
        const uint64_t number_bytes = s.number <= 256 ? 1 : s.number <= 65536 ? 2 : 4;
        const uint64_t page_bytes = (flags & 0x40) ? 4 : 1;
        if (at > size || (size - at) / number_bytes < referred)
            break;
        at += static_cast<size_t>(referred * number_bytes);
        if (size - at < page_bytes + 4)
            break;
        s.page = page_bytes == 4 ? Be32(data + at) : data[at];
        at += page_bytes;
        const uint32_t length = Be32(data + at);
        at += 4;
        if ((IsJBIG2Region(s.type) || s.type == kJBIG2PageInformation) && size - at >= 8) {
            s.has_size = true;
            s.width = Be32(data + at);
            s.height = Be32(data + at + 4);
        }
        s.unknown_length = length == kUnknownLength;
        segments.push_back(s);
        if (s.unknown_length || length > size - at)
            break;
        pos = at + length;
    }
    return segments;
}

} // namespace Filters
} // namespace vqz
