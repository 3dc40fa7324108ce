/*
 * Fills one reused ElementBuilderImpl with text, rectangles and ellipses. Each Make call runs
 * PrepareNext first, then adds to the path arrays or hands a string to ShowText, and returns the
 * same object, so a reference from an earlier call shows the newest element. The text run variants
 * meet in ShowBytes, while ellipses and arcs get their curves from ArcToBezierPoints, which works
 * on numbers alone.
 */
#include "PDF/Content/ElementBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/SimpleFontEncoder.h"
#include "PDF/Font/Font.h"
#include "SDF/Str.h"

namespace vqz {
namespace PDF {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943295;
// A piece that ends this close to the sweep (radians) takes the rest.
constexpr double kLastPieceSlack = 0.01;
// Four curves of three points after the start point, as coordinates.
constexpr size_t kMaxArcCoords = 26;

} // namespace

ElementBuilder::ElementBuilder() : mp_element(std::make_unique<ElementBuilderImpl>()) {
    // Pushes a default graphics state, so the element has a current state from the start.
    mp_element->Reset();
}

ElementBuilder::~ElementBuilder() = default;

void ElementBuilder::Reset(const GStateImpl* gs) { mp_element->Reset(gs); }

// ---- Text ----------------------------------------------------------------------

Element& ElementBuilder::MakeTextBegin() {
    PrepareNext();
    ElementBuilderImpl& e = *mp_element;
    e.BeginTextObject();
    // BeginTextObject has already made the matrix identity; setting it again raises the flag that
    // the element has a text matrix.
    e.SetTextMatrix(1, 0, 0, 1, 0, 0);
    e.SetNewTextLineOffset(0, 0);
    e.SetOCVisible(true);
    return e;
}

Element& ElementBuilder::MakeTextBegin(const Font& font, double font_size) {
    MakeTextBegin();
    mp_element->GetGStateImpl()->SetFont(font, font_size);
    return *mp_element;
}

Element& ElementBuilder::ShowBytes(const uint8_t* bytes, uint32_t count, const Font* font,
                                   double font_size) {
    PrepareNext();
    auto str = std::make_unique<SDF::Str>(bytes, count);
    // The font goes in before ShowText, which makes no text element while the state's font is
    // invalid. A null font keeps the one in force.
    if (font)
        mp_element->GetGStateImpl()->SetFont(*font, font_size);
    mp_element->ShowText(std::move(str));
    return *mp_element;
}

Element& ElementBuilder::MakeTextRun(const uint8_t* bytes, uint32_t count) {
    return ShowBytes(bytes, count, nullptr, 0);
}

Element& ElementBuilder::MakeTextRun(const uint8_t* bytes, uint32_t count, const Font& font,
                                     double font_size) {
    return ShowBytes(bytes, count, &font, font_size);
}

Element& ElementBuilder::MakeTextRun(const char* text, const Font& font, double font_size) {
    return ShowBytes(reinterpret_cast<const uint8_t*>(text),
                     static_cast<uint32_t>(std::strlen(text)), &font, font_size);
}

namespace {
// Each unit as its high byte, then its low byte.
std::vector<uint8_t> BigEndianBytes(const UString::Unicode* units, uint32_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(count) * 2);
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(units[i] >> 8));
        bytes.push_back(static_cast<uint8_t>(units[i] & 0xFF));
    }
    return bytes;
}
} // namespace

Element& ElementBuilder::MakeUnicodeTextRun(const UString::Unicode* units, uint32_t count) {
    const std::vector<uint8_t> bytes = BigEndianBytes(units, count);
    return ShowBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0);
}

Element& ElementBuilder::MakeUnicodeTextRun(const UString::Unicode* units, uint32_t count,
                                            const Font& font, double font_size) {
    const std::vector<uint8_t> bytes = BigEndianBytes(units, count);
    return ShowBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), &font, font_size);
}

// The font only decides the byte form of the text, so the caller must already have set the same
// font in the state. A negative length counts as empty.
Element& ElementBuilder::MakeTextRunForFont(const UString& text, const Font& font) {
    const UString::Unicode* units = text.CStr();
    const auto count = static_cast<uint32_t>(std::max(text.GetLength(), 0));
    if (!font.IsSimple())
        return MakeUnicodeTextRun(units, count);
    const std::string bytes = SimpleFontEncoder(font).Encode(units, count);
    return MakeTextRun(reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<uint32_t>(bytes.size()));
}

// ---- Paths -------------------------------------------------------------------------

Element& ElementBuilder::FinishPath() {
    mp_element->SetType(Element::e_path);
    // Ready tells the next PrepareNext that the path is complete and may be cleared; without it
    // the path would be kept as still being built.
    mp_element->SetReady(true);
    mp_element->SetOCVisible(true);
    return *mp_element;
}

