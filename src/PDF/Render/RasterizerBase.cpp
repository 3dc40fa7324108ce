/*
 * Runs the drawing of a PDF page from start to end and keeps the settings it is drawn with.
 * RasterizeToBuffer has RastBegin check the request and fill a RenderSetup, draws the page content
 * into the buffer or onto a device context, then lets RenderPageAndAnnots draw the annotations and
 * apply the post-process mode. The setters mostly store values that the next render reads, so they
 * belong before it. The layer context and the effective overprint state are chosen anew in
 * RastBegin and shared with the annotation pass. Most failures end as text to the error callback;
 * a failed allocation during page content is thrown on to the caller.
 */
#include "PDF/Render/RasterizerBase.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "PDF/Annots/DrawnAnnot.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/OCGContext.h"
#include "PDF/PDFXConformance.h"
#include "PDF/Page.h"
#include "PDF/Render/BitInverter.h"
#include "PDF/Render/GraphicsStateVisitor.h"
#include "PDF/Render/RasterizerReader.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

// Listed depths, 0 among them, pass unchanged; any other value becomes -16. So 8 gives 8, while 12
// or -1 gives -16.
int32_t NormalizeBitsPerComponent(int32_t bits) {
    switch (bits) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        return bits;
    default:
        return -16;
    }
}

namespace {

// The highlight colour of form fields.
constexpr double kFieldHighlight[4] = {0.87, 0.894, 1.0, 1.0};

// Restores a flag of the rasterizer when a scope ends, also by an exception.
template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : m_f(std::move(f)) {}
    // Runs on an early return and while an exception unwinds the stack. The action itself must not
    // throw: an exception leaving a destructor ends the process.
    ~ScopeExit() { m_f(); }
    // A copy would run the action a second time, so copying is ruled out.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_f;
};

} // namespace

RasterizerBase::RasterizerBase() = default;
RasterizerBase::~RasterizerBase() = default;

void RasterizerBase::RasterizeContentToDC(DeviceContext*, IPDFElementReader&,
                                          const Common::Matrix2D&, const Rect&, double,
                                          const volatile uint8_t*, const IntRect*) {}

int32_t RasterizerBase::Rasterize(IPDFElementReader&, const Page&, DeviceContext*,
                                  const Common::Matrix2D&, const Rect*, double,
                                  const volatile uint8_t*, const IntRect*) {
    return 0;
}

void RasterizerBase::RasterizeToPrinter(IPDFElementReader&, const Page&, DeviceContext*,
                                        const Common::Matrix2D&, const Rect*, double,
                                        const volatile uint8_t*) {}

