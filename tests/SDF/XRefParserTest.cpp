#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Common/CheckedMath.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefParser.h"
#include "support/PdfBuilder.h"
#include "XRefTestUtil.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;
using test::PdfBuilderOptions;
using test::PdfFile;
using test::XRefOptions;

// Objects 1 (the number 104) and 2 (an array of references to itself and to
// object 1), then a catalog (3) with a page tree of one page.
PdfFile NumbersFile(const XRefOptions& xref, PdfBuilderOptions options = {}) {
    PdfBuilder b(options);
    b.AddObject("104");          // 1
    b.AddObject("[2 0 R 1 0 R]");  // 2
    b.AddSimpleDocument(1);      // 3 catalog, 4 page tree, 5 page
    b.SetXRef(xref);
    return b.Build();
}

// Loads every in-use or compressed object and checks none fails.
void ExpectAllObjectsLoad(DocImpl& doc) {
    for (uint32_t i = 1; i < doc.GetXRefSize(); ++i) {
        Indirect* e = doc.GetObj(i);
        if (!e || e->IsFree())
            continue;
        EXPECT_NE(e->GetDirectObj(), nullptr) << "object " << i;
    }
}

TEST(XRefParserTest, EveryLayoutOpensWithoutRebuild) {
    struct Case {
        const char* name;
        XRefOptions xref;
        bool xref_stream;
    } cases[] = {
        {"table", XRefOptions::Table(), false},
        {"stream", XRefOptions::Stream(), true},
        {"stream with object stream", XRefOptions::Stream({1, 2, 3, 4}), true},
        {"hybrid", XRefOptions::Hybrid({1, 2}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfFile file = NumbersFile(c.xref);
        auto doc = OpenBytes(file.bytes, true);
        EXPECT_FALSE(doc->IsXRefRebuilt());
        EXPECT_EQ(doc->UsesXRefStream(), c.xref_stream);
        EXPECT_EQ(doc->GetHeader(), "%PDF-1.7");
        EXPECT_EQ(doc->GetXRefOffset(), file.startxref);
        ExpectAllObjectsLoad(*doc);
        EXPECT_EQ(NumberOf(*doc, 1), 104);
        Obj* two = doc->GetObj(2);
        ASSERT_TRUE(two->IsArray());
        EXPECT_EQ(two->GetAt(0), two);
        EXPECT_EQ(two->GetAt(1)->GetNumber(), 104);
        EXPECT_EQ(doc->GetRoot(), doc->GetObj(3));
        EXPECT_EQ(doc->GetObj(5)->FindObj(Names::e_Parent), doc->GetObj(4));
    }
}

TEST(XRefParserTest, IncrementalUpdatesKeepTheNewestDefinition) {
    // Three revisions in mixed forms: a table, then a stream with an object
    // stream, then a hybrid file; object 4 is redefined in each.
    PdfBuilder b;
    b.AddSimpleDocument(1);
    b.AddObject("1");  // 4
    b.AddObject("(old)");  // 5
    b.NewRevision();
    b.SetObject(4, "2");
    b.AddObject("6");  // 6
    b.SetXRef(XRefOptions::Stream({4, 6}));
    b.NewRevision();
    b.SetObject(4, "3");
    b.SetObject(5, "(new)");
    b.SetXRef(XRefOptions::Hybrid({5}));
    const PdfFile file = b.Build();

    auto doc = OpenBytes(file.bytes, true);
    EXPECT_FALSE(doc->IsXRefRebuilt());
    ExpectAllObjectsLoad(*doc);
    EXPECT_EQ(NumberOf(*doc, 4), 3);
    EXPECT_EQ(NumberOf(*doc, 6), 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->GetObj(5)->GetBuffer()), 3), "new");
    EXPECT_EQ(doc->GetObj(4)->GetOffset(), file.Offset(4));
}

