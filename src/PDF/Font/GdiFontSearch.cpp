/*
 * Picks an installed face for a wanted family and style while fonts are enumerated. A call reduces
 * the face name to ASCII letters and digits and compares it with the search context, which carries
 * the result from call to call. A family match is kept as a provisional answer until a match on
 * style replaces it. The wanted family must be in the same reduced form, since a space or hyphen
 * left in it could match no face.
 */
#include "PDF/Font/GdiFontSearch.h"

#include <algorithm>
#include <cctype>

#include "FontSupport/FontServices.h"

namespace vqz {
namespace PDF {

namespace {

// Face and style names are compared over at most this many characters.
constexpr size_t kCompareChars = 32;

// The letters and digits of the first `limit` characters of `name`.
std::string LettersAndDigits(const std::string& name, size_t limit) {
    std::string out;
    const size_t look = std::min(name.size(), limit);
    for (size_t i = 0; i < look; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80 && std::isalnum(c))
            out.push_back(static_cast<char>(c));
    }
    return out;
}

// Case-insensitive equality of the first `n` characters (shorter strings
// compare as a whole).
bool EqualsIgnoringCase(const std::string& a, const std::string& b, size_t n) {
    const std::string x = a.substr(0, n);
    const std::string y = b.substr(0, n);
    // The size test must come first: this form of std::equal reads as many characters of y as x
    // has.
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [](unsigned char p, unsigned char q) {
               return std::tolower(p) == std::tolower(q);
           });
}

} // namespace

void NormalizeGdiFamilyName(std::string& family, std::string& style, bool& bold, bool& italic) {
    Fnt::ParseFontName(family, style, bold, italic);
}

int GdiEnumFontProc(const FontSupport::EnumeratedFont& font, int font_type,
                    GdiFontSearch& search) {
    if (font_type == 0 || (font_type & FontSupport::e_raster_fonttype) != 0)
        return 1;
    const std::string face =
        LettersAndDigits(font.logfont.face_name, FontSupport::kFaceNameChars - 1);
    if (search.family.empty())
        return 1;
    if (face.size() < search.family.size() ||
        !EqualsIgnoringCase(face, search.family, search.family.size()))
        return 1;
    // With "Arial" and "Bold" wanted, "Arial Narrow" becomes "ArialNarrow" and is kept as the
    // first prefix match; a later "Arial Bold" becomes "ArialBold", equals family_and_style and
    // replaces it.
    if (!search.found_any) {
        search.found_any = true;
        search.best = font.logfont;
        if (face.size() == search.family.size() && search.style.empty())
            return 0;
    }
    if (search.found_exact)
        return 1;
    const std::string style = LettersAndDigits(font.style, font.style.size());
    if (EqualsIgnoringCase(face, search.family_and_style, kCompareChars) ||
        EqualsIgnoringCase(style, search.style, kCompareChars)) {
        search.found_exact = true;
        search.best = font.logfont;
        return 0;
    }
    return 1;
}

} // namespace PDF
} // namespace vqz
