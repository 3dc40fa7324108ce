// File names are bytes on this platform, while the SDK takes paths as UTF-8
// text. A name that is not valid UTF-8 reaches the SDK as the name of an
// open descriptor of the file under /proc/self/fd, which is plain ASCII.
#pragma once

#include <string>

namespace imprillo {

// True when the bytes are valid UTF-8.
bool IsUtf8(const std::string& bytes);

// A path for the SDK to open the file at `path`: the path itself when it is
// valid UTF-8, else "/proc/self/fd/<fd>" (fd is open on that file and must
// stay open while the SDK uses the name).
std::string SdkPath(const std::string& path, int fd);

} // namespace imprillo
