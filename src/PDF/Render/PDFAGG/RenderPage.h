// The page renderer: turns the elements of one page, or of one nested content
// stream (a soft-mask group, a tiling-pattern cell), into pixels.
//
// It owns the drawing machinery (the anti-aliasing rasterizer and scanlines,
// the clip stack, the render state, the path hinters and the stroke
// pipeline), takes elements one by one from an IElementReader and dispatches
// each to its handler. An error while drawing one element goes to the error
// procedure as "Error: " and the message, and drawing goes on with the next
// element; an error while reading the content ends the page. A caller-owned
// cancel byte, read between elements, stops the render.
//
// One renderer serves every page of its rasterizer, on one thread. Nested
// renders build a second, short-lived renderer from the parent with the
// nested constructor; it shares the parent's hinters.
//
// The operations are spread over several sources by topic:
//   RenderPage.cpp          construction, options, blend and opacity set-up,
//                           painting, handlers of content not drawn yet
//   RenderPageElements.cpp  the element loop, culling, forms
//   RenderPagePath.cpp      path rendering: fill, stroke, clip
//   RenderPageBorder.cpp    annotation borders and highlight rectangles
//   RenderPageOutput.cpp    output set-up and compositing of the result
//   RenderPageContent.cpp   a whole render on behalf of the rasterizer
//   RenderPageFlatten.cpp   flattening mode: element ids and marks
//   RenderPageImage.cpp     images: the image renderers' entry and stencil fills
//   RenderPageGroup.cpp     transparency groups and composing a buffer
//   RenderPageSoftMask.cpp  soft masks
//   RenderPattern.cpp       tiling patterns
//   ReducedTile.cpp         tiling patterns through a reduced tile
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <agg_rendering_buffer.h>

#include "Common/AlignedBuffer.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/FlattenState.h"
#include "PDF/Render/PDFAGG/DashReports.h"
#include "PDF/Render/PDFAGG/FontReports.h"
#include "PDF/Render/PDFAGG/ImageDecodeReports.h"
#include "PDF/Render/PDFAGG/PathSource.h"
#include "PDF/Render/PDFAGG/PatternCellMarks.h"
#include "PDF/Render/PDFAGG/PatternCellSource.h"
#include "PDF/Render/PDFAGG/QuadGeometry.h"
#include "PDF/Render/PDFAGG/ReducedTile.h"
#include "PDF/Render/PDFAGG/RenderOutput.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class ClipStack;
class ColorSpace;
class DecodedImageCache;
class Element;
class FillThroughClip;
class GlyphCoverageCache;
class GlyphMaskRasterizer;
class GlyphOutlineCache;
class GlyphRunCoverage;
class GState;
class IElementReader;
class ImageRendererCollection;
struct BufferView;
struct LayerBudget;
class LegacyImageRenderer;
class LegacyPathHinter;
class LineStroker;
class DashGenerator;
class ParallelImageRenderer;
class EnhancedPathHinter;
class PathHinter;
class RenderState;
class Shading;

class RenderPage {
public:
    // The anti-aliasing rasterizer of every fill (shapes reach it clipped to
    // the guard band, GuardBand.h).
    using Rasterizer = PDF::Rasterizer;

    // Error-report procedure: a message and the data given with it.
    using ErrorProc = void (*)(const char* message, void* data);

    // The form XObjects being drawn, outermost first (recursion guard).
    using FormSet = std::set<const SDF::Obj*>;

    // Depth of nested content (forms, patterns, transparency groups, soft
    // masks, Type 3 glyphs) beyond which nested content is not drawn. Deep
    // enough for any real document; it keeps hostile chains from exhausting
    // the stack.
    static constexpr int kMaxNestingDepth = 64;

    // One running render, made by BeginRender.
    // Elements the reader could not build, one after the other: each is
    // reported (a repeated text once) and skipped, until there are too many
    // in a row.
    struct ReadErrors {
        static constexpr int kMaxInARow = 100;
        int in_a_row = 0;
        std::string last;
        // Reports the error; false when reading should stop.
        bool Skip(const RenderPage& renderer, const std::exception& error);
        void Clear()
        {
            in_a_row = 0;
            last.clear();
        }
    };

    class RenderJob {
    public:
        RenderJob(RenderPage& renderer, const Common::Matrix2D& matrix, int mode, int flag)
            : m_renderer(renderer), m_matrix(matrix), m_mode(mode), m_flag(flag) {}
        // Draws the next element; false at the end. An element that cannot
        // be read is reported and skipped; after many such errors in a row
        // the page ends.
        bool Step();
        int GetMode() const { return m_mode; }
        int GetFlag() const { return m_flag; }

    private:
        RenderPage& m_renderer;
        FormSet m_forms;
        Common::Matrix2D m_matrix;
        int m_mode;
        int m_flag;
        ReadErrors m_read_errors;
    };

    // `render_context` is the rasterizer's context record, kept for the
    // handlers; it is not owned.
    explicit RenderPage(void* render_context = nullptr);
    // A renderer for nested content: takes the parent's options and shares
    // (does not own) its hinters.
    struct NestedTag {};
    RenderPage(const RenderPage& parent, NestedTag);
    ~RenderPage();
    RenderPage(const RenderPage&) = delete;
    RenderPage& operator=(const RenderPage&) = delete;

