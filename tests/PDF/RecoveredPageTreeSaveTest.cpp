// A document whose page list was recovered from its page objects is saved
// with a sound page tree in every way of saving: the pages keep what they
// inherited from their old tree, and other readers find and draw them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"
#include "SDF/Save/SaveFlags.h"
#include "support/PdfBuilder.h"
#include "support/Qpdf.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

// The catalog's /Pages is an empty tree; the two pages name as /Parent a
// node the catalog does not reach, from which page 1 inherits its media
// box, rotation and resources.
std::string BrokenTreeFile() {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");                           // 1
    b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>");                        // 2
    b.AddObject("<< /Type /Page /Parent 5 0 R /Contents 6 0 R >>");             // 3
    b.AddObject("<< /Type /Page /Parent 5 0 R /MediaBox [0 0 50 50] >>");       // 4
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Rotate 90"
                " /MediaBox [0 0 300 200] /Resources << /ExtGState << /G 7 0 R >> >> >>");  // 5
    b.AddStream("", "/G gs 0 0 1 rg 10 10 100 100 re f");                      // 6
    b.AddObject("<< /Type /ExtGState /ca 0.5 >>");                              // 7
    b.SetTrailer("/Root", PdfBuilder::Ref(1));
    return b.Build().bytes;
}

std::string SaveToBytes(PDFDoc& doc, uint32_t flags) {
    const uint8_t* buf = nullptr;
    size_t size = 0;
    doc.Save(buf, size, flags);
    return std::string(reinterpret_cast<const char*>(buf), size);
}

TEST(RecoveredPageTreeSaveTest, EverySaveWritesASoundTree) {
    using namespace SDF;
    ::vqz::test::ScratchDir dir;
    const std::string input = dir.File("broken.pdf");
    ::vqz::test::WriteFileBytes(input, BrokenTreeFile());
    std::string first_drawn;
    for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_compatibility}, uint32_t{e_save_linearized},
                           uint32_t{e_save_linearized | e_save_compatibility},
                           uint32_t{e_save_remove_unused}, uint32_t{e_save_incremental}}) {
        SCOPED_TRACE(flags);
        std::string saved;
        {
            PDFDoc doc{UString(input)};
            ASSERT_EQ(doc.GetPageCount(), 2);
            ASSERT_TRUE(doc.IsPageListRecovered());
            saved = SaveToBytes(doc, flags);
        }
        const std::string copy = dir.File("copy.pdf");
        ::vqz::test::WriteFileBytes(copy, saved);
        PDFDoc reopened{UString(copy)};
        EXPECT_EQ(reopened.GetPageCount(), 2);
        EXPECT_FALSE(reopened.IsPageListRecovered());
        const Page page = *reopened.GetPageIterator(1);
        EXPECT_EQ(page.GetRotation(), Page::e_90);
        EXPECT_DOUBLE_EQ(page.GetPageWidth(), 200);  // turned: the height of the box
        EXPECT_TRUE(page.GetContents() != nullptr);
        EXPECT_TRUE(page.FindInheritedAttribute("Resources") != nullptr);
        EXPECT_DOUBLE_EQ(reopened.GetPageIterator(2)->GetPageWidth(), 50);

        const ::vqz::test::QpdfResult check = ::vqz::test::QpdfCheck(saved);
        EXPECT_EQ(check.exit_code, 0) << check.output;
        // Page 1 turned a quarter: 200 by 300 points at 72 dpi, a square of
        // half-transparent blue in it; the same in every copy.
        const ::vqz::test::QpdfResult drawn = ::vqz::test::RunOnPdfBytes("pdftoppm -r 72 -f 1 -l 1", saved);
        ASSERT_EQ(drawn.exit_code, 0) << drawn.output.substr(0, 200);
        EXPECT_EQ(drawn.output.substr(0, 15), "P6\n200 300\n255\n");
        EXPECT_NE(drawn.output.find("\x7F\x7F\xFF"), std::string::npos);
        if (first_drawn.empty())
            first_drawn = drawn.output;
        EXPECT_TRUE(drawn.output == first_drawn);
    }
}

} // namespace
} // namespace vqz::PDF