Element& ElementBuilder::MakeRect(double x, double y, double width, double height) {
    PrepareNext();
    mp_element->Rect(x, y, width, height);
    return FinishPath();
}

Element& ElementBuilder::MakeEllipse(double cx, double cy, double rx, double ry) {
    PrepareNext();
    std::vector<PointD> points;
    // A full turn from angle 0 gives 13 points, starting at (cx + rx, cy), so the loop below runs
    // with i = 1, 4, 7 and 10. Arguments that are not finite give no points and add no curves.
    ArcToBezierPoints(cx - rx, cy - ry, 2 * rx, 2 * ry, 0, 360, points);
    ElementBuilderImpl& e = *mp_element;
    if (!points.empty()) {
        e.MoveTo(points[0].x, points[0].y);
        for (size_t i = 1; i + 2 < points.size(); i += 3)
            e.CurveTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                      points[i + 2].x, points[i + 2].y);
    }
    e.ClosePath();
    return FinishPath();
}

// Does not call PrepareNext, which would clear the path being extended. After MakeRect(0, 0, 100,
// 20) the line starts at (0, 0), because Rect leaves the current point at its corner.
Element& ElementBuilder::AppendArc(double x, double y, double width, double height,
                                   double start, double sweep) {
    std::vector<PointD> points;
    ArcToBezierPoints(x, y, width, height, start, sweep, points);
    ElementBuilderImpl& e = *mp_element;
    if (!points.empty()) {
        e.LineTo(points[0].x, points[0].y);
        for (size_t i = 1; i + 2 < points.size(); i += 3)
            e.CurveTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                      points[i + 2].x, points[i + 2].y);
    }
    return e;
}

// Angles are measured on a unit circle before it is stretched to the box: 45 degrees in a 200 by
// 100 box gives the point 70.7 across and 35.4 up from the centre, which is not at a true 45
// degrees.
void ArcToBezierPoints(double x, double y, double width, double height, double start,
                       double sweep, std::vector<PointD>& points) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
        !std::isfinite(height) || !std::isfinite(start) || !std::isfinite(sweep))
        return;
    const double cx = x + width / 2;
    const double cy = y + height / 2;
    const double rx = width / 2;
    const double ry = height / 2;
    start = std::fmod(start * kDegToRad, 2 * kPi);
    sweep = std::clamp(sweep * kDegToRad, -2 * kPi, 2 * kPi);
    if (std::fabs(sweep) < 1e-10)
        return;

    double coords[kMaxArcCoords];
    size_t n = 0;
    double total = 0;
    bool last = false;
    // Goes round once per curve: a sweep of 200 degrees gives pieces of 90, 90 and 20. The last
    // piece is whatever remains, so the arc ends on the sweep itself.
    do {
        double piece;
        if (sweep < 0) {
            piece = -kPi / 2;
            if (total + piece <= sweep + kLastPieceSlack) {
                piece = sweep - total;
                last = true;
            }
        } else {
            piece = kPi / 2;
            if (total + piece >= sweep - kLastPieceSlack) {
                piece = sweep - total;
                last = true;
            }
        }
        // One cubic for the unit arc from -piece/2 to piece/2, turned to the
        // piece's middle, scaled and moved onto the ellipse.
        const double x0 = std::cos(piece / 2);
        const double y0 = std::sin(piece / 2);
        const double tx = (1 - x0) * 4 / 3;
        // Puts the control point on the tangent at the end point; with tx as above, the curve's
        // middle falls on the circle at (1, 0). A quarter turn has x0 = y0 = 0.7071, tx = 0.3905
        // and ty = 0.3166. y0 cannot be 0 here: tiny sweeps returned early, and a later piece is
        // longer than the slack.
        const double ty = y0 - tx * x0 / y0;
        const double unit[8] = {x0, -y0, x0 + tx, -ty, x0 + tx, ty, x0, y0};
        const double turn = start + total + piece / 2;
        const double c = std::cos(turn);
        const double s = std::sin(turn);
        // The first point of a piece is the last of the one before.
        for (size_t i = n == 0 ? 0 : 2; i < 8; i += 2) {
            // Scaling comes after the turn, so the ellipse's axes stay parallel to the box.
            coords[n++] = cx + rx * (unit[i] * c - unit[i + 1] * s);
            coords[n++] = cy + ry * (unit[i] * s + unit[i + 1] * c);
        }
        total += piece;
    } while (!last && n < kMaxArcCoords);

    // Replaces what the caller's vector held; one curve gives n = 8 and so 4 points.
    points.resize(n / 2);
    for (size_t i = 0; i < n / 2; ++i)
        points[i] = {coords[2 * i], coords[2 * i + 1]};
}

} // namespace PDF
} // namespace vqz