void RasterizerBase::SetAntiAliasing(bool on) { m_antialias = on; }
void RasterizerBase::SetThinLineAdjustment(bool pixel_grid_fit, bool stroke_adjust) {
    m_thin_line[0] = pixel_grid_fit;
    m_thin_line[1] = stroke_adjust;
}
void RasterizerBase::SetImageSmoothing(bool smoothing, bool high_quality) {
    m_image_smoothing[0] = smoothing;
    m_image_smoothing[1] = high_quality;
}
void RasterizerBase::SetPathHinting(bool on) { m_path_hinting = on; }
void RasterizerBase::GetThinLineAdjustment(bool& pixel_grid_fit, bool& stroke_adjust) const {
    pixel_grid_fit = m_thin_line[0];
    stroke_adjust = m_thin_line[1];
}
bool RasterizerBase::GetPathHinting() const { return m_path_hinting; }
bool RasterizerBase::GetAntiAliasing() const { return m_antialias; }
bool RasterizerBase::GetImageSmoothing() const { return m_image_smoothing[0]; }
void RasterizerBase::SetCaching(bool on) { m_caching = on; }
// The data pointer is kept as given and handed back with each report, so it must stay usable for
// as long as renders can report. A null proc silences the reports.
void RasterizerBase::SetErrorReportProc(ErrorReportProc proc, void* data) {
    mp_error_proc = proc;
    mp_error_data = data;
}
void RasterizerBase::SetGamma(double gamma) { m_gamma = gamma; }
void RasterizerBase::SetPostProcessMode(int32_t mode) { m_post_process_mode = mode; }
int32_t RasterizerBase::GetPostProcessMode() const { return m_post_process_mode; }
int32_t RasterizerBase::GetOverprint() const { return m_overprint; }
// 0 turns overprint off, 1 turns it on and 2 lets RastBegin decide from the document's PDF/X
// conformance. The parameter is unsigned, so a caller's -1 arrives as a huge number and, like 3,
// leaves the earlier setting in place.
void RasterizerBase::SetOverprint(uint32_t mode) {
    if (mode <= 2)
        m_overprint = static_cast<int32_t>(mode);
}
// Called at the start of a render and around each annotation appearance drawn into a buffer.
// Nothing is stored here: m_effective_overprint is set by RastBegin alone.
void RasterizerBase::SetOverprintActive(bool) {}
// Any call, also one with null, ends the automatic choice in ChooseOCGContext; null then means
// drawing without a layer context. The pointer is not owned, so the context must outlive the
// renders that use it.
void RasterizerBase::SetOCGContext(OCG::Context* ctx) {
    mp_ocg_context = ctx;
    m_use_default_ocg = false;
}
void RasterizerBase::SetDrawAnnotations(bool on) { m_draw_annotations = on; }
bool RasterizerBase::GetDrawAnnotations() const { return m_draw_annotations; }
void RasterizerBase::SetHighlightFields(bool on) { m_highlight_fields = on; }
void RasterizerBase::SetPrintMode(bool on) { m_print_mode = on; }
void RasterizerBase::SetPrinterOptions(bool gray_for_mono, bool rle, bool always_gray) {
    m_printer_options[0] = gray_for_mono;
    m_printer_options[1] = rle;
    m_printer_options[2] = always_gray;
}
bool RasterizerBase::GetPrintMode() const { return m_print_mode; }
void RasterizerBase::SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    m_background[0] = red;
    m_background[1] = green;
    m_background[2] = blue;
    m_background[3] = alpha;
}
void RasterizerBase::SetTransparencyGrid(bool on) { m_transparency_grid = on; }
// The flag is stored inverted, as is the one for blend modes below: passing true clears the
// "disabled" member.
void RasterizerBase::SetGroupIsolationEnabled(bool on) { m_group_isolation_disabled = !on; }
void RasterizerBase::SetBlendModesEnabled(bool on) { m_blend_modes_disabled = !on; }
void RasterizerBase::SetFlattening(bool on) { m_flattening = on; }
int32_t RasterizerBase::GetElementIdAt(int32_t, int32_t) const { return -1; }
void RasterizerBase::GetElementFlags(const uint8_t*&, int32_t&) const {}
void RasterizerBase::SetRasterizerOption(const char*, int32_t) {}

// Places the buffer as a window at (x, y) within a larger output of the full size. A full width or
// height of 0 or less makes ToBuffer ignore the offset.
void RasterizerBase::SetOutputWindow(int32_t x, int32_t y, int32_t full_width, int32_t full_height) {
    m_window[0] = x;
    m_window[1] = y;
    m_window[2] = full_width;
    m_window[3] = full_height;
}

// Maps page coordinates to pixels of the buffer rather than of the full output. With the window at
// (100, 50), a point that device_mtx puts at (130, 70) lands at (30, 20).
Common::Matrix2D RasterizerBase::ToBuffer(const Common::Matrix2D& device_mtx) const {
    if (m_window[2] <= 0 || m_window[3] <= 0 || (m_window[0] == 0 && m_window[1] == 0))
        return device_mtx;
    return Common::Matrix2D::Translation(-static_cast<double>(m_window[0]), -static_cast<double>(m_window[1]))
        .Multiply(device_mtx);
}

