/*
 * Turns a field's value into text elements inside a text object the caller has already opened, so
 * nothing here begins or ends one. The value is first reduced to one display string: options
 * mapped to their display text, passwords masked, right-to-left text put in visual order. The font
 * and size come from a copy of the field's default-appearance state, which also seeds the element
 * builder. The builder, writer, font, border and box size then travel together in one layout
 * record to the list box, multi-line or single-line path. A missing value still goes down that
 * path with empty text, while a value of an unusable kind writes nothing.
 */
#include "PDF/Annots/TextFieldValue.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/FieldAppearance.h"
#include "PDF/Annots/TextFieldValueDetail.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace acroforms {

namespace {

constexpr const char* kDefaultAPKey = "_folian_default_AP";
constexpr const char* kFallbackFont = "Arial Unicode MS";
// A value stream is read in pieces of this size, up to kMaxValueBytes.
constexpr size_t kValueChunk = 1024;
constexpr size_t kMaxValueBytes = size_t{4} << 20;
// Automatic size of a single line: start at this part of the height, shrink
// by kShrink while wider than kFitWidth of the width.
constexpr double kSingleLineStart = 0.85;
constexpr double kShrink = 0.95;
constexpr double kFitWidth = 0.95;
constexpr double kMinAutoSize = 4;
// Bounds the shrinking loop whatever the starting size. 200 steps scale a size by about 0.000035,
// so a field of ordinary height reaches kMinAutoSize long before.
constexpr int kMaxShrinkSteps = 200;
constexpr double kBaselinePad = 1.5;

// Tests single UTF-16 units, so characters above U+FFFF never match. Spaces, digits and
// punctuation outside these ranges do not match either and weigh against right-to-left in
// IsRightToLeft.
bool IsRightToLeftUnit(char16_t u) {
    return (u >= 0x0590 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
           (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

// Combining marks (and the joiners and selectors that attach to the
// character before them) of the scripts that are shown reversed, and of the
// general combining blocks.
bool IsCombining(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    // Must stay sorted by first value and free of overlaps: the search gives up at the first range
    // that starts beyond c.
    static constexpr Range kRanges[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
        {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
        {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
        {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711}, {0x0730, 0x074A},
        {0x07A6, 0x07B0}, {0x07EB, 0x07F3}, {0x0816, 0x082D}, {0x0859, 0x085B},
        {0x0898, 0x089F}, {0x08CA, 0x08FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
        {0x200C, 0x200D}, {0x20D0, 0x20FF}, {0xFB1E, 0xFB1E}, {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
    };
    for (const Range& r : kRanges) {
        if (c < r.first)
            return false;
        if (c <= r.last)
            return true;
    }
    return false;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The number of units of the code point that starts at `i`.
size_t CodePointLength(const std::u16string& s, size_t i) {
    return IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]) ? 2 : 1;
}

char32_t CodePointAt(const std::u16string& s, size_t i) {
    // For example D83C DFFB gives 0x10000 + (0x3C << 10) + 0x3FB = 0x1F3FB, which IsCombining
    // finds in its table.
    if (CodePointLength(s, i) == 2)
        return 0x10000 + ((static_cast<char32_t>(s[i]) - 0xD800) << 10) +
               (static_cast<char32_t>(s[i + 1]) - 0xDC00);
    return s[i];
}

// The field's inherited /Q, else the form's document-wide one.
int32_t Quadding(SDF::Obj* widget) {
    SDF::Obj* q = FindInheritableAttribute(widget, "Q");
    if (!q) {
        SDF::Obj* form = GetAcroForm(widget);
        q = form ? form->FindObj("Q") : nullptr;
    }
    if (!q || !q->IsNumber())
        return 0;
    const double v = q->GetNumber();
    // Values other than exactly 1 or 2, fractions included, count as left aligned.
    return v == 1 ? 1 : v == 2 ? 2 : 0;
}

// The decoded data of a value stream as a PDF text string.
UString StreamText(SDF::Obj* stream) {
    std::unique_ptr<Filters::Filter> filter = stream->GetDecodedStream();
    std::string bytes;
    if (filter) {
        Filters::FilterReader reader(*filter);
        uint8_t chunk[kValueChunk];
        // The size is tested before each read, so short reads can carry the last piece past the
        // limit by less than one chunk; the resize below trims that. The limit also keeps the
        // length within int32_t. Without a filter the text is empty.
        while (bytes.size() < kMaxValueBytes) {
            const uint64_t n = reader.Read(chunk, sizeof chunk);
            if (n == 0)
                break;
            bytes.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
        }
    }
    if (bytes.size() > kMaxValueBytes)
        bytes.resize(kMaxValueBytes);
    return UString(bytes.data(), static_cast<int32_t>(bytes.size()), e_pdftext);
}

// The text the field shows; false when its value is of a kind that shows
// nothing.
bool ValueText(Field& field, UString& out) {
    out = UString();
    SDF::Obj* v = field.GetValue();
    // The default value stands in for a missing value. With neither, the result is empty text and
    // true, so the caller still runs its layout.
    if (!v)
        v = field.GetDefaultValue();
    if (!v)
        return true;
    if (v->IsString()) {
        v->GetAsPDFText(out);
        // A choice field may store an export value while showing another string. The first option
        // whose export value equals the stored text wins; without a match the stored text is shown
        // as it is.
        if (!field.GetFlag(Field::e_multi_select)) {
            std::vector<UString> displays;
            field.GetOptDisplayValues(displays);
            for (const UString& display : displays) {
                if (field.GetOptExportValue(display) == out) {
                    out = display;
                    break;
                }
            }
        }
    } else if (v->IsStream()) {
        out = StreamText(v);
    } else if (!v->IsArray()) {
        return false;
    }
    // Masking follows the option lookup and gives one asterisk per UTF-16 unit. It precedes the
    // direction test, so a masked value is not reversed.
    if (field.GetFlag(Field::e_password))
        out = UString(std::u16string(static_cast<size_t>(std::max(out.GetLength(), 0)), u'*'));
    if (IsRightToLeft(out))
        out = ReverseForDisplay(out);
    return true;
}

// The font the value is shown in (see the header of the default
// appearance): the DA font when embedded, else a substitute like it, or
// one by a fixed name without a DA font.
Font ValueFont(SDF::SDFDoc& doc, const Font& da_font, const UString& text) {
    if (!da_font.IsValid())
        return Font::CreateSubstFontByName(doc, kFallbackFont, &text);
    if (da_font.IsEmbedded())
        return da_font;
    return Font::CreateSubstFontLike(doc, da_font, &text);
}

void SingleLine(const ValueLayout& layout, const UString& text, bool comb, Field& field) {
    ElementBuilder& builder = *layout.builder;
    GStateImpl& gs = *builder.GetImpl().GetGStateImpl();
    double size = gs.GetFontSize();
    // Size 0 asks for automatic sizing. In a field 20 high and 100 wide the first try is 17; if
    // the text is then 120 wide, five steps bring it to about 92.9, under the limit of 95, at size
    // 13.15. The minimum is tested before shrinking, so the result can end slightly below it, as
    // 4.1 becomes 3.895.
    if (size == 0) {
        size = kSingleLineStart * layout.height;
        gs.SetFont(layout.font, size);
        double width = RunWidth(builder.MakeTextRunForFont(text, layout.font));
        for (int step = 0; size > kMinAutoSize && step < kMaxShrinkSteps; ++step) {
            if (width <= kFitWidth * layout.width)
                break;
            size *= kShrink;
            // The builder takes the size from its graphics state, so the state must be set before
            // the run is built again for measuring.
            gs.SetFont(layout.font, size);
            width = RunWidth(builder.MakeTextRunForFont(text, layout.font));
        }
    }
    Element& run = builder.MakeTextRunForFont(text, layout.font);
    const double run_width = RunWidth(run);

    Common::Matrix2D m;
    double descent = 0;
    if (size > layout.height) {
        // Descent in thousandths of the em.
        descent = std::fabs(layout.font.GetDescent() / 1000.0);
        if (!std::isfinite(descent))
            descent = 0;
    }
    // Centres the font size in the height and lifts the baseline by the pad: height 20 and size 12
    // give 4 + 1.5 = 5.5. The descent joins in when the font is larger than the field: height 10,
    // size 12 and descent 0.2 give -1 + 2.4 + 1.5 = 2.9.
    m.m_v = (layout.height - size) / 2 + descent * size + kBaselinePad;
    if (layout.quadding == 1)
        m.m_h = (layout.width - run_width) / 2;
    else if (layout.quadding == 2)
        m.m_h = layout.width - run_width - layout.border;
    else
        m.m_h = layout.border;
    // Comb text keeps the baseline from m, but WriteCombText replaces the horizontal position for
    // each character.
    if (comb) {
        WriteCombText(text, m, layout.font, layout.quadding,
                      Rect(0, 0, layout.width, layout.height), builder, *layout.writer, field);
        return;
    }
    SetTextMatrix(run, m);
    layout.writer->WriteElement(run);
}

} // namespace

// The absolute value covers runs with a negative advance, and a non-finite one becomes 0 so that
// it cannot reach a text matrix.
double RunWidth(Element& run) {
    const double width = std::fabs(run.GetTextLength());
    return std::isfinite(width) ? width : 0;
}

void SetTextMatrix(Element& run, const Common::Matrix2D& m) {
    run.SetTextMatrix(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
}

bool IsRightToLeft(const UString& text) {
    const std::u16string units = text.ToWString();
    size_t rtl = 0;
    for (char16_t u : units)
        rtl += IsRightToLeftUnit(u) ? 1 : 0;
    // A tie counts as right-to-left, and so does empty text, which ReverseForDisplay returns
    // empty.
    return rtl >= units.size() - rtl;
}

UString ReverseForDisplay(const UString& text) {
    const std::u16string units = text.ToWString();
    // Clusters: a code point with the combining marks after it.
    std::vector<std::pair<size_t, size_t>> clusters;
    for (size_t i = 0; i < units.size();) {
        const size_t n = CodePointLength(units, i);
        // A mark stays behind its base when the order is turned: base A, mark, base B becomes B,
        // A, mark. A mark at the very start has no base and forms its own cluster.
        if (!clusters.empty() && IsCombining(CodePointAt(units, i)))
            clusters.back().second += n;
        else
            clusters.emplace_back(i, n);
        i += n;
    }
    std::u16string reversed;
    reversed.reserve(units.size());
    for (auto it = clusters.rbegin(); it != clusters.rend(); ++it)
        reversed.append(units, it->first, it->second);
    return UString(reversed);
}

void PlaceTextLine(Element& run, double width, int32_t quadding, const Common::Matrix2D& matrix,
                   ElementWriter* writer) {
    // Without a writer the run is left untouched, which lets a layout pass measure without output.
    if (!writer)
        return;
    Common::Matrix2D m = matrix;
    // The shift is added to the matrix's own position: a run 40 wide in a width of 100 moves by 30
    // when centred and by 60 when right aligned. No border is subtracted here, so the width passed
    // in must already allow for it.
    if (quadding == 1)
        m.m_h += (width - RunWidth(run)) / 2;
    else if (quadding == 2)
        m.m_h += width - RunWidth(run);
    SetTextMatrix(run, m);
    writer->WriteElement(run);
}

void WriteCombText(const UString& text, const Common::Matrix2D& matrix, const Font& font,
                   int32_t quadding, const Rect& box, ElementBuilder& builder,
                   ElementWriter& writer, Field& field) {
    SDF::Obj* max_len = FindInheritableAttribute(field.GetSDFObj(), "MaxLen");
    if (!max_len || !max_len->IsNumber())
        return;
    const double cells_value = std::trunc(max_len->GetNumber());
    // Written as a negation so that NaN is refused along with values below 1. Without a usable
    // MaxLen no comb text is written.
    if (!(cells_value >= 1))
        return;
    // More cells than a line could ever show characters do not change where
    // the characters go beyond making the cells vanishingly small.
    const double cells = std::min(cells_value, 1e9);
    const std::u16string units = text.ToWString();
    // One character per cell: a surrogate pair is one character.
    std::vector<std::pair<size_t, size_t>> chars;
    for (size_t i = 0; i < units.size() && static_cast<double>(chars.size()) < cells;) {
        const size_t n = CodePointLength(units, i);
        chars.emplace_back(i, n);
        i += n;
    }
    const double cell = box.Width() / cells;
    const double count = static_cast<double>(chars.size());
    // Nonzero quadding puts the unused cells first. With width 100, MaxLen 5 and three characters,
    // a cell is 20 and the offset 40, so a first glyph 8 wide starts at 6 + 40 = 46. Characters
    // beyond MaxLen were dropped above, so the offset is never negative.
    const double offset = quadding != 0 ? (cells - count) * cell : 0;
    Common::Matrix2D m = matrix;
    for (size_t i = 0; i < chars.size(); ++i) {
        Element& run = builder.MakeTextRunForFont(UString(units.substr(chars[i].first, chars[i].second)), font);
        Rect bbox;
        const double glyph = run.GetBBox(bbox) ? bbox.Width() : RunWidth(run);
        m.m_h = (cell - std::fabs(glyph)) / 2 + static_cast<double>(i) * cell + offset;
        SetTextMatrix(run, m);
        writer.WriteElement(run);
    }
}

void WriteTextFieldValue(Field& field, const Rect& rect, ElementWriter& writer) {
    SDF::Obj* widget = field.GetSDFObj();
    VQZ_CHECK(widget && widget->IsDict(), "Operation on invalid object");
    SDF::SDFDoc* doc = widget->GetDoc();
    VQZ_CHECK(doc, "Annotation is not part of a document");

    UString text;
    if (!ValueText(field, text))
        return;

    // The font is replaced in this copy, while a size of 0 is carried over to keep its automatic
    // meaning. The copy is declared before the builder that is reset to it and so outlives it.
    GStateImpl da_state(static_cast<GStateImpl&>(field.GetDAGState()));
    const Font font = ValueFont(*doc, da_state.GetFont(), text);
    // An empty handle throws "Bad font".
    (void)font.IsSimple();
    da_state.SetFont(font, da_state.GetFontSize());
    ElementBuilder builder;
    builder.Reset(&da_state);

    const uint32_t flags = field.GetFlags();
    const bool multiline = (flags & Field::e_multiline) != 0;
    const bool comb =
        !multiline && (flags & Field::e_password) == 0 && (flags & Field::e_comb) != 0;
    // WriteDefaultAppearance sets this mark on the widget; it is removed once there is a value to
    // lay out.
    if (widget->FindObj(kDefaultAPKey))
        widget->Erase(kDefaultAPKey);

    ValueLayout layout;
    layout.font = font;
    layout.builder = &builder;
    layout.writer = &writer;
    const int32_t rotation = static_cast<int32_t>(GetMKRotation(widget));
    // A quarter turn swaps the sides, so a 100 by 20 rectangle is laid out as 20 by 100.
    // RefreshTextAppearance may set the rotation from the page just for this call, so it has to be
    // read here.
    layout.width = rotation == 90 || rotation == 270 ? rect.Height() : rect.Width();
    layout.height = rotation == 90 || rotation == 270 ? rect.Width() : rect.Height();
    const BorderStyle border = Annot(widget).GetBorderStyle();
    layout.border = border.width;
    if (border.kind == BorderStyle::e_beveled || border.kind == BorderStyle::e_inset)
        layout.border *= 2;
    layout.quadding = Quadding(widget);

    // A choice field without the combo flag is a list box, and this is tested before the
    // multi-line flag. A combo box shows its chosen text like a text field.
    const bool list_box = field.GetType() == Field::e_choice && (flags & Field::e_combo) == 0;
    if (list_box)
        WriteListBox(layout, field);
    else if (multiline)
        WriteMultiline(layout, text);
    else
        SingleLine(layout, text, comb, field);
}

} // namespace acroforms
} // namespace PDF
} // namespace vqz
