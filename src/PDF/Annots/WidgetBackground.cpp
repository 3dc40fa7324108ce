// The background, border and inner clip of a field widget's appearance.
#include <algorithm>

#include "PDF/Annots/Annot.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/FieldAppearance.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace acroforms {

namespace {

// Grey levels of the bevel polygons.
constexpr double kBevelLight = 1.0;
constexpr double kBevelShadow = 0.75293;
constexpr double kInsetDark = 0.50195;

// The colour space for a colour array of n components (unchanged for a
// count that names none) and the array's first four numbers, zero when n
// is not 1, 3 or 4.
void SetColorFromArray(GState& gs, SDF::Obj* array, bool stroke) {
    // Longer arrays are cut to four, so five or more numbers are read as a four-component colour.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(array->Size(), 4));
    ColorValue color;
    if (n == 1 || n == 3 || n == 4) {
        color.Resize(n);
        annotdetail::ReadNumberArray(array, color.Data(), static_cast<size_t>(n));
        ColorSpace cs = annotdetail::CreateDeviceColorSpace(n);
        if (stroke)
            gs.SetStrokeColorSpace(cs);
        else
            gs.SetFillColorSpace(cs);
    } else {
        // Both callers pass non-empty arrays, so only an array of two numbers gets here. The
        // colour space stays as it was and every inline slot is zeroed.
        color.Resize(ColorValue::kInlineSlots);
        for (int32_t i = 0; i < ColorValue::kInlineSlots; ++i)
            color.Data()[i] = 0;
    }
    if (stroke)
        gs.SetStrokeColor(color);
    else
        gs.SetFillColor(color);
}

// An empty colour array means no colour, so its shape is not painted.
bool IsNonEmptyArray(SDF::Obj* obj) { return obj && obj->IsArray() && obj->Size() > 0; }

// A filled closed polygon in DeviceGray.
void WritePolygon(ElementWriter& writer, ElementBuilder& builder, const double (*points)[2],
                  int count, double grey) {
    ElementBuilderImpl& e = builder.GetImpl();
    e.PrepareNext();
    for (int i = 0; i < count; ++i) {
        if (i == 0)
            e.MoveTo(points[i][0], points[i][1]);
        else
            e.LineTo(points[i][0], points[i][1]);
    }
    e.ClosePath();
    Annots::Markup::FinishPath(e, false, true);
    GState& gs = *e.GetGState();
    gs.SetFillColorSpace(ColorSpace::CreateDeviceGray());
    gs.SetFillColor(ColorValue{grey});
    writer.WriteElement(e);
}

} // namespace

// Writes in painting order: background, border, bevel strips, then the clip, so that the border
// lies over the background and the clip does not cut either. Without a widget dictionary, a /Rect
// array or an /MK dictionary it writes nothing at all, not even the clip.
void WriteWidgetBackground(ElementWriter& writer, Field& field) {
    SDF::Obj* widget = field.GetSDFObj();
    if (!widget || !widget->IsDict())
        return;
    SDF::Obj* rect_array = widget->FindObj("Rect");
    SDF::Obj* mk = widget->FindObj("MK");
    if (!rect_array || !rect_array->IsArray() || !mk || !mk->IsDict())
        return;
    const Annot annot(widget);
    const Rect rect = annot.GetRect();
    const double r = GetMKRotation(widget);
    // A quarter turn swaps the sides: a rectangle 100 wide and 20 high at 90 degrees is drawn in a
    // frame with W 20 and H 100.
    const bool turned = r == 90 || r == 270;
    const double W = turned ? rect.Height() : rect.Width();
    const double H = turned ? rect.Width() : rect.Height();
    const BorderStyle border = annot.GetBorderStyle();
    const double bw = border.width;
    ElementBuilder builder;
    ElementBuilderImpl& e = builder.GetImpl();

    SDF::Obj* bg = mk->FindObj("BG");
    if (IsNonEmptyArray(bg)) {
        builder.MakeRect(0, 0, W, H);
        Annots::Markup::FinishPath(e, false, true);
        SetColorFromArray(*e.GetGState(), bg, false);
        writer.WriteElement(e);
    }

    SDF::Obj* bc = mk->FindObj("BC");
    const bool beveled = border.kind == BorderStyle::e_beveled;
    const bool inset = border.kind == BorderStyle::e_inset;
    // The presence of /BC alone opens this block. An empty array skips the stroke below, yet bevel
    // strips are still drawn and the clip still leaves room for them.
    if (bc) {
        if (border.kind == BorderStyle::e_underline) {
            e.PrepareNext();
            // A stroke spreads half its width to each side of its path, so a line at bw / 2 covers
            // the heights 0 to bw.
            e.MoveTo(0, bw / 2);
            e.LineTo(W, bw / 2);
        } else {
            // Insetting by half the width keeps the whole stroke inside the widget: with W 100 and
            // bw 2 the path runs from 1 to 99 and the stroke covers 0 to 100.
            builder.MakeRect(bw / 2, bw / 2, W - bw, H - bw);
        }
        // A single dash entry gives dashes and gaps of 3 units each.
        if (border.kind == BorderStyle::e_dashed)
            e.GetGState()->SetDashPattern({3}, 0);
        if (IsNonEmptyArray(bc)) {
            Annots::Markup::FinishPath(e, true, false);
            GState& gs = *e.GetGState();
            gs.SetLineWidth(bw);
            SetColorFromArray(gs, bc, true);
            writer.WriteElement(e);
        }
        if (beveled || inset) {
            // Two L-shaped strips, each bw wide, lie just inside the stroked border. With W 20, H
            // 10 and bw 1 this one goes up the left side from (1, 1) to (1, 9), along the top to
            // (19, 9), and back through (18, 8), (2, 8) and (2, 2). The other covers the bottom
            // and right sides, and the two meet along slanted cuts at the lower left and upper
            // right corners.
            const double upper_left[6][2] = {{bw, bw},           {bw, H - bw},
                                             {W - bw, H - bw},   {W - 2 * bw, H - 2 * bw},
                                             {2 * bw, H - 2 * bw}, {2 * bw, 2 * bw}};
            const double lower_right[6][2] = {{W - bw, H - bw},   {W - bw, bw},
                                              {bw, bw},           {2 * bw, 2 * bw},
                                              {W - 2 * bw, 2 * bw}, {W - 2 * bw, H - 2 * bw}};
            // A light upper left edge makes the widget look raised, a dark one sunken; the lower
            // right shade is the same for both.
            if (beveled) {
                WritePolygon(writer, builder, upper_left, 6, kBevelLight);
                WritePolygon(writer, builder, lower_right, 6, kBevelShadow);
            } else {
                WritePolygon(writer, builder, lower_right, 6, kBevelShadow);
                WritePolygon(writer, builder, upper_left, 6, kInsetDark);
            }
        }
    }

    // The value is clipped to the inside of the border: inset by the border
    // width on every side, twice that for bevels.
    if (bc && (beveled || inset))
        builder.MakeRect(2 * bw, 2 * bw, W - 4 * bw, H - 4 * bw);
    else
        builder.MakeRect(bw, bw, W - 2 * bw, H - 2 * bw);
    // Neither stroked nor filled, the path only sets the clip for what is written after it. With W
    // 100 and bw 1 it spans 1 to 99, or 2 to 98 inside bevel strips.
    Annots::Markup::FinishPath(e, false, false);
    e.SetPathClip(true);
    writer.WriteElement(e);
}

} // namespace acroforms
} // namespace PDF
} // namespace vqz