    // ---- Whole renders -------------------------------------------------
    // Margins (left, top, right, bottom) and the limit rectangle (x1, y1,
    // x2, y2) are optional (null).
    std::unique_ptr<RenderJob> BeginRender(uint8_t* buffer, int width, int height, int stride,
                                           int components, int own_components, int mode, int flag,
                                           IElementReader* source, const Common::Matrix2D& matrix,
                                           const Rect& clip, const double* margins,
                                           const uint8_t* cancel, const int* limit,
                                           bool use_cached);
    void Render(uint8_t* buffer, int width, int height, int stride, int components,
                int own_components, int mode, int flag, IElementReader* source,
                const Common::Matrix2D& matrix, const Rect& clip, const double* margins,
                const uint8_t* cancel, const int* limit, bool use_cached);

    // ---- The element loop ----------------------------------------------
    void RenderElement(FormSet& forms, Element* element, const Common::Matrix2D& matrix,
                       bool cull, bool nested);
    // The element loop of nested content (forms).
    void RenderElements(FormSet& forms, const Common::Matrix2D& matrix, bool nested);
    // Closes the clip levels (and the hinter's) above the given depths.
    void CloseLevelsAbove(uint64_t clip_depth, uint64_t hint_depth);
    // Tells, once per page, that clip levels were folded to bound memory.
    void ReportFoldedClipLevels();
    // Bounding-box culling at page level in flattening mode: the element to
    // draw (maybe a later one, after a skipped clip group) or null.
    // `element_bbox` holds the element's device box.
    Element* CullElement(Element* element, int& type, const Common::Matrix2D& matrix, bool nested);
    // Whether a device box can leave ink: in margins mode it meets one of the
    // drawn strips, and it meets the clip box (in flattening mode the
    // unclipped one).
    bool BoxIsVisible(const Rect& box) const;
    // Whether two device boxes overlap; touching edges and boxes of zero
    // width or height (a horizontal hairline) count.
    static bool BoxesMeet(const Rect& a, const Rect& b);
    // The device box within which element `e`, whose box is `device_box`
    // under the level's `matrix`, can leave ink: culling tests it.
    static Rect CullBox(const Element& e, const Rect& device_box, const Common::Matrix2D& matrix);
    void RenderForm(FormSet& forms, Element* element, const Common::Matrix2D& matrix);

    // ---- Compositing set-up -------------------------------------------
    // PDF blend-mode number (0 Compatible … 16 Color) → the render state's
    // blend code.
    void SetBlendMode(int pdf_mode);
    static int BlendCodeFor(int pdf_mode, int current_code);
    void SetOpacity(bool alpha_is_shape, double opacity, bool contained_alpha);
    static uint8_t OpacityToAlpha(double opacity);
    // Transforms a box, keeping its device corners as the quad.
    void TransformBBox(Rect& box, const Common::Matrix2D& m);

    // ---- Options --------------------------------------------------------
    void SetOption(const char* name, int value);
    void ClearCaches();
    void SetErrorProc(ErrorProc proc, void* data) { m_error_proc = proc; m_error_data = data; }
    void SetAntiAliasing(bool on) { m_anti_aliasing = on; }
    void SetImageSmoothing(bool smoothing, bool high_quality)
    {
        m_image_smoothing = smoothing;
        m_high_quality = high_quality;
    }
    void SetCaching(bool on);
    void SetThinLineAdjustment(bool flag1, bool flag2) { m_thin_line_1 = flag1; m_thin_line_2 = flag2; }
    void SetPathHinting(bool on) { m_path_hinting = on; }
    void SetGroupAttributesOff(bool off) { m_group_attributes_off = off; }
    void SetBlendModesOff(bool off) { m_blend_modes_off = off; }
    bool IsLegacyImages() const { return m_legacy_images; }
    bool IsParallelRenderOff() const { return m_parallel_render_off; }
    bool IsBlackImages() const { return m_black_images; }
    int GetThreads() const { return m_threads; }
    // The image renderers the page hands its images to; null before the
    // first render. Empty with "legacy" on or "parallel render" off.
    ImageRendererCollection* GetImageRenderers() { return m_image_renderers.get(); }
    // The decoded images kept between draws while caching is on (nested
    // renderers share their page's); emptied when caching is switched off.
    // The option "image cache KiB" sets its limit; "image streams between
    // bands" (1 or 0) whether it keeps the streams of images part way read
    // for the next band (the drawing object turns it on for the bands of a
    // page top down, and off, which drops them, when they are done).
    DecodedImageCache* GetImageCache() { return m_image_cache.get(); }

    // ---- Images (RenderPageImage.cpp) ------------------------------------
    // The image quad (top-left, top-right, bottom-right, bottom-left device
    // corners) adjusted in place by the active hinter.
    void HintImageQuad(ImagePoint quad[4]);
    // Fills the quad of a stencil mask with the element's fill colour or
    // pattern; the image mask installed in the render state keeps the fill
    // to the stencil's painted pixels.
    void FillImageStencil(const Element& e, const Common::Matrix2D& device, const ImagePoint quad[4]);

