// Glyph names: the Adobe Glyph List and the ITC Zapf Dingbats glyph list
// (built in, sorted by name in byte order), and what is looked up over them
// and over the standard encodings: glyph name to Unicode, Unicode to glyph
// name, glyph name to Mac OS Roman code, and whether a name belongs to the
// standard Latin character set.
//
// The two maps are built on first use under one process-wide lock and
// emptied by ClearGlyphNameMaps at SDK shutdown; a built map is only read.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace vqz {
namespace PDF {
namespace Fnt {

// A glyph name and its value: up to four UTF-16 units, ended by a zero unit
// when fewer are used. The name is kept as an offset into the lists' one
// array of names, so the lists are read-only data the loader never touches.
struct GlyphListEntry {
    uint16_t name_offset;
    char16_t value[4];

    const char* Name() const;
};

// The row of `name` in the Adobe Glyph List (4281 rows), or null.
const GlyphListEntry* FindGlyphListEntry(const char* name);
// The row of `name` in the Zapf Dingbats list (201 rows, a1 to a206), or null.
const GlyphListEntry* FindZapfDingbatsEntry(const char* name);

// The code points the Adobe Glyph List gives `name` (a surrogate pair is one
// code point); empty when the name is not listed. Names of the forms
// uniXXXX and uXXXXX are not parsed here.
std::u32string GlyphNameToUnicode(const char* name);

// UTF-16 unit -> glyph name: each row's first unit, keyed by the first name
// (in list order) that has it.
using UnicodeToGlyphNameMap = std::map<uint16_t, const char*>;
const UnicodeToGlyphNameMap& GetUnicodeToGlyphNameMap();

struct GlyphNameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
// Glyph name -> its lowest code in MacRomanEncoding.
using MacRomanCodeMap = std::map<const char*, uint8_t, GlyphNameLess>;
const MacRomanCodeMap& GetMacRomanCodeMap();

// A name of WinAnsiEncoding, MacRomanEncoding or StandardEncoding, or "minus".
bool IsStandardGlyphName(const char* name);

// Empties both maps; the next getter builds its map again.
void ClearGlyphNameMaps();

} // namespace Fnt
} // namespace PDF
} // namespace vqz