void RasterizerBase::ReportError(const char* text) const {
    if (mp_error_proc)
        mp_error_proc(text, mp_error_data);
}

void RasterizerBase::ReportOmissions(IPDFElementReader& reader, const SDF::Obj* annotation,
                                     const SDF::Obj* appearance) {
    // Each message is a temporary string that is gone after the call, so a callback that wants to
    // keep the text must copy it.
    for (const std::string& text : m_omission_reports.Take(TakeOmissions(reader), annotation, appearance))
        ReportError(("Error: " + text).c_str());
}

// Returns nothing, so a caller learns of most failures only through the error callback.
void RasterizerBase::RasterizeToBuffer(IPDFElementReader& reader, const Page& page,
                                       DeviceContext* dc, double dpi, uint8_t* buffer,
                                       int32_t width, int32_t height, int64_t stride,
                                       int32_t num_comps, bool demultiply,
                                       const Common::Matrix2D& device_mtx, const Rect* clip,
                                       const volatile uint8_t* cancel, const IntRect* region) {
    // The handler for BadAllocException stands before the general one because handlers are tried
    // in order. PageSizeException derives from it and so leaves by the same rethrow.
    try {
        RenderSetup setup;
        // False means that the clip misses the page box or that the error has already been
        // reported. Neither content, annotations nor post-processing follow.
        if (!RastBegin(reader, page, buffer, width, height, num_comps, demultiply, clip, cancel,
                       setup))
            return;
        // A device context takes precedence: when both it and a buffer are given, the page content
        // goes to the device.
        if (dc)
            RasterizeContentToDC(dc, reader, device_mtx, setup.render_rect, dpi, cancel, region);
        else
            RasterizeContent(buffer, width, height, stride, setup.out_comps, setup.group_comps,
                             setup.mode, demultiply, reader, device_mtx, setup.render_rect,
                             nullptr, cancel, region, false);
        // Comes after the page content, so that annotations are drawn over it and post-processing
        // sees the finished pixels.
        RenderPageAndAnnots(reader, page, dc, dpi, buffer, width, height, stride, num_comps,
                            demultiply, device_mtx, clip, cancel, region, setup);
    } catch (const Common::BadAllocException&) {
        // The page's own buffers could not be had (an element that cannot
        // get its memory is skipped where it is drawn): nothing of the page
        // can be drawn, so the caller must not take the buffer for a page.
        throw;
    } catch (const Common::Exception& e) {
        ReportError(e.ToString().c_str());
    }
}

void RasterizerBase::ChooseOCGContext(SDF::SDFDoc* doc) {
    // A context set through SetOCGContext is left alone.
    if (!m_use_default_ocg)
        return;
    // Cleared first, so that a document without layers does not inherit the context of the one
    // drawn before.
    mp_ocg_context = nullptr;
    if (!doc)
        return;
    SDF::Obj* ocgs = OCG::GetDocumentOCGs(doc);
    SDF::Obj* root = doc->GetImpl().GetRoot();
    SDF::Obj* props = root ? root->FindObj("OCProperties") : nullptr;
    SDF::Obj* config = props && props->IsDict() ? props->FindObj("D") : nullptr;
    // A context needs both a non-empty list of layers and a default configuration dictionary (D);
    // without either, the pointer stays null.
    if (ocgs && ocgs->Size() > 0 && config && config->IsDict()) {
        // The shared pointer owns the context and mp_ocg_context only points into it, so the two
        // must change together. Each call builds a new one, which drops this object's hold on the
        // last.
        mp_default_ocg_context = std::make_shared<OCG::Context>(config);
        mp_ocg_context = mp_default_ocg_context.get();
    }
}

