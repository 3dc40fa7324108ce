// A Type 1 font program in segmented binary form.
#pragma once

#include "Bytes.h"

#include <cstddef>

namespace vqz::ResGen {

// Sizes of the segments of a segmented Type 1 program (segments 0x80 0x01 of
// clear text, 0x80 0x02 of encrypted binary data, each with a 32-bit
// little-endian length, closed by 0x80 0x03).
struct Type1Parts {
    size_t clearText = 0;  // clear-text segments before the first encrypted one
    size_t encrypted = 0;  // the encrypted segments
};

// Checks the segment structure of `program` (every length within the data,
// at least one clear-text and one encrypted segment, closed by the end
// segment) and returns the sizes of its parts.
Type1Parts ReadType1Parts(const Bytes& program);

} // namespace vqz::ResGen
