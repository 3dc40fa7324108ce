// The installed font families, enumerated as the font mapper offers them:
// one report per installed outline face of the wanted character set, with
// the family as face name. Character sets stand for the languages that
// fontconfig knows (Japanese, Korean, simplified and traditional Chinese,
// ...); the symbol set selects symbol fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "FontSupport/LogicalFont.h"

namespace vqz {
namespace FontSupport {

class SystemFonts {
public:
    // Called once per face with the face and its font type; returns
    // non-zero to go on, 0 to stop the enumeration.
    using EnumProc = std::function<int(const EnumeratedFont& font, int font_type)>;

    // Calls `proc` for every installed face of `filter.charset` (every face
    // for the default set; every face but symbol fonts for the ANSI set);
    // with a face name only for faces of that family (compared ignoring case
    // and blanks). Faces come sorted by family, the upright face of regular
    // weight of each family first. Returns the value of the last call (1 when
    // there was none).
    static int EnumFontFamilies(const LogicalFont& filter, const EnumProc& proc);

    // The language tag a character set stands for ("ja" for Shift-JIS, ...);
    // "" for the ANSI, default and symbol sets and unknown ones.
    static const char* CharsetLanguage(uint8_t charset);

    // `text` cut to fewer than kFaceNameChars characters (UTF-8 aware).
    static std::string TruncateFaceName(const std::string& text);
};

} // namespace FontSupport
} // namespace vqz
