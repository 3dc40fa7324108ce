// Glyphs and metrics of a FreeType face that stands in for a font whose
// program is not embedded (font substitution), and the mapping of character
// codes to the face's glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FontSupport/GlyphOutlineSink.h"

namespace vqz {
namespace FT {
class FaceHandle;
}
namespace SDF {
class Obj;
}
namespace PDF {
namespace Fnt {

using FontSupport::GlyphOutlineSink;

// The private-use rows that symbol fonts map their codes into.
inline constexpr uint32_t kSymbolRows[] = {0xF000, 0xF100, 0xF200};

// The glyph of `code` in the face's current charmap; when that has none, of
// code + 0xF000, + 0xF100, + 0xF200 (symbol fonts keep their glyphs in those
// private-use rows). 0 when none answers or the face has no charmap.
uint32_t CharCodeToGlyph(const FT::FaceHandle& face, uint32_t code);

// Where a glyph name has a suffix after a '.' that is not its first
// character (a.sc, one.oldstyle), the length of the base name before it;
// 0 when it has none.
size_t GlyphNameBaseLength(const char* name);

// Whether `name` is .notdef, the name of glyph 0: the glyph a program draws
// for what it lacks (often a box, sometimes nothing). A code that the
// encoding names so asks for that glyph, not for the character of its code.
bool IsNotdefName(const char* name);

// The glyph the program names `name`; for a suffixed name that the program
// lacks, the glyph of its base name (a.sc drawn as a). 0 when neither is
// there.
uint32_t GlyphOfName(const FT::FaceHandle& face, const char* name);

// The outline of `code` (or of glyph `code` with `code_is_glyph_index`) in
// font units, y inverted; a glyph wider than `width` (the advance the PDF
// gives it, in 1000-unit text space) is squeezed horizontally to fit. False
// without a face or glyph; a face without a glyph slot throws
// FreeTypeException "Failed to load glyph".
bool GetFTGlyphPath(FT::FaceHandle* face, uint32_t code, bool code_is_glyph_index,
                    double width, std::vector<uint8_t>& operators, std::vector<double>& points,
                    bool conics_to_cubics);

// The advance of `code` at the face's current size (1000 pixels per em after
// FreeTypeInitFontDescriptor, so in 1000-unit text space); false when the
// glyph does not load (`width` unwritten).
bool GetFTGlyphWidth(FT::FaceHandle& face, uint32_t code, uint32_t& width);

// Fills the font descriptor dictionary `descriptor` from the face (names,
// ascent, descent, bounding box, flags, cap height, stem, widths) and leaves
// the face at 1000 pixels per em for later width queries. A failing size
// request throws "There was an error reading the font".
bool FreeTypeInitFontDescriptor(FT::FaceHandle& face, SDF::Obj& descriptor);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
