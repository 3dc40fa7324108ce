/*
 * Holds the one set of set-up and shutdown hooks, and reduces font names to a plain family with
 * bold and italic notes, so that different spellings of a font can meet under one name. Parsing
 * runs in a fixed order, from subset tag to style part to character filter to suffixes, and each
 * step works on what the earlier ones left.
 */
#include "FontSupport/FontServices.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// ParseFontName keeps at most this many leading characters of a name.
constexpr size_t kMaxFontNameChars = 31;

// Kept in lower case because they are looked for in lowered text. A match anywhere counts, so
// "SemiBold" is bold.
constexpr const char* kBoldWords[] = {"bold", "black", "demi"};
constexpr const char* kItalicWords[] = {"italic", "oblique"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

template <size_t N>
bool ContainsAny(const std::string& lower_text, const char* const (&words)[N]) {
    for (const char* word : words)
        if (lower_text.find(word) != std::string::npos)
            return true;
    return false;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

} // namespace

FontServices& GetFontServices() {
    static FontServices services;
    return services;
}

void ParseFontName(std::string& name, std::string& style, bool& bold, bool& italic) {
    // A subset tag: six letters and '+'.
    if (name.find('+') == 6 && name.size() > 7)
        name.erase(0, 7);

    const size_t comma = name.find(',');
    long separator = -1;
    if (comma != std::string::npos && comma >= 1) {
        separator = static_cast<long>(comma);
    } else {
        const size_t dash = name.find('-');
        separator = dash == std::string::npos ? -1 : static_cast<long>(dash);
    }
    // A dash in first place does not count as a separator, and `style` then keeps what the caller
    // passed in.
    if (separator >= 1)
        style = name.substr(separator + 1);

    if (!style.empty()) {
        const std::string lower = Lower(style);
        if (ContainsAny(lower, kBoldWords))
            bold = true;
        if (ContainsAny(lower, kItalicWords))
            italic = true;
        // With both notes false on entry, "ABCDEF+Foo-BoldItalic" has separator 3 here and is cut
        // to "Foo". "Foo-Light" sets no note, so it is not cut and ends as "FooLight".
        if ((bold || italic) && separator >= 0)
            name.resize(separator);
    }

    std::string kept;
    // The limit counts the characters looked at, so dropped ones such as spaces use it up too.
    const size_t look = std::min(name.size(), kMaxFontNameChars);
    for (size_t i = 0; i < look; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '_' || (c < 128 && std::isalnum(c)))
            kept.push_back(static_cast<char>(c));
    }
    name = kept;

    // "MS" goes first, so a name ending in "PSMTMS" loses both suffixes. The comparison is
    // case-sensitive.
    if (EndsWith(name, "MS"))
        name.resize(name.size() - 2);
    if (EndsWith(name, "PSMT"))
        name.resize(name.size() - 4);
    // Puts back the "MS" that the strip above takes from this family.
    if (Lower(name).find("trebuchet") != std::string::npos)
        name = "TrebuchetMS";
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
