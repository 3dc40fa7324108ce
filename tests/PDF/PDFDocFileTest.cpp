#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "Filters/FilterTestUtil.h"
#include "PDF/ObjReaders.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/PdfBuilder.h"
#include "support/Qpdf.h"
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

// A /Root that gives no catalog: the first readable catalog with a page tree
// is taken; without one, a new catalog over the first page tree node that has
// no parent, or over the page objects of the file.
TEST(PDFDocFileTest, CatalogIsFoundWhenTheRootGivesNone) {
    // A dictionary that cannot be read: a stray '>' before its end.
    const std::string unreadable = "<< /Type /Catalog /Pages 2 0 R /Marker 1 > >>";
    const std::string tree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string no_tree = "<< /Type /Pages /Kids [3 0 R] /Count 1 > >>";
    struct Case {
        const char* name;
        std::string root;       // the trailer's /Root
        std::string object1;    // the catalog the root names
        std::string object2;    // the page tree
        bool other_catalog;     // object 5: a catalog over the tree, /Marker 5
        int marker;             // of the catalog taken, 0 for a new one
        int pages;              // 1 when object 3 is a page, 0 when it is an annotation
    } cases[] = {
        {"a sound root stays", "1 0 R", "<< /Type /Catalog /Pages 2 0 R /Marker 1 >>", tree, true,
         1, 1},
        {"a root that does not read", "1 0 R", unreadable, tree, true, 5, 1},
        {"a root that is a number", "7", unreadable, tree, true, 5, 1},
        {"a root naming no object", "99 0 R", unreadable, tree, true, 5, 1},
        {"a catalog without /Pages", "1 0 R", "<< /Type /Catalog /Marker 1 >>", tree, true, 5, 1},
        {"no catalog: the page tree", "1 0 R", unreadable, tree, false, 0, 1},
        {"no catalog, no tree: the pages", "1 0 R", unreadable, no_tree, false, 0, 1},
        // Object 4, whose parent is gone, is the tree: its one kid is no
        // page, and reads as the placeholder page.
        {"no catalog, no page", "1 0 R", unreadable, no_tree, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::vqz::test::ScratchDir dir;
        PdfBuilder b;
        b.SetObject(1, c.object1);
        b.SetObject(2, c.object2);
        b.SetObject(3, c.pages ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 40] >>"
                               : "<< /Type /Annot >>");
        // A node below the tree is no tree of its own.
        b.SetObject(4, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 2 0 R >>");
        if (c.other_catalog)
            b.SetObject(5, "<< /Type /Catalog /Pages 2 0 R /Marker 5 >>");
        b.SetTrailer("/Root", c.root);
        const std::string path = WriteFile(dir, b);

        PDFDoc doc{UString(path)};
        SDF::Obj* root = doc.GetRoot();
        ASSERT_TRUE(root->IsDict());
        EXPECT_TRUE(IsNameObj(root->FindObj("Type"), "Catalog"));
        SDF::Obj* marker = root->FindObj("Marker");
        EXPECT_EQ(marker ? marker->GetNumber() : 0, c.marker);
        EXPECT_EQ(doc.IsCatalogMade(), c.marker == 0);
        ASSERT_EQ(doc.GetPageCount(), 1);
        SDF::Obj* page = doc.GetPageIterator(1)->GetSDFObj();
        EXPECT_EQ(doc.GetSDFDoc().GetImpl().IsPlaceholderPage(page), c.pages == 0);
        if (c.pages) {
            EXPECT_DOUBLE_EQ(doc.GetPageIterator(1)->GetPageHeight(), 40);
        }
    }
}

// The objects of an encrypted document read as they are meant to only once
// its password is known: a catalog in an encrypted object stream is not
// taken for a missing one before that.
TEST(PDFDocFileTest, EncryptedCatalogWaitsForThePassword) {
    ASSERT_TRUE(::vqz::test::HaveQpdf());
    ::vqz::test::ScratchDir dir;
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R /Marker (catalog) >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 40] >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(1));
    const std::string path = dir.Path() + "/doc.pdf";
    ::vqz::test::WriteFileBytes(
        path, ::vqz::test::QpdfEncrypt(b.Build().bytes, "128 --use-aes=y", "generate"));

    PDFDoc doc{UString(path)};
    ASSERT_TRUE(doc.GetSDFDoc().GetImpl().InitStdSecurityHandler(UString("user")));
    SDF::Obj* marker = doc.GetRoot()->FindObj("Marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(marker->GetBuffer()), marker->Size()),
              "catalog");
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_FALSE(doc.IsPageListRecovered());
}

