// Character widths of a font from its AFM metric file.
#pragma once

#include "Bytes.h"

#include <array>

namespace vqz::ResGen {

// The width of each code 0..255 of the font's built-in encoding (the codes the
// AFM's "C" fields give); codes that encode no glyph get the width of the
// glyph named "space". Throws on a malformed file, a code given twice or a
// missing space glyph.
std::array<int, 256> ReadAfmWidths(const Bytes& afm);

} // namespace vqz::ResGen
