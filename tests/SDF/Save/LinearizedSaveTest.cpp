// Linearized saving: the order and numbers of the objects, the first-page
// section, the trailers and the hint tables (checked by qpdf when it is
// installed), and failures.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PDF/PDFDoc.h"
#include "SDF/Save/HintTableWriter.h"
#include "SDF/Save/LinearizationPlanner.h"
#include "SDF/Save/PageTreeWalk.h"
#include "SaveTestUtil.h"
#include "support/TestFiles.h"

namespace vqz::SDF::testing {
namespace {

// Three pages under a tree node that holds their /MediaBox; page 1 has a
// thumbnail; font 6 is used by every page, font 13 by pages 2 and 3 only;
// an outline item points at page 2; object 14 is unreachable.
std::string ThreePageFile() {
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R >> >> "
                "/Contents 7 0 R /Thumb 12 0 R >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R /F2 13 0 R >> >> "
                "/Contents 8 0 R >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R /F2 13 0 R >> >> "
                "/Contents 9 0 R >>");
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 3; ++i)
        b.AddStream("", "BT /F1 12 Tf 10 10 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    b.AddObject("<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>");
    b.AddObject("<< /Title (Two) /Parent 10 0 R /Dest [4 0 R /Fit] >>");
    b.AddStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                std::string(1, '\x80'));
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.AddObject("<< /Lost true >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    return b.Build().bytes;
}

std::string Linearize(SDFDoc& doc, uint32_t flags = e_save_linearized) {
    const uint8_t* buf = nullptr;
    size_t size = 0;
    doc.Save(buf, size, flags, nullptr, "%PDF-1.7");
    return std::string(reinterpret_cast<const char*>(buf), size);
}

void ExpectLinearizedByQpdf(const std::string& bytes) {
    const test::QpdfResult result = test::QpdfCheckLinearization(bytes);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("no linearization errors"), std::string::npos) << result.output;
}

// The integer after `key` in the first linearization dictionary.
long long LinValue(const std::string& bytes, const std::string& key) {
    std::smatch m;
    const std::string head = bytes.substr(0, 1024);
    EXPECT_TRUE(std::regex_search(head, m, std::regex(key + " ([0-9]+)"))) << key;
    return m.empty() ? -1 : std::stoll(m[1]);
}

bool IsObjStream(Obj* obj) {
    Obj* type = obj && obj->IsStream() ? obj->FindObj(Names::e_Type) : nullptr;
    return type && type->IsName() && std::string(type->GetName()) == "ObjStm";
}

size_t PageCount(SDFDoc& doc) {
    return CollectPages(doc.GetImpl().GetRoot()->FindObj(Names::e_Pages)).size();
}

// Reads every cross-reference stream of `out` row by row, as a reader other
// than this SDK does: an in-use row's offset starts "N 0 obj", and a
// compressed row's object stream lists the object at the row's index, each
// place of a stream named once. Returns the number of compressed rows.
size_t ExpectXRefStreamRowsPointRight(const std::string& out) {
    auto doc = Open(out);
    DocImpl& impl = doc->GetImpl();
    std::set<std::pair<uint64_t, uint64_t>> places;
    size_t compressed = 0;
    for (uint32_t num = 1; num < impl.GetXRefSize(); ++num) {
        Indirect* entry = impl.GetObj(num);
        if (!entry || entry->GetField1() != Indirect::e_in_use ||
            !IsStreamOfType(entry->GetDirectObj(), "XRef"))
            continue;
        Obj* xref = entry->GetDirectObj();
        const std::string rows = StreamData(xref);
        Obj* w = xref->FindObj(Names::e_W);
        const int w1 = static_cast<int>(w->GetAt(0)->GetNumber());
        const int w2 = static_cast<int>(w->GetAt(1)->GetNumber());
        const int w3 = static_cast<int>(w->GetAt(2)->GetNumber());
        std::vector<uint64_t> nums;
        if (Obj* index = xref->FindObj(Names::e_Index)) {
            for (size_t i = 0; i + 1 < index->Size(); i += 2)
                for (uint64_t n = 0; n < index->GetAt(i + 1)->GetNumber(); ++n)
                    nums.push_back(static_cast<uint64_t>(index->GetAt(i)->GetNumber()) + n);
        } else {
            for (uint64_t n = 0; n < xref->FindObj(Names::e_Size)->GetNumber(); ++n)
                nums.push_back(n);
        }
        const size_t width = static_cast<size_t>(w1 + w2 + w3);
        EXPECT_EQ(rows.size(), nums.size() * width) << "stream " << num;
        auto field = [&](size_t at, int bytes) {
            uint64_t v = 0;
            for (int i = 0; i < bytes; ++i)
                v = (v << 8) | static_cast<uint8_t>(rows[at + static_cast<size_t>(i)]);
            return v;
        };
        for (size_t r = 0; r < nums.size() && (r + 1) * width <= rows.size(); ++r) {
            const size_t at = r * width;
            const uint64_t type = w1 == 0 ? 1 : field(at, w1);
            const uint64_t f2 = field(at + static_cast<size_t>(w1), w2);
            const uint64_t f3 = field(at + static_cast<size_t>(w1 + w2), w3);
            SCOPED_TRACE("object " + std::to_string(nums[r]));
            if (type == 1) {
                EXPECT_EQ(out.compare(f2, std::to_string(nums[r]).size() + 6,
                                      std::to_string(nums[r]) + " 0 obj"),
                          0);
            } else if (type == 2) {
                ++compressed;
                EXPECT_TRUE(places.insert({f2, f3}).second)
                    << "place " << f2 << "/" << f3 << " named twice";
                Obj* stm = impl.GetObj(static_cast<uint32_t>(f2))->GetDirectObj();
                EXPECT_TRUE(IsObjStream(stm));
                if (!IsObjStream(stm))
                    continue;
                std::istringstream header(StreamData(stm));
                uint64_t listed = 0, offset = 0;
                for (uint64_t i = 0; i <= f3; ++i)
                    header >> listed >> offset;
                EXPECT_EQ(listed, nums[r]) << "index " << f3 << " of stream " << f2;
            }
        }
    }
    return compressed;
}

