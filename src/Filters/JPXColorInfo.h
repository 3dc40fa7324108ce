// What the header of JPEG 2000 data says about the colour of its image,
// read from the bytes without decoding: the component count of the
// codestream (its SIZ marker) and, in a JP2 file, whether the colour box
// names CMYK (enumerated colour space 12). The image accessor uses it to
// decide which colour space the decoded components are drawn through.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {

class Filter;

struct JPXColorInfo {
    int32_t components = 0;  // of the codestream
    bool jp2 = false;        // a JP2 file (with header boxes), not a raw codestream
    bool cmyk = false;       // the first colour box of the JP2 header names CMYK
};

// Reads `size` bytes from the start of the data, which may be cut short
// anywhere past the codestream's SIZ marker. False when they hold no
// readable SIZ marker (also for a Motion JPEG 2000 file).
bool ReadJPXColorInfo(const uint8_t* data, size_t size, JPXColorInfo& info);

// The same from `filter` (borrowed, read from its current position): its
// first bytes, or all of it when the header lies further in. Never throws.
bool JPXReadColorInfo(Filter& filter, JPXColorInfo& info) noexcept;

} // namespace Filters
} // namespace vqz
