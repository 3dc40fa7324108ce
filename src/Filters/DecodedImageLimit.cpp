/*
 * Keeps one process-wide byte limit in an atomic and throws when a requested size exceeds it. The
 * bounded read loop puts its growing vector through the same check before each resize.
 */
#include "Filters/DecodedImageLimit.h"

#include <algorithm>
#include <atomic>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace vqz {
namespace Filters {

namespace {
std::atomic<uint64_t> g_limit{kDefaultDecodedImageLimit};
}

uint64_t GetDecodedImageLimit() { return g_limit.load(std::memory_order_relaxed); }

void SetDecodedImageLimit(uint64_t bytes) {
    g_limit.store(bytes ? bytes : kDefaultDecodedImageLimit, std::memory_order_relaxed);
}

void CheckDecodedImageSize(uint64_t bytes, const char* what) {
    const uint64_t limit = GetDecodedImageLimit();
    VQZ_CHECK(bytes <= limit, "%s: the decoded image needs %llu bytes, more than the limit of %llu bytes",
              what, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(limit));
}

bool ReadBoundedInto(FilterReader& reader, std::vector<uint8_t>& out, size_t max, size_t step, const char* what) {
    while (max > 0) {
        const size_t old = out.size();
        const size_t want = std::min(max, step);
        // Bytes already in `out` count too: with 100 held and 50 wanted, 150 is checked, even if
        // the reader has only 10 left.
        CheckDecodedImageSize(Common::CheckedAdd(old, want), what);
        out.resize(old + want);
        const size_t got = reader.Read(out.data() + old, want);
        // Drops the part the reader did not fill, so `out` ends with exactly the bytes read.
        out.resize(old + got);
        if (got < want) return false;
        max -= got;
    }
    return true;
}

} // namespace Filters
} // namespace vqz
