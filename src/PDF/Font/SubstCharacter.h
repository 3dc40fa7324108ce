// The character that a stand-in font draws for a code of a simple font,
// from the Unicode text the glyph names of the font's encoding give the
// code: one unit is the character; two or three units that form one of the
// twelve Latin and Armenian ligatures are drawn as that ligature's own
// character; any other text by its first character (a surrogate pair is one
// character). A code without text stands for itself, except that codes
// below 30 of a non-symbolic font are control codes and draw nothing. A font
// flagged all-cap draws upper-case letters. In vertical writing, punctuation
// that has a vertical presentation form is drawn with it where the stand-in
// has it.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {
namespace Fnt {

// The character for `code` from its `count` units (count 0: the encoding
// gives the code no text); false when the code draws nothing.
bool SubstCharacterOf(const char16_t* units, int count, uint32_t code, bool symbolic,
                      uint32_t& character);

// The single character of a ligature's units, 0 when the units are none of
// the ligatures.
uint32_t LigatureCharacter(const char16_t* units, int count);

// The first character of `count` (at least 1) UTF-16 units: the code point
// of a surrogate pair, else the first unit as it is.
uint32_t FirstCharacter(const char16_t* units, int count);

// The vertical presentation form (U+FE10 to U+FE48) of a character of CJK
// punctuation, of a full-width bracket or punctuation mark, or of a dash or
// ellipsis; 0 for a character without one.
uint32_t VerticalFormOf(uint32_t character);

// The upper-case form of a letter of the Latin (Basic, Latin-1 and
// Extended-A), Greek or Cyrillic alphabets; any other character unchanged.
uint32_t UpperCaseCharacter(uint32_t character);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
