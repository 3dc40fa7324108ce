// Word-wrapped values of multi-line text fields.
#include <cmath>
#include <string>

#include "PDF/Annots/TextFieldValue.h"
#include "PDF/Annots/TextFieldValueDetail.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/GStateImpl.h"

namespace vqz {
namespace PDF {
namespace acroforms {

namespace {

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;
constexpr char16_t kSpace = 0x20;
constexpr double kLineHeight = 1.2;
// Automatic size: the text fills this part of the height; the bisection
// stops within kSizeTolerance of a size or kFillTolerance of the height.
constexpr double kFill = 0.85;
constexpr double kSizeTolerance = 0.1;
constexpr double kFillTolerance = 1;
constexpr int kMaxBisectionSteps = 100;
constexpr double kMinSize = 4;
constexpr double kMaxSize = 12;
constexpr double kLeftPad = 2;
constexpr double kTopPad = 1.5;
// The first baseline of several lines lies this part of the size below the
// top.
constexpr double kFirstBaseline = 0.8;

bool IsLineEnd(char16_t u) { return u == kCR || u == kLF; }

// Breaks text into lines greedily, word by word. The same code measures and draws: without a
// writer nothing is placed, but lines are counted and the caller's matrix moves down just the
// same. The count and the pending line are not reset, so each object serves one Run.
class Wrapper {
public:
    Wrapper(const Font& font, double width, int32_t quadding, Common::Matrix2D& m,
            double leading, ElementBuilder& builder, ElementWriter* writer)
        : m_font(font), m_width(width), m_quadding(quadding), m_m(m), m_leading(leading),
          m_builder(builder), mp_writer(writer) {}

    int32_t Run(const std::u16string& text) {
        size_t i = 0;
        while (i < text.size()) {
            if (IsLineEnd(text[i])) {
                // An empty line places nothing but still advances, so blank lines keep their
                // height: "a", two line feeds and "b" give three lines.
                if (!m_line.empty())
                    Place(m_line);
                m_line.clear();
                m_line_width = 0;
                Advance();
                ++i;
                continue;
            }
            // A word takes its trailing spaces with it, so they count towards the line width: "ab
            // cd" splits into "ab  " and "cd". Spaces at the start of a line form a word of their
            // own. Either way at least one character is consumed, which keeps the loop moving.
            size_t end = i;
            while (end < text.size() && text[end] != kSpace && !IsLineEnd(text[end]))
                ++end;
            while (end < text.size() && text[end] == kSpace)
                ++end;
            // AddWord fails only while the pending line is empty, so no placed text is lost; the
            // rest of the text is dropped and the lines so far are counted.
            if (!AddWord(text.substr(i, end - i)))
                return m_count;
            i = end;
        }
        // The last line has no line end to flush it.
        if (!m_line.empty()) {
            Place(m_line);
            Advance();
        }
        return m_count;
    }

private:
    double Width(const std::u16string& units) {
        return RunWidth(m_builder.MakeTextRunForFont(UString(units), m_font));
    }

    void Place(const std::u16string& units) {
        if (!mp_writer)
            return;
        Element& run = m_builder.MakeTextRunForFont(UString(units), m_font);
        PlaceTextLine(run, m_width, m_quadding, m_m, mp_writer);
    }

    // Runs when measuring too, since the line count and the matrix must come out as they do when
    // drawing.
    void Advance() {
        m_m.m_v -= m_leading;
        ++m_count;
    }

    // False when not even one character of a word fits a line.
    bool AddWord(std::u16string word) {
        // With a width of 100, a pending line of 70 and a word of 40, the line is placed and the
        // word opens the next one. Only a word met on an empty line is split: 25 characters of
        // width 10 give two lines of 10, and the last 5 stay pending so that more words can join
        // them.
        for (;;) {
            const double width = Width(word);
            if (m_line_width + width <= m_width) {
                m_line += word;
                m_line_width += width;
                return true;
            }
            if (!m_line.empty()) {
                Place(m_line);
                Advance();
                // The word starts the next line whole, however wide it is.
                m_line = word;
                m_line_width = width;
                return true;
            }
            const size_t fit = LongestFittingPrefix(word);
            if (fit == 0)
                return false;
            Place(word.substr(0, fit));
            Advance();
            word.erase(0, fit);
        }
    }

    // The length of the longest prefix of the word (not ending inside a
    // surrogate pair) that fits a line; widths grow with the prefix.
    size_t LongestFittingPrefix(const std::u16string& word) {
        size_t lo = 0;
        size_t hi = word.size();
        while (lo < hi) {
            // Rounds up so that the range always shrinks: with lo 3 and hi 4, rounding down would
            // try 3 again and never end.
            const size_t mid = lo + (hi - lo + 1) / 2;
            if (Width(word.substr(0, mid)) <= m_width)
                lo = mid;
            else
                hi = mid - 1;
        }
        // A prefix ending in a high surrogate gives that unit back to the next line. This can
        // bring the length down to 0, which AddWord treats as nothing fitting.
        if (lo > 0 && lo < word.size() && word[lo - 1] >= 0xD800 && word[lo - 1] <= 0xDBFF)
            --lo;
        return lo;
    }

