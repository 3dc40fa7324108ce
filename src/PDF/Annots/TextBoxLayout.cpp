/*
 * Breaks text into tokens, measures them in a font and sets them line by line in a box, returning
 * what did not fit. Tokenize feeds Layout, which fills lines greedily; TryLayoutTextBox repeats a
 * failed word layout character by character. FitFontSize runs the same layout without writing to
 * test sizes, and DrawTextBox puts the steps together. Measuring and writing share TextShower, so
 * widths come from the very runs that are drawn.
 */
#include "PDF/Annots/TextBoxLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Common/NearlyEqual.h"
#include "Common/UnicodeWhiteSpace.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/SimpleFontEncoder.h"
#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;
constexpr double kLineHeight = 1.2;
// The size DrawTextBox tries first when asked to size the text itself.
constexpr double kAutoSize = 20;
// The sizes FitFontSize tries, largest first.
constexpr double kFitSizes[] = {28, 26, 24, 22, 20, 18, 16, 14, 12, 11, 10, 9, 8};
constexpr size_t kFitSizeCount = sizeof(kFitSizes) / sizeof(kFitSizes[0]);

bool IsLineEnd(char16_t unit) { return unit == kCR || unit == kLF; }

// A token may end at a comma or full stop, in ASCII or full-width form, or at white space. A
// hyphen is not in the list, so hyphenated words stay whole.
bool IsSeparator(char16_t unit) {
    return unit == 0xFF0C || unit == u',' || unit == 0xFF0E || unit == u'.' ||
           IsUnicodeWhiteSpace(unit);
}

// Shows text in one font: two bytes per unit with the Unicode flag, else one
// byte per character through the font's encoding.
class TextShower {
public:
    TextShower(const Font& font, bool unicode) : m_font(font), m_unicode(unicode) {}

    // A text run of the units, line ends left out, with the font at `size`.
    Element& Show(ElementBuilder& builder, const std::u16string& units, double size) {
        std::u16string shown;
        shown.reserve(units.size());
        for (char16_t u : units)
            if (!IsLineEnd(u))
                shown.push_back(u);
        if (m_unicode)
            return builder.MakeUnicodeTextRun(shown.data(), static_cast<uint32_t>(shown.size()),
                                              m_font, size);
        const std::string bytes = m_encoder.Encode(shown.data(), shown.size());
        return builder.MakeTextRun(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<uint32_t>(bytes.size()), m_font, size);
    }

    // The advance of the units at `size`.
    double Width(const std::u16string& units, double size) {
        // A builder of its own keeps measuring from disturbing the element the caller is building.
        // A width that is not finite counts as 0, so it cannot spoil the sums.
        ElementBuilder scratch;
        const double width = std::fabs(Show(scratch, units, size).GetTextLength());
        return std::isfinite(width) ? width : 0;
    }

private:
    // Held by reference, so the font must outlive the shower. It is declared before m_encoder,
    // whose initializer uses it.
    const Font& m_font;
    const bool m_unicode;
    SimpleFontEncoder m_encoder{m_font};
};

std::u16string Units(const UString& text) { return text.ToWString(); }

// The line pieces of the text, split at every CR and every LF.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
    // Starts with one line, so empty text has one empty line. CR LF splits twice: "a", CR, LF, "b"
    // gives "a", an empty line and "b".
    std::vector<std::u16string> lines(1);
    for (char16_t u : text) {
        if (IsLineEnd(u))
            lines.emplace_back();
        else
            lines.back().push_back(u);
    }
    return lines;
}

// The width is that of the widest line; the height counts all lines, so three lines at size 10 are
// 36 high.
Rect Measure(TextShower& shower, double size, const std::u16string& text) {
    const std::vector<std::u16string> lines = SplitLines(text);
    double width = 0;
    for (const std::u16string& line : lines)
        width = std::max(width, shower.Width(line, size));
    return Rect(0, 0, width, static_cast<double>(lines.size()) * size * kLineHeight);
}

