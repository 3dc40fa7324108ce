// Text measuring and the layout of text in a box, for generated appearances
// that show text: free text, stamp captions, button captions and line
// captions.
//
// Texts are UTF-16. CR and LF each end a line. A text is cut into tokens
// (words with the separator and blank that follow them, line ends, runs of
// leading separators; in character mode single characters) and the tokens
// are placed on lines of a box: lines break at line ends and where the next
// token would pass the usable width, and are aligned left, centred or right
// (quadding 0, 1, 2). The box may be turned by quarter turns (rotation kind
// 0 to 3: text angles 0, -90, -180 and +90 degrees).
//
// With the Unicode flag text is shown as two bytes per unit (for composite
// fonts); without it through the font's own encoding, one byte per
// character. A character the encoding lacks is left out (recorded in the
// document's issue log, see PDF/Content/SimpleFontEncoder.h); line ends are
// never shown.
//
// The layout functions write text runs and font settings; the caller opens
// and closes the text object around them.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/Rect.h"
#include "Common/UString.h"

namespace vqz {
namespace PDF {

class ElementBuilder;
class ElementWriterImpl;
class Font;

namespace Annots {

// 1 + the number of CR and LF units (CR LF counts two).
int32_t CountTextLines(const UString& text);
// Line `n` (from 0) of the text, lines ending at every CR and every LF;
// empty past the last line.
UString GetTextLine(const UString& text, int32_t n);

// The extent (0, 0, width, height) of the text at `size`: the widest line's
// advance, and 1.2 x size per line.
Rect MeasureTextBlock(const Font& font, double size, const UString& text, bool unicode);

// Cuts the text into layout tokens (see above), appending to `tokens`.
void TokenizeText(const UString& text, std::vector<UString>& tokens, bool char_mode);
// Appends the units [start, start + length) as one token, or in character
// mode as one token per unit, preceded by a blank token when `start` is not
// 0.
void PushTextToken(const UString& text, int32_t start, int32_t length,
                   std::vector<UString>& tokens, bool char_mode);

// Places the text in the box at `size` and, with `write`, writes its runs
// through `writer`. Returns false, having written at most the font setting,
// when in word mode a single word is wider than the box; otherwise true, with
// the tokens that did not fit in `overflow`.
bool LayoutTextBox(const Rect& box, const UString& text, const Font& font, double size,
                   int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder,
                   bool unicode, bool write, int32_t rotation, bool char_mode,
                   UString& overflow);
// LayoutTextBox by words, and by characters when a word is too wide; returns
// what did not fit.
UString TryLayoutTextBox(const Rect& box, const UString& text, const Font& font, double size,
                         int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder,
                         bool unicode, bool write, int32_t rotation);
// The largest of 28, 26, ..., 14, 12, 11, 10, 9 below `size` at which the
// whole text fits, else 8; `size` itself when it is at most 8 or the text is
// empty.
double FitFontSize(const Rect& box, const UString& text, const Font& font, double size,
                   int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder,
                   bool unicode, int32_t rotation);
// Writes the font setting and the text laid out in the box; a size of 0 picks
// 20, or the largest size that fits. Text that does not fit is dropped.
void DrawTextBox(const Rect& box, const UString& text, const Font& font, double size,
                 int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder,
                 bool unicode, int32_t rotation);

// Whether b exceeds a by more than the rounding of their magnitude.
bool ExceedsBy(double a, double b);

} // namespace Annots
} // namespace PDF
} // namespace vqz
