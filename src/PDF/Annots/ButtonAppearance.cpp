// Appearances of push buttons, check boxes and radio buttons.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// Caption turns are computed with this value of pi, so that generated
// streams stay the same from one build to the next.
constexpr double kCaptionPi = 3.1415926;
constexpr double kPi = 3.14159265358979323846;
// Caption sizes tried, each 5 % below the last.
constexpr int kMaxCaptionSteps = 200;

// The symbols of check boxes and radio buttons, by their ZapfDingbats
// caption.
enum Symbol { e_check_mark = 0, e_dot, e_cross, e_diamond, e_square, e_star };

struct SymbolShape {
    char caption;
    int point_count;
    double points[8][2];
};

const SymbolShape kSymbols[] = {
    {'4', 3, {{0.2, 0.5}, {0.5, 0.2}, {0.8, 0.8}}},
    {'l', 0, {}},
    {'8', 4, {{0.25, 0.25}, {0.75, 0.75}, {0.25, 0.75}, {0.75, 0.25}}},
    {'u', 8, {{0.5, 0.2}, {0.6, 0.4}, {0.8, 0.5}, {0.6, 0.6}, {0.5, 0.8}, {0.4, 0.6},
              {0.2, 0.5}, {0.4, 0.4}}},
    {'n', 4, {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}},
    {'H', 5, {{0.3, 0.2}, {0.5, 0.8}, {0.7, 0.2}, {0.2, 0.6}, {0.8, 0.6}}},
};

Symbol SymbolOf(const UString& caption, bool radio) {
    const std::string text = caption.ToAscii();
    if (text.size() == 1) {
        for (int i = 0; i < 6; ++i) {
            if (kSymbols[i].caption == text[0])
                return static_cast<Symbol>(i);
        }
    }
    return radio ? e_dot : e_check_mark;
}

// The first `n` components of `color` (at most four).
ColorValue Components(const ColorValue& color, int32_t n) {
    ColorValue out;
    const int32_t count = std::clamp<int32_t>(n, 0, ColorValue::kInlineSlots);
    out.Resize(count);
    for (int32_t i = 0; i < count; ++i)
        out.Data()[i] = color.Data()[i];
    return out;
}

SDF::SDFDoc& DocOf(SDF::Obj* obj) {
    SDF::SDFDoc* doc = obj->GetDoc();
    VQZ_CHECK(doc, "Annotation is not part of a document");
    return *doc;
}

// The button rectangle inset by half a unit.
struct ButtonBox {
    double x1, y1, x2, y2;
};

ButtonBox InsetBox(const Rect& r) { return {r.x1 + 0.5, r.y1 + 0.5, r.x2 - 0.5, r.y2 - 0.5}; }

bool IsOff(const std::string& state) { return strcasecmp(state.c_str(), "Off") == 0; }

// A name or string as bytes; empty for any other object.
std::string NameOrString(SDF::Obj* obj) {
    if (obj && obj->IsName())
        return obj->GetName();
    if (obj && obj->IsString())
        return std::string(reinterpret_cast<const char*>(obj->GetBuffer()), obj->Size());
    return std::string();
}

// The state dictionary `which` (N or D) of the widget's appearance, or null.
SDF::Obj* StateDict(SDF::Obj* widget, const char* which) {
    SDF::Obj* ap = widget->FindObj("AP");
    SDF::Obj* states = ap && ap->IsDict() ? ap->FindObj(which) : nullptr;
    return states && states->IsDict() && !states->IsStream() ? states : nullptr;
}

// The first state of the dictionary other than Off; empty when none.
std::string FirstOnState(SDF::Obj* states) {
    if (!states)
        return std::string();
    for (auto it = states->DictBegin(); it != states->DictEnd(); ++it) {
        if (!IsOff(it->first->GetName()))
            return it->first->GetName();
    }
    return std::string();
}

// The value of a check box: /V, else /DV.
std::string CheckValue(const Field& field) {
    SDF::Obj* value = field.GetValue();
    return NameOrString(value ? value : field.GetDefaultValue());
}

