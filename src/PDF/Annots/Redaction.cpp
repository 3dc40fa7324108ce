/*
 * Draws a redaction's appearance as one path element that is both filled and stroked. The geometry
 * comes from /Rect, the outline colour from /C or a default, and both opacities from the
 * annotation's own.
 */
#include "PDF/Annots/Redaction.h"

#include <algorithm>
#include <cmath>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {
// The fill never covers more than this.
constexpr double kMaxFillOpacity = 0.5;
} // namespace

void Redaction::RefreshAppearanceImpl() {
    if (!IsValid())
        return;
    ElementWriterImpl writer;
    ElementBuilder builder;
    ColorValue outline{1, 0, 0};
    if (GetColorCompNum() > 0)
        outline = GetColorAsRGB();
    BeginAppearance(writer);

    const Rect r = GetRect();
    // The inset is half the line width of 1, so the outline's outer edge falls on /Rect: 10 to 110
    // becomes 10.5 to 109.5. Taking min and max accepts corners in either order.
    const double left = std::min(r.x1, r.x2) + 0.5;
    const double bottom = std::min(r.y1, r.y2) + 0.5;
    const double right = std::max(r.x1, r.x2) - 0.5;
    const double top = std::max(r.y1, r.y2) - 0.5;
    Element& shape =
        builder.MakeRect(left, bottom, std::fabs(right - left), std::fabs(top - bottom));
    builder.GetImpl().ClosePath();
    shape.SetPathStroke(true);
    shape.SetPathFill(true);

    GState& gs = *shape.GetGState();
    const double opacity = GetOpacity();
    gs.SetLineWidth(1);
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetFillColor(ColorValue{0, 0, 0});
    // An opacity of 1 fills at 0.5 and one of 0.3 stays 0.3; the outline takes the opacity
    // uncapped.
    gs.SetFillOpacity(std::min(opacity, kMaxFillOpacity));
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetStrokeColor(outline);
    gs.SetStrokeOpacity(opacity);
    writer.WriteElement(shape);
    StoreAppearance(writer);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