    const Font& m_font;
    const double m_width;
    const int32_t m_quadding;
    // The caller's matrix, not a copy: after Run it stands one leading lower for each counted
    // line.
    Common::Matrix2D& m_m;
    const double m_leading;
    ElementBuilder& m_builder;
    ElementWriter* mp_writer;
    // Words accepted but not yet placed; m_line_width is the sum of their separately measured
    // widths.
    std::u16string m_line;
    double m_line_width = 0;
    int32_t m_count = 0;
};

} // namespace

// Returns the number of lines. Callers that measure first must pass a copy of the matrix, because
// it is moved even without a writer.
int32_t LayoutMultilineText(const UString& text, const Font& font, double width,
                            int32_t quadding, Common::Matrix2D& matrix, double leading,
                            ElementBuilder& builder, ElementWriter* writer) {
    const std::u16string units = text.ToWString();
    if (units.empty())
        return 0;
    return Wrapper(font, width, quadding, matrix, leading, builder, writer).Run(units);
}

// Works in up to three stages: find a size if the font size is 0, measure the lines to choose the
// first baseline, then draw. Only the last stage passes the writer.
void WriteMultiline(const ValueLayout& layout, const UString& text) {
    ElementBuilder& builder = *layout.builder;
    GStateImpl& gs = *builder.GetImpl().GetGStateImpl();
    double size = gs.GetFontSize();
    double leading = 0;
    double wrap = layout.width - 2 * layout.border;
    if (size == 0) {
        const double target = kFill * layout.height;
        wrap = layout.width;
        double lo = 0;
        double hi = target;
        // Bisects on the text height. With a height of 40 the target is 34: size 17 has a leading
        // of 20.4, and if the text takes two lines there, 40.8 is too much and hi becomes 17. Size
        // 8.5 with two lines needs 20.4, so lo becomes 8.5.
        for (int step = 0; hi - lo > kSizeTolerance && step < kMaxBisectionSteps; ++step) {
            size = (lo + hi) / 2;
            leading = kLineHeight * size;
            // The size under trial must be in the graphics state before the layout measures its
            // runs.
            gs.SetFont(layout.font, size);
            gs.SetLeading(leading);
            Common::Matrix2D m;
            const int32_t lines =
                LayoutMultilineText(text, layout.font, wrap, layout.quadding, m, leading, builder,
                                    nullptr);
            const double d = target - lines * leading;
            if (std::fabs(d) < kFillTolerance)
                break;
            if (d > 0)
                lo = size;
            else
                hi = size;
        }
        // Also covers a field so low that the loop never ran and size is still 0. Between the
        // limits, leading already belongs to the last size tried.
        if (size < kMinSize) {
            size = kMinSize;
            leading = kLineHeight * kMinSize;
        } else if (size > kMaxSize) {
            size = kMaxSize;
            leading = kLineHeight * kMaxSize;
        }
        gs.SetFont(layout.font, size);
        gs.SetLeading(leading);
    } else {
        leading = gs.GetLeading();
        if (leading == 0)
            leading = kLineHeight * size;
    }

    // This run is never written; it only supplies the text matrix to start from.
    Element& run = builder.MakeTextRunForFont(text, layout.font);
    const Common::Matrix2D start = run.GetTextMatrix();
    Common::Matrix2D m = start;
    double line_height = kLineHeight * size;
    // Keeps the baseline inside a low field: at size 12 the line height 14.4 exceeds a height of
    // 10, so 8 is used and the baseline lies 2 above the bottom.
    if (line_height > layout.height)
        line_height = kFirstBaseline * layout.height;
    m.m_h += layout.border + (layout.quadding == 0 ? kLeftPad : 0);
    const double pad = layout.height - line_height > 3 ? kTopPad : 0;
    m.m_v += layout.height - line_height - pad;

    // Measured on a copy, as m must still hold the start position for drawing. More than one line
    // replaces the vertical position only: with height 100 and size 12 the first baseline is 90.4
    // above the start.
    Common::Matrix2D measure = m;
    if (LayoutMultilineText(text, layout.font, wrap, layout.quadding, measure, leading, builder,
                            nullptr) > 1)
        m.m_v = start.m_v + layout.height - kFirstBaseline * size;
    LayoutMultilineText(text, layout.font, wrap, layout.quadding, m, leading, builder,
                        layout.writer);
}

} // namespace acroforms
} // namespace PDF
} // namespace vqz
