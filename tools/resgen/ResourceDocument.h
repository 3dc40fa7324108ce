// Writer of the resource document: the standard fonts and the predefined
// CMaps in PDF syntax, every stream in the private LZMA form.
#pragma once

#include "Bytes.h"
#include "StandardFonts.h"

#include <array>
#include <string>
#include <vector>

namespace vqz::ResGen {

struct FontInput {
    StandardFont info;
    std::array<int, 256> widths{};
    Bytes program;  // segmented Type 1 program
};

struct CMapInput {
    std::string name;  // key of /C
    Bytes data;        // the PostScript CMap resource
};

// Size of the cross-reference table: objects in use from 1, free entries up
// to the end, chained from entry 0 downwards.
inline constexpr int kXrefSize = 300;

// The whole document. Objects are numbered in order: per font its font
// dictionary, descriptor and font file, then the CMaps. Fixed /ID, fixed
// /Info: the result depends on the inputs only.
Bytes BuildResourceDocument(const std::vector<FontInput>& fonts,
                            const std::vector<CMapInput>& cmaps);

} // namespace vqz::ResGen
