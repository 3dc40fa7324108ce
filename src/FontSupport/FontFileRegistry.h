// Substitute font files named by the font-substitution configuration:
// registering a file files each of its faces under its family and style, and
// the whole file under the configured name; a lookup finds the file and face
// that best serve a font name. The table is the font-family registry
// (FontSupport/FontFamilyRegistry.h).
#pragma once

#include <cstdint>
#include <string>

#include "Common/UString.h"

namespace vqz {
namespace PDF {
namespace Fnt {

// Registers `path` for `name`. Holds the FreeType lock throughout: opens
// every face of the file, files it under its parsed family name and its
// style ("Regular", "Bold", "Italic", "BoldItalic"; the first face of a
// family new to the table also becomes its "Regular"), and files `name`
// as given, when it is not in the table yet, with the face of the
// configured family that agrees best with the name's weight and slant (the
// first face of that family, replaced by a later one only when both agree;
// face 0 when no face is of that family). False when FreeType cannot open
// the file or it holds no face; a face that does not open is skipped.
bool RegisterFontFile(const std::string& name, const UString& path);

// The registered file and face for font name `name`: under the name exactly
// as given, its style part (or "Regular") or else its first style; else
// under the parsed family, the style part, or the face of the name's bold
// and italic notes (both, italic, bold), or else the family's first style.
// `face_index` is set to 0 first; false (path untouched) when nothing
// serves the name.
bool FindRegisteredFont(const std::string& name, UString& path, int32_t& face_index);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
