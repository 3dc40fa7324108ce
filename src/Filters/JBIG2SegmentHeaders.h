// The segment headers of a JBIG2 embedded stream, read without decoding, so
// that data the decoder must not be given can be refused before it starts
// and what the decoder did with each segment can be checked afterwards.
//
// A segment header holds the segment's number, its type, the segments it
// refers to (a short form for up to four, a long form with a count and
// retention flags for more), the page it belongs to (0 for global segments)
// and the length of its data. Regions and page information start their
// data with a width and a height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace Filters {

struct JBIG2Segment {
    uint32_t number = 0;
    uint8_t type = 0;
    uint32_t page = 0;
    // Of a region, or of the page for page information: the first two
    // numbers of the data, when the data hold them.
    bool has_size = false;
    uint32_t width = 0;
    uint32_t height = 0;
    // The data length is not given: a generic region that ends with its end
    // marker and its real height, of which `height` is only a bound.
    bool unknown_length = false;
};

// The segment types of the page information and of regions (text,
// halftone, generic and refinement; intermediate and immediate).
constexpr uint8_t kJBIG2PageInformation = 48;
bool IsJBIG2Region(uint8_t type);

// The segments of `data` in order, up to the first header that does not fit
// or the first segment whose data length is not given (that one included).
std::vector<JBIG2Segment> ReadJBIG2Segments(const uint8_t* data, size_t size);

} // namespace Filters
} // namespace vqz
