// The abstract rasterizer: every rendering option, and the frame of one page
// render into a caller's buffer.
//
// RasterizeToBuffer checks the request and prepares the render (RastBegin),
// has the implementation draw the page content (RasterizeContent), draws the
// page's annotation appearances and the form-field highlights, and runs the
// colour post-process. The drawing itself is the implementation's
// (BuiltInRasterizer, over the page renderer).
//
// SDK exceptions (vqz::Common::Exception) never leave the entry points: they
// go, as their full text, to the error-report procedure (and are dropped
// without one). Exceptions of other types pass to the caller, and so does a
// BadAllocException of the page's own buffers: a page that cannot be drawn
// at all is the caller's failure, not a blank page. CMYK output (5
// components) is drawn in the CMYK model.
//
// A rasterizer is used by one thread at a time; Lock/Unlock let another
// thread read the caller's buffer while UpdateOutput composites a partial
// result into it.
#pragma once

#include <cstdint>
#include <memory>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/ContentOmissionReports.h"
#include "PDF/Render/PDFAGG/IntRect.h"
#include "SDF/DocumentChange.h"

namespace vqz {
namespace SDF {
class Obj;
class SDFDoc;
} // namespace SDF
namespace PDF {

class IPDFElementReader;
class Page;
class DeviceContext;
struct BorderStyle;
namespace OCG {
class Context;
} // namespace OCG
namespace Annots {
struct DrawRules;
} // namespace Annots

// A plain view of 8-bit pixels, as the post-process sees them.
struct BitmapView {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t comps = 0;
    uint32_t bits_per_comp = 8;
    int64_t stride = 0;  // bytes per row
    uint8_t* buffer = nullptr;
};

// 0, 1, 2, 4, 8 and 16 unchanged; -16 for every other value.
int32_t NormalizeBitsPerComponent(int32_t bits);

class RasterizerBase {
public:
    // Called with the text of an error and the data given with the procedure.
    using ErrorReportProc = void (*)(const char* message, void* data);

    enum PostProcessMode { e_postprocess_none = 0, e_postprocess_invert = 1 };

    RasterizerBase();
    virtual ~RasterizerBase();
    RasterizerBase(const RasterizerBase&) = delete;
    RasterizerBase& operator=(const RasterizerBase&) = delete;

    // The kind of implementation; 0 for the built-in one.
    virtual int32_t GetImplementationKind() const = 0;
    // Composites the implementation's partial result into the caller's buffer.
    virtual bool UpdateOutput(bool force) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void ClearCaches() = 0;

    // Drawing to a device; the buffer path does not use them.
    virtual void RasterizeContentToDC(DeviceContext* dc, IPDFElementReader& reader,
                                      const Common::Matrix2D& mtx, const Rect& clip, double dpi,
                                      const volatile uint8_t* cancel, const IntRect* region);
    virtual int32_t Rasterize(IPDFElementReader& reader, const Page& page, DeviceContext* dc,
                              const Common::Matrix2D& device_mtx, const Rect* clip, double dpi,
                              const volatile uint8_t* cancel, const IntRect* region);

    // Renders what the reader yields into the buffer (components `out_comps`;
    // the page group's count `group_comps`; output mode 0, 1 or 2).
    virtual void RasterizeContent(uint8_t* buffer, int32_t width, int32_t height, int64_t stride,
                                  int32_t out_comps, int32_t group_comps, int32_t mode,
                                  bool demultiply, IPDFElementReader& reader,
                                  const Common::Matrix2D& mtx, const Rect& clip, DeviceContext* dc,
                                  const volatile uint8_t* cancel, const IntRect* region,
                                  bool flag) = 0;

    // The border of an annotation without appearance, and a filled rectangle
    // (the form-field highlight); colour is red, green, blue, alpha in 0..1.
    virtual void DrawBorder(const Rect& rect, uint8_t* buffer, int32_t width, int32_t height,
                            int64_t stride, const Common::Matrix2D& mtx, const double color[4],
                            const BorderStyle& style, const Rect& device_clip) = 0;
    virtual void FillRect(const Rect& rect, uint8_t* buffer, int32_t width, int32_t height,
                          int64_t stride, const Common::Matrix2D& mtx, const double color[4]) = 0;

