#include "PDF/FontServices.h"

#include <algorithm>
#include <cctype>

namespace vqz {
namespace PDF {
namespace Fnt {

FontServices& GetFontServices() {
    static FontServices services;
    return services;
}

std::recursive_mutex& GetFreeTypeLock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {

// Longest name kept by the character filter.
constexpr size_t kMaxFontNameChars = 31;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool ContainsAny(const std::string& lower_text, std::initializer_list<const char*> words) {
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

void ParseFontName(std::string& name, std::string& style, bool& bold, bool& italic) {
    if (name.find('+') == 6 && name.size() > 7)
        name.erase(0, 7);

    long separator = -1;
    const size_t comma = name.find(',');
    if (comma != std::string::npos && comma >= 1) {
        separator = static_cast<long>(comma);
    } else {
        const size_t dash = name.find('-');
        separator = dash == std::string::npos ? -1 : static_cast<long>(dash);
    }
    if (separator >= 1)
        style = name.substr(static_cast<size_t>(separator) + 1);

    if (!style.empty()) {
        const std::string lower_style = Lower(style);
        if (ContainsAny(lower_style, {"bold", "black", "demi"}))
            bold = true;
        if (ContainsAny(lower_style, {"italic", "oblique"}))
            italic = true;
        if ((bold || italic) && separator >= 0)
            name.resize(static_cast<size_t>(separator));
    }

    std::string kept;
    for (size_t i = 0; i < std::min(name.size(), kMaxFontNameChars); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '_' || (c < 128 && std::isalnum(c)))
            kept += static_cast<char>(c);
    }
    name = kept;

    if (EndsWith(name, "MS"))
        name.resize(name.size() - 2);
    if (EndsWith(name, "PSMT"))
        name.resize(name.size() - 4);
    if (Lower(name).find("trebuchet") != std::string::npos)
        name = "TrebuchetMS";
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
