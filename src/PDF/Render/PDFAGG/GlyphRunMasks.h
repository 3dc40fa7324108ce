// The glyphs of one text run gathered into its coverage (GlyphRunCoverage.h)
// from glyph masks: found in the cache, or made from the glyph's flattened
// outline and then kept by the cache or by the run itself.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"
#include "PDF/Render/PDFAGG/GlyphMask.h"
#include "PDF/Render/PDFAGG/GlyphOutlineCache.h"
#include "PDF/Render/PDFAGG/GlyphRunCoverage.h"

namespace vqz {
namespace PDF {

struct GlyphRunMasks {
    // A large run is painted in batches, one after another: the glyphs of a
    // batch lie in a box of at most kMaxRunPixels pixels (the run's coverage)
    // and their masks take at most about kMaxBatchPixels bytes (made for the
    // run or kept by the cache until the batch is painted). Where a run is
    // split depends only on the places of its glyphs on the page's grid,
    // never on the area drawn nor on what the cache holds, so that every
    // strip and window of a page, and the page whole, paint the same batches:
    // glyphs that overlap in two batches are painted one over the other rather
    // than summed, alike everywhere. A glyph's mask is made once the batch it
    // goes to is known, and stays unchanged until that batch is painted.
    static constexpr int64_t kMaxRunPixels = int64_t{1} << 22;
    static constexpr double kMaxBatchPixels = 2.0 * GlyphCoverageCache::kMaxBytes;
    // Glyph origins farther out than this are left to the outline route,
    // which keeps paths within the rasterizer's range.
    static constexpr double kMaxMaskOrigin = double{1 << 24};

