// Save-time embedding of the fonts the SDK generates while editing: each
// becomes a Type0 font whose CIDFontType0 descendant holds a CFF program of
// exactly the glyphs its used codes name, with widths and a generated
// ToUnicode CMap. The saving layer reaches it through the embedder that
// InstallCFFFontEmbedder installs (SDF/Save/FinalizeFonts.h).
#pragma once

#include <cstdint>
#include <string>

#include "SDF/Save/FinalizeFonts.h"

namespace vqz {
namespace SDF {
class SDFDoc;
}
namespace PDF {

class CFFWriter;

// Embeds the font `font` (an indirect font dictionary of `doc`) with the
// glyphs of `codes`, naming it "Generic" + `index`. The new Type0 font takes
// the old font's object number; the returned entry holds the old dictionary
// (null when nothing was embedded: a direct font object). The document's
// resource cache is cleared.
SDF::Indirect* EmbedCFFFont(SDF::SDFDoc& doc, SDF::Obj& font, const SDF::UsedCodes& codes,
                            const std::string& index, CFFWriter& writer);

// Appends "<", the low `byte_count` (1 to 4) bytes of `code` in upper-case
// hexadecimal, high byte first, and ">".
void WriteCMapCode(std::string& out, uint32_t code, uint32_t byte_count);

// Installs the embedder of the saving layer (idempotent).
void InstallCFFFontEmbedder();

} // namespace PDF
} // namespace vqz
