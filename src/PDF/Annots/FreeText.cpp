/*
 * Reads and writes the entries of a free text annotation and composes its appearance stream from
 * them. A refresh parses /DA for font and colours, then passes one writer and one builder through
 * the steps in painting order: fill and border, callout line, text. The constructor supplies a /DA
 * when there is none and notes that in m_default_da_added, which the refresh consults when it
 * chooses colours. Changing the rectangle carries the callout points along and may remove a border
 * that no longer fits.
 */
#include "PDF/Annots/FreeText.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/NearlyEqual.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/SimpleFontEncoder.h"
#include "PDF/Annots/DAParser.h"
#include "PDF/Font/Font.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// Red stroke, blue fill, Helvetica at 12. IsOwnDefaultDA compares this string byte for byte, so
// changing even a space here means that a /DA written earlier is no longer recognised.
constexpr const char* kDefaultDA = " 1 0 0 RG 0 0 1 rg /Helv 12 Tf ";

SDF::Obj* DictEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict->FindObj(key);
    return value && value->IsDict() ? value : nullptr;
}

// Quarter turns of a rotation in whole degrees; 0 for anything but a
// multiple of 90 in [0, 270].
int32_t RotationKind(int32_t degrees) {
    switch (degrees) {
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return 0;
    }
}

// The first `n` values (at most four) as a colour.
ColorValue ColorOf(const double* values, size_t n) {
    ColorValue color;
    color.Resize(static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i)
        color.Data()[i] = values[i];
    return color;
}

// Whether `da` is the /DA this class writes for a free text that had none;
// its text keeps the red of annotations made here rather than the /DA's blue.
bool IsOwnDefaultDA(SDF::Obj* da) {
    const size_t n = std::strlen(kDefaultDA);
    // The size is compared first, so memcmp cannot read past a shorter string.
    return da->IsString() && da->Size() == n && std::memcmp(da->GetBuffer(), kDefaultDA, n) == 0;
}

// Whether the simple font `font` has a code for every character of `text`
// (control characters, such as line ends, are not shown and do not count).
bool EncodesAll(const Font& font, const UString& text) {
    SimpleFontEncoder encoder(font);
    const std::u16string units = text.ToWString();
    // The test runs over UTF-16 units, so a character outside the basic plane is tested as two
    // surrogates.
    for (char16_t u : units)
        if (u >= 0x20 && !encoder.CanEncode(u))
            return false;
    return true;
}

// Takes `d` off every side, so the width and height each shrink by 2d: 100 wide with d = 2 leaves
// 96.
Rect Inset(const Rect& r, double d) { return Rect(r.x1 + d, r.y1 + d, r.x2 - d, r.y2 - d); }

Rect Union(const Rect& a, const Rect& b) {
    return Rect(std::fmin(a.x1, b.x1), std::fmin(a.y1, b.y1), std::fmax(a.x2, b.x2),
                std::fmax(a.y2, b.y2));
}

// The standard font standing for a font name of a default appearance (the
// short resource names forms use included), or e_null. Standard fonts
// measure with their built-in metrics.
int StandardFontFor(const std::string& name) {
    std::string family = name;
    std::string style;
    bool bold = false, italic = false;
    // Splits the name in place: `family` loses its style part, which comes back in the two flags,
    // so the table below needs only family names.
    Font::ParseFontName(family, style, bold, italic);
    struct Family {
        const char* name;
        int first;  // regular; then bold, italic, bold italic
    };
    static const Family kFamilies[] = {
        {"Helvetica", Font::e_helvetica}, {"Helv", Font::e_helvetica},
        {"Arial", Font::e_helvetica},     {"ArialMT", Font::e_helvetica},
        {"Courier", Font::e_courier},     {"Cour", Font::e_courier},
        {"CourierNew", Font::e_courier},  {"Times", Font::e_times_roman},
        {"TimesRoman", Font::e_times_roman}, {"Times-Roman", Font::e_times_roman},
        {"TiRo", Font::e_times_roman},    {"TimesNewRoman", Font::e_times_roman},
    };
    for (const Family& f : kFamilies) {
        // The sum relies on the Font constants of a family following each other as regular, bold,
        // italic, bold italic: Arial in bold italic is e_helvetica + 3.
        if (family == f.name)
            return f.first + (bold ? 1 : 0) + (italic ? 2 : 0);
    }
    if (family == "Symbol" || family == "Symb")
        return Font::e_symbol;
    if (family == "ZapfDingbats" || family == "ZaDb")
        return Font::e_zapf_dingbats;
    return Font::e_null;
}

} // namespace

