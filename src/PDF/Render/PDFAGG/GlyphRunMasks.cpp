/*
 * Snaps glyph origins to the page grid, bounds glyphs in device space and splits a run into parts
 * of limited size. PhasesOf picks the per-axis counts that Locate rounds to. StartsPart takes the
 * box from CullBox, itself a widened DeviceBox, and gathers it into the part_ fields, so its
 * answers depend on the order of the glyphs.
 */
#include "PDF/Render/PDFAGG/GlyphRunMasks.h"

#include <algorithm>

namespace vqz {
namespace PDF {

GlyphRunMasks::Phases GlyphRunMasks::PhasesOf(const Common::Matrix2D& linear, double em)
{
    const double width = em * std::hypot(linear.m_a, linear.m_b);
    const double height = em * std::hypot(linear.m_c, linear.m_d);
    // Negated so that a NaN size also yields zero phases, which Locate treats as exact placement.
    if (!(width <= GlyphCoverageCache::kMaxPhasedEm && height <= GlyphCoverageCache::kMaxPhasedEm))
        return {};
    constexpr int kAlong = GlyphCoverageCache::kAlongPhases;
    constexpr int kAcross = GlyphCoverageCache::kAcrossPhases;
    const bool level = std::fabs(linear.m_a) >= std::fabs(linear.m_b);
    return level ? Phases{kAlong, kAcross} : Phases{kAcross, kAlong};
}

void GlyphRunMasks::Locate(double t, int phases, int64_t& pixel, double& place)
{
    if (phases == 0) {
        const double whole = std::floor(t);
        pixel = static_cast<int64_t>(whole);
        place = t - whole;
        return;
    }
    // Rounding may carry into the next pixel: with 4 phases, t = 2.9 gives q = 12, pixel 3, place
    // 0. FloorDiv keeps the place non-negative left of zero: t = -0.3 gives q = -1, pixel -1,
    // place 0.75.
    const int64_t q = static_cast<int64_t>(std::floor(t * phases + 0.5));
    pixel = FloorDiv(q, phases);
    place = static_cast<double>(q - pixel * phases) / phases;
}

bool GlyphRunMasks::CutsThrough(int64_t x, int64_t y, int64_t w, int64_t h) const
{
    constexpr int kScale = agg::poly_subpixel_scale;
    auto cuts = [](int32_t edge, int64_t from, int64_t to) {
        // Strict on both sides: with 256 units per pixel, edge 640 cuts pixel 2 (512 to 768),
        // while edge 512 cuts nothing.
        return edge % kScale != 0 && from * kScale < edge && edge < to * kScale;
    };
    return cuts(clip[0], x, x + w) || cuts(clip[2], x, x + w) || cuts(clip[1], y, y + h) || cuts(clip[3], y, y + h);
}

Rect GlyphRunMasks::DeviceBox(const GlyphOutlineCache::Glyph& g, double tx, double ty) const
{
    const Common::Matrix2D& m = transform;
    // The x and y terms vary independently, so summing their separate extremes bounds all four
    // corners, even under rotation or mirroring.
    const double ax1 = m.m_a * g.x1, ax2 = m.m_a * g.x2, cy1 = m.m_c * g.y1, cy2 = m.m_c * g.y2;
    const double bx1 = m.m_b * g.x1, bx2 = m.m_b * g.x2, dy1 = m.m_d * g.y1, dy2 = m.m_d * g.y2;
    return Rect(tx + std::min(ax1, ax2) + std::min(cy1, cy2), ty + std::min(bx1, bx2) + std::min(dy1, dy2),
                tx + std::max(ax1, ax2) + std::max(cy1, cy2), ty + std::max(bx1, bx2) + std::max(dy1, dy2));
}

Rect GlyphRunMasks::CullBox(const GlyphOutlineCache::Glyph& g, double tx, double ty) const
{
    const Rect box = DeviceBox(g, tx, ty);
    return Rect(box.x1 - 1, box.y1 - 1, box.x2 + 1, box.y2 + 1);
}

bool GlyphRunMasks::StartsPart(const GlyphOutlineCache::Glyph& g, double gx, double gy)
{
    if (!(std::fabs(gx) < kMaxMaskOrigin && std::fabs(gy) < kMaxMaskOrigin))
        return false;
    const Rect box = CullBox(g, gx, gy);
    const double x1 = std::floor(box.x1), y1 = std::floor(box.y1);
    const double x2 = std::ceil(box.x2), y2 = std::ceil(box.y2);
    const double pixels = (x2 - x1) * (y2 - y1);
    if (!std::isfinite(pixels))
        return false;
    // The limits only govern joining; a glyph exceeding them by itself still opens a part.
    const bool joins = part_open && part_pixels + pixels <= kMaxPartPixels &&
                       (std::max(part_x2, x2) - std::min(part_x1, x1)) * (std::max(part_y2, y2) - std::min(part_y1, y1)) <=
                           static_cast<double>(kMaxRunPixels);
    if (!joins) {
        // Read before part_open is set: the first glyph has no earlier part to finish, so it
        // returns false.
        const bool starts = part_open;
        part_open = true;
        part_x1 = x1;
        part_y1 = y1;
        part_x2 = x2;
        part_y2 = y2;
        part_pixels = pixels;
        return starts;
    }
    part_x1 = std::min(part_x1, x1);
    part_y1 = std::min(part_y1, y1);
    part_x2 = std::max(part_x2, x2);
    part_y2 = std::max(part_y2, y2);
    part_pixels += pixels;
    return false;
}

} // namespace PDF
} // namespace vqz
