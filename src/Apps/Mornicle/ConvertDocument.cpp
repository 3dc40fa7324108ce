#include "Apps/Mornicle/ConvertDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Apps/Mornicle/ConverterMain.h"
#include "Apps/Mornicle/DocumentAuthorization.h"
#include "Apps/Mornicle/MultiPageTiff.h"
#include "Apps/Mornicle/OptionRules.h"
#include "Apps/Mornicle/OutputNaming.h"
#include "Apps/Mornicle/OutputRegistry.h"
#include "Apps/Mornicle/PageList.h"
#include "Apps/Mornicle/PageReadability.h"
#include "Apps/Mornicle/StagedOutputFile.h"
#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/TIFFHandle.h"
#include "PDF/OCGContext.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BitmapHandle.h"
#include "PDF/Render/BitmapReduction.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PageSizeException.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/Dict.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace imprillo {

using vqz::PDF::PDFDraw;

namespace {

// "x1,y1,x2,y2", as the clip option is written.
std::string BoxText(const vqz::PDF::Rect& box)
{
    char text[128];
    std::snprintf(text, sizeof text, "%g,%g,%g,%g", box.x1, box.y1, box.x2, box.y2);
    return text;
}

// Its messages name m_opt.m_subject: the file, and the page while one is
// converted.
class DocumentConversion {
public:
    DocumentConversion(vqz::PDF::PDFDoc& document, const std::string& file, const std::string& output_folder,
                       ConverterOptions& options)
        : m_doc(document), m_file(file), m_output_folder(output_folder), m_opt(options)
    {
    }

    bool Run();

private:
    bool SetUp();
    void ConfigureRasterizer();
    bool SelectPages();
    bool ConvertPage(int32_t page_number);
    void SizeForPage(const vqz::PDF::Page& page);
    void WriteTiffPage(const vqz::PDF::Page& page, int32_t page_number, bool& file_touched);
    bool WriteImageFile(const vqz::PDF::Page& page, int32_t page_number);
    void PageFailed(const std::string& reason);
    // What changes the size of a page too large to draw: the option that
    // sets it.
    const char* SmallerSizeHint() const;
    // Said for a page the machine could not find the memory for, wherever
    // the allocation failed.
    std::string OutOfMemoryText() const;
    // Says once, at verbosity 1, that the file was repaired: its object
    // table was rebuilt (when it was opened, or later while a page was read).
    void NoteRepair();
    // Throws when `path` may not be written: it is the input file, or this
    // run wrote it for an earlier document (which would be lost).
    void CheckOutputName(const std::string& path) const;

    vqz::PDF::PDFDoc& m_doc;
    const std::string& m_file;
    const std::string& m_output_folder;
    ConverterOptions& m_opt;

