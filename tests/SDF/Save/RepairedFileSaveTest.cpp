// Saving files that open only through repair or that are unusual but valid,
// in every way of saving: a file cut short inside a stream's data, an object
// stream of many nulls, a page tree whose root is a page, or whose root
// without /Kids is none, a page with /Kids, a catalog written into the
// trailer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Save/PageTreeWalk.h"
#include "SaveTestUtil.h"
#include "support/TestFiles.h"

namespace vqz::SDF::testing {
namespace {

struct Mode {
    const char* name;
    uint32_t flags;
};
const Mode kModes[] = {
    {"full", e_save_compatibility},
    {"object streams", 0},
    {"linearized", e_save_linearized},
    {"linearized, classic table", e_save_linearized | e_save_compatibility},
    {"incremental", e_save_incremental},
};

// Saves through the document (linearized saves included); marks the catalog
// changed first, so that no mode copies the input as it stands.
std::string SaveAs(SDFDoc& doc, uint32_t flags) {
    Touch(doc);
    const uint8_t* buf = nullptr;
    size_t size = 0;
    doc.Save(buf, size, flags, nullptr, "%PDF-1.7");
    return std::string(reinterpret_cast<const char*>(buf), size);
}

Obj* FirstPage(SDFDoc& doc) {
    return CollectPages(doc.GetImpl().GetRoot()->FindObj(Names::e_Pages)).at(0);
}

// A page drawing two content streams; the file ends 40 bytes into the data
// of the second, whose /Length (200) reaches beyond it. The file opens
// through a rebuild; the second stream is the 40 bytes the file holds, and
// every save writes and counts those (a linearized save measures each object
// before writing it).
TEST(RepairedFileSaveTest, StreamCutShortByTheEndOfTheFile) {
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] "
                ">>");
    b.AddStream("", "0 0 m 100 100 l S");
    const std::string data = "0 100 m 100 0 l S\n" + std::string(182, ' ');
    b.AddStream("", data);
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    const test::PdfFile file = b.Build();
    const size_t data_start = file.bytes.find("stream\n", file.Offset(5)) + 7;
    const std::string cut = file.bytes.substr(0, data_start + 40);
    const std::string held = data.substr(0, 40);

    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto doc = Open(cut);
        ASSERT_TRUE(doc->GetImpl().IsXRefRebuilt());
        std::string out;
        ASSERT_NO_THROW(out = SaveAs(*doc, mode.flags));
        // An update keeps the cut file in front of it.
        if (!(mode.flags & e_save_incremental))
            ExpectQpdfClean(out);
        auto after = Open(out);
        Obj* contents = FirstPage(*after)->FindObj(Names::e_Contents);
        ASSERT_TRUE(contents && contents->IsArray() && contents->Size() == 2);
        EXPECT_EQ(StreamData(contents->GetAt(0)), "0 0 m 100 100 l S");
        EXPECT_EQ(StreamData(contents->GetAt(1)), held);
        EXPECT_EQ(contents->GetAt(1)->FindObj(Names::e_Length)->GetNumber(), 40);
    }
}

// An object stream of 3.5 KB that inflates into an array of 400,000 nulls
// (qpdf's test file of many nulls): valid, and saved in every way.
TEST(RepairedFileSaveTest, ObjectStreamOfManyNulls) {
    const std::string original =
        test::ReadFileBytes(test::DataPath("SDF/fuzz/slow-object-stream-of-nulls.pdf"));
    // The most nulls an object of the document holds in its arrays (the
    // array of arrays of nulls is object 4 before the save, and may be
    // renumbered by it).
    auto nulls = [](SDFDoc& doc) {
        size_t most = 0;
        for (uint32_t num = 1; num < doc.GetImpl().GetXRefSize(); ++num) {
            Indirect* entry = doc.GetImpl().GetObj(num);
            if (!entry || entry->IsFree() || !entry->GetDirectObj()->IsArray())
                continue;
            Obj* array = entry->GetDirectObj();
            size_t count = 0;
            for (size_t i = 0; i < array->Size(); ++i)
                for (size_t j = 0; array->GetAt(i)->IsArray() && j < array->GetAt(i)->Size(); ++j)
                    count += array->GetAt(i)->GetAt(j)->IsNull() ? 1 : 0;
            most = std::max(most, count);
        }
        return most;
    };
    const size_t expected = nulls(*Open(original));
    EXPECT_GT(expected, 100000u);
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto doc = Open(original);
        std::string out;
        ASSERT_NO_THROW(out = SaveAs(*doc, mode.flags));
        ExpectQpdfClean(out);
        auto after = Open(out);
        EXPECT_FALSE(after->GetImpl().IsXRefRebuilt());
        EXPECT_EQ(nulls(*after), expected);
    }
}