    virtual void RasterizeToPrinter(IPDFElementReader& reader, const Page& page, DeviceContext* dc,
                                    const Common::Matrix2D& device_mtx, const Rect* clip,
                                    double dpi, const volatile uint8_t* cancel);

    virtual void SetAntiAliasing(bool on);
    virtual void SetThinLineAdjustment(bool pixel_grid_fit, bool stroke_adjust);
    virtual void SetImageSmoothing(bool smoothing, bool high_quality);
    virtual void SetPathHinting(bool on);
    virtual void GetThinLineAdjustment(bool& pixel_grid_fit, bool& stroke_adjust) const;
    virtual bool GetPathHinting() const;
    virtual bool GetAntiAliasing() const;
    virtual bool GetImageSmoothing() const;
    virtual void SetCaching(bool on);
    virtual void SetErrorReportProc(ErrorReportProc proc, void* data);
    ErrorReportProc GetErrorReportProc() const { return mp_error_proc; }
    void* GetErrorReportData() const { return mp_error_data; }
    virtual void SetGamma(double gamma);
    virtual void SetPostProcessMode(int32_t mode);
    virtual int32_t GetPostProcessMode() const;
    virtual int32_t GetOverprint() const;
    // 0 off, 1 on, 2 on for documents that declare PDF/X conformance; larger
    // values are ignored.
    virtual void SetOverprint(uint32_t mode);
    virtual void SetOverprintActive(bool on);
    // The caller's context (not owned) replaces the document's default one.
    virtual void SetOCGContext(OCG::Context* ctx);
    virtual void SetDrawAnnotations(bool on);
    virtual bool GetDrawAnnotations() const;
    virtual void SetHighlightFields(bool on);
    virtual void SetPrintMode(bool on);
    virtual void SetPrinterOptions(bool gray_for_mono, bool rle, bool always_gray);
    virtual bool GetPrintMode() const;
    virtual void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    virtual void SetTransparencyGrid(bool on);
    virtual void SetTransparencyGridOffset(int32_t x, int32_t y) = 0;
    virtual void SetAnnotationPass(bool on) = 0;
    virtual void SetGroupIsolationEnabled(bool on);
    virtual void SetBlendModesEnabled(bool on);
    virtual void SetFlattening(bool on);
    virtual int32_t GetElementIdAt(int32_t column, int32_t row) const;
    virtual void GetElementFlags(const uint8_t*& flags, int32_t& count) const;
    virtual void SetRasterizerOption(const char* name, int32_t value);

    // The buffer of the next renders is the area from pixel (x, y) of a page
    // image of full_width x full_height pixels drawn through the same device
    // matrix: a strip of it, which gets exactly the bytes of its rows of the
    // whole image. A zero size (the default): the buffer is the whole image.
    void SetOutputWindow(int32_t x, int32_t y, int32_t full_width, int32_t full_height);

    // Renders one page into the buffer (4 components BGRA or 5 CMYKA). With a
    // clip (page space) only that part of the page box is drawn; `region`
    // limits the post-process. Returns when done; errors go to the
    // error-report procedure.
    void RasterizeToBuffer(IPDFElementReader& reader, const Page& page, DeviceContext* dc,
                           double dpi, uint8_t* buffer, int32_t width, int32_t height,
                           int64_t stride, int32_t num_comps, bool demultiply,
                           const Common::Matrix2D& device_mtx, const Rect* clip,
                           const volatile uint8_t* cancel, const IntRect* region);

    // What RastBegin works out for one render.
    struct RenderSetup {
        Rect render_rect;  // clip ∩ page box, page space, normalised
        Rect page_box;
        int32_t out_comps = 4;
        int32_t group_comps = 4;
        int32_t mode = 0;  // output mode 0 or 2
    };

    // Checks and prepares a render; false when there is nothing to draw
    // (also after an error, which is reported).
    bool RastBegin(IPDFElementReader& reader, const Page& page, uint8_t* buffer, int32_t width,
                   int32_t height, int32_t num_comps, bool demultiply, const Rect* clip,
                   const volatile uint8_t* cancel, RenderSetup& setup);