    // ---- Paths ----------------------------------------------------------
    // Fill, then stroke, then clip of one path element under `m` (the
    // element's CTM is applied first). clip_only skips fill and stroke;
    // no_hint switches hinting off.
    void RenderPath(const Common::Matrix2D& m, Element& e, bool clip_only, bool no_hint);
    // Whether `m` is the matrix of the content level being drawn: the grid's
    // (m_grid) moved by the target's origin on it.
    bool OnGrid(const Common::Matrix2D& m) const;
    // For a level drawn through `level` (its device matrix): false when it
    // is not on the grid (OnGrid); otherwise true, with the grid's matrix
    // for the level and the grid pixel of the target's pixel (0, 0).
    bool GetGridPlacement(const Common::Matrix2D& level, Common::Matrix2D& grid, int32_t& x, int32_t& y) const;
    // m_path_matrix, m_path_grid and the origin for a path under the level's
    // matrix `m` and the element's `ctm`.
    void SetPathMatrix(const Common::Matrix2D& m, const Common::Matrix2D& ctm);
    void FillPath(Element& e, Rasterizer& ras, bool hint);
    // Hints a path element culled outside the drawn area (its fill, or its
    // clip) as RenderPath would, and draws nothing: the hinter remembers the
    // coordinates it snaps for later paths, so a band must snap what the
    // whole page snaps, drawn there or not. (Flattening mode; otherwise a
    // culled element goes through its handler with painting off.)
    void HintCulledPath(const Common::Matrix2D& m, Element& e);
    // The stroke's outline into `ras`. Answers the share of its coverage
    // to paint it with: 1, but for a solid stroke standing in for dashes
    // too fine or too many to draw one by one, which leaves the ink of the
    // dashes (DashPattern::CoverageShare, ScaledCoverage).
    double StrokePath(Element& e, Rasterizer& ras, bool hint, double s);
    // The dash generator of this renderer, made on first use.
    DashGenerator& Dasher();
    // Tells, once a page, that a dashed stroke is drawn as a solid one
    // (too many dashes to draw one by one).
    void TellDashesDrawnSolid();
    template <class Outline>
    void AddStrokeOutline(Rasterizer& ras, Outline& out);
    void ClipPath(Element& e, Rasterizer& ras, ClipStack& clip, bool already_hinted);
    static bool NeedsFillStrokeKnockout(Element& e);
    // Flattening mode: marks the current element as partly hidden when more
    // of `shape` (a swept path) than the ratio threshold lies outside the
    // clip stack's secondary box.
    void CheckFlattenerClip(Rasterizer& shape);

    // ---- Annotation borders and highlight rectangles -------------------
    struct BorderStyle {
        int kind = 0;                 // 4: underline
        double width = 1;
        std::vector<double> dashes;
    };
    // Colours are red, green, blue and alpha from 0 to 1. The border's width
    // and dashes are in user units: they scale with the device matrix.
    void DrawBorder(double x1, double y1, double x2, double y2, uint8_t* buffer, int width,
                    int height, int stride, const Common::Matrix2D& device, const double color[4],
                    const BorderStyle& style, const Rect& device_clip);
    void FillRect(double x1, double y1, double x2, double y2, uint8_t* buffer, int width, int height,
                  int stride, const Common::Matrix2D& device, const double color[4]);

    // ---- Output (RenderPageOutput.cpp) --------------------------------
    bool PrepareOutput(uint8_t* buffer, int width, int height, int stride, int components,
                       int own_components, int mode, const Common::Matrix2D& matrix,
                       const Rect& clip, const double* margins, const uint8_t* cancel,
                       const int* limit);
    // Cuts a device box to the limit rectangle (x1, y1, x2, y2; null for none),
    // whose first row and column are left out.
    static void CutToLimit(Rect& device, const int* limit);
    void EndRender(int mode, int flag);
    bool TryCachedResult(int components, bool use_cached, int mode, uint8_t* buffer, int width,
                         int height, int stride, int flag);
    // Composites the own buffer into the caller's (mode 2): `forced` at the
    // end of a render, not forced for a progressive update from another
    // thread; `signal` when the rendering thread waits for the lock.
    bool UpdateTarget(bool composite, bool demultiply, bool forced, bool signal);
    // Divides colour by alpha in the caller's buffer.
    void Demultiply();
    // A whole render for the rasterizer: the device matrix becomes the only
    // entry of the matrix stack and the active hinter starts on the output.
    void RenderContent(uint8_t* buffer, int width, int height, int stride, int components,
                       int own_components, int mode, int flag, IElementReader* source,
                       const Common::Matrix2D& matrix, const Rect& clip, const uint8_t* cancel,
                       const int* limit, bool use_cached);
    // The buffer of the next whole renders (RenderContent) is the area from
    // pixel (x, y) of a page image of full_width x full_height pixels drawn
    // through the same device matrix: a strip of it. A zero size: the
    // buffer is the whole image.
    void SetOutputWindow(int32_t x, int32_t y, int32_t full_width, int32_t full_height);
    RenderOutput& GetOutput() { return m_output; }
    // Whether part of a device box on the page lies on rows this render
    // does not draw, which another band of the page draws (a page drawn at
    // once has none; nor has a nested render).
    bool ReachesOtherBands(const Rect& box) const;
    // Whether part of a device box on the page lies below the rows this
    // render draws (in a band drawn after it, top down).
    bool ReachesBandsBelow(const Rect& box) const;
    void SetOverprintActive(bool on) { m_overprint_active = on; }
    void SetAnnotationPass(bool on) { m_annotation_pass = on; }
    bool IsMarginsMode() const { return m_margins_mode; }

    // New legacy renderer and collection; with "legacy" off and "parallel
    // render" on, a new parallel renderer in the collection, with the
    // "threads" option (0 becomes 2) and high-quality resampling. Done at the
    // start of every render (with the render's reader) and when either
    // option changes afterwards (with none: the next render brings it).
    void RebuildImageRenderers(IElementReader* reader);

