// Text rendering: the runs of a text object become glyph outlines that the
// path machinery fills, strokes or gathers into the text clip.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/GlyphPathElement.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Font/Font.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"
#include "PDF/Render/PDFAGG/GlyphMask.h"
#include "PDF/Render/PDFAGG/GlyphOutlineCache.h"
#include "PDF/Render/PDFAGG/GlyphRunCoverage.h"
#include "PDF/Render/PDFAGG/GlyphRunMasks.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScopeExit.h"

namespace vqz {
namespace PDF {

namespace {

// What each text render mode (0 to 7) does with the glyphs.
bool ModeFills(int mode) { return mode == 0 || mode == 2 || mode == 4 || mode == 6; }
bool ModeStrokes(int mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }
bool ModeClips(int mode) { return mode >= 4 && mode <= 7; }
bool ModeKnown(int mode) { return mode >= 0 && mode <= 7; }

// Points kept for one run or one text clip: far beyond real text, it keeps a
// hostile run of endless complex glyphs from growing without bound. A run
// that reaches it is drawn in parts; a clip stops growing.
constexpr size_t kMaxTextPoints = size_t{1} << 24;

bool IsPatternSpace(const ColorSpace& cs)
{
    return cs && cs.GetType() == ColorSpace::e_pattern;
}

} // namespace

void RenderPage::RenderText(const Common::Matrix2D& matrix, FormSet& forms, bool cull, bool nested)
{
    // The elements up to the end of the text object. One that the reader
    // cannot build is reported and skipped (the reader has moved past it); a
    // block that yields nothing but errors is given up after a while.
    constexpr int kMaxErrorsInARow = 1000;
    int errors = 0;
    TextBlock block;
    block.cull = cull;
    for (;;) {
        Element* e = nullptr;
        try {
            e = m_source->Next();
        } catch (const std::exception& ex) {
            ReportElementError(ex.what());
            if (++errors >= kMaxErrorsInARow)
                break;
            continue;
        }
        errors = 0;
        if (!e)
            break;
        const int type = e->GetType();
        if (m_flattening && !nested) {
            // Every element of the object has an id; a text run starts as
            // drawn normally.
            IncrementZId();
            if (type == Element::e_text)
                m_flatten.SetMark(m_flatten.GetZId(), 1);
        }
        if (type == Element::e_text_end)
            break;
        if (type == Element::e_text) {
            if (!e->IsOCVisible())
                continue;
            RenderTextRunReported(matrix, *e, block, forms);
        } else if (type == Element::e_text_begin) {
            ReportError("Bad text block");
        } else {
            // Paths, images and forms inside the text object. They are not
            // culled: a culled clip would skip ahead past the object's end.
            RenderElement(forms, e, matrix, false, nested);
        }
        if (IsCancelled())
            break;
    }
    if (block.clips)
        ApplyTextClip(block);
}

void RenderPage::RenderLooseTextRun(const Common::Matrix2D& matrix, FormSet& forms, Element& e,
                                    bool cull, bool nested)
{
    if (m_flattening && !nested)
        m_flatten.SetMark(m_flatten.GetZId(), 1);
    // Without its own BT the run begins a text object that no ET ends: it
    // paints, and a clipping mode clips nothing.
    TextBlock block;
    block.cull = cull;
    RenderTextRunReported(matrix, e, block, forms);
}

void RenderPage::RenderTextRunReported(const Common::Matrix2D& matrix, Element& e,
                                       TextBlock& block, FormSet& forms)
{
    try {
        RenderTextRun(matrix, e, block, forms);
    } catch (const std::exception& ex) {
        // One report per distinct message and page: a font that cannot draw
        // fails the same way in every run. A run not drawn tells nothing.
        if (!m_paint_off && m_text_errors.insert(ex.what()).second)
            ReportElementError(ex.what());
    }
    if (m_paint_off)
        return;
    // What kept the font from being drawn as meant (a program that could
    // not be read, glyphs no font could draw) is told once for the font, and
    // once in the document for all the fonts of its name.
    GState* gs = e.GetGState();
    std::string problem;
    std::string about;
    if (gs != nullptr && gs->GetFont().IsValid())
        while (gs->GetFont().TakeDrawingProblem(problem, about))
            if (m_font_reports->Take(about))
                ReportElementError(problem.c_str());
}

void RenderPage::RenderTextRun(const Common::Matrix2D& matrix, Element& e, TextBlock& block,
                               FormSet& forms)
{
    GState* gs = e.GetGState();
    VQZ_CHECK(gs != nullptr, "Text run without a graphics state");
    const int mode = gs->GetTextRenderMode();
    if (mode == 3)
        return;  // invisible text
    if (e.GetCharIterator() == e.GetCharIteratorEnd())
        return;
    const Font font = gs->GetFont();
    VQZ_CHECK(font.IsValid(), "Bad font");
    const int32_t id = m_flatten.GetZId();
    if (font.GetType() == FontImpl::e_Type3) {
        // Glyph procedures are content of their own: in every visible mode,
        // clipping ones included, they are drawn and add nothing to the
        // text clip.
        RenderType3Run(matrix, e, forms);
        if (m_flattening) {
            if (m_flatten.GetTextOption(1))
                m_flatten.SetMark(id, FlattenState::kType3TextMark);
            else if (!gs->GetSoftMask())
                m_flatten.SetMark(id, 1);
        }
        return;
    }
    // A mode outside 0 to 7 paints as the run before it and does not clip.
    if (ModeKnown(mode)) {
        block.fill = ModeFills(mode);
        block.stroke = ModeStrokes(mode);
    }
    const bool fill = block.fill;
    const bool stroke = block.stroke;
    const bool clips = ModeClips(mode);
    if (clips)
        block.clips = true;
    if (m_flattening) {
        if (block.clips) {
            MarkZId(id, FlattenState::kClippedMark);
        } else {
            const bool pattern = (fill && IsPatternSpace(gs->GetFillColorSpace())) ||
                                 (stroke && IsPatternSpace(gs->GetStrokeColorSpace()));
            if ((m_flatten.GetTextOption(0) && pattern) || (m_flatten.GetTextOption(2) && stroke))
                MarkZId(id, FlattenState::kTextPaintMark);
        }
    }
    if (!fill && !stroke && !clips)
        return;

    const double size = gs->GetFontSize();
    const double scale = gs->GetHorizontalScale() / 100.0;
    double em = font.GetUnitsPerEm();
    if (!(em > 0))
        em = 1000;
    const Common::Matrix2D& tm = e.GetTextMatrix();
    // Glyph outlines come in font units with y pointing down; each is placed
    // at its origin in text space and taken to user space by the text matrix.
    const double sx = size * scale / em;
    const double sy = -size / em;

    GlyphPathElement glyph;
    glyph.SetTextElement(&e);
    glyph.SetPaint(false, stroke, fill);
    const Common::Matrix2D to_device = matrix.Multiply(e.GetCTM());
    // Filled glyphs that leave no ink in the drawn area are not rasterized.
    // Stroked glyphs are kept (the box is that of the outline) and so are
    // those of a clipping object, whose clip is made of every glyph.
    const bool cull = block.cull && !stroke && !block.clips;
    bool hidden = false;
    bool prepared = false;
    auto prepare = [&] {
        if (prepared)
            return;
        prepared = true;
        SetBlendMode(gs->GetBlendMode());
        if (gs->GetSoftMask())
            hidden = !RenderSoftMask(e, matrix);
    };

    // With painting off nothing is placed: the run's soft mask is walked and,
    // for a text clip, the outlines gather.
    if (m_paint_off && !clips) {
        if (fill || stroke)
            prepare();
        return;
    }

    // A run that only fills with a colour may be drawn from glyph coverage
    // masks: painting their sum through the fill is what painting the run's
    // outlines does, up to the sub-pixel placement of each glyph. Strokes,
    // clips, patterns, aliased rendering and flattening mode keep the
    // outlines.
    // Glyph origins are placed on the page's grid when the level's matrix is
    // the grid's (as it is but for content walked with painting off).
    const bool on_grid = OnGrid(matrix);
    std::optional<GlyphRunMasks> masks;
    if (m_caching && GlyphCoverageCache::IsEnabled() && fill && !stroke && !clips && !m_flattening && !m_paint_off &&
        m_fill->GetAntiAlias() && !IsPatternSpace(gs->GetFillColorSpaceRef())) {
        if (!m_coverage_cache) {
            m_coverage_cache = std::make_unique<GlyphCoverageCache>();
            m_mask_rasterizer = std::make_unique<GlyphMaskRasterizer>();
            m_run_coverage = std::make_unique<GlyphRunCoverage>();
        }
        int32_t clip_box[4];
        if (m_ras.GetFixedClipBox(clip_box)) {
            constexpr int kScale = agg::poly_subpixel_scale;
            auto floor_div = [](int32_t v) { return static_cast<int>(GlyphRunMasks::FloorDiv(v, kScale)); };
            if (!m_run_coverage->HasGamma(m_ras.GammaVersion())) {
                uint8_t gamma[256];
                for (unsigned i = 0; i < 256; ++i)
                    gamma[i] = static_cast<uint8_t>(m_ras.apply_gamma(i));
                m_run_coverage->SetGamma(gamma, m_ras.GammaVersion());
            }
            // Pixels the clip box cuts through are kept: glyphs reaching
            // into them are made in place, cut as the rasterizer cuts them.
            m_run_coverage->Begin(floor_div(clip_box[0]), floor_div(clip_box[1]),
                                  -floor_div(-clip_box[2]), -floor_div(-clip_box[3]));
            Common::Matrix2D linear = to_device.Multiply(tm.Multiply(Common::Matrix2D(sx, 0, 0, sy, 0, 0)));
            linear.m_h = linear.m_v = 0;
            m_coverage_cache->Select(font, linear);
            masks.emplace(GlyphRunMasks{*m_coverage_cache, *m_mask_rasterizer, *m_run_coverage, linear,
                                   {clip_box[0], clip_box[1], clip_box[2], clip_box[3]}, GlyphRunMasks::PhasesOf(linear, em),
                                   on_grid ? m_grid.x : 0, on_grid ? m_grid.y : 0});
        }
    }
    // Paints the masks gathered so far. The cache is trimmed only after
    // (trim_masks): the gathered masks are read until then.
    auto draw_masks = [&] {
        if (!masks || m_run_coverage->IsEmpty())
            return;
        prepare();
        if (!hidden)
            FillGlyphCoverage(*m_run_coverage, *gs);
        m_run_coverage->Clear();
    };
    auto trim_masks = [&] {
        if (masks)
            m_coverage_cache->Trim();
    };

    auto draw = [&] {
        draw_masks();
        trim_masks();
        if (m_run_operators.empty())
            return;
        if (clips && block.points.size() < kMaxTextPoints) {
            block.operators.insert(block.operators.end(), m_run_operators.begin(),
                                   m_run_operators.end());
            const size_t first = block.points.size();
            block.points.insert(block.points.end(), m_run_points.begin(), m_run_points.end());
            // To the grid, as paths go (SetPathMatrix); the clip moves them
            // back by the origin.
            SetPathMatrix(matrix, e.GetCTM());
            block.origin_x = m_path_origin_x;
            block.origin_y = m_path_origin_y;
            for (size_t i = first; i + 1 < block.points.size(); i += 2)
                m_path_grid.Mult(block.points[i], block.points[i + 1]);
        }
        if (fill || stroke) {
            prepare();
            if (!hidden) {
                glyph.SetOutline(m_run_operators.data(),
                                 static_cast<int32_t>(m_run_operators.size()), m_run_points.data(),
                                 static_cast<int32_t>(m_run_points.size()));
                m_glyph_outline = true;
                try {
                    RenderPath(matrix, glyph, false, true);
                } catch (...) {
                    m_glyph_outline = false;
                    throw;
                }
                m_glyph_outline = false;
            }
        }
        m_run_operators.clear();
        m_run_points.clear();
    };
    // False for a glyph that lies outside the drawn area; in flattening mode
    // such a glyph inside the page marks its run.
    auto visible = [&](const Rect& device_box) {
        if (BoxIsVisible(device_box))
            return true;
        if (m_flattening && BoxesMeet(device_box, m_flatten_device_clip))
            MarkZId(id, FlattenState::kClippedMark);
        return false;
    };

    m_run_operators.clear();
    m_run_points.clear();
    GlyphOutlineCache* cache = nullptr;
    if (m_caching) {
        if (!m_glyph_cache)
            m_glyph_cache = std::make_unique<GlyphOutlineCache>();
        cache = m_glyph_cache.get();
        cache->SelectFont(font);
    }
    // Text space to the pixels of the page's grid: glyph origins of masks go
    // through it, then move to the target by whole pixels (GlyphRunMasks::Add).
    const Common::Matrix2D text_to_grid = (on_grid ? m_grid.matrix : matrix).Multiply(e.GetCTM()).Multiply(tm);
    const double grid_x = on_grid ? m_grid.x : 0;
    const double grid_y = on_grid ? m_grid.y : 0;
    const CharIterator end = e.GetCharIteratorEnd();
    for (CharIterator it = e.GetCharIterator(); it != end; ++it) {
        if (cache && masks) {
            const GlyphOutlineCache::Glyph& g = cache->Get(it.GetCharCode());
            if (!g.has_glyph)
                continue;
            double gx = it.GetX();
            double gy = it.GetY();
            text_to_grid.Mult(gx, gy);
            // A large run is painted in batches (GlyphRunMasks); the cache is
            // trimmed after each.
            auto draw_batch = [&] {
                draw_masks();
                trim_masks();
            };
            const Rect box = masks->CullBox(g, gx, gy);
            if (cull && !visible(Rect(box.x1 - grid_x, box.y1 - grid_y, box.x2 - grid_x, box.y2 - grid_y))) {
                masks->Skip(gx, gy, box, draw_batch);
                continue;
            }
            if (masks->Add(it.GetCharCode(), g, gx, gy, box, draw_batch)) {
                // Only glyphs of huge flattened outlines fill the cache
                // faster than the batches bound its masks: such a run is
                // painted in more batches.
                if (m_coverage_cache->Bytes() > 8 * GlyphCoverageCache::kMaxBytes)
                    draw_batch();
                if (IsCancelled())
                    return;
                continue;
            }
        }
        const Common::Matrix2D place = tm.Multiply(Common::Matrix2D(sx, 0, 0, sy, it.GetX(), it.GetY()));
        if (cache) {
            // The outline in glyph space, copied through this glyph's place.
            const GlyphOutlineCache::Glyph& g = cache->Get(it.GetCharCode());
            if (!g.has_glyph)
                continue;
            // A glyph left to its outline by the masks was culled there.
            if (!masks && cull && !visible(Rect(g.x1, g.y1, g.x2, g.y2).Transform(to_device.Multiply(place))))
                continue;
            m_run_operators.insert(m_run_operators.end(), g.operators.begin(), g.operators.end());
            for (size_t i = 0; i + 1 < g.points.size(); i += 2) {
                double x = g.points[i];
                double y = g.points[i + 1];
                place.Mult(x, y);
                m_run_points.push_back(x);
                m_run_points.push_back(y);
            }
        } else {
            if (!font.GetGlyphPath(it.GetCharCode(), m_glyph_operators, m_glyph_points, true, &place))
                continue;
            Rect box;
            if (!GlyphOutlineCache::OutlineBox(m_glyph_operators, m_glyph_points, box.x1, box.y1,
                                               box.x2, box.y2))
                continue;
            if (cull && !visible(box.Transform(to_device)))
                continue;
            m_run_operators.insert(m_run_operators.end(), m_glyph_operators.begin(),
                                   m_glyph_operators.end());
            m_run_points.insert(m_run_points.end(), m_glyph_points.begin(), m_glyph_points.end());
        }
        if (m_run_points.size() >= kMaxTextPoints)
            draw();
        if (IsCancelled())
            return;
    }
    draw();
    // A run none of whose glyphs was drawn has its soft mask walked all the
    // same: what the mask's content hints must not depend on which glyphs
    // the drawn area holds.
    if ((fill || stroke) && !prepared && !m_flattening) {
        PaintOffScope off(*this, true);
        prepare();
    }
}

void RenderPage::RenderType3Run(const Common::Matrix2D& matrix, Element& e, FormSet& forms)
{
    // Each glyph is its procedure's content, drawn like a form under the
    // glyph's transform (the reader sets it up). A glyph that shows text in
    // its own font, directly or through other fonts, ends at the nesting
    // limit.
    if (m_nesting_depth + m_type3_depth + static_cast<int>(forms.size()) >= kMaxNestingDepth) {
        ReportElementError("Content nested too deeply; the inner content is skipped");
        return;
    }
    ++m_type3_depth;
    ScopeExit leave([&] { --m_type3_depth; });
    const CharIterator end = e.GetCharIteratorEnd();
    for (CharIterator it = e.GetCharIterator(); it != end && !IsCancelled(); ++it) {
        m_render_state->Push();
        RenderStateGuard state(*m_render_state);
        state.Arm();
        m_source->Type3FontBegin(it, nullptr);
        ScopeExit end_glyph([&] { m_source->End(); });
        RenderElements(forms, matrix, true);
    }
}

void RenderPage::ApplyTextClip(TextBlock& clip)
{
    // A clipping text object that showed no glyph leaves nothing visible.
    if (clip.operators.empty()) {
        m_clip->ClipToRect(m_ras, Rect(-1, -1, -1, -1));
        return;
    }
    GlyphPathElement outline;
    outline.SetPaint(true, false, false);
    outline.SetOutline(clip.operators.data(), static_cast<int32_t>(clip.operators.size()),
                       clip.points.data(), static_cast<int32_t>(clip.points.size()));
    m_path_grid = Common::Matrix2D();
    m_path_origin_x = clip.origin_x;
    m_path_origin_y = clip.origin_y;
    m_path_matrix = Common::Matrix2D::Translation(-clip.origin_x, -clip.origin_y);
    ClipPath(outline, m_ras, *m_clip, false);
}

} // namespace PDF
} // namespace vqz
