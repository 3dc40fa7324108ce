// The font matrices of a CID-keyed CFF program: the Top DICT's FontMatrix,
// the FontMatrix of each font dictionary of its FDArray (which, where
// present, applies to the glyphs of that dictionary after the Top DICT's),
// and the font dictionary of each glyph (FDSelect).
//
// FreeType scales the glyphs of a font dictionary whose own matrix changes
// the scale relative to the em of the Top DICT's matrix; inside an OpenType
// font, whose em the 'head' table gives, that comes out wrong when the two
// ems differ (a Top DICT matrix [1 0 0 1 0 0] with font dictionaries of
// [0.001 0 0 0.001 0 0], as the format allows, draws every glyph a thousand
// times too small). The font code reads the matrices here to put that right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {
namespace Fnt {

struct CFFFontMatrices {
    // The scale of the Top DICT's FontMatrix: the absolute value of its yy
    // entry (of yx when yy is 0); 0.001 when it has none.
    double top_scale = 0.001;
    // For each font dictionary of the FDArray, the scale of its own
    // FontMatrix in the same way; 0 for one without a FontMatrix.
    std::vector<double> font_dict_scales;
    // The font dictionary of each glyph, by glyph index.
    std::vector<uint16_t> font_dict_of_glyph;
};

// Reads the matrices of the CFF program in `data`; false when it is not a
// CID-keyed CFF font (no FDArray or FDSelect) or is damaged where they are.
bool ReadCFFFontMatrices(const uint8_t* data, size_t size, CFFFontMatrices& out);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
