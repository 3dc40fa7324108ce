/*
 * Builds a stamp's appearance from its name: the name picks the colours and, spelled out in
 * capitals, becomes the caption. The refresh first enlarges /Rect where needed, then searches for
 * a font size at which the caption fits the frame, and writes the frame followed by a text object.
 * The frame goes first so that the caption lies on top of it. The annotation's rotation turns the
 * caption only, not the frame.
 */
#include "PDF/Annots/RubberStamp.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// Bounds the search for a size that fits; each step shrinks by 5 %.
constexpr int kMaxFitSteps = 400;

// The caption's fill and the frame's fill; the frame's outline is black for all stamps.
struct StampColors {
    ColorValue text;
    ColorValue frame;
};

StampColors ColorsOf(StampName code) {
    switch (code) {
    case StampName::e_Experimental:
    case StampName::e_Sold:
    case StampName::e_Departmental:
        return {ColorValue{0, 0, 1}, ColorValue{179 / 255.0, 217 / 255.0, 1}};
    case StampName::e_NotApproved:
    case StampName::e_AsIs:
    case StampName::e_Expired:
    case StampName::e_NotForPublicRelease:
    case StampName::e_Confidential:
    case StampName::e_Final:
    case StampName::e_TopSecret:
    case StampName::e_Draft:
        return {ColorValue{1, 0, 0}, ColorValue{1, 150 / 255.0, 180 / 255.0}};
    // Names outside the two groups above, unknown ones included, are drawn in green.
    default:
        return {ColorValue{0.15, 0.5, 0}, ColorValue{215 / 255.0, 240 / 255.0, 200 / 255.0}};
    }
}

int32_t RotationCode(int32_t degrees) {
    // Adding 360 after the first remainder makes negative angles positive: -90 gives 270 and so
    // code 3. Angles that are not quarter turns count as 0, so the result can index a table of
    // four.
    switch ((degrees % 360 + 360) % 360) {
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return 0;
    }
}

} // namespace

std::string StampCaption(const std::string& name) {
    std::string caption;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool upper = c >= 'A' && c <= 'Z';
        // Each capital after the first character gets a blank, so "NotApproved" becomes "NOT
        // APPROVED" and a run of capitals is spaced out letter by letter. Only ASCII letters are
        // changed.
        if (upper && i > 0)
            caption += ' ';
        caption += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return caption;
}

StampName RubberStamp::GetIcon() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    return StampNames().GetType(GetIconName().c_str());
}

std::string RubberStamp::GetIconName() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* name = mp_obj->FindObj("Name");
    if (!name)
        return "Draft";
    return name->IsName() ? name->GetName() : "";
}

void RubberStamp::RefreshAppearanceImpl() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    const StampName code = GetIcon();
    // Decided before BeginAppearance, so that the stamp's own drawing is not replaced. An unknown
    // name without an appearance carries on and is drawn from its name.
    if (SDF::Obj* existing = GetAppearance(); existing && code == StampName::e_Unknown) {
        SetAppearance(existing);
        return;
    }
    SDF::SDFDoc* doc = mp_obj->GetDoc();
    VQZ_CHECK(doc, "Annotation is not part of a document");
    ElementWriterImpl writer;
    ElementBuilder builder;
    BeginAppearance(writer);

    const StampColors colors = ColorsOf(code);
    const std::string caption = StampCaption(GetIconName());
    const double n = static_cast<double>(caption.size());
    const int32_t rotation = RotationCode(GetRotation());

    Rect r = GetRect();
    // The rectangle grows up and to the right, keeping x1 and y1. A caption of 12 characters needs
    // a width of 60.
    if (r.Height() < 15)
        r.y2 = r.y1 + 15;
    if (r.Width() < 5 * n)
        r.x2 = r.x1 + 5 * n;
    SetRect(r);
    r = GetRect();
    const double cr = r.Height() / 10;
    const double xl = r.x1 + 0.5, xr = r.x2 - 0.5, yb = r.y1 + 0.5, yt = r.y2 - 0.5;
    const double d = yt - yb;
    const double across = std::fabs(xr - xl);
    const bool turned = rotation == 1 || rotation == 3;

    const Font font = Font::Create(*doc, Font::e_helvetica_boldoblique);
    const UString text(caption.c_str(), static_cast<int32_t>(caption.size()), e_ascii);
    // The search starts from the frame's inner height and shrinks before it measures. For a /Rect
    // 15 high, d is 14, s starts at 13.86 and the first size measured is about 13.17.
    double s = std::fabs(d) * 0.99;
    Rect size;
    for (int step = 0; step < kMaxFitSteps; ++step) {
        s *= 0.95;
        size = MeasureTextBlock(font, s, text, false);
        const double w = size.Width(), h = size.Height();
        // For a quarter turn the caption runs along the frame's height, so the two limits change
        // places.
        if (w <= (turned ? std::fabs(d) : across) && h <= (turned ? across : d))
            break;
    }
    // One more step down leaves some room between caption and frame.
    s *= 0.95;

    ElementBuilderImpl& e = builder.GetImpl();
    AppendRoundedRect(builder, xl, yb, xr, yt, cr, cr);
    FinishPath(e, true, true);
    GState& gs = *e.GetGState();
    const double opacity = GetOpacity();
    gs.SetLineWidth(1);
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetStrokeColor(ColorValue{0, 0, 0});
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetFillColor(colors.frame);
    gs.SetStrokeOpacity(opacity);
    gs.SetFillOpacity(std::fmin(opacity, 0.5));
    writer.WriteElement(e);

    Element& begin = builder.MakeTextBegin(font, s);
    begin.SetPathFill(true);
    begin.SetPathStroke(false);
    GState& ts = *begin.GetGState();
    ts.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    ts.SetFillColor(colors.text);
    ts.SetFillOpacity(opacity);
    writer.WriteElement(begin);

    double descent = 0;
    if (font.GetType() != FontImpl::e_Type3) {
        // Falling back to 1000 avoids a division by zero for a font that gives no units per em.
        const double upem = font.GetUnitsPerEm() ? font.GetUnitsPerEm() : 1000;
        descent = std::fabs(font.GetDescent() / upem);
    }
    // (cos t, -sin t, sin t, cos t) for t = 0, -90, -180 and +90 degrees,
    // exact.
    static const double kTurns[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    const double cos_t = kTurns[rotation][0], sin_t = kTurns[rotation][1];
    const double a = cos_t, b = -sin_t, c = sin_t, dd = cos_t;
    const double ox = -size.Width() / 2, oy = -(size.Height() / 2 - descent * s);
    const double cx = xl + across / 2, cy = yb + std::fabs(d) / 2;
    Element& run = builder.MakeTextRun(caption.c_str(), font, s);
    // Moves the text's middle to the origin, turns it, then shifts it to the frame's centre. For
    // code 1 the matrix starts 0 1 -1 0, so the caption reads upwards.
    run.SetTextMatrix(a, b, c, dd, a * ox + c * oy + cx, b * ox + dd * oy + cy);
    writer.WriteElement(run);

    // Closes the text object opened by the text-begin element; the builder's element is set up by
    // hand for it.
    e.PrepareNext();
    e.SetType(Element::e_text_end);
    e.SetReady(true);
    writer.WriteElement(e);
    StoreAppearance(writer);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
