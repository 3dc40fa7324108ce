// The largest decoded image buffer an image decoder may allocate.
//
// Image sizes come from the file, so a few bytes of header can ask for
// terabytes. Every image decoder computes its buffer size with checked
// arithmetic and passes it through CheckDecodedImageSize before allocating;
// a larger image is refused with an error instead of exhausting memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace Filters {

class FilterReader;

// Default limit: 1 GiB, far above any page image a PDF reasonably carries.
inline constexpr uint64_t kDefaultDecodedImageLimit = uint64_t(1) << 30;

// The current limit in bytes (process-wide; safe to read from any thread).
uint64_t GetDecodedImageLimit();
// Sets the limit; 0 restores the default.
void SetDecodedImageLimit(uint64_t bytes);

// Throws "<what>: the decoded image needs N bytes, more than the limit of L
// bytes" when `bytes` exceeds the limit.
void CheckDecodedImageSize(uint64_t bytes, const char* what);

// Appends up to `max` bytes of `reader` to `out`, `step` bytes at a time;
// false at the end of data. Compressed data held in memory is bounded like
// a decoded image: past the limit it throws as CheckDecodedImageSize.
bool ReadBoundedInto(FilterReader& reader, std::vector<uint8_t>& out, size_t max, size_t step, const char* what);

} // namespace Filters
} // namespace vqz