FreeText::FreeText(SDF::Obj* dict) : Markup(dict) {
    // Creating the object writes to the dictionary if /DA is missing; the type test keeps other
    // annotations unchanged. The flag lives in this object, not in the document, so another object
    // made later for the same dictionary finds a /DA and leaves its flag unset.
    if (IsValid() && GetType() == Annot::e_FreeText && !mp_obj->FindObj("DA")) {
        SetDefaultAppearance();
        m_default_da_added = true;
    }
}

void FreeText::SetDefaultAppearance() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    mp_obj->Put("DA", new SDF::Str(kDefaultDA));
}

int32_t FreeText::GetQuaddingFormat() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* q = mp_obj->FindObj("Q");
    if (!q || !q->IsNumber())
        return 0;
    const double v = q->GetNumber();
    // The bounds keep the cast defined for infinite, NaN and huge numbers. The value is otherwise
    // passed on unrestricted: 1.9 gives 1, and 7 stays 7.
    return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int32_t>(v) : 0;
}

void FreeText::GetCalloutLinePoints(PointD& p1, PointD& p2, PointD& p3) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    double cl[6] = {0, 0, 0, 0, 0, 0};
    const size_t n = annotdetail::ReadNumberArray(mp_obj->FindObj("CL"), cl, 6);
    // With fewer than four numbers the caller's points are left untouched, so they need sensible
    // values beforehand.
    if (n < 4)
        return;
    p1 = {cl[0], cl[1]};
    p2 = {cl[2], cl[3]};
    // A line of two points has no knee, so the third point repeats the second: [10 10 50 50] gives
    // p2 and p3 both at (50, 50).
    p3 = n >= 6 ? PointD{cl[4], cl[5]} : p2;
}

void FreeText::SetCalloutLinePoints(const PointD& p1, const PointD& p2, const PointD& p3) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* cl = mp_obj->PutArray("CL");
    // Six numbers are written in every case, so a four-number /CL read by GetCalloutLinePoints
    // comes back with its second point doubled.
    for (double v : {p1.x, p1.y, p2.x, p2.y, p3.x, p3.y})
        cl->PushBackNumber(v);
    // The refresh draws the line only for the callout intent, so storing points has to set that
    // intent, whatever /IT said before.
    SetIntentName();
    IncludePoint(p1.x, p1.y);
    IncludePoint(p2.x, p2.y);
    IncludePoint(p3.x, p3.y);
}

int32_t FreeText::GetIntentName() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* it = mp_obj->FindObj("IT");
    if (!it)
        return e_FreeText;
    // An /IT that is not a name becomes "", which matches nothing and gives e_Unknown; only a
    // missing /IT counts as plain free text.
    const char* name = it->IsName() ? it->GetName() : "";
    if (std::strcmp(name, "FreeTextCallout") == 0)
        return e_FreeTextCallout;
    if (std::strcmp(name, "FreeTextTypeWriter") == 0)
        return e_FreeTextTypeWriter;
    if (std::strcmp(name, "FreeText") == 0)
        return e_FreeText;
    return e_Unknown;
}

void FreeText::SetIntentName() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    mp_obj->PutName("IT", "FreeTextCallout");
}

LineEnding FreeText::GetEndingStyle() const {
    if (!IsValid())
        return LineEnding::e_None;
    SDF::Obj* le = mp_obj->FindObj("LE");
    if (!le || !le->IsName())
        return LineEnding::e_None;
    return LineEndingNames().GetType(le->GetName());
}

