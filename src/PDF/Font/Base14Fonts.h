// The 14 standard fonts without their programs: one metrics record per font
// (name, built-in encoding, ascent, descent, bounding box and glyph widths in
// 1000 units per em, from Adobe's published metrics), and the recognition of
// a font name, aliases and style words included, as one of them.
//
// Standard types: 0 Times-Roman, 1 Times-Bold, 2 Times-Italic,
// 3 Times-BoldItalic, 4 Helvetica, 5 Helvetica-Bold, 6 Helvetica-Oblique,
// 7 Helvetica-BoldOblique, 8 Courier, 9 Courier-Bold, 10 Courier-Oblique,
// 11 Courier-BoldOblique, 12 Symbol, 13 ZapfDingbats; 14 is none.
//
// The width tables exist from SDK set-up (InitBase14Metrics) to shutdown
// (FreeBase14Metrics); in between they are only read, without locks.
#pragma once

#include <cstdint>

#include "PDF/Font/GlyphNameTable.h"

namespace vqz {
namespace PDF {
namespace Fnt {

struct Base14FontInfo {
    const char* name;               // the PostScript name
    const char* const* encoding;    // 256 glyph names, null for an empty code
    int16_t ascent;
    int16_t descent;
    int16_t llx, lly, urx, ury;     // the FontBBox
    GlyphNameTable* widths;         // null until InitBase14Metrics
};

// The record of standard type `type`; "The font is not Standard Font" for a
// type outside 0-13.
const Base14FontInfo& GetBase14Font(unsigned type);

// The standard type of a font name, 14 for null or a name of no standard
// font. Case and the characters between letters and digits do not matter;
// the words Bold, Italic and Oblique count anywhere in the name (once each),
// so "Arial,BoldItalic" is Helvetica-BoldOblique (7) and "TimesNewRomanPS-
// BoldItalicMT" Times-BoldItalic (3).
int GetBase14TypeFromName(const char* name);

// Builds (again) the 14 width tables, each linked on its first lookup;
// FreeBase14Metrics deletes them.
void InitBase14Metrics();
void FreeBase14Metrics();

} // namespace Fnt
} // namespace PDF
} // namespace vqz
