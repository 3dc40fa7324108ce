// The value of a text or choice field written into the widget appearance
// that the field-appearance code is building, inside its /Tx block (which
// already holds an open text object).
//
// WriteTextFieldValue decides which text to show (the value, the display
// text of a choice option, "*"s for a password, right-to-left text
// reversed), which font and size to show it in (the field's default
// appearance, with a substitute font for fonts that are not embedded, and
// automatic sizing for size 0) and where: one line (text fields and combo
// boxes), a comb of one character per cell, word-wrapped lines (multi-line
// text fields) or a list box with its selected options highlighted.
//
// All quantities are in default user space. The widget size is taken in
// the frame turned with /MK /R: for 90 and 270 degrees the width is the
// rectangle's height and the height its width.
#pragma once

#include <cstdint>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"

namespace vqz {
namespace PDF {

class Element;
class ElementBuilder;
class ElementWriter;
class Field;
class Font;

namespace acroforms {

// Writes the elements that show the value of `field` (a text or choice
// field, or one of its widgets) for the widget rectangle `rect`
// (normalised) through `writer`, and erases the widget's private
// "_folian_default_AP" mark. A value of an unexpected kind writes nothing.
// Throws "Bad font" when no font can be made for the value.
void WriteTextFieldValue(Field& field, const Rect& rect, ElementWriter& writer);

// With a writer: sets on `run` the text matrix `matrix` moved right by the
// space left in `width` (half of it for quadding 1, all of it for 2, none
// otherwise) and writes the run. Without a writer nothing is done.
void PlaceTextLine(Element& run, double width, int32_t quadding, const Common::Matrix2D& matrix,
                   ElementWriter* writer);

// Word-wraps `text` (UTF-16) in `font` at the builder's font size into lines
// at most `width` wide and, with a writer, places each line (PlaceTextLine)
// with `matrix`, whose vertical offset falls by `leading` after each line.
// Words run up to and including their following blanks; CR and LF each end a
// line (an empty line advances too); a word wider than a line on its own is
// cut. Returns the number of lines; without a writer it only measures (the
// matrix still moves).
int32_t LayoutMultilineText(const UString& text, const Font& font, double width,
                            int32_t quadding, Common::Matrix2D& matrix, double leading,
                            ElementBuilder& builder, ElementWriter* writer);

// Writes `text` one UTF-16 unit per cell of the comb of the field's /MaxLen
// cells across `box` (0, 0, width, height), each unit centred in its cell at
// the vertical offset of `matrix`. With a quadding other than 0 the text
// fills the last cells. Nothing is written without a positive /MaxLen.
void WriteCombText(const UString& text, const Common::Matrix2D& matrix, const Font& font,
                   int32_t quadding, const Rect& box, ElementBuilder& builder,
                   ElementWriter& writer, Field& field);

// Whether at least as many UTF-16 units of the text are in the Hebrew and
// Arabic ranges as outside them (true for the empty text).
bool IsRightToLeft(const UString& text);

// The text in reverse order of its characters, for showing right-to-left
// text in a left-to-right run: code points are reversed (a surrogate pair
// stays whole) and combining marks stay after their base character.
UString ReverseForDisplay(const UString& text);

} // namespace acroforms
} // namespace PDF
} // namespace vqz
