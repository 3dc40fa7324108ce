#include "Filters/DecodedImageLimit.h"

#include <atomic>

#include "Common/Exception.h"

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

} // namespace Filters
} // namespace vqz
