// The FreeType side of registering substitute font files: faces are read
// through the FreeType adapter of the font support layer.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/FontFamilyRegistry.h"
#include "PDF/FontServices.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// Faces read from one file; more are not looked at.
constexpr long kMaxFacesPerFile = 1024;

struct FaceInfo {
    std::string family;
    bool bold = false;
    bool italic = false;
};

// The process-wide FreeType library, or one of its own before SDK set-up.
class FreeTypeFile {
public:
    // Holding the shared pointer keeps the global library alive while this object uses it. If
    // creating a private library fails, mp_own stays null and Open then returns null.
    FreeTypeFile() : mp_shared(FT::GetGlobalFreeTypeLibrary()) {
        if (!mp_shared) {
            int error = 0;
            mp_own = FT::LibraryHandle::Create(error);
        }
    }

    // The number of faces in the file, 0 when it cannot be read as a font.
    long CountFaces(const std::string& path) {
        // FreeType takes a negative index as a request to examine the file and report its face
        // count, without loading a particular face.
        std::unique_ptr<FT::FaceHandle> face = Open(path, -1);
        return face ? face->GetFaceCount() : 0;
    }

    bool ReadFace(const std::string& path, long index, FaceInfo& info) {
        std::unique_ptr<FT::FaceHandle> face = Open(path, index);
        if (!face)
            return false;
        const char* family = face->GetFamilyName();
        info.family = family != nullptr ? family : "";
        info.bold = face->IsBold();
        info.italic = face->IsItalic();
        return true;
    }

private:
    std::unique_ptr<FT::FaceHandle> Open(const std::string& path, long index) {
        FT::LibraryHandle* library = mp_shared ? &mp_shared->GetHandle() : mp_own.get();
        int error = 0;
        return library != nullptr ? FT::FaceHandle::OpenFile(*library, path, index, error)
                                  : nullptr;
    }

    std::shared_ptr<FT::FreeTypeLibrary> mp_shared;
    std::unique_ptr<FT::LibraryHandle> mp_own;
};

const char* StyleName(bool bold, bool italic) {
    if (bold)
        return italic ? "BoldItalic" : "Bold";
    return italic ? "Italic" : "Regular";
}

} // namespace

bool RegisterFontFile(const std::string& name, const UString& path) {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    const std::string file = path.ToUtf8();
    // Declared after the lock, so a private library is closed while the lock is still held.
    FreeTypeFile freetype;
    const long count = std::min(freetype.CountFaces(file), kMaxFacesPerFile);
    if (count <= 0)
        return false;

    FontFamilyRegistry& registry = FontFamilyRegistry::Instance();
    std::vector<FaceInfo> faces;
    for (long i = 0; i < count; ++i) {
        FaceInfo info;
        if (!freetype.ReadFace(file, i, info))
            continue;
        std::string style;
        bool bold = info.bold;
        bool italic = info.italic;
        // The parser may change its flags, so it gets copies: the registered style comes from the
        // face's own flags, while the family is rewritten in place.
        ParseFontName(info.family, style, bold, italic);
        registry.AddFace(info.family, StyleName(info.bold, info.italic),
                         FontFace{path, static_cast<int32_t>(i)});
        // The position in the vector must equal the face index, as the choice below returns it. If
        // face 1 is unreadable, its slot stays blank between 0 and 2.
        faces.resize(static_cast<size_t>(i) + 1);
        faces[static_cast<size_t>(i)] = info;
    }
    if (faces.empty())
        return false;

    std::string family = name;
    std::string style;
    bool bold = false;
    bool italic = false;
    // The requested name goes through the same parser as the face families, which makes the two
    // comparable.
    ParseFontName(family, style, bold, italic);
    int32_t chosen = 0;
    bool found = false;
    for (size_t i = 0; i < faces.size(); ++i) {
        const FaceInfo& face = faces[i];
        if (face.family != family || face.bold != bold)
            continue;
        // Family and weight must match; the slant is a preference. With faces regular, italic and
        // bold, a request for bold italic keeps face 2 as the first match and searches on for an
        // exact one. No match at all leaves face 0.
        if (!found || face.italic == italic) {
            chosen = static_cast<int32_t>(i);
            found = true;
            if (face.italic == italic)
                break;
        }
    }
    // The name is registered as the caller gave it, not in its parsed form.
    registry.AddFamilyIfMissing(name, FontFace{path, chosen});
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
