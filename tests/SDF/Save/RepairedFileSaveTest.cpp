// Saving files that open only through repair or that are unusual but valid,
// in every way of saving: a file cut short inside a stream's data, an object
// stream of many nulls, a page tree whose root is a page, a catalog written
// into the trailer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// pdftoppm's drawing of page 1 (its messages left out), or "" when it
// draws none.
std::string Drawn(const std::string& bytes) {
    const test::QpdfResult drawn = test::RunOnPdfBytes(
        "sh -c 'pdftoppm -r 20 -f 1 -l 1 \"$0\" 2>/dev/null'", bytes);
    return drawn.exit_code == 0 ? drawn.output : std::string();
}

// Documents the reader takes as they are, where a linearized file needs
// objects of their own: a page tree whose root is the one page (a page
// whose /Parent names a tree node the catalog does not, from which it
// inherits its resources), and a catalog written into the trailer over a
// tree whose kid is written in /Kids. Every way of saving writes them; a
// linearized copy has an indirect catalog over an indirect tree root above
// the page, keeps what the page inherited, and is drawn by pdftoppm as the
// original is (which pdftoppm does not draw when its catalog is direct).
TEST(RepairedFileSaveTest, RootPageAndDirectCatalog) {
    ASSERT_TRUE(test::HaveCommand("pdftoppm"))
        << "pdftoppm is not installed (scripts/install-deps.sh installs poppler-utils)";
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    {
        test::PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 3 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ProcSet [/PDF] >> >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
        b.AddStream("", "10 10 180 180 re S");
        b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
        cases.push_back({"root page", b.Build().bytes});
    }
    {
        test::PdfBuilder b;
        b.AddObject("<< /Kids [<< /Parent 1 0 R /Contents [2 0 R] >>] /Resources << /ProcSet "
                    "[/PDF] >> /MediaBox [0 0 200 200] >>");
        b.AddStream("", "10 10 180 180 re S");
        b.SetTrailer("/Root", "<< /Pages 1 0 R >>");
        cases.push_back({"direct catalog", b.Build().bytes});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string drawn = Drawn(c.bytes);
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(mode.name);
            auto doc = Open(c.bytes);
            std::string out;
            ASSERT_NO_THROW(out = SaveAs(*doc, mode.flags));
            if (!(mode.flags & e_save_linearized)) {
                EXPECT_TRUE(Drawn(out) == drawn);
                continue;
            }
            const std::string copy = Drawn(out);
            EXPECT_FALSE(copy.empty());
            EXPECT_TRUE(drawn.empty() || copy == drawn);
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

} // namespace
} // namespace vqz::SDF::testing
