// Faces are read through the FreeType adapter (FreeTypeAdapter.h).
#include "FontSupport/FontFileRegistry.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "FontSupport/FontFamilyRegistry.h"
#include "FontSupport/FontServices.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// Faces read from one file; more are not looked at.
constexpr long kMaxFacesPerFile = 1024;

constexpr const char kRegular[] = "Regular";

// The process-wide FreeType library, or one of its own before SDK set-up.
class FreeTypeFile {
public:
    // The shared_ptr keeps the process-wide library alive while this object exists. When Create
    // fails as well, both pointers stay null and Open returns null.
    FreeTypeFile() : mp_shared(FT::GetGlobalFreeTypeLibrary()) {
        if (!mp_shared) {
            int error = 0;
            mp_own = FT::LibraryHandle::Create(error);
        }
    }

    // Face `index` of the file (-1 only counts the faces); null when it
    // does not open.
    std::unique_ptr<FT::FaceHandle> Open(const std::string& path, long index) {
        FT::LibraryHandle* library = mp_shared ? &mp_shared->GetHandle() : mp_own.get();
        int error = 0;
        return library != nullptr ? FT::FaceHandle::OpenFile(*library, path, index, error)
                                  : nullptr;
    }

private:
    std::shared_ptr<FT::FreeTypeLibrary> mp_shared;
    std::unique_ptr<FT::LibraryHandle> mp_own;
};

const char* StyleName(bool bold, bool italic) {
    if (bold)
        return italic ? "BoldItalic" : "Bold";
    return italic ? "Italic" : kRegular;
}

// The face filed under `style` in `entry`, if any.
const FontFace* StyleOf(const FontFamilyEntry& entry, const std::string& style) {
    auto it = entry.styles.find(style);
    return it != entry.styles.end() ? &it->second : nullptr;
}

// The map is sorted by style name, so with several styles filed this yields "Bold" before
// "BoldItalic", "Italic" and "Regular".
const FontFace* FirstOf(const FontFamilyEntry& entry) {
    return entry.styles.empty() ? nullptr : &entry.styles.begin()->second;
}

} // namespace

bool RegisterFontFile(const std::string& name, const UString& path) {
    // The face calls below take this lock again on the same thread, so it has to allow nesting.
    // The registry's mutex is taken inside it.
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    const std::string file = path.ToUtf8();
    FreeTypeFile freetype;
    long count = 0;
    // The handle opened with index -1 serves only for the count and is closed at the end of this
    // if statement.
    if (std::unique_ptr<FT::FaceHandle> all = freetype.Open(file, -1))
        count = all->GetFaceCount();
    if (count <= 0)
        return false;
    count = std::min(count, kMaxFacesPerFile);

    std::string base = name;
    std::string base_style;
    bool bold = false;
    bool italic = false;
    // A configured name "Foo,Bold" leaves base "Foo" and bold true, which the faces are matched
    // against.
    ParseFontName(base, base_style, bold, italic);

    FontFamilyRegistry& registry = FontFamilyRegistry::Instance();
    long best = -1;
    for (long i = 0; i < count; ++i) {
        std::unique_ptr<FT::FaceHandle> face = freetype.Open(file, i);
        if (!face)
            continue;
        const FontFace here{path, static_cast<int32_t>(i)};
        const char* family_name = face->GetFamilyName();
        std::string family = family_name != nullptr ? family_name : "";
        std::string style;
        bool face_bold = false;
        bool face_italic = false;
        ParseFontName(family, style, face_bold, face_italic);
        // Has to come before AddFace, which would create the family and leave this call nothing to
        // do. A later face without bold or italic flags still replaces the "Regular" set here.
        registry.AddFamilyIfMissing(family, here);
        face_bold = face_bold || face->IsBold();
        face_italic = face_italic || face->IsItalic();
        // Filed by the face's own flags alone; the notes parsed from its family name count only in
        // the match below.
        registry.AddFace(family, StyleName(face->IsBold(), face->IsItalic()), here);
        // The first face of the configured family, replaced by a later one
        // whose weight and slant both agree with the configured name.
        if (family == base && (best == -1 || face_bold == bold)) {
            // For "Foo,Bold" and faces regular, bold and bold italic, best goes from -1 to 0, then
            // to 1, and the third face fails on slant. Of several agreeing faces the last one
            // wins.
            if (best == -1 || face_italic == italic)
                best = i;
        }
    }
    // Does nothing when the loop has already filed this same name as a family. When no face
    // matched, best is still -1 and max turns it into face 0.
    registry.AddFamilyIfMissing(name, FontFace{path, static_cast<int32_t>(std::max(best, 0L))});
    return true;
}

bool FindRegisteredFont(const std::string& name, UString& path, int32_t& face_index) {
    face_index = 0;
    std::string base = name;
    std::string style;
    bool bold = false;
    bool italic = false;
    ParseFontName(base, style, bold, italic);
    if (style.empty())
        style = kRegular;

    const FontFamilyRegistry& registry = FontFamilyRegistry::Instance();
    // Points into the local copy in entry, so entry must stay unchanged from the moment this is
    // set until the results are copied out.
    const FontFace* chosen = nullptr;
    std::optional<FontFamilyEntry> entry = registry.Find(name);
    if (entry) {
        chosen = StyleOf(*entry, style);
        if (chosen == nullptr)
            chosen = FirstOf(*entry);
    } else if ((entry = registry.Find(base))) {
        // For "Foo-BoldItalicMT" the parsed style "BoldItalicMT" is not a filed one, so the two
        // notes decide: "BoldItalic", then "Italic", then "Bold", then the first style.
        chosen = StyleOf(*entry, style);
        if (chosen == nullptr && bold && italic)
            chosen = StyleOf(*entry, "BoldItalic");
        if (chosen == nullptr && italic)
            chosen = StyleOf(*entry, "Italic");
        if (chosen == nullptr && bold)
            chosen = StyleOf(*entry, "Bold");
        if (chosen == nullptr)
            chosen = FirstOf(*entry);
    }
    if (chosen == nullptr)
        return false;
    path = chosen->path;
    face_index = chosen->face_index;
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