double FreeText::GetFontSize() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* da = mp_obj->FindObj("DA");
    VQZ_CHECK(da, "FreeText missing required DA entry");
    // The parser needs a builder to write its state to; only the font size is kept. Parse errors
    // reach the caller here, while the refresh catches them and carries on with size 0.
    ElementBuilderImpl scratch;
    scratch.Reset();
    SDF::SDFDoc* doc = mp_obj->GetDoc();
    DAParser parser(doc ? &doc->GetImpl() : nullptr);
    parser.Parse(scratch, nullptr, da, DictEntry(mp_obj, "DR"), nullptr);
    return parser.GetFontSize();
}

size_t FreeText::GetTextColor(double* buffer, size_t capacity) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    // The count returned also selects the device colour space in the refresh, and 0 there means
    // that the colour comes from /DA or a default.
    return annotdetail::ReadNumberArray(mp_obj->FindObj("TextColor"), buffer, capacity);
}

size_t FreeText::GetLineColor(double* buffer, size_t capacity) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    return annotdetail::ReadNumberArray(mp_obj->FindObj("LineColor"), buffer, capacity);
}

void FreeText::GenerateBorderAppearance(const Rect& box, ElementWriterImpl& writer,
                                        ElementBuilder& builder, const GState* da) {
    VQZ_CHECK(this->IsValid(), "operation on invalid object");
    const BorderStyle border = GetBorderStyle();
    const int32_t c = GetColorCompNum();
    const bool fill = c >= 1;
    const bool stroke = border.width > 0.0001;
    // An annotation without /C components and with a border width of at most 0.0001 has nothing to
    // paint.
    if (!fill && !stroke)
        return;
    double line[4] = {0, 0, 0, 0};
    const size_t m = GetLineColor(line, 4);

    ElementBuilderImpl& e = builder.GetImpl();
    const double rh = border.horizontal_radius;
    const double rv = border.vertical_radius;
    const double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
    // One radius below 0.1 is enough to give square corners.
    if (rh < 0.1 || rv < 0.1) {
        builder.MakeRect(x1, y1, std::fabs(x2 - x1), std::fabs(y2 - y1));
    } else {
        AppendRoundedRect(builder, x1, y1, x2, y2, rh, rv);
        e.ClosePath();
    }
    FinishPath(e, stroke, fill);

    GState& gs = *e.GetGState();
    // The stroke takes the /DA's fill colour, which is the text colour, so the border matches the
    // text. These are only starting values: /LineColor, /C and the annotation's opacity are
    // applied afterwards and must stay after this block to win.
    if (da) {
        gs.SetStrokeColorSpace(da->GetFillColorSpace());
        gs.SetStrokeColor(da->GetFillColor());
        gs.SetStrokeOpacity(da->GetStrokeOpacity());
        gs.SetFillColorSpace(da->GetFillColorSpace());
        gs.SetFillColor(da->GetFillColor());
        gs.SetFillOpacity(da->GetFillOpacity());
    }
    gs.SetLineWidth(border.width);
    // A pattern is set for solid borders too: the empty one clears any dash.
    gs.SetDashPattern(border.kind == BorderStyle::e_dashed ? border.dash : std::vector<double>(),
                      0);
    const double opacity = GetOpacity();
    if (stroke) {
        if (m > 0) {
            gs.SetStrokeColorSpace(annotdetail::CreateDeviceColorSpace(static_cast<int32_t>(m)));
            gs.SetStrokeColor(ColorOf(line, m));
        }
        gs.SetStrokeOpacity(opacity);
    }
    if (fill) {
        gs.SetFillColorSpace(annotdetail::CreateDeviceColorSpace(c));
        gs.SetFillColor(GetColor());
        gs.SetFillOpacity(opacity);
    }
    writer.WritePlacedElement(e);
}

