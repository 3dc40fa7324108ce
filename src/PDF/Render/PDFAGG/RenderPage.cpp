/*
 * Builds page renderers and nested ones, keeps their options and caches in step, and paints
 * finished coverage in a solid colour. A colour fill runs from PaintShape, which sets the opacity
 * in the render state, through FillSolidShape, which describes the colour in a request, to Paint,
 * which sends the shape through the clip into m_rbuf. Text coverage joins that path at
 * FillSolidShape, and FillRGB goes straight to Paint. Option changes that affect the image
 * renderers rebuild them through RebuildImageRenderers, which borrows the render state, the clip
 * stack and the image cache from this object.
 */
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Filters/KeptWholeDecodes.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/GState.h"
#include "PDF/Image/DecodedImageCache.h"
#include "PDF/Render/PDFAGG/BaseRenderer.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/DashGenerator.h"
#include "PDF/Render/PDFAGG/ImageRendererCollection.h"
#include "PDF/Render/PDFAGG/LegacyImageRenderer.h"
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"
#include "PDF/Render/PDFAGG/GlyphMask.h"
#include "PDF/Render/PDFAGG/GlyphOutlineCache.h"
#include "PDF/Render/PDFAGG/GlyphRunCoverage.h"
#include "PDF/Render/PDFAGG/LayerBudget.h"
#include "PDF/Render/PDFAGG/LegacyPathHinter.h"
#include "PDF/Render/PDFAGG/LineStroker.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <agg_renderer_base.h>
#include <agg_renderer_mclip.h>