TEST(LinearizedSaveTest, ThreePagesTakeTheExpectedLayout) {
    auto doc = Open(ThreePageFile());
    const std::string out = Linearize(*doc, e_save_linearized | e_save_compatibility);
    ExpectLinearizedByQpdf(out);

    // Main part 1 to 9: page 2 and its content, page 3 and its content, the
    // font of pages 2 and 3, then the thumbnail, the outline tree and the
    // page tree node. First-page section 10 to 15: linearization dictionary,
    // catalog, page 1, its content and the font of every page, hint stream.
    // Object 14 of the input is gone.
    EXPECT_EQ(out.compare(0, 16, "%PDF-1.7\r%\xE2\xE3\xCF\xD3\r\n"), 0);
    EXPECT_EQ(out.compare(16, 13, "10 0 obj\r<</E"), 0);
    EXPECT_EQ(LinValue(out, "/O"), 12);
    EXPECT_EQ(LinValue(out, "/N"), 3);
    EXPECT_EQ(LinValue(out, "/L"), static_cast<long long>(out.size()));
    EXPECT_NE(out.find("xref\r10 6\r"), std::string::npos);
    EXPECT_NE(out.find("xref\r0 10\r"), std::string::npos);

    // The first trailer's startxref is 0; the last one points at the first
    // cross-reference section; /T is the byte before the first main entry.
    const size_t first_xref = out.find("xref\r10 6\r");
    EXPECT_NE(out.find("startxref\r 0\r%%EOF\r"), std::string::npos);
    EXPECT_NE(out.find("startxref\r" + std::to_string(first_xref) + "\r%%EOF\r"),
              std::string::npos);
    const size_t main_xref = out.find("xref\r0 10\r");
    EXPECT_EQ(LinValue(out, "/T"), static_cast<long long>(main_xref + 9));
    EXPECT_EQ(out.find("/Lost"), std::string::npos);

    auto after = Open(out);
    DocImpl& impl = after->GetImpl();
    EXPECT_EQ(PageCount(*after), 3u);
    EXPECT_EQ(impl.GetRoot()->GetObjNum(), 11u);
    EXPECT_TRUE(impl.GetObj(15)->GetDirectObj()->IsStream());
    EXPECT_NE(impl.GetObj(15)->GetDirectObj()->FindObj(Names::e_S), nullptr);
    EXPECT_NE(impl.GetObj(15)->GetDirectObj()->FindObj(Names::e_O), nullptr);
    EXPECT_NE(impl.GetObj(15)->GetDirectObj()->FindObj(Names::e_T), nullptr);
    const std::vector<Obj*> pages = CollectPages(impl.GetRoot()->FindObj(Names::e_Pages));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]->GetObjNum(), 12u);
    EXPECT_EQ(pages[1]->GetObjNum(), 1u);
    EXPECT_EQ(pages[2]->GetObjNum(), 3u);
    // The inherited /MediaBox went down to every page.
    for (Obj* page : pages) {
        Obj* box = page->FindObj(Names::e_MediaBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetDirectObj()->GetAt(3)->GetNumber(), 400);
    }
    EXPECT_EQ(impl.GetObj(9)->FindObj(Names::e_MediaBox), nullptr);
    // Every object has generation 0.
    for (size_t i = 1; i < impl.GetXRefSize(); ++i)
        EXPECT_EQ(impl.GetObj(static_cast<uint32_t>(i))->GetGenNum(), 0) << i;
}

