/*
 * Turns a document path into a string usable as a file name. MakeCacheKey normalises the path
 * first, then returns that text when it is short or a hash of it when long, so spellings that
 * normalise alike share a key. The result depends on the file system and, for relative paths, on
 * the current directory.
 */
#include "Common/CacheKey.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace vqz {
namespace Common {

namespace {

bool IsReplaced(char c) {
    // strchr also finds the terminating NUL of the set, so '\0' needs its own test.
    return c != '\0' && std::strchr("?%*:|\"<>. \\/", c) != nullptr;
}

std::string AbsoluteOrCanonical(const std::string& utf8) {
    namespace fs = std::filesystem;
    const fs::path p(utf8);
    std::error_code ec;
    if (fs::exists(p, ec)) {
        fs::path canonical = fs::canonical(p, ec);
        if (!ec)
            return canonical.string();
    }
    ec.clear();
    fs::path absolute = fs::absolute(p, ec);
    return ec ? utf8 : absolute.string();
}

} // namespace

UString NormalizePathForCache(const UString& path) {
    const std::string full = AbsoluteOrCanonical(path.ToUtf8());
    std::string out;
    out.reserve(full.size());
    bool in_run = false;
    for (char c : full) {
        if (IsReplaced(c)) {
            // Only the first character of a run writes "_": "/tmp/My: File.pdf" gives
            // "_tmp_my_file_pdf".
            if (!in_run)
                out.push_back('_');
            in_run = true;
            continue;
        }
        in_run = false;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return UString(out);
}

UString MakeCacheKey(const UString& path) {
    UString name = NormalizePathForCache(path);
    const int32_t length = name.GetLength();
    if (length <= kMaxPlainCacheKey)
        return name;
    uint64_t hash = 1125899906842597ULL;
    const UString::Unicode* units = name.CStr();
    // Unsigned arithmetic wraps modulo 2^64, so long names cannot overflow.
    for (int32_t i = 0; i < length; ++i)
        hash = hash * 31 + units[i];
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(hash));
    return UString(std::string(text));
}

} // namespace Common
} // namespace vqz