namespace vqz {
namespace PDF {

// ---- Construction ------------------------------------------------------------

RenderPage::RenderPage(void* render_context)
    : m_clip(std::make_unique<ClipStack>()),
      m_render_state(std::make_unique<RenderState>()),
      m_fill(std::make_unique<FillThroughClip>(*m_render_state, *m_clip)),
      m_own_enhanced_hinter(std::make_unique<EnhancedPathHinter>()),
      m_own_legacy_hinter(std::make_unique<LegacyPathHinter>()),
      m_render_context(render_context),
      m_image_cache(std::make_shared<DecodedImageCache>()),
      m_own_budget(std::make_unique<LayerBudget>())
{
    // The rest of the class works through these plain pointers, so that a nested renderer can
    // point them at its parent's objects instead.
    mp_budget = m_own_budget.get();
    m_active_hinter = m_own_enhanced_hinter.get();
    m_legacy_hinter = m_own_legacy_hinter.get();
}

// The clip stack, render state and fill start fresh, while the hinters and the layer budget are
// borrowed, so the parent must outlive this renderer. Options not in the list, such as flattening,
// overprint and blend modes off, keep their defaults from the class.
RenderPage::RenderPage(const RenderPage& parent, NestedTag)
    : m_clip(std::make_unique<ClipStack>()),
      m_render_state(std::make_unique<RenderState>()),
      m_fill(std::make_unique<FillThroughClip>(*m_render_state, *m_clip)),
      m_active_hinter(parent.m_active_hinter),
      m_legacy_hinter(parent.m_legacy_hinter),
      // Errors of nested content are reported like those of the page.
      m_error_proc(parent.m_error_proc),
      m_error_data(parent.m_error_data),
      m_render_context(parent.m_render_context),
      m_image_reports(parent.m_image_reports),
      m_font_reports(parent.m_font_reports),
      m_dash_reports(parent.m_dash_reports),
      // Nested content keeps its images where the page does.
      m_image_cache(parent.ImageCacheInUse()),
      m_nesting_depth(parent.m_nesting_depth + 1),
      mp_budget(parent.mp_budget),
      m_anti_aliasing(parent.m_anti_aliasing),
      m_image_smoothing(parent.m_image_smoothing),
      m_high_quality(parent.m_high_quality),
      m_caching(parent.m_caching),
      m_thin_line_1(parent.m_thin_line_1),
      m_thin_line_2(false),
      m_path_hinting(parent.m_path_hinting),
      m_legacy_images(parent.m_legacy_images),
      m_parallel_render_off(parent.m_parallel_render_off),
      m_black_images(parent.m_black_images),
      m_threads(parent.m_threads)
{
    // Copies, so what the nested content does to its matrix stack or grid does not reach the
    // parent.
    m_matrix_stack = parent.m_matrix_stack;
    m_grid = parent.m_grid;
}

RenderPage::~RenderPage()
{
    // Balances a BeginPage whose end was never set through SetOption. A nested renderer does not
    // take this flag from its parent, so destroying one in the middle of a page leaves the page
    // open.
    if (m_bands_of_page)
        Filters::KeptWholeDecodes::EndPage();
}

void RenderPage::UseOwnHinters()
{
    // Must be worked out first: the comparison needs both old pointers, and m_legacy_hinter is
    // replaced below. With no active hinter the enhanced one is chosen.
    const bool legacy = m_active_hinter != nullptr && m_active_hinter == m_legacy_hinter;
    m_own_enhanced_hinter = std::make_unique<EnhancedPathHinter>();
    m_own_legacy_hinter = std::make_unique<LegacyPathHinter>();
    m_legacy_hinter = m_own_legacy_hinter.get();
    m_active_hinter = legacy ? m_legacy_hinter : static_cast<PathHinter*>(m_own_enhanced_hinter.get());
}

// ---- Errors ------------------------------------------------------------------

void RenderPage::ReportError(const char* message) const
{
    // Content not drawn is reported where it is drawn.
    if (m_error_proc && !m_paint_off)
        m_error_proc(message, m_error_data);
}

void RenderPage::ReportElementError(const char* message) const
{
    // With no procedure or with painting off the text is not even built.
    if (!m_error_proc || m_paint_off)
        return;
    // A null message gives just the prefix. The string is local, so the procedure gets a pointer
    // that is valid only during the call.
    const std::string text = std::string("Error: ") + (message ? message : "");
    m_error_proc(text.c_str(), m_error_data);
}

void RenderPage::ReportNotPlaceable(const char* message) const
{
    if (!m_error_proc)
        return;
    // Unlike in ReportElementError, the message must not be null here.
    const std::string text = std::string("Error: ") + message;
    m_error_proc(text.c_str(), m_error_data);
}

void RenderPage::ReportImageDecodeError(SDF::Obj* image, const std::string& reason, bool in_part) const
{
    // Take decides whether this failure is still to be told; an empty text means there is nothing
    // to report.
    const std::string text = m_image_reports->Take(image, reason, in_part);
    if (!text.empty())
        ReportElementError(text.c_str());
}

// ---- Compositing set-up ------------------------------------------------------

int RenderPage::BlendCodeFor(int pdf_mode, int current_code)
{
    // Indexed by the PDF mode number, so the order of the entries matters: mode 2 gives 14 and
    // mode 16 gives 31. Modes 0 and 1 share code 3.
    static constexpr int kCodes[17] = {3, 3, 14, 15, 23, 17, 18, 19, 20, 24, 21, 16, 22, 28, 29, 30, 31};
    // An unknown number such as -1 or 17 leaves the blend code as it was.
    if (pdf_mode < 0 || pdf_mode > 16)
        return current_code;
    return kCodes[pdf_mode];
}

void RenderPage::SetBlendMode(int pdf_mode)
{
    const int current = m_render_state->GetBlendCode();
    // With blend modes off every element gets the code of modes 0 and 1, even when its mode number
    // is out of range.
    const int code = m_blend_modes_off ? 3 : BlendCodeFor(pdf_mode, current);
    m_render_state->SetBlendCode(static_cast<uint8_t>(code));
}

uint8_t RenderPage::OpacityToAlpha(double opacity)
{
    if (!(opacity < 1))
        return 255;  // 1 and above, and NaN
    if (!(opacity > 0))
        return 0;
    // Truncates rather than rounds: 0.5 gives 127 and 0.999 gives 254, so 255 comes only from the
    // first test. An opacity below 1/255 becomes 0.
    return static_cast<uint8_t>(opacity * 255);
}

void RenderPage::SetOpacity(bool alpha_is_shape, double opacity, bool contained_alpha)
{
    m_render_state->SetConstantAlpha(OpacityToAlpha(opacity));
    m_render_state->SetContainedAlpha(contained_alpha);
    // Alpha-is-shape matters only where shape is kept (inside a knockout
    // group or a group nested in one): there the constant alpha and the soft
    // mask then scale the element's shape, so that it knocks out only that
    // much of what earlier elements left.
    m_render_state->SetShapeFlag(alpha_is_shape && m_render_state->GetShapeLayer() != nullptr);
}

// Maps the four corners and replaces the box by the upright box around them. A quarter turn (a 0,
// b 1, c -1, d 0, no shift) takes the box (0, 0, 2, 1) to the corners (0, 0), (0, 2), (-1, 2),
// (-1, 0), and so to the box (-1, 0, 0, 2). The corners stay in m_quad until the next call, which
// overwrites them.
void RenderPage::TransformBBox(Rect& box, const Common::Matrix2D& m)
{
    // The corners are copied in order around the box, so that m_quad is a closed outline and not a
    // crossed one.
    const double xs[4] = {box.x1, box.x2, box.x2, box.x1};
    const double ys[4] = {box.y1, box.y1, box.y2, box.y2};
    for (int i = 0; i < 4; ++i) {
        m_quad[i].x = m.m_a * xs[i] + m.m_c * ys[i] + m.m_h;
        m_quad[i].y = m.m_b * xs[i] + m.m_d * ys[i] + m.m_v;
    }
    box.x1 = box.x2 = m_quad[0].x;
    box.y1 = box.y2 = m_quad[0].y;
    for (int i = 1; i < 4; ++i) {
        box.x1 = std::min(box.x1, m_quad[i].x);
        box.x2 = std::max(box.x2, m_quad[i].x);
        box.y1 = std::min(box.y1, m_quad[i].y);
        box.y2 = std::max(box.y2, m_quad[i].y);
    }
}

// ---- Options -----------------------------------------------------------------

void RenderPage::SetOption(const char* name, int value)
{
    if (!name || !*name)
        return;
    // The first character is not compared, so "legacy" and "Legacy" both match.
    if (std::strlen(name) == 6 && std::strcmp(name + 1, "egacy") == 0) {
        const bool changed = m_legacy_images != (value != 0);
        m_legacy_images = value != 0;
        // Before the first render there is nothing to rebuild; the stored flag is read when the
        // renderers are made.
        if (changed && m_image_renderers)
            RebuildImageRenderers(nullptr);
    } else if (std::strcmp(name, "parallel render") == 0) {
        // The member holds the opposite of the option: a value of 0 sets it.
        const bool changed = m_parallel_render_off != (value == 0);
        m_parallel_render_off = value == 0;
        if (changed && m_image_renderers)
            RebuildImageRenderers(nullptr);
    } else if (std::strcmp(name, "threads") == 0) {
        m_threads = value;
        // An existing parallel renderer takes the count at once; one made later gets it in
        // RebuildImageRenderers.
        if (m_parallel_image_renderer)
            m_parallel_image_renderer->SetThreadCount(value);
    } else if (std::strcmp(name, "black images") == 0) {
        // Nothing is rebuilt here: the setup of the next RebuildImageRenderers carries the new
        // value.
        m_black_images = value != 0;
    } else if (std::strcmp(name, "image cache KiB") == 0) {
        // A negative value counts as 0. Widening to 64 bits comes before the shift to bytes, so a
        // large KiB count does not overflow; 4 becomes 4096.
        if (m_nesting_depth == 0 && m_image_cache)
            m_image_cache->SetLimit(static_cast<uint64_t>(std::max(value, 0)) << 10);
    } else if (std::strcmp(name, "bands of a page") == 0) {
        // A page's bands begin (1) or end (0): a reduced tile drawn before
        // may come from another document, and one kept after the page is
        // let go; so are the damaged images decoded whole for the page's
        // strips.
        if (m_nesting_depth == 0) {
            // Acts on a change of state only, so repeating 1 or 0 does not open or close the page
            // twice and the calls stay paired.
            if (value != 0 && !m_bands_of_page)
                Filters::KeptWholeDecodes::BeginPage();
            else if (value == 0 && m_bands_of_page)
                Filters::KeptWholeDecodes::EndPage();
            m_bands_of_page = value != 0;
            // Runs for a repeated value too. Swapping with an empty vector gives the storage back,
            // where clear() could keep it.
            std::vector<ReducedTileKept>().swap(m_reduced_kept);
        }
    } else if (std::strcmp(name, "image streams between bands") == 0) {
        if (m_nesting_depth == 0 && m_image_cache)
            m_image_cache->SetKeepStreams(value != 0);
    }
}

void RenderPage::SetCaching(bool on)
{
    // Turning caching off drops the glyph caches at once. Image renderers already built keep the
    // cache pointer they were given until they are rebuilt.
    m_caching = on;
    if (!on) {
        m_glyph_cache.reset();
        m_coverage_cache.reset();
        // A nested renderer, made without caching, still shares the page's
        // decoded images; the page's own renderer empties them.
        if (m_nesting_depth == 0 && m_image_cache)
            m_image_cache->Clear();
    }
}

std::shared_ptr<DecodedImageCache> RenderPage::ImageCacheInUse() const
{
    // For a page with caching off the cache object still exists but is withheld, and a nested
    // renderer made then receives null. That is why the members that use m_image_cache test it
    // first.
    return m_nesting_depth > 0 || m_caching ? m_image_cache : nullptr;
}

// Gives back memory held between renders and leaves the renderer usable. The options stay, and so
// do the image renderers, which only let their buffers go.
void RenderPage::ClearCaches()
{
    std::vector<double>().swap(m_dash_values);
    std::vector<Common::Matrix2D>().swap(m_matrix_stack);
    m_path_source.Clear();
    m_glyph_cache.reset();
    m_coverage_cache.reset();
    m_mask_rasterizer.reset();
    m_run_coverage.reset();
    if (m_image_renderers) {
        m_image_renderers->FreeUnusedBuffers();
        m_image_renderers->ReleaseBuffers();
    }
    if (m_nesting_depth == 0 && m_image_cache)
        m_image_cache->Clear();
    m_mask_buffer.Free();
    m_pattern_buffer.Free();
    // A cached result cannot be completed from a freed buffer: the next
    // TryCachedResult finds none.
    m_output.FreeOwnBuffer();
}

// ---- Handlers of later subsystems -------------------------------------------

void RenderPage::RebuildImageRenderers(IElementReader* reader)
{
    // The setup hands over plain pointers into this object, plus the reader and the cancel byte of
    // the caller, so these must stay alive as long as the renderers use them.
    ImageRendererSetup setup;
    setup.cancel = m_cancel;
    setup.reader = reader;
    setup.error_proc = m_error_proc;
    setup.error_data = m_error_data;
    setup.render_state = m_render_state.get();
    setup.clips = m_clip.get();
    setup.page = this;
    setup.black_images = m_black_images;
    setup.flags = ImageRenderer::ComposeFlags(m_flattening, m_image_smoothing, m_overprint_active);
    // The shared pointer returned here is a temporary; the plain pointer stays good because
    // m_image_cache holds the cache as well.
    setup.image_cache = ImageCacheInUse().get();
    // The old collection holds a plain pointer to the parallel renderer, so it goes before that
    // renderer is replaced below.
    m_image_renderers.reset();
    m_legacy_image_renderer = std::make_unique<LegacyImageRenderer>(setup);
    m_image_renderers = std::make_unique<ImageRendererCollection>(setup);
    // Leaves the collection empty but not null, which SetOption relies on to tell that a render
    // has been set up.
    if (m_legacy_images || m_parallel_render_off)
        return;
    m_parallel_image_renderer = std::make_unique<ParallelImageRenderer>(setup);
    m_image_renderers->Add(m_parallel_image_renderer.get());
    m_parallel_image_renderer->SetThreadCount(m_threads);
    m_parallel_image_renderer->SetFlag(e_image_hq_resampling, m_high_quality);
}

// ---- Painting -----------------------------------------------------------------

namespace {

// Paints the shape (the rasterizer's or a text run's coverage) through the
// clip with a solid colour.
template <class Shape>
void Paint(Shape& ras, const FillThroughClip::ColorRequest& req, FillThroughClip& fill, RenderState& state,
           agg::rendering_buffer& rbuf, int components, const std::vector<IntRect>* strips)
{
    // The generic lambda lets one body serve whichever renderer type WithBaseRenderer passes for
    // this number of components.
    WithBaseRenderer(rbuf, components, state, strips, [&](auto& ren) { fill.RenderScanlines(ren, ras, req); });
}

} // namespace

void RenderPage::FillSolid(Rasterizer& ras, const GState& gs, bool fill, const ColorSpace& space)
{
    FillSolidShape(ras, gs, fill, space);
}

void RenderPage::FillGlyphCoverage(GlyphRunCoverage& coverage, const GState& gs)
{
    // As RenderPath paints a glyph outline's fill (PaintShape with a colour,
    // not a pattern).
    m_render_state->Push();
    RenderStateGuard state(*m_render_state);
    state.Arm();
    // Contained alpha is true here, as PaintShape has it for a colour that is not a pattern.
    SetOpacity(gs.GetAlphaIsShape(), gs.GetFillOpacity(), true);
    FillSolidShape(coverage, gs, true, gs.GetFillColorSpaceRef());
}

// Defined in this source and used here for the rasterizer and for glyph coverage; other sources go
// through FillSolid or FillGlyphCoverage.
template <class Shape>
void RenderPage::FillSolidShape(Shape& ras, const GState& gs, bool fill, const ColorSpace& space)
{
    // The request points at the graphics state, space and colour instead of copying them, so they
    // must outlive the paint. Both branches set the same three fields, leaving none over from an
    // earlier fill.
    FillThroughClip::ColorRequest& req = m_fill->ReferenceRequest();
    req.gstate = &gs;
    req.space_ref = &space;
    if (fill) {
        req.color_ref = &gs.GetFillColor();
        req.alpha = gs.GetFillOpacity();
        req.overprint = gs.GetFillOverprint();
    } else {
        req.color_ref = &gs.GetStrokeColor();
        req.alpha = gs.GetStrokeOpacity();
        req.overprint = gs.GetStrokeOverprint();
    }
    req.paint_kind = e_paint_current_color;
    // The id has to be in place before Paint, since the scanlines are drawn there.
    m_fill->SetElementId(m_flatten.GetZId());
    Paint(ras, req, *m_fill, *m_render_state, m_rbuf, m_render_components,
          m_margins_mode ? &m_output.GetStrips() : nullptr);
}

void RenderPage::PaintShape(const Element& e, const GState& gs, bool fill, const Common::Matrix2D& m, Rasterizer& ras)
{
    // Returning this early leaves the opacity in the render state untouched.
    if (m_paint_off)
        return;
    // By reference: every copy of a colour space takes the resource lock.
    const ColorSpace& space = fill ? gs.GetFillColorSpaceRef() : gs.GetStrokeColorSpaceRef();
    const bool pattern = space.GetType() == 8;
    // The opacity stays in the render state after the fill, as nothing is pushed here. For a
    // pattern contained alpha is false.
    SetOpacity(gs.GetAlphaIsShape(), fill ? gs.GetFillOpacity() : gs.GetStrokeOpacity(), !pattern);
    if (pattern)
        FillWithPattern(e, fill, m, ras);
    else
        FillSolid(ras, gs, fill, space);
}

void RenderPage::FillRGB(Rasterizer& ras, const double color[4])
{
    // A request of its own holding values, not references, since there is no graphics state to
    // point at. The constant alpha and blend code are whatever the render state already has,
    // because SetOpacity is not called.
    FillThroughClip::ColorRequest req;
    req.gstate = nullptr;
    req.space = ColorSpace::CreateDeviceRGB();
    req.color.Resize(3);
    for (int i = 0; i < 3; ++i)
        req.color[i] = color[i];
    // The fourth number is the opacity and stays out of the three colour components.
    req.alpha = color[3];
    req.paint_kind = e_paint_current_color;
    req.overprint = false;
    m_fill->SetElementId(m_flatten.GetZId());
    Paint(ras, req, *m_fill, *m_render_state, m_rbuf, m_render_components,
          m_margins_mode ? &m_output.GetStrips() : nullptr);
}

} // namespace PDF
} // namespace vqz