TEST(LinearizedSaveTest, ObjectStreamsHoldEachPartsObjects) {
    auto doc = Open(ThreePageFile());
    const std::string out = Linearize(*doc);
    ExpectLinearizedByQpdf(out);
    EXPECT_EQ(out.compare(0, 8, "%PDF-1.7"), 0);
    EXPECT_EQ(LinValue(out, "/L"), static_cast<long long>(out.size()));
    // Main part 1 to 11: page 2 and its content, page 3 and its content, the
    // object stream of the shared part (font 13), the thumbnail and the
    // outline tree on their own, the tail's object stream (the page tree
    // node), then the two objects packed there. First-page section 12 to
    // 20: linearization dictionary, catalog, page 1, its content, the first
    // page's object stream (font 6), the hint stream, the main and the first
    // cross-reference streams, then font 6.
    EXPECT_EQ(LinValue(out, "/O"), 14);
    const size_t first_stream = out.find("19 0 obj\r<<");
    const size_t main_stream = out.rfind("18 0 obj\r<<");
    ASSERT_NE(first_stream, std::string::npos);
    ASSERT_NE(main_stream, std::string::npos);
    EXPECT_LT(first_stream, 200u);
    EXPECT_NE(out.find("startxref\r" + std::to_string(first_stream) + "\r%%EOF\r"),
              std::string::npos);
    EXPECT_EQ(LinValue(out, "/T"), static_cast<long long>(main_stream - 1));
    EXPECT_EQ(out.find("\rxref\r"), std::string::npos);
    // Three objects packed, each listed at its own index.
    EXPECT_EQ(ExpectXRefStreamRowsPointRight(out), 3u);

    auto after = Open(out);
    DocImpl& impl = after->GetImpl();
    EXPECT_EQ(PageCount(*after), 3u);
    EXPECT_EQ(impl.GetXRefSize(), 21u);
    EXPECT_NE(impl.GetObj(17)->GetDirectObj()->FindObj(Names::e_S), nullptr);
    for (uint32_t num : {5u, 9u, 16u})
        EXPECT_TRUE(IsObjStream(impl.GetObj(num)->GetDirectObj())) << num;
    for (uint32_t num : {10u, 11u, 20u})
        EXPECT_EQ(impl.GetObj(num)->GetField1(), Indirect::e_compressed) << num;
    EXPECT_TRUE(IsDictOfType(impl.GetObj(20)->GetDirectObj(), "Font"));
    EXPECT_TRUE(IsDictOfType(impl.GetObj(11)->GetDirectObj(), "Pages"));
    // The thumbnail and the outline items are objects of their own.
    for (uint32_t num : {6u, 7u, 8u})
        EXPECT_EQ(impl.GetObj(num)->GetField1(), Indirect::e_in_use) << num;
}