// Checks the request, picks the layer context, the area, the overprint state and the colour model,
// and gets the reader ready for the page content. Errors are reported here and turned into false.
bool RasterizerBase::RastBegin(IPDFElementReader& reader, const Page& page, uint8_t* buffer,
                               int32_t width, int32_t height, int32_t num_comps, bool demultiply,
                               const Rect* clip, const volatile uint8_t* cancel,
                               RenderSetup& setup) {
    try {
        VQZ_CHECK(m_post_process_mode == e_postprocess_none || num_comps == 4,
                  "Rasterizer post process modes only supported for BGRA format");
        VQZ_CHECK(num_comps == 4 || num_comps == 5,
                  "The rasterizer supports only BGRA and CMYKA format.");
        // A null buffer passes whatever the size, since drawing to a device context needs none.
        VQZ_CHECK(!buffer || (width > 0 && height > 0),
                  "Both the width and the height of the rasterizer's output image have to be "
                  "greater than zero.");

        SDF::Obj* page_dict = page.GetSDFObj();
        SDF::SDFDoc* doc = page_dict ? page_dict->GetDoc() : nullptr;
        mp_page_dict = page_dict;

        // Must come before BeginPageContent and the annotation pass, which both use
        // mp_ocg_context.
        ChooseOCGContext(doc);

        // Seen stands first in the condition, so it is called for the document even when caching
        // is off; swapping the two would skip it then.
        if (m_last_doc.Seen(doc) && m_caching) {
            SetCaching(false);
            SetCaching(true);
        }

        setup.page_box = IMPL_VQZ_PageGetBox(page_dict, m_page_box);
        if (clip) {
            // A clip wholly outside the page box is not an error: the render ends without a
            // report.
            if (!Rect::Intersect(setup.render_rect, *clip, setup.page_box))
                return false;
        } else {
            setup.render_rect = setup.page_box;
        }
        setup.render_rect.Normalize();

        if (m_overprint == 1) {
            m_effective_overprint = true;
        } else if (m_overprint == 2) {
            // Set before the lookup, so that a missing document or an unreadable trailer leaves
            // overprint off instead of keeping the last page's state.
            m_effective_overprint = false;
            try {
                if (doc)
                    m_effective_overprint =
                        !GetPDFXConformance(doc->GetImpl().GetTrailer()).IsEmpty();
            } catch (const Common::Exception&) {
                // An unreadable conformance entry counts as no PDF/X.
            }
        } else {
            m_effective_overprint = false;
        }
        // Called for off as well as on, so that a page without overprint undoes what the page
        // before it switched on.
        SetOverprintActive(m_effective_overprint);

        // Follows the overprint decision because that sets the default: 5 components with
        // overprint, 4 without.
        setup.group_comps = GetOutputComponentsForGroup(page, m_effective_overprint);
        // CMYK output is drawn in the CMYK model: DeviceCMYK colours keep
        // their inks (pure black stays K only) instead of going through RGB.
        if (num_comps == 5)
            setup.group_comps = 5;
        setup.out_comps = num_comps;

        SetReaderCancel(reader, cancel);
        // What an earlier render left unreported goes with it.
        TakeOmissions(reader);
        // Starts the page's omission reports, after the leftovers were taken and before any
        // content is read.
        m_omission_reports.BeginPage(page_dict);
        BeginPageContent(reader, page, mp_ocg_context);

        // One of several grounds for mode 2. BGRA output (4 components) of a page whose group is
        // DeviceCMYK (5) gets it even without blend modes, since the counts differ.
        const bool blend = PageUsesBlendModes(page, cancel);
        // A CMYKA caller buffer holds inks, while the renderer draws the
        // complements of inks: CMYKA output always goes through the own
        // buffer, whose composite converts.
        setup.mode = (m_effective_overprint || demultiply || blend ||
                      setup.group_comps != num_comps || num_comps == 5)
                         ? 2
                         : 0;
        return true;
    } catch (const Common::Exception& e) {
        ReportError(e.ToString().c_str());
        return false;
    }
}

