/*
 * Chooses the SDK's file name by whether building a UString from the path throws.
 */
#include "Apps/Mornicle/SdkPath.h"

#include "Common/UString.h"

namespace imprillo {

bool IsUtf8(const std::string& bytes)
{
    try {
        vqz::UString text(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

std::string SdkPath(const std::string& path, int fd)
{
    // Without a descriptor, even a non-UTF-8 path is returned unchanged.
    if (fd < 0 || IsUtf8(path))
        return path;
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace imprillo