// Many annotations: more than 100 objects of one part fill two object
// streams; a further page's own objects get a stream of their part.
TEST(LinearizedSaveTest, ObjectStreamsHoldAtMostAHundredObjects) {
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    std::string first_annots, second_annots;
    for (int i = 0; i < 150; ++i)
        first_annots += test::PdfBuilder::Ref(7 + i) + " ";
    for (int i = 150; i < 153; ++i)
        second_annots += test::PdfBuilder::Ref(7 + i) + " ";
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Annots [" +
                first_annots + "] >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Annots [" +
                second_annots + "] >>");
    b.AddStream("", "0 0 m 100 100 l S");
    b.AddStream("", "0 0 m 50 50 l S");
    for (int i = 0; i < 153; ++i)
        b.AddObject("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /NM (a" +
                    std::to_string(i) + ") >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    auto doc = Open(b.Build().bytes);
    const std::string out = Linearize(*doc);
    ExpectLinearizedByQpdf(out);

    auto after = Open(out);
    DocImpl& impl = after->GetImpl();
    size_t streams = 0, compressed = 0;
    for (size_t i = 1; i < impl.GetXRefSize(); ++i) {
        Indirect* entry = impl.GetObj(static_cast<uint32_t>(i));
        if (entry->GetField1() == Indirect::e_compressed) {
            ++compressed;
            continue;
        }
        Obj* obj = entry->GetDirectObj();
        if (IsObjStream(obj)) {
            ++streams;
            EXPECT_LE(obj->FindObj(Names::e_N)->GetNumber(), 100);
        }
    }
    // Page 1's 150 annotations (two streams), page 2's three, the page tree
    // node.
    EXPECT_EQ(streams, 4u);
    EXPECT_EQ(compressed, 154u);
    EXPECT_EQ(ExpectXRefStreamRowsPointRight(out), 154u);
    const std::vector<Obj*> pages = CollectPages(impl.GetRoot()->FindObj(Names::e_Pages));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->FindObj(Names::e_Annots)->GetDirectObj()->Size(), 150u);
    Obj* last = pages[1]->FindObj(Names::e_Annots)->GetDirectObj()->GetAt(2)->GetDirectObj();
    Obj* name = last->FindObj(Names::e_NM)->GetDirectObj();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name->GetBuffer()), name->Size()), "a152");
}

// A page whose resources sit in several packed objects (fonts, a colour
// space, a graphics state) is drawn by another reader exactly as before the
// save: each object is found at its own place in its object stream.
TEST(LinearizedSaveTest, PackedResourcesAreDrawnByAnotherReader) {
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                "/Resources 5 0 R >>");
    b.AddStream("", "/CS0 cs 1 0 0 sc 10 10 100 80 re f /GS0 gs 0 1 0 sc 60 40 200 120 re f "
                    "BT /F1 24 Tf 0 0 1 sc 20 150 Td (Packed) Tj /F2 18 Tf (Fonts) Tj ET");
    b.AddObject("<< /Font << /F1 6 0 R /F2 7 0 R >> /ColorSpace << /CS0 8 0 R >> "
                "/ExtGState << /GS0 9 0 R >> >>");
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.AddObject("[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
    b.AddObject("<< /Type /ExtGState /CA 0.5 /ca 0.5 >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    const std::string original = b.Build().bytes;
    auto doc = Open(original);
    const std::string out = Linearize(*doc);
    ExpectLinearizedByQpdf(out);
    EXPECT_GE(ExpectXRefStreamRowsPointRight(out), 5u);
    const std::string before = DrawnByPdftoppm(original, 20);
    EXPECT_EQ(DrawnByPdftoppm(out, 20), before);
}

// The named-destination hint table (/E of the hint stream) gives the first
// object of the destination name tree, where it starts (as if the hint
// stream were absent), the tree's object count and byte length.
TEST(LinearizedSaveTest, NamedDestinationHintTable) {
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R /Names 5 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.AddObject("<< /Dests 6 0 R >>");
    b.AddObject("<< /Names [(a) 7 0 R (b) 8 0 R] >>");
    b.AddObject("[3 0 R /Fit]");
    b.AddObject("<< /D [4 0 R /XYZ 0 0 0] >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    for (uint32_t flags : {uint32_t{e_save_linearized}, uint32_t{e_save_linearized |
                                                                   e_save_compatibility}}) {
        SCOPED_TRACE(flags);
        auto doc = Open(b.Build().bytes);
        const std::string out = Linearize(*doc, flags);
        ExpectLinearizedByQpdf(out);
        std::smatch m;
        const std::string head = out.substr(0, 1024);
        ASSERT_TRUE(std::regex_search(head, m, std::regex("/H \\[ ([0-9]+) ([0-9]+) \\]")));
        const size_t hint_offset = std::stoul(m[1]), hint_length = std::stoul(m[2]);
        auto after = Open(out);
        DocImpl& impl = after->GetImpl();
        Obj* hint = nullptr;
        for (size_t i = 1; i < impl.GetXRefSize() && !hint; ++i) {
            Indirect* entry = impl.GetObj(static_cast<uint32_t>(i));
            if (entry->GetField1() == Indirect::e_in_use && entry->GetOffset() == hint_offset)
                hint = entry;
        }
        ASSERT_NE(hint, nullptr);
        Obj* table_at = hint->GetDirectObj()->FindObj(Names::e_E);
        ASSERT_NE(table_at, nullptr);
        const std::string tables = StreamData(hint);
        const size_t at = static_cast<size_t>(table_at->GetNumber());
        ASSERT_LE(at + 16, tables.size());
        auto field = [&](size_t i) {
            uint32_t v = 0;
            for (size_t k = 0; k < 4; ++k)
                v = (v << 8) | static_cast<uint8_t>(tables[at + 4 * i + k]);
            return v;
        };
        const uint32_t first = field(0);
        EXPECT_EQ(field(2), 3u); // the tree node and the two destinations
        const std::string obj_start = std::to_string(first) + " 0 obj";
        const size_t real = field(1) + hint_length;
        ASSERT_LT(real, out.size());
        EXPECT_EQ(out.compare(real, obj_start.size(), obj_start), 0);
        EXPECT_NE(out.find("/Names", real), std::string::npos);
        // The three objects follow one another: the length ends after the
        // third one's "endobj".
        const size_t end = real + field(3);
        EXPECT_EQ(out.compare(end - 7, 7, "endobj\r"), 0);
        // The destinations still lead to the pages.
        Obj* tree = impl.GetRoot()->FindObj(Names::e_Names)->GetDirectObj()->FindObj(
            Names::e_Dests)->GetDirectObj();
        EXPECT_EQ(tree->FindObj(Names::e_Names)->GetDirectObj()->Size(), 4u);
    }
}

