/*
 * Turns a font request into the bytes of an installed font file. The request is rewritten as a
 * face query, the matched face gives the cache key, and the disk is read only when the cache has
 * no buffer under that key. Matching runs on every call, so a cache hit saves the read but not the
 * search.
 */
#include "FontSupport/SystemFontProgram.h"

#include <fstream>
#include <vector>

#include "FontSupport/FaceCache.h"
#include "FontSupport/FontBuffer.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/SystemFonts.h"

namespace vqz {
namespace FontSupport {

namespace {

// The bytes of `path`; false when it cannot be read or is too large.
bool ReadFontFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // Opening at the end lets tellg report the size before anything is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, so the sign is tested before the cast to unsigned.
    if (size <= 0 || static_cast<uint64_t>(size) > SystemFontProgram::kMaxBytes)
        return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    // A file that got shorter since the size was taken fails the read here.
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

} // namespace

std::string SystemFontProgram::FileKey(const std::string& path, int face_index) {
    // The index keeps the faces of one collection file apart, as "#0" and "#1".
    return "file:" + path + "#" + std::to_string(face_index);
}

std::shared_ptr<FontBuffer> SystemFontProgram::Load(const FontRequest& request,
                                                    FaceCache& cache) {
    InstalledFaceQuery query;
    if (!request.family.empty())
        query.families.push_back(request.family);
    query.weight = request.GetWeight();
    query.italic = (request.style & FontRequest::kItalic) != 0;
    query.language = request.GetLanguageText();
    // Ranges with a negative start or no characters are dropped, since the casts would turn -1
    // into 4294967295.
    for (const FontRequest::CodePointRange& range : request.code_points)
        if (range.first >= 0 && range.count > 0)
            query.ranges.emplace_back(static_cast<uint32_t>(range.first),
                                      static_cast<uint32_t>(range.count));
    InstalledFace face;
    if (!SystemFonts::MatchFace(query, face))
        return nullptr;
    const std::string key = FileKey(face.file, face.index);
    if (std::shared_ptr<FontBuffer> cached = cache.Find(key))
        return cached;
    std::vector<uint8_t> bytes;
    if (!ReadFontFile(face.file, bytes))
        return nullptr;
    auto buffer = std::make_shared<FontBuffer>(std::move(bytes), face.index);
    cache.Insert(key, buffer);
    return buffer;
}

} // namespace FontSupport
} // namespace vqz