    // Rounds down: the pixel a position counted in 1/d pixels lies in.
    static constexpr int64_t FloorDiv(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

    // Positions across a pixel that glyph origins are placed at, on each
    // axis; 0 for glyphs that keep their exact place.
    struct Phases {
        int x = 0, y = 0;
    };

    // The phases of glyphs of an em of `em` units through `linear` (glyph
    // space to device pixels, without the translation): small glyphs are
    // placed at phases, fewer along the baseline (the image of the glyph x
    // axis) than across it.
    static Phases PhasesOf(const Common::Matrix2D& linear, double em)
    {
        const double width = em * std::hypot(linear.m_a, linear.m_b);
        const double height = em * std::hypot(linear.m_c, linear.m_d);
        if (!(width <= GlyphCoverageCache::kMaxPhasedEm && height <= GlyphCoverageCache::kMaxPhasedEm))
            return {};
        constexpr int kAlong = GlyphCoverageCache::kAlongPhases;
        constexpr int kAcross = GlyphCoverageCache::kAcrossPhases;
        const bool level = std::fabs(linear.m_a) >= std::fabs(linear.m_b);
        return level ? Phases{kAlong, kAcross} : Phases{kAcross, kAlong};
    }

    // The pixel of a coordinate and its place in it (in [0, 1)): exact, or
    // at the nearest of `phases` places.
    static void Locate(double t, int phases, int64_t& pixel, double& place)
    {
        if (phases == 0) {
            const double whole = std::floor(t);
            pixel = static_cast<int64_t>(whole);
            place = t - whole;
            return;
        }
        const int64_t q = static_cast<int64_t>(std::floor(t * phases + 0.5));
        pixel = FloorDiv(q, phases);
        place = static_cast<double>(q - pixel * phases) / phases;
    }

    GlyphCoverageCache& cache;
    GlyphMaskRasterizer& maker;
    GlyphRunCoverage& coverage;
    // Glyph space to device pixels without the translation.
    Common::Matrix2D transform;
    // The page rasterizer's clip box in 24.8 fixed point.
    int32_t clip[4];
    // Glyph origins go to the nearest phase of their pixel (PhasesOf).
    Phases phases;
    // The grid pixel of the target's pixel (0, 0).
    int64_t grid_x = 0;
    int64_t grid_y = 0;
    // The batch being gathered: the box of its glyphs on the grid and the
    // pixels their masks may take.
    bool batch_open = false;
    double batch_x1 = 0, batch_y1 = 0, batch_x2 = 0, batch_y2 = 0;
    double batch_pixels = 0;

    // Counts a glyph with its origin at (gx, gy) on the grid and its
    // CullBox `box` there into the batch being gathered; true when it begins
    // a new batch, the one before to be painted first. Glyphs drawn as
    // outlines for their place (far out) do not count.
    bool StartsBatch(double gx, double gy, const Rect& box)
    {
        if (!(std::fabs(gx) < kMaxMaskOrigin && std::fabs(gy) < kMaxMaskOrigin))
            return false;
        // The whole pixels the box reaches, at most.
        const double pixels = (box.x2 - box.x1 + 1) * (box.y2 - box.y1 + 1);
        if (!(pixels < kMaxMaskOrigin * kMaxMaskOrigin))
            return false;
        if (batch_open) {
            const double x1 = std::min(batch_x1, box.x1), y1 = std::min(batch_y1, box.y1);
            const double x2 = std::max(batch_x2, box.x2), y2 = std::max(batch_y2, box.y2);
            if (batch_pixels + pixels <= kMaxBatchPixels &&
                (x2 - x1 + 1) * (y2 - y1 + 1) <= static_cast<double>(kMaxRunPixels)) {
                batch_x1 = x1;
                batch_y1 = y1;
                batch_x2 = x2;
                batch_y2 = y2;
                batch_pixels += pixels;
                return false;
            }
        }
        const bool starts = batch_open;
        batch_open = true;
        batch_x1 = box.x1;
        batch_y1 = box.y1;
        batch_x2 = box.x2;
        batch_y2 = box.y2;
        batch_pixels = pixels;
        return starts;
    }

    // A glyph of the run that is not drawn here (it lies outside the area
    // drawn) counts toward the batches all the same; `flush` paints and
    // empties the run's coverage when the glyph begins a new batch. `box` is
    // the glyph's CullBox on the grid.
    template <class Flush>
    void Skip(double gx, double gy, const Rect& box, Flush&& flush)
    {
        if (StartsBatch(gx, gy, box))
            flush();
    }

    // Where the rasterizer's clip box cuts through the pixels of columns
    // [x, x + w) or rows [y, y + h): an edge inside them that does not lie
    // on a pixel boundary.
    bool CutsThrough(int64_t x, int64_t y, int64_t w, int64_t h) const
    {
        constexpr int kScale = agg::poly_subpixel_scale;
        auto cuts = [](int32_t edge, int64_t from, int64_t to) {
            return edge % kScale != 0 && from * kScale < edge && edge < to * kScale;
        };
        return cuts(clip[0], x, x + w) || cuts(clip[2], x, x + w) || cuts(clip[1], y, y + h) || cuts(clip[3], y, y + h);
    }

    // The device box of glyph `g` with its origin at (tx, ty).
    Rect DeviceBox(const GlyphOutlineCache::Glyph& g, double tx, double ty) const
    {
        const Common::Matrix2D& m = transform;
        const double ax1 = m.m_a * g.x1, ax2 = m.m_a * g.x2, cy1 = m.m_c * g.y1, cy2 = m.m_c * g.y2;
        const double bx1 = m.m_b * g.x1, bx2 = m.m_b * g.x2, dy1 = m.m_d * g.y1, dy2 = m.m_d * g.y2;
        return Rect(tx + std::min(ax1, ax2) + std::min(cy1, cy2), ty + std::min(bx1, bx2) + std::min(dy1, dy2),
                    tx + std::max(ax1, ax2) + std::max(cy1, cy2), ty + std::max(bx1, bx2) + std::max(dy1, dy2));
    }

    // The box a glyph's mask may paint in: a phased glyph moves by up to
    // half a phase step from its exact place, so the box of its outline
    // grows by a pixel. A glyph whose outline box misses the drawn area by
    // less (a strip of the page ending just above it) may still reach it.
    Rect CullBox(const GlyphOutlineCache::Glyph& g, double tx, double ty) const
    {
        const Rect box = DeviceBox(g, tx, ty);
        return Rect(box.x1 - 1, box.y1 - 1, box.x2 + 1, box.y2 + 1);
    }

    // Adds glyph `g` with its origin at (gx, gy) in the pixels of the page's
    // grid, whose pixel (grid_x, grid_y) is the target's (0, 0); false when
    // it is to be drawn as an outline instead (too large, or far out).
    // The origin is placed on the grid: the pixel and the place in it do
    // not depend on the area of the page drawn. `flush` paints and empties
    // the run's coverage; it is called first, before the glyph's mask is
    // found or made, when the glyph begins a new batch.
    template <class Flush>
    bool Add(uint32_t code, const GlyphOutlineCache::Glyph& g, double gx, double gy, Flush&& flush)
    {
        return Add(code, g, gx, gy, CullBox(g, gx, gy), flush);
    }
    // The same with the glyph's CullBox on the grid worked out.
    template <class Flush>
    bool Add(uint32_t code, const GlyphOutlineCache::Glyph& g, double gx, double gy, const Rect& cull_box, Flush&& flush)
    {
        if (!(std::fabs(gx) < kMaxMaskOrigin && std::fabs(gy) < kMaxMaskOrigin))
            return false;
        if (StartsBatch(gx, gy, cull_box))
            flush();
        int64_t ix = 0, iy = 0;
        double fx = 0, fy = 0;
        Locate(gx, phases.x, ix, fx);
        Locate(gy, phases.y, iy, fy);
        ix -= grid_x;
        iy -= grid_y;
        const bool phased = phases.x != 0;
        const double box[4] = {g.x1, g.y1, g.x2, g.y2};

        const FlatOutline* outline = nullptr;
        auto flat = [&]() -> const FlatOutline* {
            if (!outline)
                outline = cache.FindOutline(code);
            if (!outline) {
                FlatOutline made;
                if (GlyphMaskRasterizer::Flatten(g.operators, g.points, box, transform, made) !=
                    GlyphMaskRasterizer::e_made)
                    return nullptr;
                outline = &cache.InsertOutline(code, std::move(made));
            }
            return outline;
        };
        bool taken = false;
        const GlyphMask* mask = cache.Find(code, fx, fy, &taken);
        if (!mask) {
            // A place held by a mask of another origin keeps it (it may be in
            // this run); this glyph's mask then lives with the run, as do
            // those of a transform whose masks are seldom found again.
            if (!flat())
                return false;
            const bool keep = !taken && (phased || cache.KeepsMasks());
            // A phased mask serves every origin of its phase.
            OriginReach reach{1, 1, 1, 1};
            GlyphMask made;
            GlyphMask& target = keep ? made : coverage.MakeOwnedMask();
            if (maker.Make(*outline, fx, fy, target, phased ? nullptr : &reach) != GlyphMaskRasterizer::e_made)
                return false;
            mask = keep ? &cache.Insert(code, fx, fy, reach, std::move(made)) : &target;
        }
        if (mask->covers.empty())
            return true;
        const int x = static_cast<int>(ix + mask->x);
        const int y = static_cast<int>(iy + mask->y);
        if (!CutsThrough(x, y, mask->width, mask->height)) {
            coverage.Add(*mask, x, y);
            return true;
        }
        // Made again from the same flattened outline at the same place in
        // its pixel, cut as the rasterizer cuts it: the pixels the clip box
        // does not cut through keep the mask's covers, wherever the box lies.
        if (!flat())
            return false;
        GlyphMask& own = coverage.MakeOwnedMask();
        constexpr double kUnit = 1.0 / static_cast<int>(agg::poly_subpixel_scale);
        const double cut[4] = {clip[0] * kUnit - static_cast<double>(ix), clip[1] * kUnit - static_cast<double>(iy),
                               clip[2] * kUnit - static_cast<double>(ix), clip[3] * kUnit - static_cast<double>(iy)};
        if (maker.Make(*outline, fx, fy, own, nullptr, cut) != GlyphMaskRasterizer::e_made)
            return false;
        if (!own.covers.empty())
            coverage.Add(own, static_cast<int>(ix + own.x), static_cast<int>(iy + own.y));
        return true;
    }
};

} // namespace PDF
} // namespace vqz