    // ---- Flattening mode (RenderPageFlatten.cpp) ------------------------
    void SetFlattening(bool on) { m_flattening = on; }
    bool IsFlattening() const { return m_flattening; }
    // Counts one element; throws "Document has too many elements for
    // flattener" past the id capacity.
    void IncrementZId();
    // Counts the elements of the current element's form (and of the forms
    // in it) without drawing them; a transparency group counts nothing.
    // Forms already being walked (in `forms`) and nesting beyond
    // kMaxNestingDepth are not entered again.
    void SkipForm(Element& form, FormSet& forms);
    // Marks an element (and, with 249, the elements related to it).
    void MarkZId(int32_t id, uint8_t value);
    // The id of the element drawn last at a pixel, -1 where none.
    int32_t GetElementIdAt(int32_t column, int32_t row) const;
    FlattenState& GetFlattenState() { return m_flatten; }

    // ---- Access for handlers and tests ---------------------------------
    // How this renderer's tiling fills were painted: through one tile,
    // through windows of the tile space (one per piece of an area; the
    // bands of a reduced tile's period count too), with the cells drawn
    // straight into a layer, or through a reduced tile; and the work and
    // memory that took.
    struct PatternFillCounts {
        uint64_t tiles = 0;
        uint64_t windows = 0;
        uint64_t layers = 0;
        uint64_t reduced = 0;
        // Pieces of the area for which rows of a reduced tile were built.
        uint64_t pieces = 0;
        // Rows of pieces and windows walked while windows were planned.
        uint64_t planned = 0;
        // The most bytes reduced tiles (kept ones too), rows of one and the
        // band of the period they were sampled from held at once.
        uint64_t reduced_held = 0;
    };
    const PatternFillCounts& GetPatternFillCounts() const { return m_pattern_counts; }
    Rasterizer& GetRasterizer() { return m_ras; }
    ClipStack& GetClipStack() { return *m_clip; }
    RenderState& GetRenderState() { return *m_render_state; }
    PathHinter* GetActiveHinter() { return m_active_hinter; }
    const QuadPoint* GetQuad() const { return m_quad; }
    bool IsCancelled() const { return m_cancel && *m_cancel != 0; }
    // Reports `message` through the error procedure (when one is set).
    void ReportError(const char* message) const;
    // "Error: " and the message.
    void ReportElementError(const char* message) const;
    // The same for content that cannot be placed on the page (its matrix,
    // or a point it maps, is not finite), told with painting off too: no
    // part of the page draws such content, so none would tell of it.
    void ReportNotPlaceable(const char* message) const;
    // The page being drawn (its dictionary), for the image and font reports.
    void SetPage(SDF::Obj* page)
    {
        m_image_reports->SetPage(page);
        m_font_reports->SetPage(page);
        m_dash_reports->SetPage(page);
        mp_page = page;
    }
    // Tells, once per document, that `image` (null: an inline image) could
    // not be decoded, or is drawn in part (`in_part`), and why.
    void ReportImageDecodeError(SDF::Obj* image, const std::string& reason, bool in_part = false) const;
    // Tells, once per document, of the first image with /SMaskInData (its
    // own alpha channel as its soft mask), which is not supported.
    void ReportUnsupportedImageEntries(const Element& e) const;

private:
    // Text (RenderPageText.cpp). A text object's runs are drawn as glyph
    // outlines through the path machinery; other content inside the object
    // (paths, images, forms) is drawn as anywhere else. The outlines of runs
    // in a clipping render mode gather in device space and clip at its end.
    struct TextBlock {
        std::vector<uint8_t> operators;  // the clip's outlines
        std::vector<double> points;
        bool clips = false;   // a run in a clipping mode was met
        bool fill = false;    // how the last run in a known mode painted
        bool stroke = false;
        bool cull = false;    // glyphs outside the drawn area may be skipped
        // The clip's points are on the page's grid, the target at this
        // origin on it (see m_path_grid).
        double origin_x = 0;
        double origin_y = 0;
    };
    void RenderText(const Common::Matrix2D& matrix, FormSet& forms, bool cull, bool nested);
    void RenderTextRun(const Common::Matrix2D& matrix, Element& e, TextBlock& block,
                       FormSet& forms);
    // RenderTextRun, its failure reported once a page.
    void RenderTextRunReported(const Common::Matrix2D& matrix, Element& e, TextBlock& block,
                               FormSet& forms);
    // A run shown outside BT...ET, drawn as a text object of its own.
    void RenderLooseTextRun(const Common::Matrix2D& matrix, FormSet& forms, Element& e,
                            bool cull, bool nested);
    void ApplyTextClip(TextBlock& block);
    // The glyph procedures of a Type 3 run, each drawn as nested content.
    void RenderType3Run(const Common::Matrix2D& matrix, Element& e, FormSet& forms);
    // Hands an image element to the image renderers; in margins mode once
    // per strip, clipped to it. A hidden image (or any with painting off)
    // only has its quad hinted, as drawing it would.
    void RenderImage(const Common::Matrix2D& matrix, Element& e, bool hidden);
    void RenderShading(Element& e, const Common::Matrix2D& matrix);
    // Soft masks (RenderPageSoftMask.cpp). Renders the soft mask of the
    // element's graphics state into the mask layer and installs it in the
    // render state; false when nothing of the element can show (the mask
    // misses it and has no backdrop). `matrix` is the device matrix of the
    // element's level.
    bool RenderSoftMask(Element& e, const Common::Matrix2D& matrix);
    // The soft mask's group walked with painting off (see m_paint_off), as
    // the nested renderer of RenderSoftMask would draw it.
    void HintSoftMaskGroup(const Common::Matrix2D& group_to_device);
    // Removes the installed soft mask (before an element without one).
    void ClearSoftMask();
    // Transparency groups (RenderPageGroup.cpp). `forms` are the forms being
    // drawn (the group's own included): the group's content does not draw
    // them again.
    void RenderTransparencyGroup(FormSet& forms, Element& e, bool isolated, bool knockout, int components,
                                 const Common::Matrix2D& matrix);
    void RenderGroupContent(FormSet& forms, const BufferView& group, int x0, int y0,
                            const Common::Matrix2D& matrix, uint8_t* knockout_buffer);
    // Turns a non-isolated group's result (a copy of the backdrop with the
    // group drawn over it) into the group's own contribution; false when no
    // pixel of the group has alpha.
    bool RemoveGroupBackdrop(const BufferView& result, int x0, int y0, const uint8_t* group_alpha);
    // Fills the rasterizer's shape through the clip with the colours of a
    // buffer (BufferSpanGenerator), a tile (TileSpanGenerator) or windows of
    // a tile space (WindowSpanGenerator); overprint is off.
    template <class SpanGenerator>
    void ComposeBuffer(Rasterizer& ras, SpanGenerator& gen);
    void FillWithPattern(const Element& e, bool fill, const Common::Matrix2D& m, Rasterizer& ras);
    // Tiling patterns (RenderPattern.cpp): the pattern's cells drawn by a
    // nested renderer into one tile of its repeat, or (for steps larger than
    // the page or a tile of too many pixels) into windows of the same tile
    // pixels that cover the area drawn, then painted over the rasterizer's
    // shape.
    void FillWithTilingPattern(const Element& e, bool fill, const Common::Matrix2D& m, Rasterizer& ras);
    // A tiling pattern's lattice in tile pixels: one period is w x h whole
    // pixels, the cell is drawn at scale (sx, sy), that of lattice position
    // (i, j) moved by (i w, j h).
    struct TileLattice {
        GState* gs = nullptr;
        bool fill = true;
        Common::Matrix2D to_device;     // pattern space to the target's pixels
        Common::Matrix2D to_grid;       // pattern space to the grid's (m_grid)
        Common::Matrix2D tile_to_grid;  // tile pixels to the grid's
        Rect bbox;                      // the cell's box in pattern space (normalised)
        double x_step = 0;              // the steps in pattern space (positive)
        double y_step = 0;
        int w = 0;
        int h = 0;
        double sx = 1;
        double sy = 1;
        bool one_tile = true;  // painted through one tile of the repeat
        bool tiny = false;     // steps of at most half a pixel: drawn without anti-aliasing
    };
    // A rectangle of tile pixels: a tile, a window, or the frame of the
    // grid's tile pixels that every window lies in.
    struct TileWindow {
        int64_t u0 = 0;
        int64_t v0 = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    // False when the element's pattern is no tiling pattern or paints nothing.
    bool SetUpTileLattice(const Element& e, bool fill, const Common::Matrix2D& m, TileLattice& t) const;
    std::unique_ptr<RenderPage> MakeCellRenderer(const TileLattice& t) const;
    // The bytes of a pattern buffer of `width` x `height` pixels, and its
    // rows' stride.
    uint64_t PatternBufferBytes(int32_t width, int32_t height, int64_t& stride) const;
    // The `height` rows of `stride` bytes from `pixels` (in m_pattern_buffer)
    // cleared: their view as a buffer of `width` x `height` pixels.
    BufferView ClearPatternBuffer(uint8_t* pixels, int32_t width, int32_t height, int64_t stride);
    // The lattice positions whose cells meet `window`: columns i0..i1 and
    // rows j0..j1 (some of them may only touch it).
    static void CellRange(const TileLattice& t, const TileWindow& window, double& i0, double& i1, double& j0,
                          double& j1);
    // Draws the cells that meet `window` into a buffer of that window
    // (`pixels`, seen as `view`), each clipped to the frame and cut to the
    // window. The cells' grid is the `frame` of tile pixels.
    void DrawLatticeCells(RenderPage& nested, const TileLattice& t, const TileWindow& window, const TileWindow& frame,
                          uint8_t* pixels, const BufferView& view);
    // Draws one cell placed by `cell` (pattern space to the buffer's
    // pixels) and on the grid by `grid_cell`, the buffer at (x, y) of a
    // grid of width x height pixels, clipped to `clip` in pattern space, as
    // if it were the only one (nothing the hinter kept of another cell
    // moves its marks).
    void DrawPatternCell(RenderPage& nested, const TileLattice& t, const Common::Matrix2D& cell,
                         const Common::Matrix2D& grid_cell, int32_t x, int32_t y, int32_t width, int32_t height,
                         const Rect& clip, uint8_t* pixels, const BufferView& view);
    // The pixels of the target the element can paint (within the clip box
    // and the output), last column and row left out; false when none.
    bool PatternArea(const Element& e, const Common::Matrix2D& m, IntRect& area) const;
    // Paints `area` through windows of the tile space, one for each slab of
    // tile columns and row of pieces of the area, in one sweep of the
    // rasterizer's shape; false, with nothing drawn, for a lattice too far
    // from the grid, one whose windows pass the memory of a tile even a row
    // of the area at a time, or one whose cells overlap too much to be drawn
    // again in every window.
    bool FillThroughWindows(RenderPage& nested, const TileLattice& t, const IntRect& area, Rasterizer& ras);
    // Paints `area` through a tile of one period in a reduced frame of the
    // lattice (its two shortest independent steps on the grid), built from
    // the tile pixels of the period drawn band by band (ReducedTile.h);
    // false, with nothing drawn, where windows of the element's `box` on
    // the grid cost less (a lattice whose axes meet at a wide angle, a fill
    // of less than a period) or the period takes too many pixels.
    bool FillThroughReducedTile(RenderPage& nested, const TileLattice& t, const Rect& box, const IntRect& area,
                                Rasterizer& ras);
    // Paints the area through a reduced tile in place of the tile of a
    // lattice of a narrow angle (a large one read along turned rows),
    // within the tile's memory; false, with nothing drawn, for any other.
    bool FillInPlaceOfTile(RenderPage& nested, const TileLattice& t, Rasterizer& ras);
    // Paints the area through the reduced tile `f` held whole: one kept
    // that serves, or one built within `room` bytes; false, with nothing
    // drawn, when none serves and it does not fit.
    bool FillThroughWholeReducedTile(RenderPage& nested, const TileLattice& t, const ReducedFrame& f, double room,
                                     Rasterizer& ras);
    // Paints `area` through rows of the reduced tile `f` built for pieces
    // of its rows, within `room` bytes; false, with nothing drawn, when the
    // cells those draw are too many.
    bool FillThroughReducedRows(RenderPage& nested, const TileLattice& t, const ReducedFrame& f, const IntRect& area,
                                double room, Rasterizer& ras);
    // The bytes a reduced tile, the rows of one and the tile pixels they are
    // sampled from may take: the bytes of the rows the page draws at once, or
    // kMinReducedRoom pixels when that is more, within what the budget of
    // layers has left.
    double ReducedRoom() const;
    // Counts the bytes of the kept reduced tiles and `besides` as held.
    void NoteReducedHeld(uint64_t besides);
    // The frame of one period's tile pixels, the cells' grid for a reduced
    // tile, and the rows of the period in `window` drawn into the pattern
    // buffer (rows `stride` bytes apart).
    static TileWindow PeriodFrame(const TileLattice& t);
    BufferView DrawPeriodRows(RenderPage& nested, const TileLattice& t, const TileWindow& window, int64_t stride);
    // Whether at most one cell of the lattice meets the element on the
    // page's grid.
    bool MeetsOneCell(const Element& e, const TileLattice& t) const;
    // Paints `area` with the cells drawn straight at their device places
    // into a layer of it (a single cell; otherwise the last resort: cells
    // that fill their period may show seams where they meet).
    void FillThroughLayer(RenderPage& nested, const TileLattice& t, const IntRect& area, Rasterizer& ras);
    // A nested renderer for a soft-mask group or a pattern cell.
    std::unique_ptr<RenderPage> MakeNestedRenderer() const;
    // The decoded-image cache the image renderers use: the page's while
    // caching is on; a nested renderer's always (its page chose).
    std::shared_ptr<DecodedImageCache> ImageCacheInUse() const;
    // Gives a nested renderer hinters of its own, of the kind in use: its
    // content (a pattern cell, in a space of its own) then neither takes nor
    // leaves snapping of the page's paths. Whether the page's element that
    // uses it is drawn or culled must not change how later paths snap.
    void UseOwnHinters();
    // Throws when nested content has reached the nesting limit.
    void CheckNestingDepth(int forms) const;

