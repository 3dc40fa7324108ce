// What the reader leaves out, as a drawing object reports it: content that
// draws itself once per document, whatever the renders and bands; saves past
// the nesting bound once per render of a page.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "OnePageRender.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

std::string DeepSaves()
{
    return "More than " + std::to_string(ElementBuilderImpl::kMaxSavedStates) +
           " graphics states are saved at once (q nested that deep, or q without Q): the oldest saved states are "
           "forgotten, and where a Q would restore one of them the state the content started with is restored "
           "instead";
}

std::string Repeat(const std::string& text, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += text;
    return out;
}

TEST(ContentOmissionReportsTest, SelfDrawingContentOncePerDocumentSavesOncePerRender)
{
    const std::string saves = Repeat("q ", ElementBuilderImpl::kMaxSavedStates + 1);
    ::vqz::test::PdfBuilder b;
    b.AddOnePageDocument("0 0 100 100", "/XObject << /X 5 0 R >>", "/X Do " + saves + "0 0 10 10 re f");
    b.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X 5 0 R >> >>",
                "50 50 10 10 re f /X Do");
    ::vqz::test::ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    ::vqz::test::WriteFileBytes(path, b.Build().bytes);

    PDFDraw draw(72);
    // Bands of a few rows: each reads the whole page.
    draw.m_band_budget = 100 * 4 * 8;
    std::vector<std::string> errors;
    draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &errors);
    const std::string form = "Error: Form XObject 5 0 R draws itself: the inner drawing is left out";
    const std::string deep = "Error: " + DeepSaves();
    auto render = [&](PDFDoc& doc) {
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double dpi = 0;
        ASSERT_NE(nullptr, draw.GetBitmap(doc.PageBegin().Current(), w, h, stride, dpi, PDFDraw::e_gray));
    };
    PDFDoc first{UString(path)};
    render(first);
    render(first);
    EXPECT_EQ((std::vector<std::string>{form, deep, deep}), errors);
    // Another document is told anew.
    errors.clear();
    PDFDoc second{UString(path)};
    render(second);
    EXPECT_EQ((std::vector<std::string>{form, deep}), errors);
}

// q/Q pairs after more unmatched q than the bound restore what they saved,
// the clip included: the page is drawn as it is without the unmatched q,
// and the forgotten saves are told once.
TEST(ContentOmissionReportsTest, PairsAfterSavesPastTheBoundRestore)
{
    std::string pairs = "q 0 0 1 1 re W n Q ";  // a clip that must not outlive its pair
    for (int i = 0; i < 10; ++i)
        pairs += "q 1 0 0 1 " + std::to_string(18 * i) + " 0 cm 2 10 14 14 re f Q ";
    test::OnePageRender alone;
    alone.Render("", pairs, {}, PDFDraw::e_rgb, "0 0 200 40");
    EXPECT_TRUE(alone.Errors().empty());
    test::OnePageRender deep;
    deep.Render("", Repeat("q ", ElementBuilderImpl::kMaxSavedStates + 76) + pairs, {}, PDFDraw::e_rgb,
                "0 0 200 40");
    EXPECT_EQ(std::vector<std::string>{"Error: " + DeepSaves()}, deep.Errors());
    EXPECT_EQ(alone.Bytes(), deep.Bytes());
    // The tenth square is drawn where it belongs.
    EXPECT_EQ(0, deep.Pixel(18 * 9 + 9, 20)[0]);
}

// An appearance stream that draws itself is told once per stream, however
// many annotations (here one on each of three pages) share it.
TEST(ContentOmissionReportsTest, SelfDrawingAppearanceOncePerStream)
{
    ::vqz::test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int page = 0; page < 3; ++page)
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [" +
                    std::to_string(6 + page) + " 0 R" + (page == 2 ? " 10 0 R" : "") + "] >>");
    const std::string stamp = "<< /Type /Annot /Subtype /Stamp /Rect [10 10 60 60] /AP << /N 9 0 R >> >>";
    for (int page = 0; page < 3; ++page)
        b.AddObject(stamp);  // 6, 7, 8
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /A ";
    b.AddStream(form + "9 0 R >> >>", "0 0 1 rg 5 5 40 40 re f /A Do");  // 9
    // A second annotation on the last page, with an appearance of its own.
    b.AddObject("<< /Type /Annot /Subtype /Stamp /Rect [60 60 90 90] /AP << /N 11 0 R >> >>");  // 10
    b.AddStream(form + "11 0 R >> >>", "1 0 0 rg 0 0 30 30 re f /A Do");  // 11
    b.SetTrailer("/Root", "1 0 R");
    ::vqz::test::ScratchDir dir;
    const std::string path = dir.File("stamps.pdf");
    ::vqz::test::WriteFileBytes(path, b.Build().bytes);

    PDFDraw draw(72);
    std::vector<std::string> errors;
    draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &errors);
    PDFDoc doc{UString(path)};
    for (PageIterator it = doc.PageBegin(); it != doc.PageEnd(); ++it) {
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double dpi = 0;
        ASSERT_NE(nullptr, draw.GetBitmap(it.Current(), w, h, stride, dpi, PDFDraw::e_gray));
    }
    EXPECT_EQ((std::vector<std::string>{
                  "Error: Appearance stream 9 0 R of annotation 6 0 R draws itself: the inner drawing is left out",
                  "Error: Appearance stream 11 0 R of annotation 10 0 R draws itself: the inner drawing is left out"}),
              errors);
}

} // namespace
} // namespace vqz::PDF
