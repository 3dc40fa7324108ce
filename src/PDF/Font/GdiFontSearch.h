// Finding the installed family that stands in for a font without a usable
// program: the normalisation of the family name and the enumeration
// callback with its search context.
#pragma once

#include <string>

#include "FontSupport/LogicalFont.h"

namespace vqz {
namespace PDF {

// The user data of the family enumeration.
struct GdiFontSearch {
    GdiFontSearch(const std::string& wanted_family, const std::string& wanted_style)
        : family(wanted_family), style(wanted_style), family_and_style(wanted_family + wanted_style) {}

    std::string family;            // the wanted family
    std::string style;             // the wanted style part ("" for fallback searches)
    std::string family_and_style;  // family followed by style
    FontSupport::LogicalFont best;  // the logical font of the best face so far
    bool found_any = false;         // some face matched the family
    bool found_exact = false;       // a face matched family and style
};

// Normalises a family name in place (the rules of the font-name parser):
// drops a subset tag, moves the text after the first ',' (or else '-') to
// `style`, sets `bold` for Bold, Black or Demi and `italic` for Italic or
// Oblique in it (never clears them) and then cuts it off, keeps at most 31
// letters, digits and '_', strips a trailing "MS" and then "PSMT", and turns
// a Trebuchet name into "TrebuchetMS".
void NormalizeGdiFamilyName(std::string& family, std::string& style, bool& bold, bool& italic);

// The enumeration callback: notes the first face whose letters and digits
// begin with the wanted family (and stops when it is the family itself and
// no style is wanted), and stops at the first face whose name equals family
// and style, or whose style name equals the wanted style. Raster fonts are
// passed over. Returns 1 to go on, 0 to stop.
int GdiEnumFontProc(const FontSupport::EnumeratedFont& font, int font_type,
                    GdiFontSearch& search);

} // namespace PDF
} // namespace vqz
