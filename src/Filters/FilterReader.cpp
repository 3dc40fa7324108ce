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