// A page's content stream read whole.
std::string ContentOf(const Page& page) {
    SDF::Obj* contents = page.mp_leaf_node->FindObj("Contents");
    if (!contents)
        return "";
    return ::vqz::test::ReadAll(*contents->GetDecodedStream());
}

// Damaged files that other readers open: each opens with its pages and
// their content.
TEST(PDFDocFileTest, DamagedFilesOpenWithTheirPages) {
    struct Case {
        const char* name;
        std::function<std::string(PdfBuilder&, const ::vqz::test::PdfFile&)> damage;
        int pages;
    };
    auto replace_offset = [](std::string bytes, size_t right, size_t wrong) {
        char from[11], to[11];
        std::snprintf(from, sizeof from, "%010zu", right);
        std::snprintf(to, sizeof to, "%010zu", wrong);
        bytes.replace(bytes.find(std::string(from) + " 00000 n"), 10, to);
        return bytes;
    };
    const Case cases[] = {
        {"no endobj, no table",
         [](PdfBuilder&, const ::vqz::test::PdfFile& f) {
             std::string bytes = f.bytes.substr(0, f.xref_offsets[0]);
             for (size_t at; (at = bytes.find("endobj")) != std::string::npos;)
                 bytes.erase(at, 6);
             return bytes + "trailer << /Root 1 0 R >>\n";
         },
         2},
        {"a page's offset misses its header",
         [&](PdfBuilder&, const ::vqz::test::PdfFile& f) {
             return replace_offset(f.bytes, f.Offset(4), f.Offset(4) + 2);
         },
         2},
        {"/Length 0 and /Length past the end",
         [](PdfBuilder&, const ::vqz::test::PdfFile& f) {
             std::string bytes = f.bytes;
             for (const char* length : {"/Length 8 ", "/Length 9 "}) {
                 const size_t at = bytes.find(length);
                 bytes.replace(at, 10, length[8] == '8' ? "/Length 0 " : "/Length 99");
             }
             return bytes;
         },
         2},
        {"/Kids loop back to the root",
         [&](PdfBuilder&, const ::vqz::test::PdfFile& f) {
             // The page tree's /Kids [3 0 R 4 0 R] becomes [5 0 R 3 0 R 4 0 R]
             // with node 5 holding the root: same length, through the table.
             std::string bytes = f.bytes;
             const size_t at = bytes.find("/Kids [3 0 R 4 0 R]");
             bytes.replace(at, 19, "/Kids [7 0 R 4 0 R]");
             return bytes;
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::vqz::test::ScratchDir dir;
        PdfBuilder b;
        const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");   // 1
        b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");         // 2
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R >>");
        b.AddStream("", "0 0 m S\n");       // 5, /Length 8
        b.AddStream("", "1 1 m S\n ");      // 6, /Length 9
        b.AddObject("<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 /Parent 2 0 R >>");  // 7
        b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
        const ::vqz::test::PdfFile file = b.Build();
        const std::string path = dir.Path() + "/doc.pdf";
        ::vqz::test::WriteFileBytes(path, c.damage(b, file));

        PDFDoc doc{UString(path)};
        ASSERT_EQ(doc.GetPageCount(), c.pages);
        EXPECT_TRUE(doc.GetPageIterator(c.pages) != doc.PageEnd());
        PageIterator it = doc.PageBegin();
        for (int i = 0; i < c.pages; ++i, ++it) {
            ASSERT_TRUE(it != doc.PageEnd());
            // The pages may come in either order through the loop; their
            // content is whole.
            const std::string content = ContentOf(*it);
            EXPECT_TRUE(content == "0 0 m S\n" || content == "1 1 m S\n ") << content;
        }
    }
}

// A page tree that gives no page, while the file holds page objects: the
// pages are recovered from the /Type /Page dictionaries in object order.
TEST(PDFDocFileTest, PagesAreRecoveredWhenTheTreeGivesNone) {
    struct Case {
        const char* name;
        const char* pages_node;  // object 2, the catalog's /Pages
        bool recovered;
    } cases[] = {
        {"a sound tree", "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 >>", false},
        {"kids that loop to the root", "<< /Type /Pages /Kids [2 0 R] /Count 2 >>", true},
        {"no kids", "<< /Type /Pages /Count 2 >>", true},
        {"no page tree node", "(not a node)", true},
        {"a free entry", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::vqz::test::ScratchDir dir;
        PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");  // 1
        if (c.pages_node)
            b.SetObject(2, c.pages_node);
        b.SetObject(3, "<< /Type /Page /MediaBox [0 0 30 30] >>");
        b.SetObject(4, "<< /Type /Page /MediaBox [0 0 40 40] >>");
        b.SetObject(5, "<< /Type /Annot /Subtype /Text /Contents (no page) >>");
        b.SetTrailer("/Root", PdfBuilder::Ref(1));
        const std::string path = WriteFile(dir, b);

        PDFDoc doc{UString(path)};
        ASSERT_EQ(doc.GetPageCount(), 2);
        EXPECT_EQ(doc.IsPageListRecovered(), c.recovered);
        // Tree order for the sound tree, object order when recovered.
        const double first = c.recovered ? 30 : 40;
        EXPECT_DOUBLE_EQ(doc.GetPageIterator(1)->GetPageWidth(), first);
        EXPECT_DOUBLE_EQ(doc.GetPageIterator(2)->GetPageWidth(), 70 - first);
        EXPECT_TRUE(doc.GetPageIterator(3) == doc.PageEnd());
    }
}

// Damaged corpus files that the other readers draw: each opens with the
// pages they find (skipped without the corpus).
TEST(PDFDocFileTest, DamagedCorpusFilesOpenWithTheirPages) {
    FOLIAN_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        int pages;
        bool recovered;
        double width, height;  // of page 1
        bool contents;         // page 1 has /Contents
    } cases[] = {
        // The catalog's stray "0 R" after a reference.
        {"qpdf/indirect-r-arg.pdf", 1, false, 612, 792, true},
        // The first table numbers its free-list head 1.
        {"pdfjs/issue7229.pdf", 2, false, 596, 842, true},
        // The page tree: a free entry, a loop of nodes (whose one page,
        // outside the tree, is empty).
        {"py-pdf/unreadablemetadata.pdf", 3, true, 596.276, 841.89, true},
        {"qpdf/deep-pages.pdf", 1, true, 612, 792, false},
        // No catalog reads: a new one over the page tree, whose one kid does
        // not read either (an empty letter page stands for it).
        {"qpdf/fuzz-16214.pdf", 1, false, 612, 792, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PDFDoc doc{UString(::vqz::test::CorpusDir() + "/" + c.file)};
        EXPECT_EQ(doc.GetPageCount(), c.pages);
        EXPECT_EQ(doc.IsPageListRecovered(), c.recovered);
        const Page page = *doc.GetPageIterator(1);
        ASSERT_TRUE(page.IsValid());
        EXPECT_NEAR(page.GetPageWidth(), c.width, 1e-9);
        EXPECT_NEAR(page.GetPageHeight(), c.height, 1e-9);
        EXPECT_EQ(page.GetContents() != nullptr, c.contents);
    }
    // No page tree that gives a page and no page object that reads (fuzzed
    // files; the second has no catalog that reads either, and its one tree
    // node's /Kids is no array): no page, with no other failure.
    for (const char* file : {"pdfjs/poppler-937-0-fuzzed.pdf", "pdfjs/poppler-742-0-fuzzed.pdf"}) {
        SCOPED_TRACE(file);
        PDFDoc fuzzed{UString(::vqz::test::CorpusDir() + "/" + file)};
        EXPECT_EQ(fuzzed.GetPageCount(), 0);
    }
}

} // namespace
} // namespace vqz::PDF
