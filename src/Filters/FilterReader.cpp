#include "Filters/FilterReader.h"

#include <algorithm>
#include <cstring>

namespace vqz {
namespace Filters {

uint64_t FilterReader::Read(uint8_t* buffer, uint64_t n) {
    uint64_t done = 0;
    while (done < n) {
        if (mp_cur == mp_end && NextWindow() == 0) break;
        uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(mp_end - mp_cur), n - done);
        std::memcpy(buffer + done, mp_cur, take);
        mp_cur += take;
        done += take;
    }
    return done;
}

uint64_t FilterReader::ReadAll(std::vector<uint8_t>& out, size_t chunk) {
    // Font programs and similar payloads are read whole; the chunk floor
    // keeps tiny chunk sizes from turning into byte-by-byte growth.
    const size_t step = std::max<size_t>(chunk, 128);
    out.clear();
    uint64_t total = 0;
    for (;;) {
        out.resize(static_cast<size_t>(total) + step);
        const uint64_t got = Read(out.data() + total, step);
        total += got;
        if (got < step)
            break;
    }
    out.resize(static_cast<size_t>(total));
    return total;
}

void FilterReader::Seek(int64_t offset, Filter::ReferencePos origin) {
    ReleaseWindow();
    mp_filter->Seek(offset, origin);
}

uint64_t FilterReader::Tell() {
    ReleaseWindow();
    return mp_filter->Tell();
}

} // namespace Filters
} // namespace vqz