// The page group's own colour space outranks the overprint default: a DeviceRGB group gives 4 even
// with overprint on, a DeviceCMYK group gives 5 even with it off. A group of any other type keeps
// the default.
int32_t RasterizerBase::GetOutputComponentsForGroup(const Page& page, bool overprint) {
    int32_t comps = overprint ? 5 : 4;
    SDF::Obj* page_dict = page.GetSDFObj();
    if (!page_dict || !page_dict->IsDict())
        return comps;
    SDF::Obj* group = page_dict->FindObj("Group");
    if (!group || !group->IsDict())
        return comps;
    SDF::Obj* cs_obj = group->FindObj("CS");
    if (!cs_obj)
        return comps;
    try {
        const ColorSpace cs(cs_obj);
        if (cs.GetType() == ColorSpace::e_device_rgb)
            comps = 4;
        else if (cs.GetType() == ColorSpace::e_device_cmyk)
            comps = 5;
    } catch (const Common::Exception&) {
        // A group space that cannot be made leaves the page's own choice.
    }
    return comps;
}

// Answers true when in doubt, because a wrong "no" could let a page with blending be drawn in mode
// 0.
bool RasterizerBase::PageUsesBlendModes(const Page& page, const volatile uint8_t* cancel) {
    try {
        SDF::Obj* resources = IMPL_VQZ_PageGetResourceDict(page.GetSDFObj());
        GraphicsStateVisitor visitor(cancel);
        resources->Accept(visitor);
        // A search stopped at the visitor's limit has not seen all resources, so it counts as a
        // find.
        return visitor.FoundBlendMode() || visitor.LimitReached();
    } catch (const Common::Exception&) {
        return true;
    }
}

void RasterizerBase::RenderPageAndAnnots(IPDFElementReader& reader, const Page& page,
                                         DeviceContext* dc, double dpi, uint8_t* buffer,
                                         int32_t width, int32_t height, int64_t stride,
                                         int32_t num_comps, bool demultiply,
                                         const Common::Matrix2D& device_mtx, const Rect* clip,
                                         const volatile uint8_t* cancel, const IntRect* region,
                                         const RenderSetup& setup) {
    // An exception from the annotations is reported here and skips the post-processing below; the
    // page content already drawn stays in the buffer.
    try {
        // Must precede the annotations: they report through the same reader, and what the page
        // content left out would otherwise be put down to the first of them.
        ReportOmissions(reader);
        EndContent(reader);
        // Without a buffer or a device there is nothing to draw them on.
        if (m_draw_annotations && (buffer || dc)) {
            DrawAnnotations(reader, page, dc, dpi, buffer, width, height, stride, num_comps,
                            demultiply, device_mtx, cancel, setup.render_rect);
            // A render cancelled during the annotations returns before post-processing, so an
            // invert mode is not applied to the partly drawn page.
            if (cancel && *cancel)
                return;
        }
        BitmapView view;
        // Negative sizes become 0 before the conversion to unsigned, which would otherwise turn -1
        // into 4294967295.
        view.height = static_cast<uint32_t>(std::max(height, 0));
        view.width = static_cast<uint32_t>(std::max(width, 0));
        view.comps = static_cast<uint32_t>(num_comps);
        view.bits_per_comp = 8;
        // A stride of 0 stands for rows without padding: 100 pixels of 4 components make 400
        // bytes. The width is widened first, so the product is not computed in 32 bits.
        view.stride = stride != 0 ? stride : static_cast<int64_t>(width) * num_comps;
        view.buffer = buffer;
        // The clip is in page coordinates and needs the matrix to the buffer.
        ApplyPostProcess(view, m_post_process_mode, ToBuffer(device_mtx), clip, region);
    } catch (const Common::Exception& e) {
        ReportError(e.ToString().c_str());
    }
}