    // Content that is not drawn (outside the drawn area or the clip, a layer
    // of no pixels, hidden by its soft mask) still goes through its handlers,
    // with painting off: the hinter sees every path, image quad and clip it
    // would see if the content were drawn, so that what it snaps does not
    // depend on which part of the page a render draws (a strip, or the
    // whole page). Nothing is painted or decoded, glyphs are not placed
    // (but those of a text clip), and nothing is reported: what goes wrong
    // is reported where the content is drawn. Not in flattening mode,
    // which keeps its own walk of skipped content.
    bool m_paint_off = false;
    // Turns painting off (when `off`) for its lifetime.
    class PaintOffScope {
    public:
        PaintOffScope(RenderPage& page, bool off) : m_page(page), m_was(page.m_paint_off)
        {
            if (off)
                page.m_paint_off = true;
        }
        ~PaintOffScope() { m_page.m_paint_off = m_was; }
        PaintOffScope(const PaintOffScope&) = delete;
        PaintOffScope& operator=(const PaintOffScope&) = delete;

    private:
        RenderPage& m_page;
        bool m_was;
    };
    // The element loop of a transparency group's content with painting off:
    // no layer, the group's soft mask walked after it.
    void HintTransparencyGroup(FormSet& forms, Element& e, const Common::Matrix2D& matrix);