// pdftoppm's drawing of page 1 in grey (its messages left out), or "" when
// it draws none.
std::string Drawn(const std::string& bytes) {
    const test::QpdfResult drawn = test::RunOnPdfBytes(
        "sh -c 'pdftoppm -gray -r 20 -f 1 -l 1 \"$0\" 2>/dev/null'", bytes);
    return drawn.exit_code == 0 ? drawn.output : std::string();
}

// Page 1 as the converter's renderer draws it (grey, 20 dpi), or "" when the
// document has no page 1.
std::string DrawnByUs(const std::string& bytes) {
    PDF::PDFDoc doc(std::make_unique<SDFLinarDoc>(test::InputOf(bytes), false));
    if (doc.GetPageCount() < 1)
        return std::string();
    PDF::PDFDraw draw(20);
    uint32_t width = 0, height = 0;
    uint64_t stride = 0;
    double dpi = 0;
    const uint8_t* data =
        draw.GetBitmap(doc.PageBegin().Current(), width, height, stride, dpi, PDF::PDFDraw::e_gray);
    std::string pixels;
    for (uint32_t y = 0; y < height; ++y)
        pixels.append(reinterpret_cast<const char*>(data + y * stride), width);
    return pixels;
}

// Whether grey pixels (the samples after a PGM header, when there is one)
// hold ink: a page drawn blank, or not drawn at all, holds none.
bool HasInk(const std::string& drawn) {
    size_t start = 0;
    if (drawn.rfind("P5", 0) == 0) {
        // "P5", width, height and maximum, each after white space.
        for (int fields = 0; fields < 4 && start < drawn.size(); ++fields) {
            while (start < drawn.size() && std::isspace(static_cast<unsigned char>(drawn[start])))
                ++start;
            while (start < drawn.size() && !std::isspace(static_cast<unsigned char>(drawn[start])))
                ++start;
        }
        ++start;
    }
    return std::any_of(drawn.begin() + static_cast<std::ptrdiff_t>(std::min(start, drawn.size())),
                       drawn.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// Documents the reader takes as they are, where a linearized file needs
// objects of their own: a page tree whose root is the one page (a page
// whose /Parent names a tree node the catalog does not, from which it
// inherits its resources), and a catalog written into the trailer over a
// tree whose kid is written in /Kids. Every way of saving writes them, and
// the copy is drawn as the original is, with the frame the page draws: by
// the converter's renderer, and by pdftoppm where it reads the original
// (it reads no catalog written into the trailer). A linearized copy has an
// indirect catalog over an indirect tree root above the page, keeps what
// the page inherited, and pdftoppm draws it.
TEST(RepairedFileSaveTest, RootPageAndDirectCatalog) {
    ASSERT_TRUE(test::HaveCommand("pdftoppm"))
        << "pdftoppm is not installed (scripts/install-deps.sh installs poppler-utils)";
    struct Case {
        const char* name;
        std::string bytes;
        bool pdftoppm_reads;
    };
    std::vector<Case> cases;
    {
        test::PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 3 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ProcSet [/PDF] >> >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
        b.AddStream("", "10 10 180 180 re S");
        b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
        cases.push_back({"root page", b.Build().bytes, true});
    }
    {
        test::PdfBuilder b;
        b.AddObject("<< /Kids [<< /Parent 1 0 R /Contents [2 0 R] >>] /Resources << /ProcSet "
                    "[/PDF] >> /MediaBox [0 0 200 200] >>");
        b.AddStream("", "10 10 180 180 re S");
        b.SetTrailer("/Root", "<< /Pages 1 0 R >>");
        cases.push_back({"direct catalog", b.Build().bytes, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ours = DrawnByUs(c.bytes);
        ASSERT_TRUE(HasInk(ours));
        const std::string drawn = Drawn(c.bytes);
        ASSERT_EQ(HasInk(drawn), c.pdftoppm_reads);
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(mode.name);
            auto doc = Open(c.bytes);
            std::string out;
            ASSERT_NO_THROW(out = SaveAs(*doc, mode.flags));
            EXPECT_TRUE(DrawnByUs(out) == ours);
            if (c.pdftoppm_reads) {
                EXPECT_TRUE(Drawn(out) == drawn);
            }
            if (!(mode.flags & e_save_linearized))
                continue;
            EXPECT_TRUE(HasInk(Drawn(out)));
            const test::QpdfResult check = test::QpdfCheckLinearization(out);
            EXPECT_EQ(check.exit_code, 0) << check.output;
            auto after = Open(out);
            EXPECT_FALSE(after->GetImpl().IsXRefRebuilt());
            Obj* root = after->GetImpl().GetTrailer()->FindObj(Names::e_Root);
            ASSERT_TRUE(root && root->IsIndirect());
            Obj* tree = root->FindObj(Names::e_Pages);
            ASSERT_TRUE(tree && tree->IsIndirect());
            Obj* kids = tree->FindObj(Names::e_Kids);
            ASSERT_TRUE(kids && kids->IsArray() && kids->Size() == 1);
            Obj* page = kids->GetAt(0);
            ASSERT_TRUE(page->IsIndirect());
            EXPECT_EQ(page->FindObj(Names::e_Parent)->GetObjNum(), tree->GetObjNum());
            Obj* resources = page->FindObj(Names::e_Resources);
            ASSERT_TRUE(resources && resources->IsDict());
            EXPECT_NE(resources->FindObj("ProcSet"), nullptr);
        }
    }
}

// Page tree roots without /Kids that are no page: an empty tree whose root
// has /Count 0 and no /Kids, a catalog that is its own /Pages, and roots
// that do not say they are a page, however much they look like one (what a
// page has, with or without /Count). The document has no pages, for the
// converter as for pdftoppm (which draws nothing of it), and no way of
// saving gives it one: a linearized save is refused as such, the other
// copies have no pages either.
TEST(RepairedFileSaveTest, RootsWithoutKidsThatAreNoPages) {
    ASSERT_TRUE(test::HaveCommand("pdftoppm"))
        << "pdftoppm is not installed (scripts/install-deps.sh installs poppler-utils)";
    struct Case {
        const char* name;
        std::string catalog;
        std::vector<std::string> objects;  // 2 on
        std::string content;               // when not empty, a stream after them
    };
    const std::string page_keys = "/MediaBox [0 0 200 200] /Contents 3 0 R";
    const std::string square = "10 10 180 180 re f";
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const Case cases[] = {
        {"empty tree", catalog, {"<< /Type /Pages /Count 0 >>"}, ""},
        {"catalog as its own tree", "<< /Type /Catalog /Pages 1 0 R >>", {}, ""},
        {"catalog without /Type as its own tree", "<< /Pages 1 0 R /PageMode /UseNone >>", {}, ""},
        {"root without /Type with page keys", catalog, {"<< " + page_keys + " >>"}, square},
        {"root without /Type with page keys and /Count", catalog,
         {"<< /Count 1 " + page_keys + " >>"}, square},
        {"root without /Type with resources", catalog, {"<< /Resources << >> >>"}, ""},
        {"root of /Type /Pages with page keys", catalog, {"<< /Type /Pages " + page_keys + " >>"},
         square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PdfBuilder b;
        b.AddObject(c.catalog);
        for (const std::string& object : c.objects)
            b.AddObject(object);
        if (!c.content.empty())
            b.AddStream("", c.content);
        b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
        const std::string original = b.Build().bytes;
        ASSERT_EQ(PDF::PDFDoc(Open(original)).GetPageCount(), 0);
        EXPECT_FALSE(HasInk(Drawn(original)));
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(mode.name);
            auto doc = Open(original);
            if (mode.flags & e_save_linearized) {
                try {
                    SaveAs(*doc, mode.flags);
                    ADD_FAILURE() << "a document without pages was linearized";
                } catch (const Common::Exception& e) {
                    EXPECT_EQ(e.GetMessage(), "An error occurred during linearization: The "
                                              "document contains no pages.");
                }
                continue;
            }
            EXPECT_EQ(PDF::PDFDoc(Open(SaveAs(*doc, mode.flags))).GetPageCount(), 0);
        }
    }
}

// A kid that says it is a page and has /Kids of its own (naming a smaller
// page) is a page, as the converter, pdftoppm and mutool read it. Every way
// of saving keeps it the one page, with what it holds (its media box
// first): the copy is drawn as the original is, by the converter's renderer
// and by pdftoppm. (qpdf reads the page under it instead; a linearized copy
// describes the page the others read.)
TEST(RepairedFileSaveTest, AKidThatIsAPageWithKidsOfItsOwn) {
    ASSERT_TRUE(test::HaveCommand("pdftoppm"))
        << "pdftoppm is not installed (scripts/install-deps.sh installs poppler-utils)";
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /Kids [4 0 R] /MediaBox [0 0 200 200] "
                "/Contents 5 0 R >>");
    b.AddObject("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>");
    b.AddStream("", "10 10 80 80 re f");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    const std::string original = b.Build().bytes;
    const std::string ours = DrawnByUs(original);
    ASSERT_TRUE(HasInk(ours));
    const std::string drawn = Drawn(original);
    ASSERT_TRUE(HasInk(drawn));
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto doc = Open(original);
        std::string out;
        ASSERT_NO_THROW(out = SaveAs(*doc, mode.flags));
        EXPECT_TRUE(DrawnByUs(out) == ours);
        EXPECT_TRUE(Drawn(out) == drawn);
        auto after = Open(out);
        const std::vector<Obj*> pages =
            CollectPages(after->GetImpl().GetRoot()->FindObj(Names::e_Pages));
        ASSERT_EQ(pages.size(), 1u);
        Obj* box = pages[0]->FindObj(Names::e_MediaBox);
        ASSERT_TRUE(box && box->IsArray() && box->Size() == 4);
        EXPECT_EQ(box->GetAt(2)->GetNumber(), 200);
    }
}

} // namespace
} // namespace vqz::SDF::testing