void FreeText::RefreshAppearanceImpl() {
    if (!IsValid())
        return;
    const UString contents = GetContents();
    const BorderStyle border = GetBorderStyle();
    const double bw = border.width;
    Rect box = GetInnerRect();
    const Rect rect = GetRect();
    std::vector<double> callout_dash = border.dash;
    // A border wider than the box gets neither dash nor inset. Otherwise, when the inner box is
    // the whole rectangle, the path moves in by half the width, since a stroke is centred on its
    // path: width 2 moves it by 1, and the outer edge falls exactly on the rectangle.
    if (bw > box.Width() || bw > box.Height())
        callout_dash.clear();
    else if (box.ApproxEqual(rect))
        box = Inset(box, bw / 2);

    SDF::SDFDoc* doc = mp_obj->GetDoc();
    VQZ_CHECK(doc, "Annotation is not part of a document");
    ElementWriterImpl writer;
    writer.BeginNewStream(*doc);
    ElementBuilder builder;

    // The default appearance; a /DA that does not parse leaves the defaults.
    std::string font_name;
    double size = 0;
    // Declared outside the try block because da_state points into it and is read until the text
    // colours are set. If parsing throws, da_state has not been assigned yet and stays null.
    ElementBuilderImpl da_element;
    da_element.Reset();
    const GState* da_state = nullptr;
    bool da_text_color = false;
    bool own_default_da = false;
    if (SDF::Obj* da = mp_obj->FindObj("DA")) {
        own_default_da = !m_default_da_added && IsOwnDefaultDA(da);
        try {
            DAParser parser(&doc->GetImpl());
            parser.Parse(da_element, nullptr, da, DictEntry(mp_obj, "DR"), nullptr);
            font_name = parser.GetFontName();
            size = parser.GetFontSize();
            // A free text that came without /DA takes only the font from
            // the default one; its text and border stay black.
            if (!m_default_da_added)
                da_state = da_element.GetGState();
            // The text takes the /DA's colour only if the string sets a fill colour, is not the
            // default one written here, and the colour is not a pattern.
            da_text_color = da_state && parser.HasFillColor() && !IsOwnDefaultDA(da) &&
                            da_state->GetFillColorSpace().GetType() != ColorSpace::e_pattern;
        } catch (const Common::Exception&) {
            font_name.clear();
            size = 0;
        }
    }
    // NaN would pass the `size < 0` test, hence the separate isfinite.
    if (!std::isfinite(size) || size < 0)
        size = 0;

    // Comes first so that the fill lies beneath the callout line and the text.
    GenerateBorderAppearance(box, writer, builder, da_state);

    ElementBuilderImpl& e = builder.GetImpl();
    const double opacity = GetOpacity();
    if (GetIntentName() == e_FreeTextCallout) {
        PointD p1, p2, p3;
        GetCalloutLinePoints(p1, p2, p3);
        e.PrepareNext();
        // This path covers only the stretch from the text box to the knee, p3 to p2; the stretch
        // to p1 goes to WriteLineEnding together with its ending style.
        e.MoveTo(p3.x, p3.y);
        e.LineTo(p2.x, p2.y);
        FinishPath(e, true, false);
        GState& gs = *e.GetGState();
        gs.SetLineWidth(bw);
        gs.SetDashPattern(callout_dash, 0);
        gs.SetFillOpacity(opacity);
        gs.SetStrokeOpacity(opacity);
        Rect line_box;
        // The box is measured now because WriteLineEnding below is handed the same builder.
        const bool has_box = e.GetBBox(line_box);
        writer.WriteElement(e);
        const Rect end_box = WriteLineEnding(p2, p1, bw, GetEndingStyle(), builder, writer, false);
        IncludeRect(has_box ? Union(line_box, end_box) : end_box);
    }

    // The short form name is spelled out because the same string may go to the substitute font
    // lookup further down.
    if (font_name == "Helv")
        font_name = "Helvetica";
    else if (font_name.empty())
        font_name = "Arial";
    const int standard = StandardFontFor(font_name);
    Font font;
    if (standard != Font::e_null)
        font = Font::Create(*doc, standard);
    // Text the standard font's encoding cannot show (StandardEncoding has no
    // accented letters) goes to a substitute font of that name, which shows
    // any Unicode text. The symbol fonts keep their own codes.
    const bool symbolic = standard == Font::e_symbol || standard == Font::e_zapf_dingbats;
    // Validity is tested first, so EncodesAll does not see an empty font. A name outside the
    // table, such as Verdana, leaves `font` empty and goes straight to the substitute.
    if (!font.IsValid() || (!symbolic && !EncodesAll(font, contents)))
        font = Font::CreateSubstFontByName(*doc, font_name.c_str(), &contents);
    VQZ_CHECK(font.IsValid(), "Bad font");
    const bool unicode = !font.IsSimple();

    Element& begin = builder.MakeTextBegin(font, size);
    begin.SetPathFill(true);
    begin.SetPathStroke(false);
    GState& gs = *begin.GetGState();
    double text_color[4] = {0, 0, 0, 0};
    const size_t n = GetTextColor(text_color, 4);
    // The colour sources in order of precedence: /TextColor, the /DA's own fill colour, then red
    // for a default /DA found in the dictionary and black for everything else.
    if (n > 0) {
        gs.SetFillColorSpace(annotdetail::CreateDeviceColorSpace(static_cast<int32_t>(n)));
        gs.SetFillColor(ColorOf(text_color, n));
    } else if (da_text_color) {
        gs.SetFillColorSpace(da_state->GetFillColorSpace());
        gs.SetFillColor(da_state->GetFillColor());
    } else {
        // Text whose /DA sets no colour is black, as the initial graphics
        // state has it; the default /DA this system writes shows it red.
        gs.SetFillColorSpace(annotdetail::CreateDeviceColorSpace(3));
        gs.SetFillColor(own_default_da ? ColorValue{1, 0, 0} : ColorValue{0, 0, 0});
    }
    gs.SetStrokeColorSpace(annotdetail::CreateDeviceColorSpace(3));
    gs.SetStrokeColor(ColorValue{0, 0, 0});
    // Lines are 1.2 times the font size apart: 12 gives 14.4.
    gs.SetLeading(size * 1.2);
    gs.SetStrokeOpacity(opacity);
    gs.SetFillOpacity(opacity);
    // The text object has to be opened in the stream before DrawTextBox writes its lines and
    // reuses the builder.
    writer.WriteElement(begin);

    Rect text_box = GetInnerRect();
    // A border as wide or as high as the box leaves no room, so the text is skipped; the begin and
    // end elements are still written, which keeps the stream balanced.
    if (bw < text_box.Width() && bw < text_box.Height())
        DrawTextBox(Inset(text_box, bw), contents, font, size, GetQuaddingFormat(), writer,
                    builder, unicode, RotationKind(GetRotation()));

    e.PrepareNext();
    // The closing element is set up by hand on the shared builder and matches the text begin
    // written above.
    e.SetType(Element::e_text_end);
    e.SetReady(true);
    writer.WriteElement(e);
    SDF::Obj* stream = writer.End();
    // The rectangle is read again rather than taken from `rect`, because IncludeRect may have
    // changed it for the callout line.
    SetAppearance(AddDefaultApp(stream, GetRect()));
}

