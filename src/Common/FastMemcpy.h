// A copy of non-overlapping bytes that writes whole 16-byte-aligned blocks of
// the destination (the source read with aligned loads, realigned in
// registers). Short copies go byte by byte.
#pragma once

#include <cstddef>

namespace vqz {
namespace Common {

void FastMemcpy(void* dst, const void* src, size_t bytes);
// The portable twin of FastMemcpy (same result).
void FastMemcpyScalar(void* dst, const void* src, size_t bytes);

} // namespace Common
} // namespace vqz
