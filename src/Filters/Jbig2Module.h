// The JBIG2 page decoder behind JBIG2Decode, over jbig2dec.
//
// This is the only file that talks to jbig2dec. The library allocates
// through hooks of ours that zero-fill, refuse multiplications that
// overflow and keep the library's total within the decoded-image limit;
// its error callback only records messages, so nothing unwinds through its
// C frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vqz {
namespace Filters {

class Jbig2Module {
public:
    // Decodes the first page of `data` (an embedded JBIG2 stream: global
    // segments, if any, in front of the page's segments) into `dest`, which
    // holds `height` rows `pitch` bytes apart. The page is delivered with 0
    // for black and 1 for white; where the decoded page is smaller than
    // width x height the rest is white. Returns false when no page could be
    // decoded; `error` then holds why (the library's first fatal message,
    // if any). A page that was decoded without some of its regions, or
    // with a warning of the library, is returned, and `left_out` (when
    // given) says what happened; it is empty otherwise.
    //
    // A region larger than its page is refused before the library starts,
    // and the library's memory, and with it its work, is bounded by the
    // image's own size (MemoryBound), so that data declaring regions far
    // larger than the image fail at once instead of decoding them.
    static bool DecodePage(uint32_t width, uint32_t height, const uint8_t* data, size_t size,
                           uint8_t* dest, uint32_t pitch, std::string& error,
                           std::string* left_out = nullptr);

    // Bytes the library may hold for a page of `page_bytes`: a fixed
    // allowance for symbol dictionaries and tables, and room for several
    // region bitmaps of the page's size; at most the decoded-image limit.
    static uint64_t MemoryBound(uint64_t page_bytes);
};

} // namespace Filters
} // namespace vqz