    // Ends the page's reading, draws the annotations and highlights and runs
    // the post-process.
    void RenderPageAndAnnots(IPDFElementReader& reader, const Page& page, DeviceContext* dc,
                             double dpi, uint8_t* buffer, int32_t width, int32_t height,
                             int64_t stride, int32_t num_comps, bool demultiply,
                             const Common::Matrix2D& device_mtx, const Rect* clip,
                             const volatile uint8_t* cancel, const IntRect* region,
                             const RenderSetup& setup);

    static void ApplyPostProcess(const BitmapView& view, int32_t mode,
                                 const Common::Matrix2D& device_mtx, const Rect* clip,
                                 const IntRect* region);

    // 5 with overprint, else 4; a page group /CS of DeviceRGB gives 4 and of
    // DeviceCMYK 5.
    static int32_t GetOutputComponentsForGroup(const Page& page, bool overprint);

    // Whether the page's resources use a blend mode other than Normal (or
    // are too large to tell). Exceptions count as found.
    static bool PageUsesBlendModes(const Page& page, const volatile uint8_t* cancel);

    // Whether drawing `page` (with `clip`, as RasterizeToBuffer takes it)
    // puts anything of its annotations on it, decided as the render decides
    // what to draw (flags and print mode, optional content, placement on the
    // drawn area, appearances that paint; missing appearances are generated
    // on a scratch copy), without drawing. False when annotations are not
    // drawn. SDK exceptions of reading the page pass to the caller.
    bool DrawsAnyAnnotation(const Page& page, const Rect* clip = nullptr);

    bool GetEffectiveOverprint() const { return m_effective_overprint; }
    int32_t GetPageBox() const { return m_page_box; }

protected:
    // Reports an SDK exception's text through the error-report procedure.
    void ReportError(const char* text) const;
    // Reports what the reader left out of the content just drawn (of the
    // page, or of `annotation`'s appearance stream `appearance`).
    void ReportOmissions(IPDFElementReader& reader, const SDF::Obj* annotation = nullptr,
                         const SDF::Obj* appearance = nullptr);

    ErrorReportProc mp_error_proc = nullptr;
    void* mp_error_data = nullptr;
    OCG::Context* mp_ocg_context = nullptr;
    std::shared_ptr<OCG::Context> mp_default_ocg_context;
    bool m_use_default_ocg = true;
    int32_t m_page_box = 1;  // crop box
    double m_gamma = -1.0;
    int32_t m_post_process_mode = e_postprocess_none;
    bool m_draw_annotations = true;
    bool m_highlight_fields = false;
    bool m_print_mode = false;
    int32_t m_overprint = 2;
    bool m_effective_overprint = false;
    bool m_antialias = true;
    bool m_thin_line[2] = {false, true};
    bool m_path_hinting = true;
    bool m_image_smoothing[2] = {true, false};
    bool m_caching = true;
    bool m_printer_options[3] = {true, false, false};
    uint8_t m_background[4] = {255, 255, 255, 255};
    bool m_transparency_grid = false;
    bool m_blend_modes_disabled = false;
    bool m_group_isolation_disabled = false;
    bool m_flattening = false;
    SDF::DocumentChange m_last_doc;  // cached resources go with their document
    ContentOmissionReports m_omission_reports;
    // The dictionary of the page being drawn (borrowed; null outside a
    // page), so that what is reported can name it.
    SDF::Obj* mp_page_dict = nullptr;
    // SetOutputWindow: x, y, full width, full height.
    int32_t m_window[4] = {0, 0, 0, 0};

    // The device matrix moved onto the buffer: by the output window's origin.
    Common::Matrix2D ToBuffer(const Common::Matrix2D& device_mtx) const;

private:
    // With the default optional content in use: the context of `doc`'s
    // default configuration, or none.
    void ChooseOCGContext(SDF::SDFDoc* doc);
    // The rules the page's annotations are drawn by, within `render_rect`.
    Annots::DrawRules AnnotationRules(const Page& page, const Rect& render_rect) const;
    void DrawAnnotations(IPDFElementReader& reader, const Page& page, DeviceContext* dc,
                         double dpi, uint8_t* buffer, int32_t width, int32_t height,
                         int64_t stride, int32_t num_comps, bool demultiply,
                         const Common::Matrix2D& device_mtx, const volatile uint8_t* cancel,
                         const Rect& render_rect);
};

} // namespace PDF
} // namespace vqz
