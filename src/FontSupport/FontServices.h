// What SDK set-up and the font-substitution configuration need of the font
// code: the standard-14 metric tables and font objects, the glyph-name maps,
// and the registration of substitute font files. Set-up and shutdown reach
// the font code through FontServices, whose members the font code fills in;
// an empty member is a step with nothing to do yet. The font code lies above
// SDK set-up, so the hooks live here, below both. (The FreeType library is
// FontSupport/FreeTypeLibrary.h.)
#pragma once

#include <functional>
#include <string>

#include "Common/UString.h"

namespace vqz {
namespace PDF {
namespace Fnt {

struct FontServices {
    // Builds the 14 standard-14 metric tables.
    std::function<void()> init_base14_metrics;
    // Deletes the cached standard-14 font objects and clears their built flag.
    std::function<void()> clear_base14_fonts;
    // Frees the standard-14 metric tables.
    std::function<void()> free_base14_metrics;
    // Empties the glyph-name-to-Unicode maps.
    std::function<void()> clear_glyph_name_maps;
};
FontServices& GetFontServices();

// Normalises a PDF or file font name in place: drops a subset tag, moves the
// style part (after the first ',' or else the first '-') to `style` when it
// names a weight or slant, sets `bold` for Bold, Black or Demi and `italic`
// for Italic or Oblique (never clears them), keeps at most 31 letters,
// digits and '_', strips a trailing "MS" and then "PSMT", and turns any
// Trebuchet name into "TrebuchetMS".
void ParseFontName(std::string& name, std::string& style, bool& bold, bool& italic);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