// Shared by DrawAnnotations and DrawsAnyAnnotation, so that the forecast and the drawing go by the
// same rules. ChooseOCGContext must have run for this page's document, as the current context is
// copied in.
Annots::DrawRules RasterizerBase::AnnotationRules(const Page& page, const Rect& render_rect) const {
    Annots::DrawRules rules;
    rules.print_mode = m_print_mode;
    rules.area = render_rect;
    rules.page_turns = page.GetRotation();
    rules.ocg = mp_ocg_context;
    rules.highlight_fields = m_highlight_fields;
    return rules;
}

// Tells beforehand whether the annotation pass would draw something, using the same page box and
// clip as RastBegin. It may replace the default layer context, so it is not free of side effects.
bool RasterizerBase::DrawsAnyAnnotation(const Page& page, const Rect* clip) {
    if (!m_draw_annotations)
        return false;
    SDF::Obj* page_dict = page.GetSDFObj();
    ChooseOCGContext(page_dict ? page_dict->GetDoc() : nullptr);
    Rect render_rect = IMPL_VQZ_PageGetBox(page_dict, m_page_box);
    if (clip && !Rect::Intersect(render_rect, *clip, render_rect))
        return false;
    render_rect.Normalize();
    return Annots::AnyAnnotDraws(IMPL_VQZ_PageGetAnnots(page_dict), AnnotationRules(page, render_rect));
}

void RasterizerBase::DrawAnnotations(IPDFElementReader& reader, const Page& page,
                                     DeviceContext* dc, double dpi, uint8_t* buffer,
                                     int32_t width, int32_t height, int64_t stride,
                                     int32_t num_comps, bool demultiply,
                                     const Common::Matrix2D& device_mtx,
                                     const volatile uint8_t* cancel, const Rect& render_rect) {
    SDF::Obj* annots = IMPL_VQZ_PageGetAnnots(page.GetSDFObj());
    if (!annots || !annots->IsArray())
        return;
    SetAnnotationPass(true);
    // Ends the annotation pass on each way out: the end of the loop, a cancel or an exception.
    ScopeExit pass_off([this] { SetAnnotationPass(false); });
    // What each annotation draws is the planner's decision; appearances it
    // generates live in its scratch document until the loop ends.
    Annots::AnnotPlanner planner(AnnotationRules(page, render_rect));
    // Failure texts already passed on for this page: three annotations failing for the same reason
    // give one report. Warnings are not filtered this way.
    std::set<std::string> reported;

    // Array order is drawing order, so a later annotation covers an earlier one.
    for (size_t i = 0; i < annots->Size(); ++i) {
        // Tested before each annotation; the RasterizeContent call below is given no cancel flag
        // of its own.
        if (cancel && *cancel)
            return;
        SDF::Obj* dict = annots->GetAt(i);
        const Annots::AnnotDrawing drawing = planner.Plan(dict);
        if (!drawing.warning.empty())
            ReportError(("Error: " + drawing.warning).c_str());
        if (!drawing.failure.empty()) {
            // No appearance can be made for it: the annotation is not drawn,
            // and the caller hears why, once per page.
            if (reported.insert(drawing.failure).second)
                ReportError(drawing.failure.c_str());
        }

        if (drawing.kind == Annots::AnnotDrawing::e_border && !dc) {
            // DrawBorder writes straight into the buffer and so needs the window offset taken off.
            // RasterizeContent is handed the matrix without that shift.
            const Common::Matrix2D to_buffer = ToBuffer(device_mtx);
            Rect device_clip = drawing.visible.Transform(to_buffer);
            device_clip.RoundOut();
            DrawBorder(drawing.border, buffer, width, height, stride, to_buffer, drawing.color,
                       drawing.style, device_clip);
        } else if (drawing.kind == Annots::AnnotDrawing::e_appearance) {
            // The plan's matrix applies first, placing the appearance on the page; device_mtx then
            // takes it to the device.
            const Common::Matrix2D content = device_mtx.Multiply(drawing.matrix);
            if (mp_ocg_context) {
                // The appearance is read inside the annotation's optional
                // content, which the plan found visible.
                mp_ocg_context->ResetState();
                // Nothing in the loop pops this state. The reset just above clears it for the next
                // annotation, which would otherwise be read inside the layers of earlier ones.
                if (SDF::Obj* oc = dict->FindObj("OC"); oc && oc->IsDict())
                    mp_ocg_context->PushState(oc);
            }
            BeginAppearanceContent(reader, drawing.appearance, mp_ocg_context);
            if (!dc) {
                const bool overprint = m_effective_overprint;
                // Appearances drawn into a buffer go without overprint, whatever the page used.
                // The guard on the next line puts the page's state back before the next
                // annotation, also after an exception.
                SetOverprintActive(false);
                ScopeExit restore([this, overprint] { SetOverprintActive(overprint); });
                // The output's component count is passed for the group as well, so the page's
                // group colour space plays no part: on BGRA output both are 4, even where the page
                // itself used 5.
                RasterizeContent(buffer, width, height, stride, num_comps, num_comps, 1,
                                 demultiply, reader, content, drawing.form_clip, nullptr,
                                 nullptr, nullptr, false);
            } else {
                RasterizeContentToDC(dc, reader, content, drawing.form_clip, dpi, cancel, nullptr);
            }
            // Taken while this appearance is still the one being read, so that its omissions are
            // reported against this annotation and not the next.
            ReportOmissions(reader, dict, drawing.appearance);
            EndContent(reader);
        }

        // Form fields get a light highlight, except signed signatures.
        if (drawing.highlight)
            FillRect(drawing.highlight_area, buffer, width, height, stride, ToBuffer(device_mtx),
                     kFieldHighlight);
    }
}