TEST(LinearizedSaveTest, SavedDocumentReadsFromTheOutputAndSavesAgain) {
    auto doc = Open(ThreePageFile());
    const std::string out = Linearize(*doc, e_save_linearized | e_save_compatibility);
    ExpectLinearizedByQpdf(out);
    // The document itself now reads the linearized file: a second linearized
    // save of it is linearized too, and a plain save is clean.
    EXPECT_EQ(PageCount(*doc), 3u);
    const std::string again = Linearize(*doc);
    ExpectLinearizedByQpdf(again);
    EXPECT_EQ(LinValue(again, "/L"), static_cast<long long>(again.size()));
    ExpectQpdfClean(Save(*doc, e_save_remove_unused));
}

TEST(LinearizedSaveTest, SavesToAPath) {
    test::ScratchDir dir;
    const std::string path = dir.File("linear.pdf");
    auto doc = Open(ThreePageFile());
    doc->Save(UString(path.c_str()), e_save_linearized, nullptr, "%PDF-1.6");
    const std::string out = test::ReadFileBytes(path);
    EXPECT_EQ(out.compare(0, 8, "%PDF-1.6"), 0);
    EXPECT_EQ(LinValue(out, "/L"), static_cast<long long>(out.size()));
    ExpectLinearizedByQpdf(out);
    EXPECT_EQ(PageCount(*doc), 3u);
}

TEST(LinearizedSaveTest, OnePageWithoutMediaBoxAndOutlinesFirst) {
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R /PageMode /UseOutlines /Outlines "
                "4 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R >>");
    b.AddObject("<< /Type /Outlines /Count 0 >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    auto doc = Open(b.Build().bytes);
    const std::string out = Linearize(*doc);
    ExpectLinearizedByQpdf(out);
    auto after = Open(out);
    Obj* page = CollectPages(after->GetImpl().GetRoot()->FindObj(Names::e_Pages)).at(0);
    Obj* box = page->FindObj(Names::e_MediaBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetAt(2)->GetNumber(), 612);
    EXPECT_EQ(box->GetAt(3)->GetNumber(), 792);
    EXPECT_NE(page->FindObj(Names::e_Resources), nullptr);
}

// An outline tree written directly into the catalog, whose items name an
// object that is null as their /Parent, and a page whose resources name
// another: dictionary entries whose value is null are no entries, so those
// objects are no objects of the page or of the outlines; a null object that
// is an item of the page's array is one of the page's. The hint tables
// count the page's and the outlines' objects as another reader finds them,
// whether the outlines go with page 1 or at the end.
TEST(LinearizedSaveTest, NullObjectsAreCountedNeitherForThePageNorForTheOutlines) {
    for (const char* mode : {"/PageMode /UseOutlines", ""}) {
        test::PdfBuilder b;
        b.AddObject(std::string("<< /Type /Catalog /Pages 2 0 R ") + mode +
                    " /Outlines << /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >> >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 8 0 R >> >> "
                    "/Nulls [null 9 0 R] >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R >>");
        b.AddObject("<< /Title (One) /Parent 7 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>");
        b.AddObject("<< /Title (Two) /Parent 7 0 R /Prev 5 0 R /Dest [4 0 R /Fit] >>");
        b.AddObject("null");
        b.AddObject("null");
        b.AddObject("null");
        b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
        const std::string original = b.Build().bytes;
        for (uint32_t flags :
             {uint32_t{e_save_linearized}, uint32_t{e_save_linearized | e_save_compatibility}}) {
            SCOPED_TRACE(std::string(mode) + ", flags " + std::to_string(flags));
            auto doc = Open(original);
            ExpectLinearizedByQpdf(Linearize(*doc, flags));
        }
    }
}