void PushToken(const std::u16string& text, size_t start, size_t length,
               std::vector<std::u16string>& tokens, bool char_mode) {
    if (!char_mode) {
        tokens.push_back(text.substr(start, length));
        return;
    }
    // In character mode a piece that does not start the text is preceded by a blank token, which
    // Layout drops at the start of a line.
    if (start != 0)
        tokens.push_back(u" ");
    for (size_t k = start; k < start + length && k < text.size(); ++k)
        tokens.emplace_back(1, text[k]);
}

// Cuts the text into pieces that Layout keeps together, each word with its separator and one
// following white space. "ab, cd" becomes "ab, " and "cd". Here s is the start of the piece not
// yet pushed and k the unit being read.
std::vector<std::u16string> Tokenize(const std::u16string& text, bool char_mode) {
    std::vector<std::u16string> tokens;
    const size_t n = text.size();
    size_t s = 0;
    bool in_word = false;
    for (size_t k = 0; k < n; ++k) {
        const char16_t unit = text[k];
        // A CR does not end a token by itself; as s stays put, it goes into the next piece pushed.
        // "a", CR, LF becomes one token.
        if (unit == kCR)
            continue;
        const bool last = k + 1 == n;
        const bool separator = IsSeparator(unit);
        if (!in_word) {
            if (unit == kLF) {
                // A line feed outside a word ends its own token, together with any blanks before
                // it, which is how empty lines reach Layout.
                PushToken(text, s, k + 1 - s, tokens, char_mode);
                s = k + 1;
            } else if (!separator || last) {
                if (k > s) {
                    // White space collected before a word becomes a separate token.
                    PushToken(text, s, k - s, tokens, char_mode);
                    s = k;
                }
                if (last)
                    PushToken(text, s, n - s, tokens, char_mode);
                in_word = true;
            }
        } else if (separator || last) {
            // Taking one more white space keeps the blank after a comma on the same line as its
            // word. After a line feed nothing more is taken, because the next line starts there.
            if (unit != kLF && !last && IsUnicodeWhiteSpace(text[k + 1]))
                ++k;
            PushToken(text, s, k + 1 - s, tokens, char_mode);
            s = k + 1;
            in_word = false;
        }
    }
    return tokens;
}

// Text matrix entries of the rotation kinds: cos and sin of 0, -90, -180
// and +90 degrees.
constexpr double kCos[4] = {1, 0, -1, 0};
constexpr double kSin[4] = {0, -1, 0, 1};

bool IsFinite(const Rect& r) {
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) &&
           std::isfinite(r.y2);
}

