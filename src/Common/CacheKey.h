// File-name-safe keys for documents, derived from their full paths; used as
// the stems of per-document files in cache folders.
#pragma once

#include "Common/UString.h"

namespace vqz {
namespace Common {

// The document's path made canonical when it exists (absolute otherwise),
// as UTF-8 with every run of the characters ?%*:|"<>. \/ replaced by one
// "_" and ASCII letters lowered.
UString NormalizePathForCache(const UString& path);

// The normalised name when it has at most kMaxPlainCacheKey UTF-16 units,
// otherwise a 64-bit hash of it as 16 upper-case hexadecimal digits.
UString MakeCacheKey(const UString& path);

// Longest normalised name used as a key as it is.
constexpr int32_t kMaxPlainCacheKey = 100;

} // namespace Common
} // namespace vqz