// Each page draws an image whose colour space its thumbnail uses too. The
// page meets the colour space first (/Resources comes before /Thumb): it is
// one of the page's own objects, in its part and its count, not the
// thumbnail's, on page 1 and on the further pages alike.
TEST(LinearizedSaveTest, ObjectsAPageSharesWithItsThumbnailAreThePages) {
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 16 16] >>");
    // Per page, from 5 on: colour space, image, its /Length, thumbnail,
    // content.
    for (int page = 0; page < 2; ++page) {
        const int base = 5 + 5 * page;
        b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im " +
                    test::PdfBuilder::Ref(base + 1) + " >> >> /Contents " +
                    test::PdfBuilder::Ref(base + 4) + " /Thumb " +
                    test::PdfBuilder::Ref(base + 3) + " >>");
    }
    for (int page = 0; page < 2; ++page) {
        const std::string cs = " /ColorSpace " + test::PdfBuilder::Ref(5 + 5 * page);
        b.AddObject("[/CalGray << /WhitePoint [0.9505 1 1.089] >>]");
        test::StreamOptions length;
        length.indirect_length = true;
        b.AddStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8" + cs,
                    std::string(1, '\x80'), length);
        b.AddStream("/Width 1 /Height 1 /BitsPerComponent 8" + cs, std::string(1, '\x40'));
        b.AddStream("", "16 0 0 16 0 0 cm /Im Do");
    }
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    const std::string original = b.Build().bytes;
    for (uint32_t flags :
         {uint32_t{e_save_linearized}, uint32_t{e_save_linearized | e_save_compatibility}}) {
        SCOPED_TRACE(flags);
        auto doc = Open(original);
        const std::string out = Linearize(*doc, flags);
        ExpectLinearizedByQpdf(out);
        EXPECT_EQ(DrawnByPdftoppm(out, 72), DrawnByPdftoppm(original, 72));
    }
}