void FreeText::ChangeRectImpl(const Rect& rect) {
    // Has to be read before the base class stores the new rectangle, since the callout points are
    // mapped from the old one.
    Rect old = GetRect();
    Markup::ChangeRectImpl(rect);
    double bw = GetBorderStyle().width;
    Rect to = rect;
    to.Normalize();
    if (bw < to.Width() && bw < to.Height()) {
        to = Inset(to, bw / 2);
    } else {
        BorderStyle border = GetBorderStyle();
        // The border no longer fits, so its width is stored as 0: a width of 4 in a rectangle 3
        // wide is dropped, and enlarging the rectangle later does not bring it back.
        border.width = 0;
        SetBorderStyle(border);
        bw = 0;
    }
    // Both rectangles are reduced by the same half width, so points are mapped between the border
    // lines; after a dropped border, bw is 0 and the full rectangles are used.
    if (bw < old.Width() && bw < old.Height())
        old = Inset(old, bw / 2);

    PointD p1, p2, p3;
    GetCalloutLinePoints(p1, p2, p3);
    // Coinciding first points count as no callout line. Going on would write /CL and turn the
    // annotation into a callout.
    if (Common::NearlyEqual(p1.x, p2.x) && Common::NearlyEqual(p1.y, p2.y))
        return;
    for (PointD* p : {&p1, &p2, &p3})
        MapPoint(old, to, p->x, p->y);
    SetCalloutLinePoints(p1, p2, p3);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