TEST(XRefParserTest, JunkBeforeTheHeaderShiftsInUseOffsetsOnly) {
    // Offsets in the file count from the header's "%": 100 bytes of junk put
    // before a whole file move every in-use object by 100.
    PdfBuilder b;
    b.AddSimpleDocument(1);
    b.AddObject("104");  // 4
    b.FreeObject(5, 7);
    const PdfFile file = b.Build();
    const std::string junk = std::string(99, 'j') + "\n";
    auto doc = OpenBytes(junk + file.bytes, true);
    EXPECT_FALSE(doc->IsXRefRebuilt());
    for (uint32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(doc->GetObj(i)->GetOffset(), file.Offset(int(i)) + 100);
    EXPECT_EQ(NumberOf(*doc, 4), 104);
    // A free entry keeps the number of the next free object.
    EXPECT_TRUE(doc->GetObj(5)->IsFree());
    EXPECT_EQ(doc->GetObj(5)->GetOffset(), 0u);
    EXPECT_EQ(doc->GetXRefOffset(), file.startxref + 100);

    // Junk before a file whose offsets count from the start of the junk: the
    // table is missed and the rebuild finds the objects where they are.
    PdfBuilderOptions options;
    options.junk_before_header = junk;
    PdfBuilder absolute(options);
    absolute.AddSimpleDocument(1);
    const PdfFile shifted = absolute.Build();
    auto rebuilt = OpenBytes(shifted.bytes, true);
    EXPECT_TRUE(rebuilt->IsXRefRebuilt());
    EXPECT_EQ(rebuilt->GetObj(3)->GetOffset(), shifted.Offset(3));
    EXPECT_EQ(rebuilt->GetRoot(), rebuilt->GetObj(1));
}

// A file with a hand-written cross-reference stream: widths 1 2 1 and
// subsections (0, 3) and (10, 2); object 11 has an unknown type 5.
std::string IndexedXRefStreamFile() {
    std::string f = "%PDF-1.5\n";
    const size_t o1 = f.size();
    f += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const size_t o2 = f.size();
    f += "2 0 obj\n(two)\nendobj\n";
    const size_t o10 = f.size();
    f += "10 0 obj\n10\nendobj\n";
    auto entry = [](int type, size_t field2, int field3) {
        return std::string{char(type), char(field2 >> 8), char(field2 & 0xFF), char(field3)};
    };
    const std::string data = entry(0, 0, 255) + entry(1, o1, 0) + entry(1, o2, 0) +
                             entry(1, o10, 0) + entry(5, 0x4142, 7);
    const size_t xref = f.size();
    f += "12 0 obj\n<< /Type /XRef /Size 12 /W [1 2 1] /Index [0 3 10 2] /Root 1 0 R /Length " +
         std::to_string(data.size()) + " >>\nstream\r\n" + data + "\nendstream\nendobj\n";
    f += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f;
}

TEST(XRefParserTest, StreamSubsectionsFromIndex) {
    auto doc = OpenBytes(IndexedXRefStreamFile());
    EXPECT_FALSE(doc->IsXRefRebuilt());
    ASSERT_EQ(doc->GetXRefSize(), 12u);
    EXPECT_TRUE(doc->GetObj(0)->IsStream());  // the stream is the trailer
    EXPECT_TRUE(doc->GetObj(1)->IsDict());
    EXPECT_TRUE(doc->GetObj(2)->IsString());
    for (uint32_t i = 3; i < 10; ++i)
        EXPECT_EQ(doc->GetObj(i), nullptr) << i;
    EXPECT_EQ(NumberOf(*doc, 10), 10);
    // The unknown type: in use at offset 0, changed; its fields were skipped.
    Indirect* eleven = doc->GetObj(11);
    EXPECT_EQ(eleven->GetField1(), Indirect::e_in_use);
    EXPECT_EQ(eleven->GetOffset(), 0u);
    EXPECT_TRUE(eleven->IsDirty());
    EXPECT_FALSE(doc->GetObj(10)->IsDirty());
}

// A classic file with one table and a trailer, built by hand so that the
// table text can be anything.
std::string ClassicFile(const std::string& table, const std::string& trailer = "<< /Size 3 >>") {
    std::string f = "%PDF-1.4\n1 0 obj\n11\nendobj\n2 0 obj\n22\nendobj\n";
    const size_t xref = f.size();
    f += table + "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f;
}

const char kGoodEntries[] = "0000000000 65535 f\r\n0000000009 00000 n\r\n0000000027 00000 n\r\n";

TEST(XRefParserTest, BrokenSectionsRaiseTheirMessages) {
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"%PDF-1.4\n1 0 obj 1 endobj\n", "PDF startxref not found. The file is not a valid PDF document."},
        // Found only within 1028 bytes of the end.
        {"%PDF-1.4\nstartxref\n9\n" + std::string(1030, ' '),
         "PDF startxref not found. The file is not a valid PDF document."},
        {"%PDF-1.4\nstartxref\n%%EOF\n", "startxref expects a single argument"},
        {ClassicFile("xref\n"), "Could not read the trailer."},
        {ClassicFile("xref\n18446744073709551615 2\n0000000000 65535 f\r\n"), "Bad xref"},
        {ClassicFile("xref\n0 0\n1 2\n0000000009 00000 n\r\n0000000027 00000 n\r\n"), "Bad xref"},
        {ClassicFile("xref\n0 3\n0000000000 65535 f\r\n0000000009 00000 x\r\n"),
         "Cross reference table is corrupt."},
        {ClassicFile("xref\n0 3\n0000000000 65535 f\r\n0000000009 n\r\n"),
         "Cross reference table is corrupt."},
        {ClassicFile(std::string("xref\n0 3\n") + kGoodEntries, "[1 2]"),
         "Operator trailer expects a single dictionary"},
        {ClassicFile(std::string("xref\n0 3\n") + kGoodEntries + "xyz\n"), "Missing trailer."},
        // A table of more entries than the file could hold.
        {ClassicFile(std::string("xref\n0 3\n") + kGoodEntries, "<< /Size 900000000 >>"),
         "Bad xref"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto doc = OpenUnread(c.bytes);
        XRefParser parser(*doc);
        EXPECT_EQ(ThrownMessage([&] { parser.Parse(0); }), c.message);
        // The document itself opens through the rebuild.
        auto opened = OpenBytes(c.bytes);
        EXPECT_TRUE(opened->IsXRefRebuilt());
    }
}