// Three pages, where something else names page 2 (object 5), whose /Type
// does not say it is a page: the document-level /OpenAction, an annotation
// of page 1, an outline item. Page 2 is a page of the tree all the same:
// it and what it draws are its part, not the part of what names it (page
// 2 is not written among the objects of page 1, let alone into one of its
// object streams). Readers that go by /Type find /Page in the copy.
TEST(LinearizedSaveTest, APageIsInItsPartWhateverNamesIt) {
    struct Case {
        const char* name;
        std::string catalog, page1, page2_type;
        std::vector<std::string> objects;  // 9 on
    };
    const Case cases[] = {
        {"open action", "/OpenAction 9 0 R", "", "/Type /Template", {"[5 0 R /Fit]"}},
        {"annotation of page 1", "", "/Annots [9 0 R]", "/Type (Page)",
         {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /Fit] >>"}},
        {"outline item", "/Outlines 9 0 R", "", "/Type /Pages",
         {"<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
          "<< /Title (two) /Parent 9 0 R /Dest [5 0 R /Fit] >>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 2 0 R " + c.catalog + " >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /MediaBox [0 0 200 200] "
                    ">>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + c.page1 + " >>");
        b.AddStream("", "0 0 m 100 100 l S");
        b.AddObject("<< " + c.page2_type + " /Parent 2 0 R /Contents 6 0 R >>");
        b.AddStream("", "0 100 m 100 0 l S");
        b.AddObject("<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
        b.AddStream("", "10 10 180 180 re S");
        for (const std::string& object : c.objects)
            b.AddObject(object);
        b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
        const std::string original = b.Build().bytes;
        for (uint32_t flags :
             {uint32_t{e_save_linearized}, uint32_t{e_save_linearized | e_save_compatibility}}) {
            SCOPED_TRACE(flags);
            auto doc = Open(original);
            const std::string out = Linearize(*doc, flags);
            ExpectLinearizedByQpdf(out);
            auto after = Open(out);
            const std::vector<Obj*> pages =
                CollectPages(after->GetImpl().GetRoot()->FindObj(Names::e_Pages));
            ASSERT_EQ(pages.size(), 3u);
            EXPECT_TRUE(IsDictOfType(pages[1]->GetDirectObj(), "Page"));
            EXPECT_EQ(StreamData(pages[1]->FindObj(Names::e_Contents)), "0 100 m 100 0 l S");
        }
    }
}

TEST(LinearizedSaveTest, FailuresAreReportedAndLeaveTheDocumentUsable) {
    // No pages.
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    auto empty = Open(b.Build().bytes);
    try {
        Linearize(*empty);
        ADD_FAILURE() << "a document without pages was linearized";
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "An error occurred during linearization: The "
                                  "document contains no pages.");
        EXPECT_EQ(e.GetConditionalExpression(), "!exception_during_lin");
    }
    EXPECT_THROW(empty->LinO(), Common::Exception);

    // A reachable object that cannot be loaded fails the save; the document
    // still reads its input and saves plainly where the object is not
    // needed.
    auto broken = Open(UnloadableObjectFile(true, "0 0 m 10 10 l S"));
    try {
        Linearize(*broken);
        ADD_FAILURE() << "an unloadable object was linearized away";
    } catch (const Common::Exception& e) {
        EXPECT_NE(e.GetMessage().find("An error occurred during linearization: Object 5 could "
                                      "not be loaded"),
                  std::string::npos)
            << e.GetMessage();
    }
    EXPECT_EQ(StreamData(broken->GetImpl().GetObj(4)), "0 0 m 10 10 l S");
}

TEST(LinearizedSaveTest, EncryptedDocumentStaysEncrypted) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    const std::string encrypted = test::QpdfEncrypt(ThreePageFile(), "128 --use-aes=y", "disable");
    auto doc = Open(encrypted, "user");
    const std::string out = Linearize(*doc);
    const test::QpdfResult result = test::QpdfCheckLinearization(out, "user");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    auto after = Open(out, "user");
    EXPECT_EQ(PageCount(*after), 3u);
    EXPECT_NE(StreamData(CollectPages(after->GetImpl().GetRoot()->FindObj(Names::e_Pages))
                             .at(1)
                             ->FindObj(Names::e_Contents))
                  .find("(Page 2)"),
              std::string::npos);
}

// A form made and linearized by qpdf with AES-256 and object streams,
// whose two empty streams (a content stream of page 1 and an appearance)
// hold no bytes at all, not even the vector: saved linearized, again and
// again, every stream is measured as it is written (with its vector and
// padding) and the copies stay sound and draw alike.
TEST(LinearizedSaveTest, EncryptedFormWithEmptyStreamsSavesAgainAndAgain) {
    const std::string original =
        test::ReadFileBytes(test::DataPath("SDF/Save/aes256-form-linearized.pdf"));
    const std::string drawn = DrawnByPdftoppm(original, 20);
    for (uint32_t flags : {uint32_t{e_save_linearized},
                           uint32_t{e_save_linearized | e_save_compatibility}, uint32_t{0},
                           uint32_t{e_save_compatibility}}) {
        SCOPED_TRACE(flags);
        std::string bytes = original;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            auto doc = Open(bytes);
            Touch(*doc);
            bytes = Linearize(*doc, flags);
            ExpectQpdfClean(bytes);
            if (flags & e_save_linearized) {
                const test::QpdfResult result = test::QpdfCheckLinearization(bytes);
                EXPECT_EQ(result.exit_code, 0) << result.output;
            }
            EXPECT_EQ(DrawnByPdftoppm(bytes, 20), drawn);
            auto after = Open(bytes);
            Obj* page = CollectPages(after->GetImpl().GetRoot()->FindObj(Names::e_Pages)).at(0);
            Obj* contents = page->FindObj(Names::e_Contents);
            ASSERT_TRUE(contents && contents->IsArray() && contents->Size() == 2);
            EXPECT_EQ(StreamData(contents->GetAt(0)), "");
            EXPECT_EQ(StreamData(contents->GetAt(1)), "0 0 1 rg 20 20 80 80 re f");
        }
    }
}

// A /Kids entry naming object 0, the slot that holds the trailer: it is
// passed over as null, and the trailer stays whole.
TEST(LinearizedSaveTest, KidNamingObjectZeroLeavesTheTrailer) {
    test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [0 9 R 3 0 R] /Count 2 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    b.SetTrailer("/Info", "<< /Title (kept) >>");
    auto doc = Open(b.Build().bytes);
    const std::string out = Linearize(*doc);
    auto after = Open(out);
    EXPECT_FALSE(after->GetImpl().IsXRefRebuilt());
    EXPECT_EQ(PageCount(*after), 1u);
    EXPECT_EQ(StringOf(after->GetImpl().GetTrailer()->FindObj(Names::e_Info)->FindObj("Title")),
              "kept");
}

TEST(LinearizedSaveTest, HintBitWidths) {
    struct Case {
        uint64_t lo, hi;
        uint32_t bits;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{7, 7, 0}, Case{0, 1, 1}, Case{0, 2, 2}, Case{0, 3, 2},
                          Case{0, 4, 3}, Case{10, 18, 4}, Case{0, 0xFFFFFFFFull, 32}})
        EXPECT_EQ(HintTableWriter::BitWidth(c.lo, c.hi), c.bits) << c.lo << ".." << c.hi;

    // Equal pages take no bits for their object counts; each list still
    // ends on a byte boundary.
    HintData data;
    data.page_objects = {2, 2};
    data.page_lengths = {100, 103};
    data.page_shared_ids = {{}, {0}};
    data.first_page_entries = 2;
    data.shared_lengths = {60, 40};
    const HintTables tables = HintTableWriter::Write(data);
    // Header 36 bytes; lengths (2 bits each) 1 byte; counts 1; identifiers
    // 1; fractions 1; content lengths 1.
    EXPECT_EQ(tables.shared_table, 41u);
    EXPECT_EQ(tables.bytes[8], 0); // bits for the object-count difference
    EXPECT_EQ(tables.bytes[9], 0);
    EXPECT_EQ(tables.bytes[15], 2);    // bits for the page-length difference
    EXPECT_EQ(tables.bytes[36], 0x30); // 0 and 3 in two bits each
    EXPECT_FALSE(tables.has_outlines);
}

