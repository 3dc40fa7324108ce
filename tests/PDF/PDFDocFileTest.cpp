#include <gtest/gtest.h>

#include <string>

#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

std::string WriteFile(::vqz::test::ScratchDir& dir, PdfBuilder& b) {
    const std::string path = dir.Path() + "/doc.pdf";
    ::vqz::test::WriteFileBytes(path, b.Build().bytes);
    return path;
}

TEST(PDFDocFileTest, OpensAFileAndWalksItsPages) {
    ::vqz::test::ScratchDir dir;
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /Rotate -90 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /CropBox [10 10 50 50] >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    const std::string path = WriteFile(dir, b);

    PDFDoc doc{UString(path)};
    EXPECT_EQ(doc.GetFileName(), UString(path));
    EXPECT_EQ(doc.GetPageCount(), 2);
    PageIterator it = doc.PageBegin();
    EXPECT_EQ(it->GetRotation(), Page::e_270);
    EXPECT_DOUBLE_EQ(it->GetPageWidth(), 100);
    ++it;
    EXPECT_DOUBLE_EQ(it->GetPageWidth(), 40);
    ++it;
    EXPECT_TRUE(it == doc.PageEnd());
}

TEST(PDFDocFileTest, MissingRootIsRepairedFromTheFirstCatalog) {
    ::vqz::test::ScratchDir dir;
    PdfBuilder b;
    b.AddObject("<< /Type /Pages /Kids [2 0 R] /Count 1 >>");              // 1
    b.AddObject("<< /Type /Page /Parent 1 0 R >>");                         // 2
    b.AddObject("<< /Type /Catalog /Pages 99 0 R >>");                      // 3: /Pages no dictionary
    const int first = b.AddObject("<< /Type /Catalog /Pages 1 0 R >>");     // 4
    b.AddObject("<< /Type /Catalog /Pages 1 0 R /Marker 1 >>");             // 5
    const std::string path = WriteFile(dir, b);

    PDFDoc doc{UString(path)};
    SDF::Obj* root = doc.GetTrailer()->FindObj("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetObjNum(), static_cast<uint32_t>(first));
    EXPECT_EQ(doc.GetPageCount(), 1);
}

} // namespace
} // namespace vqz::PDF