    OutputFormat m_format = OutputFormat::PNG;
    // Declared before the drawing object, which keeps a pointer to it.
    std::unique_ptr<vqz::PDF::OCG::Context> m_ocg;
    vqz::SDF::Dict m_hints;
    std::unique_ptr<PDFDraw> m_draw;
    std::set<int32_t> m_pages;
    std::optional<vqz::PDF::Rect> m_clip;
    int32_t m_measure_box = 1;
    bool m_height_only = false;
    bool m_width_only = false;
    std::unique_ptr<MultiPageTiff> m_tiff;
    std::string m_base_path;
    std::optional<PageCounter> m_counter;
    bool m_repair_noted = false;
};

bool DocumentConversion::Run()
{
    if (!AuthorizeDocument(m_doc, m_file, m_opt))
        return false;
    try {
        m_doc.RefreshFieldAppearances();
    } catch (const std::exception&) {
        // Form appearances that cannot be regenerated are drawn as stored.
    }

    NoteRepair();
    if (!SetUp())
        return false;

    for (const int32_t n : m_pages) {
        const bool go_on = ConvertPage(n);
        NoteRepair();
        if (!go_on)
            return false;
    }

    if (m_tiff) {
        if (m_tiff->PagesWritten() == 0) {
            // Every page failed: no empty TIFF file is left behind.
            m_tiff.reset();
        } else {
            m_tiff->Finish();
            m_opt.m_outputs->Add(m_tiff->Path(), {m_file, m_opt.m_named_input});
            m_opt.FileWritten(m_tiff->Path());
        }
    }
    return true;
}

bool DocumentConversion::SetUp()
{
    const std::string given_format = m_opt.m_format;
    const std::optional<OutputFormat> format = InterpretFormat(m_opt);
    if (!format) {
        // Refused before anything is written: the name would otherwise end
        // up as the files' extension.
        m_opt.Error(m_opt.m_subject, "An illegal value was specified for output image format: " + given_format);
        m_opt.Fail(e_result_document);
        return false;
    }
    m_format = *format;

    m_draw = std::make_unique<PDFDraw>(92);

    if (m_doc.HasOC())
        m_ocg = std::make_unique<vqz::PDF::OCG::Context>(m_doc.GetOCGConfig());

    if (m_format == OutputFormat::JPEG)
        m_hints.PutNumber("Quality", ClampQuality(m_opt));
    if (m_opt.m_gray)
        m_hints.PutName("ColorSpace", "Gray");
    else if (m_opt.m_cmyk && !m_opt.m_mono)  // 1-bit pages are grey, whatever --cmyk says
        m_hints.PutName("ColorSpace", "CMYK");
    if (m_opt.m_mono)
        m_hints.PutNumber("BPC", 1);
    m_hints.PutBool("Dither", m_opt.m_dither);

    ConfigureRasterizer();

    m_draw->m_rotation = RotationOption(m_opt.m_rotate).value_or(0);
    const int32_t box = BoxOption(m_opt.m_box).value_or(vqz::PDF::Page::e_crop);
    m_draw->m_box = box;
    m_measure_box = box;
    // A one-page document asked for as a multi-page TIFF gets the same
    // opaque pages as a longer one (CheckOptions tells of it).
    m_draw->m_transparent_page = m_opt.m_transparent_page && !MultiPageTiffAsked(m_opt, m_format);
    if (m_opt.m_noannots)
        m_draw->HideAnnotations();

    m_clip = ClipOption(m_opt);
    if (m_clip)
        m_draw->m_box = vqz::PDF::Page::e_crop;  // the clip is written as each page's crop box

    m_draw->m_dpi = RaiseDpi(m_opt);
    m_draw->m_memory_budget = MemoryBudgetBytes(m_opt);
    m_draw->m_max_pixels = static_cast<uint64_t>(m_opt.m_max_pixels);

    if (m_opt.m_hres > 0 && m_opt.m_vres > 0)
        m_draw->SetImageSize(static_cast<uint32_t>(m_opt.m_hres), static_cast<uint32_t>(m_opt.m_vres));
    else if (m_opt.m_vres > 0)
        m_height_only = true;
    else if (m_opt.m_hres > 0)
        m_width_only = true;

    if (!SelectPages())
        return false;

    const bool tiff = m_format == OutputFormat::TIFF || m_format == OutputFormat::TIFF8;
    const bool multipage = m_opt.m_multipage && tiff && m_pages.size() > 1;

    m_base_path = OutputBasePath(m_output_folder, m_opt.m_separator, OutputBaseName(m_opt.m_prefix, m_file));

    if (multipage) {
        const std::string path = m_base_path + ".tif";
        try {
            CheckOutputName(path);
            m_tiff = std::make_unique<MultiPageTiff>(path);
        } catch (const std::exception& e) {
            m_opt.Error(m_opt.m_subject, "Failed to create the file: " + path + ": " + e.what());
            m_opt.Fail(e_result_output_file);
            return false;
        }
    } else {
        m_counter.emplace(m_opt.m_digits, m_pages.size());
    }
    return true;
}

void DocumentConversion::ConfigureRasterizer()
{
    vqz::PDF::RasterizerBase& rasterizer = m_draw->m_rasterizer.GetImpl();
    if (m_ocg)
        rasterizer.SetOCGContext(m_ocg.get());
    if (m_opt.m_gamma > 0 && m_opt.m_gamma < 4)
        rasterizer.SetGamma(m_opt.m_gamma);

    // An illegal value was named once for the run (CheckOptions): the
    // rasterizer keeps its default, pdfx.
    if (const std::optional<int32_t> mode = OverprintMode(m_opt.m_op))
        rasterizer.SetOverprint(static_cast<uint32_t>(*mode));

    if (m_opt.m_callback)
        rasterizer.SetErrorReportProc(&ForwardErrorToCallback, &m_opt);
    else
        rasterizer.SetErrorReportProc(nullptr, nullptr);
    rasterizer.SetPrintMode(m_opt.m_printmode);
    if (m_opt.m_nosmooth)
        rasterizer.SetImageSmoothing(false, false);
}

bool DocumentConversion::SelectPages()
{
    // A page tree that cannot be read fails the document, not the list.
    const int32_t page_count = m_doc.GetPageCount();
    if (m_doc.IsCatalogMade())
        m_opt.Warning(m_opt.m_subject, "the document catalog cannot be read; the pages are found without it");
    const vqz::PDF::PageIterator::PassedOver& damage = m_doc.GetPageTreeDamage();
    if (damage.loop_kid != 0)
        m_opt.Warning(m_opt.m_subject,
                      "the page tree loops: object " + std::to_string(damage.loop_node) +
                          (damage.loop_kid == damage.loop_node
                               ? " lists itself"
                               : " lists its own ancestor, object " + std::to_string(damage.loop_kid) + ",") +
                          " among its /Kids; the loop is passed over");
    if (damage.too_deep)
        m_opt.Warning(m_opt.m_subject, "the page tree nests more than " +
                                           std::to_string(vqz::PDF::PageIterator::kMaxTreeDepth) +
                                           " levels deep; the pages below that are passed over");
    VQZ_CHECK(page_count > 0, "The document has no pages");
    if (m_opt.VeryVerbose() && m_doc.IsPageListRecovered())
        m_opt.Info(m_file + ": the page tree gives no page; its " + std::to_string(page_count) +
                   " page objects are used in object order\n");
    try {
        ParsePages(m_opt.m_pages, m_pages, page_count);
    } catch (...) {
        m_opt.Error(m_opt.m_subject, "An illegal value was specified for 'pages' option: " + m_opt.m_pages);
        // The pages of the list from that token on are not converted.
        m_opt.Fail(e_result_page);
        return !m_pages.empty();
    }
    if (m_pages.empty()) {
        m_opt.Error(m_opt.m_subject, "The page list '" + m_opt.m_pages + "' selects no page; the document has " +
                                   std::to_string(page_count) + (page_count == 1 ? " page" : " pages"));
        m_opt.Fail(e_result_page);
        return false;
    }
    return true;
}

void DocumentConversion::SizeForPage(const vqz::PDF::Page& page)
{
    if (!m_height_only && !m_width_only)
        return;
    const auto box = static_cast<vqz::PDF::Page::Box>(m_measure_box);
    double w = page.GetPageWidth(box);
    double h = page.GetPageHeight(box);
    // The size is that of the image, so of the page as it is turned.
    if (m_draw->m_rotation % 2 == 1)
        std::swap(w, h);
    static const char* const kFunction = "imprillo::SizeForPage";
    if (!(w > 0 && h > 0))
        throw vqz::PDF::PageSizeException::NoArea(m_measure_box, kFunction);
    // At least one pixel, as a page smaller than a pixel is drawn.
    const double other =
        std::max(1.0, m_height_only ? std::ceil(m_opt.m_vres * w / h) : std::ceil(m_opt.m_hres * h / w));
    if (!(other <= static_cast<double>(PDFDraw::kMaxSide))) {
        const double width = m_height_only ? other : m_opt.m_hres;
        const double height = m_height_only ? m_opt.m_vres : other;
        throw vqz::PDF::PageSizeException::SideLimit(width, height, PDFDraw::kMaxSide, kFunction);
    }
    if (m_height_only)
        m_draw->SetImageSize(static_cast<uint32_t>(other), static_cast<uint32_t>(m_opt.m_vres));
    else
        m_draw->SetImageSize(static_cast<uint32_t>(m_opt.m_hres), static_cast<uint32_t>(other));
}

bool DocumentConversion::ConvertPage(int32_t n)
{
    const vqz::PDF::PageIterator it = m_doc.GetPageIterator(n);
    if (it == m_doc.PageEnd()) {
        m_opt.Error(m_opt.m_subject, "Page number " + std::to_string(n) + " not found.");
        m_opt.Fail(e_result_page);  // a selected page that is not written
        return true;
    }
    vqz::PDF::Page page = *it;
    if (!page.IsValid()) {
        m_opt.Error(m_opt.m_subject, "Page number " + std::to_string(n) + " is null.");
        m_opt.Fail(e_result_page);
        return true;
    }
    if (m_clip) {
        // A clip wholly off the page would draw an image of nothing.
        const vqz::PDF::Rect media = page.GetMediaBox();
        vqz::PDF::Rect visible;
        if (!vqz::PDF::Rect::Intersect(visible, *m_clip, media)) {
            m_opt.Error(MessageSubject{m_file, n},
                        "the clip area lies outside the page (its media box is " + BoxText(media) +
                            "), so the page is not written");
            m_opt.Fail(e_result_page);
            return true;
        }
        page.SetCropBox(*m_clip);
    }
    if (m_opt.VeryVerbose() && !page.HasUsableMediaBox())
        m_opt.Info(m_file + ": page " + std::to_string(n) +
                   " has no media box with an area; it is drawn as US Letter (612 x 792)\n");

    const SubjectScope on_page(m_opt, m_file, n);
    try {
        // What the file has lost of the page is said before it is drawn; a
        // page none of whose content can be read is not written, since it
        // would come out blank.
        const PageReadability readability =
            CheckPageReadability(m_doc, page, m_draw->m_rasterizer.GetImpl());
        if (readability.nothing_readable) {
            std::string reasons;
            for (const std::string& problem : readability.problems)
                reasons += (reasons.empty() ? "" : "; ") + problem;
            switch (readability.annotations) {
            case PageReadability::Annotations::e_none:
                reasons += "; nothing of the page can be read";
                break;
            case PageReadability::Annotations::e_draw_nothing:
                reasons += std::string("; nothing of the page can be read and none of its annotations draws anything") +
                           (m_opt.m_printmode ? " when printed (--printmode)" : "");
                break;
            case PageReadability::Annotations::e_left_out:
                reasons += "; nothing of the page can be read and --noannots leaves out its annotations";
                break;
            }
            PageFailed(reasons + ", so it is not written");
            return true;
        }
        for (const std::string& problem : readability.problems)
            m_opt.Warning(problem);
        if (m_opt.VeryVerbose())
            for (const std::string& note : readability.notes)
                m_opt.Info(m_file + ", page " + std::to_string(n) + ": " + note + ", which stands for no content\n");
        SizeForPage(page);
        if (m_opt.VeryVerbose())
            m_opt.Info("Rendering page: " + std::to_string(n) + "..." + "\n");
        if (m_tiff) {
            bool file_touched = false;
            try {
                WriteTiffPage(page, n, file_touched);
            } catch (const vqz::Common::Exception& e) {
                // A page that failed before its directory was begun is a
                // page error; the file itself is still sound.
                if (!file_touched)
                    throw;
                if (dynamic_cast<const vqz::Filters::TIF::FileSizeLimitException*>(&e))
                    m_opt.Error(m_opt.m_subject,
                                "the page would take " + m_tiff->Path() + " past 4 GiB (" +
                                    std::to_string(vqz::Filters::TIF::kMaxFileBytes) +
                                    " bytes), the most a TIFF file holds, so the multi-page file is not written; "
                                    "one file per page (without --multipage) or fewer pages a file (-a) can hold "
                                    "the pages");
                else
                    m_opt.Error(m_opt.m_subject, "TIFFCompress: An error occurred while compressing the image" +
                                                     (e.GetMessage().empty() ? "" : ": " + e.GetMessage()) +
                                                     "; the multi-page file is not written");
                m_opt.Fail(e_result_page);
                m_tiff.reset();  // nothing of the file remains
                return false;
            } catch (const std::bad_alloc&) {
                // The same for memory that failed halfway through a page:
                // its directory cannot be finished.
                if (!file_touched)
                    throw;
                m_opt.Error(m_opt.m_subject, OutOfMemoryText() + "; the multi-page file is not written");
                m_opt.Fail(e_result_page);
                m_tiff.reset();
                return false;
            }
        } else if (!WriteImageFile(page, n)) {
            return false;
        }
    } catch (const vqz::PDF::PageSizeException& e) {
        // A size that the format cannot hold names the formats that can.
        switch (e.GetReason()) {
        case vqz::PDF::PageSizeException::e_too_many_pixels:
            PageFailed(e.GetMessage() + " (--max_pixels raises the limit)");
            break;
        case vqz::PDF::PageSizeException::e_over_memory_budget:
            PageFailed(e.GetMessage() + " (--max_memory raises the budget)");
            break;
        case vqz::PDF::PageSizeException::e_drawing_limit:
            PageFailed(e.GetMessage() + " (" + SmallerSizeHint() + ")");
            break;
        case vqz::PDF::PageSizeException::e_no_area:
            PageFailed(e.GetMessage() + ", so there is nothing to draw (-b chooses another box)");
            break;
        default:
            PageFailed(e.GetMessage());
            break;
        }
    } catch (const vqz::Filters::TIF::FileSizeLimitException&) {
        PageFailed("the page's TIFF file would pass 4 GiB (" + std::to_string(vqz::Filters::TIF::kMaxFileBytes) +
                   " bytes), the most a TIFF file holds; a lower resolution, or PNG, can hold the page");
    } catch (const vqz::Common::BadAllocException& e) {
        PageFailed(e.GetMessage() + " (a lower --max_memory draws the page in smaller strips; " + SmallerSizeHint() +
                   ")");
    } catch (const vqz::Common::Exception& e) {
        // The message says what failed; the full text (source file,
        // function, line) is for verbosity 2.
        PageFailed("A PDF error occurred during conversion: " + e.GetMessage() +
                          (m_opt.VeryVerbose() ? "\n" + e.ToString() : std::string()));
    } catch (const std::bad_alloc&) {
        PageFailed(OutOfMemoryText());
    } catch (const std::exception& e) {
        PageFailed(std::string("Failed to convert page: ") + e.what());
    } catch (...) {
        PageFailed("Failed to convert page: an unknown error occurred");
    }
    return true;
}

void DocumentConversion::NoteRepair()
{
    if (m_repair_noted || !m_doc.GetSDFDoc().GetImpl().IsXRefRepaired())
        return;
    m_repair_noted = true;
    m_opt.Warning(MessageSubject{m_file},
                  "the file is damaged: its cross-reference table was rebuilt by scanning the file, and what "
                  "could not be recovered is reported page by page");
}

void DocumentConversion::PageFailed(const std::string& reason)
{
    // Said at every verbosity: the page is missing from the output. In a
    // multi-page file the pages after it move up by one; the note goes
    // before the details that verbosity 2 adds on the next lines.
    std::string text = reason;
    if (m_tiff)
        text.insert(std::min(text.find('\n'), text.size()), "; " + m_tiff->Path() + " is written without it");
    m_opt.Error(m_opt.m_subject, text);
    m_opt.Fail(e_result_page);
}

const char* DocumentConversion::SmallerSizeHint() const
{
    if (m_height_only)
        return "a smaller --vres, or --hres with it, makes it smaller";
    if (m_width_only)
        return "a smaller --hres, or --vres with it, makes it smaller";
    if (m_opt.m_hres > 0 && m_opt.m_vres > 0)
        return "smaller --hres and --vres make it smaller";
    return "a lower -d makes it smaller";
}

std::string DocumentConversion::OutOfMemoryText() const
{
    return std::string("Not enough memory to convert the page: the system refused an allocation (a lower "
                       "--max_memory draws the page in smaller strips; ") +
           SmallerSizeHint() + ")";
}

void DocumentConversion::CheckOutputName(const std::string& path) const
{
    if (IsSameExistingFile(path, m_file))
        VQZ_THROW("The output file is the input file");
    const OutputSource* earlier = m_opt.m_outputs->WrittenFrom(path);
    if (!earlier)
        return;
    VQZ_THROW("It was written for %s earlier in this run and is not replaced (%s)", earlier->input.c_str(),
              CollisionAdvice(*earlier, {m_file, m_opt.m_named_input}, m_opt.m_prefix).c_str());
}

void DocumentConversion::WriteTiffPage(const vqz::PDF::Page& page, int32_t n, bool& file_touched)
{
    const bool gray = m_opt.m_mono || m_opt.m_gray;
    const bool palette = !gray && m_format == OutputFormat::TIFF8;
    const bool cmyk = !gray && !palette && m_opt.m_cmyk;
    const int32_t page_count = static_cast<int32_t>(m_pages.size());
    // A page that the reductions cannot take is refused before it is drawn.
    m_draw->m_output = m_opt.m_mono ? vqz::PDF::OutputKind::e_one_bit
                       : palette    ? vqz::PDF::OutputKind::e_tiff8
                                    : vqz::PDF::OutputKind::e_tiff;

    if (!m_opt.m_mono && !palette) {
        // Grey, RGB and CMYK pages go into the file band by band.
        const int layout = gray ? PDFDraw::e_gray : cmyk ? PDFDraw::e_cmyk : PDFDraw::e_rgb;
        const MultiPageTiff::Kind kind = gray ? MultiPageTiff::e_gray : cmyk ? MultiPageTiff::e_cmyk : MultiPageTiff::e_rgb;
        const bool done = m_draw->RenderRows(
            page, layout, false, false, !m_draw->m_transparent_page, false,
            [&](const uint8_t* rows, uint32_t first, uint32_t count, uint64_t stride) {
                VQZ_CHECK(stride <= INT32_MAX, "Bad image dimensions");
                if (!file_touched) {
                    file_touched = true;
                    m_tiff->BeginPage(n, page_count, m_draw->GetWidth(), m_draw->GetHeight(), kind, 8, nullptr,
                                      m_draw->GetEffectiveDPI());
                }
                m_tiff->WriteRows(rows, first, count, static_cast<int32_t>(stride));
            });
        VQZ_CHECK(done, "The page was not drawn");
        m_tiff->EndPage();
        return;
    }

    // 1-bit and palette pages are reduced from the whole image, in place.
    const int layout = gray ? PDFDraw::e_gray : PDFDraw::e_rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t stride = 0;
    double dpi = 0;
    uint8_t* rows = m_draw->GetBitmap(page, width, height, stride, dpi, layout);
    VQZ_CHECK(rows && stride <= INT32_MAX, "Bad image dimensions");
    vqz::PDF::BitmapHandle reduced;
    if (m_opt.m_mono)
        vqz::PDF::MakeMonochromeBitmap(reduced, rows, width, height, stride, m_opt.m_dither);
    else
        vqz::PDF::MakePalettizedBitmap(reduced, rows, width, height, stride, m_opt.m_dither);
    VQZ_CHECK(!reduced.IsEmpty(), "The page could not be reduced");
    uint8_t table[768] = {};
    if (palette)
        reduced.GetPaletteTable(table);
    file_touched = true;
    m_tiff->WritePage(n, page_count, reduced.GetData(), reduced.GetWidth(), reduced.GetHeight(),
                      static_cast<int32_t>(reduced.GetStride()), palette ? MultiPageTiff::e_palette : MultiPageTiff::e_gray,
                      m_opt.m_mono ? 1 : 8, palette ? table : nullptr, dpi);
}

bool DocumentConversion::WriteImageFile(const vqz::PDF::Page& page, int32_t n)
{
    const std::string name = PageFileName(m_base_path, *m_counter, n, FormatExtension(m_format));
    std::unique_ptr<StagedOutputFile> staged;
    try {
        CheckOutputName(name);
        staged = std::make_unique<StagedOutputFile>(name);
    } catch (const std::exception& e) {
        m_opt.Error(m_opt.m_subject, "Failed to create the output file: " + name + ": " + e.what());
        m_opt.Fail(e_result_output_file);
        return false;
    }
    if (!m_draw->ExportToFile(page, vqz::UString(staged->SdkPath()), FormatExportName(m_format), &m_hints))
        VQZ_THROW("The page was not written");
    try {
        staged->Commit();
    } catch (const std::exception& e) {
        // The image is complete but cannot take its name (a name too long
        // for the file system, a folder in the way).
        m_opt.Error(m_opt.m_subject, "Failed to create the output file: " + name + ": " + e.what());
        m_opt.Fail(e_result_output_file);
        return false;
    }
    m_opt.m_outputs->Add(name, {m_file, m_opt.m_named_input});
    m_opt.FileWritten(name);
    return true;
}

} // namespace

bool ConvertDocument(vqz::PDF::PDFDoc& document, const std::string& file, const std::string& output_folder,
                     ConverterOptions& options)
{
    const SubjectScope on_file(options, file);
    try {
        return DocumentConversion(document, file, output_folder, options).Run();
    } catch (const vqz::Common::Exception& e) {
        // The exception's message names the problem; its full text (source
        // file, function, line) is for verbosity 2.
        std::string text = "Failed to process: " + file + ": " + e.GetMessage();
        if (options.VeryVerbose())
            text += "\n" + e.ToString();
        options.Error(text);
    } catch (const std::bad_alloc&) {
        options.Error(MessageSubject{file}, "Not enough memory to read the file: the system refused an allocation");
    } catch (const std::exception& e) {
        options.Error(MessageSubject{file}, std::string("An unknown error occurred while reading the file: ") +
                                                e.what());
    } catch (...) {
        options.Error(MessageSubject{file}, "An unknown error occurred while reading the file.");
    }
    options.Fail(e_result_document);
    return false;
}

} // namespace imprillo