// LayoutTextBox on tokens, with one shower for the whole run.
bool Layout(const Rect& given_box, const std::u16string& text, const Font& font, double size,
            int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder, bool unicode,
            bool write, int32_t rotation, bool char_mode, std::u16string& overflow) {
    // The result is false only when a word is too wide in word mode. Otherwise it is true, and
    // whatever found no room is in overflow, so callers must look at both.
    overflow.clear();
    if (text.empty())
        return true;
    // A box or size that is not a number places nothing.
    if (!IsFinite(given_box) || !std::isfinite(size)) {
        overflow = text;
        return true;
    }
    Rect box = given_box;
    box.Normalize();
    const int32_t turn = rotation >= 0 && rotation <= 3 ? rotation : 0;
    double w = box.Width();
    // For quarter turns the lines run along the box's height, so w is the extent along a line and
    // h the one across the lines.
    double h = box.Height();
    if (turn == 1 || turn == 3)
        std::swap(w, h);

    const std::vector<std::u16string> tokens = Tokenize(text, char_mode);
    // At size 10 in a box 100 wide, the padding is 2 on each side and 96 remain for text.
    const double pad = size / 5;
    const double usable = w - 2 * pad;
    // The floor of 1 keeps the division below from a zero line height when the size is 0.
    const double line_height = size < 1 ? 1 : size * kLineHeight;
    // Returns true because breaking the words into characters would not help in a box this narrow.
    if (usable < size * 0.5) {
        overflow = text;
        return true;
    }
    // A last line that has more than nine tenths of its height is still allowed. At size 10 a line
    // takes 12: a height of 35 leaves 11, over 10.8, and gives three lines, while 34 gives two.
    double lines = std::floor(h / line_height);
    if (h - lines * line_height > 0.9 * line_height)
        lines += 1;

    TextShower shower(font, unicode);
    Element& font_setting = shower.Show(builder, u"", size);
    if (write)
        writer.WriteElement(font_setting);

    std::vector<double> widths(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        widths[i] = Measure(shower, size, tokens[i]).x2;
        // Found before any line is written, so the caller can start again in character mode
        // without text appearing twice.
        if (!char_mode && widths[i] > usable && widths[i] > 1)
            return false;
    }

    const size_t count = tokens.size();
    size_t placed = 0;  // tokens before this one are on written lines (or dropped)
    std::u16string line;
    double sum = 0;
    double number = 1;
    // Runs one step past the last token to write the line still being collected, and stops early
    // once the box has no more lines.
    for (size_t i = 0; number <= lines && i <= count; ++i) {
        // Text of nothing but CRs has no token at all.
        const size_t at = count == 0 ? 0 : std::min(i, count - 1);
        const double g = count == 0 ? 0 : widths[at];
        const bool ends_line = !line.empty() && IsLineEnd(line.back());
        // A line is written at the end, after a line end, or when the next token would overrun: 90
        // used and 10 more exceed 96. Requiring a sum above 0.001 means a wide token does not push
        // out an empty line first.
        if (i == count || ends_line || (sum > 0.001 && sum + g > usable)) {
            const double base[4] = {box.x1, box.y1, box.x2 - 2 * pad, box.y2 - 2 * pad};
            // The offset runs along the line: x for upright text, y for quarter turns. Upright
            // with w 100, sum 60 and pad 2, it adds 2 for left, 20 for centred and 38 for right.
            double offset = base[turn];
            if (quadding == 0)
                offset += pad;
            else if (quadding == 1)
                offset += std::max(pad, (w - sum) / 2);
            else if (quadding == 2)
                offset += std::max(pad, w - sum - pad);
            const double a = size * kLineHeight * number;
            // The distance a fixes the baseline: at size 10 the first is 12 from the edge where
            // the lines begin, the second 24.
            const double tx[4] = {offset, box.x1 + a, offset, box.x2 - a};
            const double ty[4] = {box.y2 - a, offset, box.y1 + a, offset};
            Element& run = shower.Show(builder, line, size);
            run.SetTextMatrix(kCos[turn], -kSin[turn], kSin[turn], kCos[turn], tx[turn], ty[turn]);
            if (write)
                writer.WriteElement(run);
            line.clear();
            // Token i opens the next line. If the loop ends here for lack of room, i still counts
            // as not placed and goes into overflow.
            placed = i;
            number += 1;
            sum = 0;
        }
        if (i != count && !(tokens[at] == u" " && line.empty())) {
            line += tokens[at];
            sum += g;
        }
    }
    for (size_t i = placed; i < count; ++i)
        overflow += tokens[i];
    return true;
}

} // namespace

int32_t CountTextLines(const UString& text) {
    const std::u16string units = Units(text);
    // Counts CR and LF separately, as SplitLines does, so the valid arguments of GetTextLine run
    // from 0 to this count less one.
    return 1 + static_cast<int32_t>(std::count_if(units.begin(), units.end(), IsLineEnd));
}

UString GetTextLine(const UString& text, int32_t n) {
    const std::vector<std::u16string> lines = SplitLines(Units(text));
    if (n < 0 || static_cast<size_t>(n) >= lines.size())
        return UString();
    return UString(lines[static_cast<size_t>(n)]);
}

Rect MeasureTextBlock(const Font& font, double size, const UString& text, bool unicode) {
    TextShower shower(font, unicode);
    return Measure(shower, size, Units(text));
}

void TokenizeText(const UString& text, std::vector<UString>& tokens, bool char_mode) {
    for (const std::u16string& token : Tokenize(Units(text), char_mode))
        tokens.emplace_back(token);
}

