// The FreeType side of registering substitute font files: the only file of
// this folder that includes FreeType's headers. FreeType reports errors by
// return codes, so nothing crosses its frames.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "PDF/FontFamilyRegistry.h"
#include "PDF/FontServices.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// Faces read from one file; more are not looked at.
constexpr FT_Long kMaxFacesPerFile = 1024;

struct FaceInfo {
    std::string family;
    bool bold = false;
    bool italic = false;
};

// A FreeType library and face closed on every path out.
class FreeTypeFile {
public:
    FreeTypeFile() {
        if (FT_Init_FreeType(&m_library) != 0)
            m_library = nullptr;
    }
    ~FreeTypeFile() {
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    FreeTypeFile(const FreeTypeFile&) = delete;
    FreeTypeFile& operator=(const FreeTypeFile&) = delete;

    // The number of faces in the file, 0 when it cannot be read as a font.
    FT_Long CountFaces(const std::string& path) {
        FT_Face face = nullptr;
        if (!m_library || FT_New_Face(m_library, path.c_str(), -1, &face) != 0)
            return 0;
        const FT_Long count = face->num_faces;
        FT_Done_Face(face);
        return count;
    }

    bool ReadFace(const std::string& path, FT_Long index, FaceInfo& info) {
        FT_Face face = nullptr;
        if (!m_library || FT_New_Face(m_library, path.c_str(), index, &face) != 0)
            return false;
        info.family = face->family_name ? face->family_name : "";
        info.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        FT_Done_Face(face);
        return true;
    }

private:
    FT_Library m_library = nullptr;
};

const char* StyleName(bool bold, bool italic) {
    if (bold)
        return italic ? "BoldItalic" : "Bold";
    return italic ? "Italic" : "Regular";
}

} // namespace

bool RegisterFontFile(const std::string& name, const UString& path) {
    std::lock_guard<std::recursive_mutex> lock(GetFreeTypeLock());
    const std::string file = path.ToUtf8();
    FreeTypeFile freetype;
    const FT_Long count = std::min(freetype.CountFaces(file), kMaxFacesPerFile);
    if (count <= 0)
        return false;

    FontFamilyRegistry& registry = FontFamilyRegistry::Instance();
    std::vector<FaceInfo> faces;
    for (FT_Long i = 0; i < count; ++i) {
        FaceInfo info;
        if (!freetype.ReadFace(file, i, info))
            continue;
        std::string style;
        bool bold = info.bold;
        bool italic = info.italic;
        ParseFontName(info.family, style, bold, italic);
        registry.AddFace(info.family, StyleName(info.bold, info.italic),
                         FontFace{path, static_cast<int32_t>(i)});
        faces.resize(static_cast<size_t>(i) + 1);
        faces[static_cast<size_t>(i)] = info;
    }
    if (faces.empty())
        return false;

    std::string family = name;
    std::string style;
    bool bold = false;
    bool italic = false;
    ParseFontName(family, style, bold, italic);
    int32_t chosen = 0;
    bool found = false;
    for (size_t i = 0; i < faces.size(); ++i) {
        const FaceInfo& face = faces[i];
        if (face.family != family || face.bold != bold)
            continue;
        if (!found || face.italic == italic) {
            chosen = static_cast<int32_t>(i);
            found = true;
            if (face.italic == italic)
                break;
        }
    }
    registry.AddFamilyIfMissing(name, FontFace{path, chosen});
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
