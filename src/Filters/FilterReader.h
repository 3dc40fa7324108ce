// Byte and buffer reading over an input filter's window.
//
// The reader borrows the filter; used bytes are reported to it when the next
// window is taken, on Seek and on Tell. Discarding a reader reports nothing:
// call ReleaseWindow(), Tell() or Seek() before handing the filter on.
#pragma once

#include <cstddef>
#include <vector>

#include "Filters/FilterRWBase.h"

namespace vqz {
namespace Filters {

class FilterReader : public FilterRWBase {
public:
    explicit FilterReader(Filter& filter) : FilterRWBase(filter) {}

    // The next byte (0..255), or -1 at the end of data.
    int32_t Get() {
        if (mp_cur == mp_end && NextWindow() == 0) return -1;
        return *mp_cur++;
    }
    // The next byte without taking it, or -1.
    int32_t Peek() {
        if (mp_cur == mp_end && NextWindow() == 0) return -1;
        return *mp_cur;
    }
    // The bytes of the current window not taken yet (the next window once
    // this one is used up), for scanning runs without a call per byte; null
    // with `n` = 0 at the end of data. Skip takes `n` of them (at most all).
    const uint8_t* Window(size_t& n) {
        if (mp_cur == mp_end && NextWindow() == 0) {
            n = 0;
            return nullptr;
        }
        n = static_cast<size_t>(mp_end - mp_cur);
        return mp_cur;
    }
    void Skip(size_t n) { mp_cur += n; }
    // Copies up to n bytes; fewer only at the end of data.
    uint64_t Read(uint8_t* buffer, uint64_t n);
    // Replaces `out` with everything left in the filter, read in chunks of
    // max(chunk, 128) bytes (the vector grows one chunk at a time), and
    // returns the number of bytes read; `out` ends holding exactly those.
    uint64_t ReadAll(std::vector<uint8_t>& out, size_t chunk);
    void Seek(int64_t offset, Filter::ReferencePos origin);
    uint64_t Tell();
};

} // namespace Filters
} // namespace vqz