void PushTextToken(const UString& text, int32_t start, int32_t length,
                   std::vector<UString>& tokens, bool char_mode) {
    const std::u16string units = Units(text);
    if (start < 0 || length <= 0 || static_cast<size_t>(start) >= units.size())
        return;
    std::vector<std::u16string> pushed;
    // A length beyond the end is cut to the text in both modes; a start beyond it was turned away
    // above.
    PushToken(units, static_cast<size_t>(start), static_cast<size_t>(length), pushed, char_mode);
    for (const std::u16string& token : pushed)
        tokens.emplace_back(token);
}

bool LayoutTextBox(const Rect& box, const UString& text, const Font& font, double size,
                   int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder,
                   bool unicode, bool write, int32_t rotation, bool char_mode,
                   UString& overflow) {
    std::u16string rest;
    const bool placed = Layout(box, Units(text), font, size, quadding, writer, builder, unicode,
                               write, rotation, char_mode, rest);
    overflow = UString(rest);
    return placed;
}

UString TryLayoutTextBox(const Rect& box, const UString& text, const Font& font, double size,
                         int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder,
                         bool unicode, bool write, int32_t rotation) {
    const std::u16string units = Units(text);
    std::u16string rest;
    // The second run cannot fail, since the width test applies to word mode alone. Layout clears
    // rest on entry, so nothing remains from the first.
    if (!Layout(box, units, font, size, quadding, writer, builder, unicode, write, rotation,
                false, rest))
        Layout(box, units, font, size, quadding, writer, builder, unicode, write, rotation, true,
               rest);
    return UString(rest);
}

double FitFontSize(const Rect& box, const UString& text, const Font& font, double size,
                   int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder,
                   bool unicode, int32_t rotation) {
    if (text.IsEmpty())
        return size;
    size_t k = 0;
    // Skips the sizes above the given one. A size below 9 passes all but the last entry and is
    // returned unchanged.
    while (ExceedsBy(size, kFitSizes[k])) {
        if (++k == kFitSizeCount - 1)
            return size;
    }
    // Starts one entry below where the search stopped: for 20, which DrawTextBox has already
    // tried, the first candidate is 18.
    for (++k; k < kFitSizeCount - 1; ++k) {
        if (TryLayoutTextBox(box, text, font, kFitSizes[k], quadding, writer, builder, unicode,
                             false, rotation)
                .IsEmpty())
            return kFitSizes[k];
    }
    // The smallest size is returned untested, so text may still overflow at it.
    return kFitSizes[kFitSizeCount - 1];
}

void DrawTextBox(const Rect& box, const UString& text, const Font& font, double size,
                 int32_t quadding, ElementWriterImpl& writer, ElementBuilder& builder,
                 bool unicode, int32_t rotation) {
    TextShower shower(font, unicode);
    // Layout returns at once for empty text, so in that case this empty run is what puts the font
    // into the stream.
    writer.WriteElement(shower.Show(builder, u"", size));
    // A size of 0 asks for automatic sizing. These trials pass false for write, and only the last
    // call below writes the lines; text that still does not fit is dropped.
    if (Common::NearlyEqual(size, 0)) {
        const bool fits = TryLayoutTextBox(box, text, font, kAutoSize, quadding, writer, builder,
                                           unicode, false, rotation)
                              .IsEmpty();
        size = fits ? kAutoSize
                    : FitFontSize(box, text, font, kAutoSize, quadding, writer, builder, unicode,
                                  rotation);
    }
    TryLayoutTextBox(box, text, font, size, quadding, writer, builder, unicode, true, rotation);
}

// Tells whether b is greater than a by more than rounding noise. The margin is two units in the
// last place of the larger magnitude: for 20, e is 5 and the margin 2 to the power -47.
bool ExceedsBy(double a, double b) {
    int e = 0;
    std::frexp(std::max(std::fabs(a), std::fabs(b)), &e);
    return b - a > std::ldexp(1.0, e - 52);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