// Works out which whole pixels of the bitmap the mode applies to, by cutting the full bitmap down
// to the clip and the region. Modes other than none and invert change nothing.
void RasterizerBase::ApplyPostProcess(const BitmapView& view, int32_t mode,
                                      const Common::Matrix2D& device_mtx, const Rect* clip,
                                      const IntRect* region) {
    if (mode == e_postprocess_none)
        return;
    double x1 = 0, y1 = 0, x2 = view.width, y2 = view.height;
    bool empty = false;
    auto cut = [&](double lo_x, double lo_y, double hi_x, double hi_y) {
        // Once a cut leaves nothing, later ones cannot bring an area back.
        if (empty)
            return;
        x1 = std::max(x1, lo_x);
        y1 = std::max(y1, lo_y);
        x2 = std::min(x2, hi_x);
        y2 = std::min(y2, hi_y);
        // Edges that merely touch leave no area: a clip that starts at x = 100 on a bitmap 100
        // pixels wide is empty.
        if (!(x2 > x1) || !(y2 > y1))
            empty = true;
    };
    if (clip) {
        const Rect dev = clip->Transform(device_mtx);
        cut(dev.x1, dev.y1, dev.x2, dev.y2);
    }
    if (region) {
        const double ax = region->x2, bx = region->x1 + 1.0;
        const double ay = region->y2, by = region->y1 + 1.0;
        cut(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
    }
    IntRect out;  // x, y, width, height
    if (!empty) {
        // Low edges round down and high edges up, so a partly covered pixel is included: 10.2 to
        // 20.7 becomes x = 10 and width 21 - 10 = 11.
        out.x1 = static_cast<int32_t>(std::floor(std::max(x1, 0.0)));
        out.y1 = static_cast<int32_t>(std::floor(std::max(y1, 0.0)));
        // Needs out.x1 already set, since x2 holds a width here and not a right edge.
        out.x2 = static_cast<int32_t>(std::ceil(x2)) - out.x1;
        out.y2 = static_cast<int32_t>(std::ceil(y2)) - out.y1;
    }
    if (mode == e_postprocess_invert) {
        BitInverter inverter(view);
        inverter.Invert(out.x1, out.y1, out.x2, out.y2);
    }
}

} // namespace PDF
} // namespace vqz
