// How font programs first enter the font provider's cache: the installed
// face that best answers a request (family, weight, slant, language and the
// characters to cover) is read into memory. A file already cached under its
// own key is not read again.
#pragma once

#include <memory>
#include <string>

namespace vqz {
namespace FontSupport {

class FaceCache;
class FontBuffer;
struct FontRequest;

class SystemFontProgram {
public:
    // The program of the installed face for `request`, from `cache` when it
    // holds that file already, else read from the file and filed in `cache`
    // under the file's key; null when no face is installed or the file cannot
    // be read (or is larger than kMaxBytes).
    static std::shared_ptr<FontBuffer> Load(const FontRequest& request, FaceCache& cache);

    // The key a file's program is cached under.
    static std::string FileKey(const std::string& path, int face_index);

    // Largest font file read into memory (the largest collections of
    // Chinese, Japanese and Korean faces stay well below it).
    static constexpr uint64_t kMaxBytes = 128ull << 20;
};

} // namespace FontSupport
} // namespace vqz