    // Paints the rasterizer's shape with the element's fill or stroke colour
    // (in `space`, the graphics state's space for it) through the clip.
    void FillSolid(Rasterizer& ras, const GState& gs, bool fill, const ColorSpace& space);
    template <class Shape>
    void FillSolidShape(Shape& shape, const GState& gs, bool fill, const ColorSpace& space);
    // Paints a text run's glyph coverage with the fill colour of `gs` (not a
    // pattern) through the clip, as RenderPath paints the run's outlines.
    void FillGlyphCoverage(GlyphRunCoverage& coverage, const GState& gs);
    // Paints the rasterizer's shape with the element's fill (or stroke)
    // colour or pattern and its opacity; `m` is the device matrix.
    void PaintShape(const Element& e, const GState& gs, bool fill, const Common::Matrix2D& m, Rasterizer& ras);
    // Paints the rasterizer's shape with an RGB colour (borders, rectangles).
    void FillRGB(Rasterizer& ras, const double color[4]);
    // Paints the rasterizer's shape with `shading` placed by `to_grid`
    // (shading space to the pixels of the grid, m_grid), through the clip, with the
    // `overprint` flag of the fill or stroke. The background is painted where the shading does
    // not reach only when `with_background` (shading patterns).
    void PaintShading(Shading& shading, const Common::Matrix2D& to_grid, const GState& gs, Rasterizer& ras,
                      bool overprint, bool with_background);
    // Makes the caller's buffer the one drawn into (borders, rectangles).
    void InstallCallerBuffer(uint8_t* buffer, int width, int height, int stride);
    void SetUpDirectFill(int blend_code);
    // Flattening mode, the current element is a candidate (mark 1).
    bool NeedsFlattenerCheck() const;
    // Clips to the closed quad: a rectangle clip when it is axis-aligned in
    // unrotated corner order, else a shape clip. False when the clip is empty.
    bool ClipToQuad();