TEST(XRefParserTest, StreamSectionMessages) {
    std::string widths = IndexedXRefStreamFile();
    widths.replace(widths.find("/W [1 2 1]"), 10, "/W [1 2 64]");
    std::string no_stream = IndexedXRefStreamFile();
    no_stream.replace(no_stream.find("stream\r\n"), 6, "strem ");
    std::string odd_index = IndexedXRefStreamFile();
    odd_index.replace(odd_index.find("/Index [0 3 10 2]"), 17, "/Index [0 3 10  ]");
    for (const auto& [bytes, message] : {std::pair{widths, "Bad xref"},
                                         {no_stream, "PDF 1.5 XRef table is not a stream object"}}) {
        auto doc = OpenUnread(bytes);
        XRefParser parser(*doc);
        EXPECT_EQ(ThrownMessage([&] { parser.Parse(0); }), message);
    }
    auto doc = OpenUnread(odd_index);
    XRefParser parser(*doc);
    EXPECT_NE(ThrownMessage([&] { parser.Parse(0); }), "");
}

TEST(XRefParserTest, InUseEntryAtOffsetZeroIsFreeUnlessFirstObject) {
    // The number after the header names the first object (here 1).
    const std::string table = std::string("xref\n0 3\n0000000000 65535 f\r\n") +
                              "0000000000 00000 n\r\n0000000000 00000 n\r\n";
    const std::string file = ClassicFile(table);
    auto doc = OpenUnread(file);
    XRefParser parser(*doc);
    parser.Parse(0);
    EXPECT_EQ(doc->GetFirstObjNum(), 1);
    EXPECT_FALSE(doc->GetObj(1)->IsFree());
    EXPECT_TRUE(doc->GetObj(2)->IsFree());
}

TEST(XRefParserTest, StartXRefSlightlyOff) {
    for (int64_t delta : {-1, 2, 5}) {
        SCOPED_TRACE(delta);
        PdfBuilderOptions options;
        options.startxref_delta = delta;
        const PdfFile file = NumbersFile(XRefOptions::Table(), options);
        auto doc = OpenBytes(file.bytes, true);
        // Before the table only white space is skipped; inside it the table
        // is lost and the rebuild finds every object.
        EXPECT_EQ(doc->IsXRefRebuilt(), delta > 0);
        ExpectAllObjectsLoad(*doc);
        EXPECT_EQ(NumberOf(*doc, 1), 104);
        EXPECT_EQ(doc->GetRoot(), doc->GetObj(3));
    }
}

TEST(XRefParserTest, TableNumberedFromOneIsRenumbered) {
    // The first subsection starts at 1; a later one claims 4 for object 3.
    // The second pass moves subsections above 1 down by one; "1 2" stays.
    std::string f = "%PDF-1.4\n";
    size_t o[4] = {};
    for (int i = 1; i <= 3; ++i) {
        o[i] = f.size();
        f += std::to_string(i) + " 0 obj\n" + std::to_string(11 * i) + "\nendobj\n";
    }
    char entries[200];
    std::snprintf(entries, sizeof entries,
                  "xref\n1 2\n%010zu 00000 n\r\n%010zu 00000 n\r\n4 1\n%010zu 00000 n\r\n", o[1],
                  o[2], o[3]);
    const size_t xref = f.size();
    f += std::string(entries) + "trailer\n<< /Size 4 >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
    auto doc = OpenUnread(f);
    XRefParser parser(*doc);
    parser.Parse(0);
    ASSERT_GE(doc->GetXRefSize(), 4u);
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(doc->GetObj(i)->GetOffset(), o[i]);
        EXPECT_EQ(NumberOf(*doc, i), 11 * i);
    }
    EXPECT_EQ(doc->GetObj(4), nullptr);
}