// A sample of the corpus: every document that opens without a password and
// has pages is linearized; the output passes qpdf's linearization check and
// has the same pages. The one refusal allowed is that of a document in
// which the reader finds no page, for that reason.
// The sample covers 20 files.
TEST(LinearizedSaveTest, CorpusSample) {
    FOLIAN_REQUIRE_CORPUS();
    const std::vector<std::string> files = test::CorpusFiles();
    size_t linearized = 0, refused = 0;
    for (size_t i = 0; i < files.size(); i += 60) {
        SCOPED_TRACE(files[i]);
        std::unique_ptr<SDFDoc> doc;
        size_t pages = 0;
        int32_t pages_read = 0;
        try {
            const std::string bytes = test::ReadFileBytes(files[i]);
            doc = Open(bytes);
            if (doc->GetImpl().GetSecurityHandler() == nullptr &&
                doc->GetImpl().GetTrailer()->FindObj(Names::e_Encrypt))
                continue; // needs a password
            pages = PageCount(*doc);
            pages_read = PDF::PDFDoc(Open(bytes)).GetPageCount();
        } catch (const Common::Exception&) {
            continue; // not a document we can open
        }
        // Cross-reference streams first; the document then reads the output
        // and is saved again with classic tables.
        for (uint32_t flags :
             {uint32_t{e_save_linearized}, uint32_t{e_save_linearized | e_save_compatibility}}) {
            SCOPED_TRACE(flags);
            std::string out;
            try {
                out = Linearize(*doc, flags);
            } catch (const Common::Exception& e) {
                EXPECT_EQ(pages_read, 0) << "refused: " << e.GetMessage();
                EXPECT_EQ(e.GetMessage(), "An error occurred during linearization: The document "
                                          "contains no pages.");
                std::printf("refused %s: %s\n", files[i].c_str(), e.GetMessage().c_str());
                ++refused;
                break;
            }
            ++linearized;
            ExpectLinearizedByQpdf(out);
            try {
                auto after = Open(out);
                EXPECT_FALSE(after->GetImpl().IsXRefRebuilt());
                // A page listed twice in the tree becomes two pages.
                EXPECT_GE(PageCount(*after), pages);
                EXPECT_EQ(static_cast<long long>(PageCount(*after)), LinValue(out, "/N"));
            } catch (const Common::Exception& e) {
                ADD_FAILURE() << "the output does not read back: " << e.GetMessage();
            }
        }
    }
    std::printf("%zu linearized saves of corpus files, %zu refused\n", linearized, refused);
    EXPECT_GT(linearized, 0u);
}

} // namespace
} // namespace vqz::SDF::testing