    // Drawing machinery. The fill needs the clip stack and the render state:
    // it is declared after them.
    Rasterizer m_ras;
    std::unique_ptr<ClipStack> m_clip;
    std::unique_ptr<RenderState> m_render_state;
    std::unique_ptr<FillThroughClip> m_fill;
    agg::rendering_buffer m_rbuf;

    // Owned hinters (the main renderer) and the ones in use.
    std::unique_ptr<EnhancedPathHinter> m_own_enhanced_hinter;
    std::unique_ptr<LegacyPathHinter> m_own_legacy_hinter;
    PathHinter* m_active_hinter = nullptr;
    PathHinter* m_legacy_hinter = nullptr;

    // The current element: its device box and the device corners of the last
    // transformed box.
    Rect m_element_bbox;
    QuadPoint m_quad[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    // Where elements come from, the cancel byte and the error procedure.
    IElementReader* m_source = nullptr;
    const uint8_t* m_cancel = nullptr;
    ErrorProc m_error_proc = nullptr;
    void* m_error_data = nullptr;
    void* m_render_context = nullptr;
    // Messages of text runs that could not be drawn, reported once a page.
    std::set<std::string> m_text_errors;
    // Images that could not be decoded, shared with the nested renderers.
    std::shared_ptr<ImageDecodeReports> m_image_reports = std::make_shared<ImageDecodeReports>();
    // The page being drawn, and the last page whose clip levels were folded
    // to bound their memory (told once).
    SDF::Obj* mp_page = nullptr;
    SDF::Obj* mp_folds_told = nullptr;
    bool m_folds_told = false;
    // Font problems told in this document, shared with the nested renderers.
    std::shared_ptr<FontReports> m_font_reports = std::make_shared<FontReports>();
    // Dashed strokes drawn solid, told once a page, shared likewise.
    std::shared_ptr<DashReports> m_dash_reports = std::make_shared<DashReports>();
    // Decoded images kept across draws, bands and pages (see GetImageCache).
    std::shared_ptr<DecodedImageCache> m_image_cache;
    // Nested renderers below the page's renderer (each adds one level to the
    // nesting limit).
    int m_nesting_depth = 0;
    // Layers: the budget shared with the nested renderers (the page's
    // renderer owns it), the soft-mask layer and the pattern tile.
    std::unique_ptr<LayerBudget> m_own_budget;
    LayerBudget* mp_budget = nullptr;
    Common::AlignedBuffer m_mask_buffer;
    Common::AlignedBuffer m_pattern_buffer;
    // The rows of a reduced tile built for a piece of an area.
    Common::AlignedBuffer m_reduced_rows;
    // The reduced tiles of lattices (FillThroughReducedTile), kept for the
    // next strips of the page, the one used last first.
    std::vector<ReducedTileKept> m_reduced_kept;
    // True from the first band of a page to its last (the option "bands of
    // a page"): a reduced tile's source then names the same pixels, and the
    // page is held open for the damaged images decoded whole in one strip
    // and kept for the next (Filters::KeptWholeDecodes).
    bool m_bands_of_page = false;
    PatternFillCounts m_pattern_counts;
    // What tiling patterns' cells can mark, kept for the render.
    mutable PatternCellMarks m_cell_marks;
    // Transparency groups being drawn, one inside the other.
    int m_group_depth = 0;
    // Type 3 glyph procedures being drawn, one inside the other.
    int m_type3_depth = 0;
    // Forms walked while a culled clip group is skipped in flattening mode.
    FormSet m_skip_forms;
    // Flattening mode: the page clip in device space, not cut to the output.
    Rect m_flatten_device_clip;
    // The page box in device space and the box this render draws
    // (PrepareOutput), for ReachesOtherBands.
    Rect m_page_device_box{0, 0, 0, 0};
    Rect m_drawn_box{0, 0, 0, 0};

    // The render size: the buffer being drawn into.
    uint8_t* m_render_buffer = nullptr;
    int m_render_width = 0;
    int m_render_height = 0;
    int m_render_stride = 0;
    int m_render_components = 4;
    // Bytes per pixel of the output (m_render_components changes while a
    // transparency group of another layout is drawn).
    int m_output_components = 4;

    // Margins mode: only the four strips along the edges are drawn.
    bool m_margins_mode = false;
    double m_margins[4] = {0, 0, 0, 0};  // left, top, right, bottom

    // The page's pixel grid. A page drawn in strips draws each strip as a
    // window of the whole page's pixels: the matrix a content level draws
    // through is its matrix on the grid moved by the window's origin. What
    // is worked out pixel by pixel from continuous coordinates (shading
    // colours, pattern tile samples, patch meshes) is computed on the grid,
    // from the same numbers in every strip, so that a strip holds exactly
    // the bytes of its rows of the whole page. Nested buffers (transparency
    // groups, soft masks) are windows of the same grid; a pattern tile is a
    // grid of its own, and a pattern's windows are windows of the grid of
    // its tile pixels over the whole page.
    struct GridPlacement {
        // The device matrix of the content level being drawn, on the grid.
        Common::Matrix2D matrix;
        // The grid pixel of the target buffer's pixel (0, 0).
        int32_t x = 0;
        int32_t y = 0;
        // The grid's size in pixels.
        int32_t width = 0;
        int32_t height = 0;
    };
    GridPlacement m_grid;
    // What SetOutputWindow set for the next whole render.
    int32_t m_window[4] = {0, 0, 0, 0};
    // Places the content a nested renderer draws (soft-mask groups, pattern
    // cells): its device matrix on the grid, the grid pixel of its buffer's
    // (0, 0) and the grid's size.
    void SetGrid(const Common::Matrix2D& grid_matrix, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        m_grid = GridPlacement{grid_matrix, x, y, width, height};
    }
    // The whole image in the target's pixels: the grid (a pattern tile's own
    // grid in a tile), placed by the target's origin on it, or the output
    // when a render was set up without a grid. It is the same part of the
    // page whatever area of it a render draws (a strip, a group's or a
    // soft mask's layer cut to the clip), so what is decided by it is too:
    // curve pieces beyond it are culled.
    Rect ImageBox() const
    {
        const double w = m_grid.width > 0 ? m_grid.width : m_render_width;
        const double h = m_grid.height > 0 ? m_grid.height : m_render_height;
        const double x = m_grid.x, y = m_grid.y;
        return Rect(-x, -y, w - x, h - y);
    }

    // Path rendering: the transform of the current path (CTM, then device
    // matrix), the path source, and the device matrix of each nesting level.
    Common::Matrix2D m_path_matrix;
    // The same transform as to the page's grid (m_grid) and the target's
    // origin on the grid: a path's points go to the grid and then move back
    // by whole pixels, so that a strip's points are exactly those of the
    // whole page. When the level's matrix is not the grid's moved by the
    // origin, the grid transform is m_path_matrix and the origin (0, 0).
    Common::Matrix2D m_path_grid;
    double m_path_origin_x = 0;
    double m_path_origin_y = 0;
    PathSource m_path_source;
    std::vector<Common::Matrix2D> m_matrix_stack;
    std::vector<double> m_dash_values;
    // Solid strokes of straight lines; made on first use, kept for its storage.
    std::unique_ptr<LineStroker> m_line_stroker;
    // The dashes of the stroke being drawn; made on first use, kept for its
    // storage.
    std::unique_ptr<DashGenerator> m_dasher;
    // The path being drawn is a glyph outline (keeps its thin strokes).
    bool m_glyph_outline = false;
    // Text: the outline of the run being drawn and of its current glyph.
    std::vector<uint8_t> m_run_operators;
    std::vector<double> m_run_points;
    std::vector<uint8_t> m_glyph_operators;
    std::vector<double> m_glyph_points;
    // Glyph outlines kept across runs and pages while caching is on.
    std::unique_ptr<GlyphOutlineCache> m_glyph_cache;
    // Glyph coverage kept likewise, what makes it, and the coverage of the
    // run being drawn (made on first use).
    std::unique_ptr<GlyphCoverageCache> m_coverage_cache;
    std::unique_ptr<GlyphMaskRasterizer> m_mask_rasterizer;
    std::unique_ptr<GlyphRunCoverage> m_run_coverage;

    // Options.
    bool m_anti_aliasing = true;
    bool m_image_smoothing = true;
    bool m_high_quality = false;
    bool m_caching = true;
    bool m_thin_line_1 = false;
    bool m_thin_line_2 = true;
    bool m_path_hinting = true;
    bool m_legacy_images = false;
    bool m_parallel_render_off = false;
    bool m_black_images = false;
    int m_threads = 0;
    bool m_overprint_active = false;
    bool m_group_attributes_off = false;
    bool m_blend_modes_off = false;
    bool m_flattening = false;

    // Image renderers (RebuildImageRenderers).
    std::unique_ptr<LegacyImageRenderer> m_legacy_image_renderer;
    std::unique_ptr<ParallelImageRenderer> m_parallel_image_renderer;
    std::unique_ptr<ImageRendererCollection> m_image_renderers;

    // Output buffers and compositing (RenderPageOutput.cpp).
    RenderOutput m_output;
    bool m_annotation_pass = false;

    // Flattening mode (RenderPageFlatten.cpp).
    void SetUpFlattening();
    FlattenState m_flatten;
};

} // namespace PDF
} // namespace vqz
