// The installed font families, enumerated as the font mapper offers them:
// one report per installed outline face of the wanted character set, with
// the family as face name. Character sets stand for the languages that
// fontconfig knows (Japanese, Korean, simplified and traditional Chinese,
// ...); the symbol set selects symbol fonts.
//
// The installed faces come from fontconfig, unless a source of installed
// faces has been put in its place (tests do, to see what font substitution
// does on a machine without fonts, or with a chosen set).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FontConfigAdapter.h"
#include "FontSupport/LogicalFont.h"

namespace vqz {
namespace FontSupport {

// Where installed faces come from (see FontConfigAdapter for the meaning of
// the two operations).
class InstalledFaceSource {
public:
    virtual ~InstalledFaceSource() = default;
    virtual std::vector<InstalledFace> ListFaces(const std::string& language,
                                                 bool symbol_only) const = 0;
    virtual bool MatchFace(const InstalledFaceQuery& query, InstalledFace& face) const = 0;
};

class SystemFonts {
public:
    // Puts `source` in fontconfig's place (null puts fontconfig back); the
    // source it replaces (null for fontconfig). Fonts that have chosen their
    // stand-in keep it.
    static std::shared_ptr<const InstalledFaceSource> SetSource(
        std::shared_ptr<const InstalledFaceSource> source);
    // The installed face that best answers `query`, from the current source.
    static bool MatchFace(const InstalledFaceQuery& query, InstalledFace& face);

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
