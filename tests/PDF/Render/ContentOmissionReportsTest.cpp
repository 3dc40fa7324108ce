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
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

TEST(ContentOmissionReportsTest, SelfDrawingContentOncePerDocumentSavesOncePerRender)
{
    std::string saves;
    for (size_t i = 0; i <= ElementBuilderImpl::kMaxSavedStates; ++i)
        saves += "q ";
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
    const std::string deep = "Error: Graphics states are saved more than " +
                             std::to_string(ElementBuilderImpl::kMaxSavedStates) +
                             " levels deep (q without Q): the q past that depth are ignored, and so are the Q "
                             "that close them";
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

} // namespace
} // namespace vqz::PDF