// A table whose first line, the head of the free list, is numbered 1
// instead of 0 (a damaged scanner output that an update then extends): read
// as written, every object of the first revision would be taken for the next
// one and the first page would be the content stream.
TEST(XRefParserTest, FreeListHeadNumberedOneMeansObjectZero) {
    PdfBuilder b;
    b.AddSimpleDocument(1);  // 1 catalog, 2 pages, 3 page
    b.AddObject("(four)");   // 4
    b.NewRevision();
    b.AddObject("(five)");   // 5
    const PdfFile file = b.Build();
    std::string bytes = file.bytes;
    const size_t at = bytes.find("xref\n0 ", file.xref_offsets[0]);
    ASSERT_EQ(at, file.xref_offsets[0]);
    bytes[at + 5] = '1';
    auto doc = OpenBytes(bytes, true);
    EXPECT_FALSE(doc->IsXRefRebuilt());
    for (uint32_t num = 1; num <= 5; ++num)
        EXPECT_EQ(doc->GetObj(num)->GetOffset(), file.Offset(static_cast<int>(num))) << num;
    EXPECT_STREQ(doc->GetObj(3)->FindObj(Names::e_Type)->GetName(), "Page");
}

// A one-page file whose one table has two subsections: objects 0 to 3, and
// object `num` alone (a string, whose offset goes to `far_offset`), which the
// page names.
std::string SparseFile(uint32_t num, size_t& far_offset) {
    const std::string n = std::to_string(num);
    std::string f = "%PDF-1.7\n";
    std::string entries = "0000000000 65535 f\r\n";
    auto add = [&](const std::string& object) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", f.size());
        entries += entry;
        f += object;
    };
    add("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    add("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    add("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Far " + n +
        " 0 R >>\nendobj\n");
    entries += n + " 1\n";  // the second subsection
    far_offset = f.size();
    add(n + " 0 obj\n(far)\nendobj\n");
    const size_t xref = f.size();
    f += "xref\n0 4\n" + entries;
    f += "trailer\n<< /Size " + std::to_string(num + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return f;
}

// Object numbers need not be dense: a small file may use any number up to
// the format's limit without falling into the rebuild, and one beyond it
// makes the table unreadable.
TEST(XRefParserTest, LargeObjectNumbersInASmallFile) {
    for (const uint32_t num : {156326u, 8388607u, 8388608u}) {
        SCOPED_TRACE(num);
        size_t far_offset = 0;
        const std::string bytes = SparseFile(num, far_offset);
        ASSERT_LT(bytes.size(), 1000u);
        auto doc = OpenBytes(bytes, true);
        const bool legal = num <= XRefParser::kMaxObjNum;
        EXPECT_EQ(doc->IsXRefRebuilt(), !legal);
        if (legal) {
            EXPECT_EQ(doc->GetXRefSize(), num + 1u);
            EXPECT_EQ(doc->GetObj(num)->GetOffset(), far_offset);
            Obj* far = doc->GetObj(3)->FindObj("Far");
            ASSERT_NE(far, nullptr);
            ASSERT_TRUE(far->IsString());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(far->GetBuffer()), far->Size()), "far");
        }
    }
}

TEST(XRefParserTest, PrevChainsEndOnCycles) {
    // The newest trailer's /Prev points back at its own table.
    std::string f = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    f += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const size_t xref = f.size();
    char entries[200];
    std::snprintf(entries, sizeof entries,
                  "xref\n0 3\n0000000000 65535 f\r\n%010d 00000 n\r\n%010zu 00000 n\r\n", 9,
                  f.find("2 0 obj"));
    f += std::string(entries) + "trailer\n<< /Size 3 /Root 1 0 R /Prev " + std::to_string(xref) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = OpenBytes(f, true);
    EXPECT_FALSE(doc->IsXRefRebuilt());
    EXPECT_TRUE(doc->GetRoot()->IsDict());
}

TEST(XRefParserTest, ReferenceBeforeItsSectionIsFilledLater) {
    // The newest trailer names /Root 1 0 R, defined only in the first
    // revision: its placeholder is filled by the older section.
    PdfBuilder b;
    b.AddSimpleDocument(1);
    b.NewRevision();
    b.AddObject("(extra)");  // 4
    const PdfFile file = b.Build();
    auto doc = OpenBytes(file.bytes, true);
    EXPECT_FALSE(doc->IsXRefRebuilt());
    EXPECT_EQ(doc->GetObj(1)->GetOffset(), file.Offset(1));
    EXPECT_TRUE(doc->GetRoot()->IsDict());
}

TEST(XRefParserTest, UnreadableXRefStmFailsTheSection) {
    // The newest section's /XRefStm is read too (a one-revision hybrid file
    // keeps its compressed objects there), so a bad one fails the reading.
    const std::string f = ClassicFile(std::string("xref\n0 3\n") + kGoodEntries,
                                      "<< /Size 3 /XRefStm 999999 >>");
    auto doc = OpenUnread(f);
    XRefParser parser(*doc);
    EXPECT_NE(ThrownMessage([&] { parser.Parse(0); }), "");
    EXPECT_EQ(NumberOf(*OpenBytes(f), 2), 22);
}

} // namespace
} // namespace vqz::SDF::testing