// The name of the widget's on state: the one its normal (else down)
// appearance already uses, else its /AS, else (a check box) its value, else
// "Yes". Radio buttons carry their own export names there.
std::string OnStateName(SDF::Obj* widget, const Field& field, bool radio) {
    std::string name = FirstOnState(StateDict(widget, "N"));
    if (name.empty())
        name = FirstOnState(StateDict(widget, "D"));
    if (name.empty()) {
        SDF::Obj* as = widget->FindObj("AS");
        if (as && as->IsName() && !IsOff(as->GetName()))
            name = as->GetName();
    }
    if (name.empty() && !radio) {
        name = CheckValue(field);
        if (IsOff(name))
            name.clear();
    }
    return name.empty() ? "Yes" : name;
}

} // namespace

void Widget::WriteButtonFrame(ElementWriter& writer, ElementBuilder& builder, bool dot,
                              bool close) const {
    const int32_t n_bc = annotdetail::GetMKColorCompNum(mp_obj, "BC");
    const int32_t n_bg = annotdetail::GetMKColorCompNum(mp_obj, "BG");
    if (n_bc == 0 && n_bg == 0)
        return;
    const BorderStyle border = GetBorderStyle();
    const ButtonBox b = InsetBox(GetRect());
    ElementBuilderImpl& e = builder.GetImpl();
    if (dot) {
        const double s = std::min(std::fabs(b.x2 - b.x1), std::fabs(b.y2 - b.y1));
        builder.MakeEllipse((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, 0.4 * s, 0.4 * s);
    } else {
        Markup::AppendRoundedRect(builder, b.x1, b.y1, b.x2, b.y2, border.horizontal_radius,
                                  border.vertical_radius);
        if (close)
            e.ClosePath();
    }
    Markup::FinishPath(e, n_bc > 0, n_bg > 0);
    GState& gs = *e.GetGState();
    if (n_bc > 0) {
        gs.SetStrokeColorSpace(annotdetail::CreateDeviceColorSpace(n_bc));
        gs.SetStrokeColor(Components(GetBorderColor(), n_bc));
        gs.SetStrokeOpacity(1);
        gs.SetLineWidth(border.width);
    }
    if (n_bg > 0) {
        gs.SetFillColorSpace(annotdetail::CreateDeviceColorSpace(n_bg));
        gs.SetFillColor(Components(GetBackgroundColor(), n_bg));
        gs.SetFillOpacity(1);
    }
    writer.WriteElement(e);
}

void Widget::RefreshPushButtonAppearance() {
    if (!GetField().IsValid())
        return;
    const int32_t n_bc = annotdetail::GetMKColorCompNum(mp_obj, "BC");
    const int32_t n_bg = annotdetail::GetMKColorCompNum(mp_obj, "BG");
    const std::string caption = GetCaption().ToAscii();
    if (n_bc == 0 && n_bg == 0 && caption.empty())
        return;
    SDF::SDFDoc& doc = DocOf(mp_obj);
    ElementWriter writer;
    ElementBuilder builder;
    writer.BeginNewStream(doc);
    WriteButtonFrame(writer, builder, false, true);

    if (!caption.empty()) {
        const ButtonBox b = InsetBox(GetRect());
        const double t = b.y2 - b.y1, w = b.x2 - b.x1;
        const int32_t r = GetRotation();
        const bool turned = r != 0 && r != 180;
        const Font font = Font::Create(doc, Font::e_helvetica_bold);
        const UString text(caption.c_str(), static_cast<int32_t>(caption.size()), e_ascii);
        double u = 0.99 * std::fabs(t);
        double c_width = 0, b_height = 0;
        for (int step = 0; step < kMaxCaptionSteps; ++step) {
            u *= 0.95;
            const Rect extent = MeasureTextBlock(font, u, text, false);
            c_width = turned ? extent.Height() : extent.Width();
            b_height = turned ? extent.Width() : extent.Height();
            if (c_width <= 0.9 * std::fabs(w) && b_height <= 0.9 * std::fabs(t))
                break;
        }

        Element& begin = builder.MakeTextBegin(font, u);
        begin.GetGState()->SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        begin.GetGState()->SetFillColor(ColorValue{0, 0, 0});
        writer.WriteElement(begin);

        // The colour operators of the widget's own appearance string apply
        // to the caption; its font does not.
        std::string da = GetDefaultAppearance().ToAscii();
        StripFontFromDA(da);
        if (!da.empty())
            writer.WriteBuffer(da);

        const double k = (std::fabs(t) - b_height) / 2, l = (std::fabs(w) - c_width) / 2;
        double e = b.x1 + l, f = b.y1 + k;
        switch (r) {
        case 90: e = b.x2 - l; f = b.y1 + k; break;
        case 180: e = b.x2 - l; f = b.y2 - k; break;
        case 270: e = b.x1 + l; f = b.y2 - k; break;
        default: break;
        }
        const double angle = r * kCaptionPi / 180;
        const double cos_r = std::cos(angle), sin_r = std::sin(angle);
        Element& run = builder.MakeTextRun(caption.c_str(), font, u);
        run.SetTextMatrix(cos_r, sin_r, -sin_r, cos_r, e, f);
        writer.WriteElement(run);

        ElementBuilderImpl& end = builder.GetImpl();
        end.PrepareNext();
        end.SetType(Element::e_text_end);
        end.SetReady(true);
        writer.WriteElement(end);
    }
    SetAppearance(AddDefaultApp(writer.End(), GetRect()));
}

void Widget::RefreshCheckAppearance() {
    Field field = GetField();
    if (!field.IsValid())
        return;
    SDF::SDFDoc& doc = DocOf(mp_obj);
    const bool radio = field.GetType() == Field::e_radio;
    const Symbol symbol = SymbolOf(GetCaption(), radio);

    // A forced refresh rebuilds only the state shown: the /AS, or for a
    // check box without one the state its value will select.
    std::string shown;
    if (const char* as = GetActiveAppearanceState())
        shown = as;
    else if (!radio)
        shown = CheckValue(field);
    const bool make_off = !m_force_refresh || shown.empty() || IsOff(shown);
    const bool make_on = !m_force_refresh || !make_off;
    const std::string on_state = m_force_refresh ? shown : OnStateName(mp_obj, field, radio);

    // The states go into a state dictionary, also where /N was one stream
    // (which drew the same whatever /AS said).
    if (SDF::Obj* ap = mp_obj->FindObj("AP"); ap && ap->IsDict() && !ap->IsStream()) {
        SDF::Obj* normal = ap->FindObj("N");
        if (normal && (normal->IsStream() || !normal->IsDict()))
            ap->Erase("N");
    }
    const ButtonBox b = InsetBox(GetRect());
    const double s = std::min(std::fabs(b.x2 - b.x1), std::fabs(b.y2 - b.y1));
    const double cx = (b.x1 + b.x2) / 2, cy = (b.y1 + b.y2) / 2;
    const double angle = GetRotation() * kPi / 180;
    const double cos_r = std::cos(angle), sin_r = std::sin(angle);

    ElementWriter writer;
    ElementBuilder builder;
    if (make_off) {
        writer.BeginNewStream(doc);
        WriteButtonFrame(writer, builder, symbol == e_dot, false);
        SetAppearance(AddDefaultApp(writer.End(), GetRect()), "Off");
    }
    if (!make_on)
        return;

    writer.BeginNewStream(doc);
    WriteButtonFrame(writer, builder, symbol == e_dot, false);
    ElementBuilderImpl& e = builder.GetImpl();
    const bool stroked = symbol == e_check_mark || symbol == e_cross;
    if (symbol == e_dot) {
        builder.MakeEllipse(cx, cy, 0.3 * s, 0.3 * s);
    } else {
        const SymbolShape& shape = kSymbols[symbol];
        e.PrepareNext();
        for (int i = 0; i < shape.point_count; ++i) {
            const double p = (shape.points[i][0] - 0.5) * s, q = (shape.points[i][1] - 0.5) * s;
            const double x = cx + p * cos_r + q * sin_r, y = cy - p * sin_r + q * cos_r;
            // The cross is two separate strokes.
            if (i == 0 || (symbol == e_cross && i == 2))
                e.MoveTo(x, y);
            else
                e.LineTo(x, y);
        }
        if (!stroked)
            e.ClosePath();
    }
    Markup::FinishPath(e, stroked, !stroked);
    GState& gs = *e.GetGState();
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetStrokeColor(ColorValue{0, 0, 0});
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetFillColor(ColorValue{0, 0, 0});
    gs.SetLineWidth(stroked ? 0.125 * s : 0);
    writer.WriteElement(e);
    SetAppearance(AddDefaultApp(writer.End(), GetRect()), on_state.c_str());
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
