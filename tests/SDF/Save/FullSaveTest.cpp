// Full saves: the header, every live object, classic tables and
// cross-reference streams, and the trailer.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "SDF/Dict.h"
#include "SDF/Save/ProgressMonitor.h"
#include "SDF/Save/XRefWriter.h"
#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;
using test::XRefOptions;

// Checks saves that write out the whole document, comparing bytes where the layout is fixed and
// reading the output back for the rest. A test builds its input, opens and saves it, then looks at
// the bytes, the reopened copy and qpdf's verdict. With e_save_compatibility the output gets a
// classic table and no object streams; without it, a cross-reference stream, and object streams
// for what may be packed. A document opened and left alone is copied unchanged when no flags are
// given, so tests of the stream form with flags 0 call Touch before saving.
const std::string kBinaryLine("\r%\xE2\xE3\xCF\xD3\r\n", 8);

// Two revisions: a table with a hole at 4, then a hybrid update whose
// object 6 sits in an object stream.
std::string HybridFixture() {
    PdfBuilder b;
    b.AddSimpleDocument(1);  // 1 catalog, 2 pages, 3 page
    // Number 4 is skipped, which makes the hole. The highest number ends up as 6, so a full table
    // has at least seven lines, 0 to 6.
    b.SetObject(5, "<< /Title (Two words) /Producer <FEFF0041> >>");
    b.SetTrailer("/Info", PdfBuilder::Ref(5));
    b.NewRevision();
    // This second definition of object 3 replaces the first, and its /Extra makes object 6
    // reachable from the page.
    b.SetObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Extra 6 0 R >>");
    b.SetObject(6, "<< /Numbers [1 2.5 -3] /Name /A#20B >>");
    b.SetXRef(XRefOptions::Hybrid({6}));
    return b.Build().bytes;
}

// The lines of the classic table that starts at `at` ("xref\r0 N\r").
std::vector<std::string> TableLines(const std::string& out, size_t at) {
    // The search starts at + 5, past the carriage return after the word xref, and so finds the end
    // of the "0 N" line. The count itself starts at + 7: with N = 7 the line ends at + 8 and one
    // character is parsed.
    const size_t head_end = out.find('\r', at + 5);
    const size_t count = std::stoul(out.substr(at + 7, head_end - at - 7));
    std::vector<std::string> lines;
    // An entry takes 20 bytes: 10 digits, a space, 5 digits, a space, a letter and a two-byte line
    // end. The fixed width lets entry i be cut out without searching.
    for (size_t i = 0; i < count; ++i)
        lines.push_back(out.substr(head_end + 1 + 20 * i, 20));
    return lines;
}

// Saves a hybrid file in classic form and follows the table's offsets back into the output, so
// that a wrong offset fails even if the table looks well formed.
TEST(FullSaveTest, ClassicTableLayout) {
    const std::string original = HybridFixture();
    auto doc = Open(original);
    const std::string out = Save(*doc, e_save_compatibility, "%PDF-1.4");

    EXPECT_EQ(out.substr(0, 16), "%PDF-1.4" + kBinaryLine);
    // The search from the back cannot stop at startxref, because the line after that word is the
    // table's offset, not a zero and a space.
    const size_t xref = out.rfind("xref\r0 ");
    ASSERT_NE(xref, std::string::npos);
    const std::vector<std::string> lines = TableLines(out, xref);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "0000000000 65535 f\r\n");
    EXPECT_EQ(lines[4], "0000000000 00000 f\r\n");  // the hole
    std::regex line("\\d{10} \\d{5} [nf]\r\n");
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(std::regex_match(lines[i], line)) << lines[i];
        // Index 17 is the entry's letter, after 10 digits, a space, 5 digits and a space. Free
        // entries have no object to look for.
        if (lines[i][17] == 'n') {
            const size_t offset = std::stoul(lines[i].substr(0, 10));
            // The 6 is the length of " 0 obj". For object 5 this compares the 7 bytes "5 0 obj",
            // which also holds the generation to 0.
            EXPECT_EQ(out.compare(offset, std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0);
        }
    }
    // The tail: trailer without /Prev or /XRefStm, startxref, end marker.
    const size_t trailer = out.find("trailer\r<<", xref);
    ASSERT_NE(trailer, std::string::npos);
    const std::string tail = out.substr(trailer);
    EXPECT_EQ(tail.find("/Prev"), std::string::npos);
    EXPECT_EQ(tail.find("/XRefStm"), std::string::npos);
    // The table has no gaps and starts at 0, so its line count is also the highest object number
    // plus one.
    EXPECT_NE(tail.find("/Size " + std::to_string(lines.size())), std::string::npos);
    const std::string end = "\rstartxref\r" + std::to_string(xref) + "\r%%EOF\n";
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    // No object or cross-reference stream is carried over: their numbers
    // hold null.
    EXPECT_EQ(out.find("ObjStm"), std::string::npos);
    // The class [^S] keeps /XRefStm from matching, which leaves the /XRef that a cross-reference
    // stream has as its /Type.
    EXPECT_FALSE(std::regex_search(out, std::regex("/XRef[^S]")));

    ExpectQpdfClean(out);
    ExpectSameObjects(original, out);
    // The document now reads from what it wrote.
    EXPECT_EQ(doc->GetImpl().GetObj(6)->FindObj("Name")->GetName(), std::string("A B"));
    // The reader's offset must have moved to the new table, or later loads would use positions in
    // the old bytes.
    EXPECT_EQ(doc->GetImpl().GetXRefOffset(), xref);
}

// The comparison covers the whole file, so both revisions and the object stream must come through
// byte for byte.
TEST(FullSaveTest, UnchangedDocumentWithoutFlagsIsCopied) {
    const std::string original = HybridFixture();
    auto doc = Open(original);
    EXPECT_EQ(Save(*doc, 0), original);
}

// A null header argument takes the version from the document, but the form of the output can raise
// it: the same 1.3 input stays at 1.3 with a classic table and becomes 1.5 with a cross-reference
// stream.
TEST(FullSaveTest, HeaderDefaultsToTheDocumentsOwn) {
    test::PdfBuilderOptions options;
    options.header = "%PDF-1.3";
    PdfBuilder b(options);
    b.AddSimpleDocument(1);
    const std::string original = b.Build().bytes;
    {
        auto doc = Open(original);
        const std::string out = Save(*doc, e_save_compatibility, nullptr);
        EXPECT_EQ(out.substr(0, 16), "%PDF-1.3" + kBinaryLine);
        ExpectQpdfClean(out);
    }
    {
        // Streams need version 1.5.
        auto doc = Open(original);
        const std::string out = Save(*doc, e_save_remove_unused, nullptr);
        EXPECT_EQ(out.substr(0, 16), "%PDF-1.5" + kBinaryLine);
        ExpectQpdfClean(out);
    }
}

// A page whose /Extra array refers to objects 4 to 252: with the page tree
// node (object 2) that makes 250 objects to pack.
std::string ManyObjectsFixture() {
    PdfBuilder b;
    std::string refs;
    // These references are written before their objects exist, so the AddObject calls below must
    // keep their order: catalog 1, page tree node 2, page 3, then 4 to 252.
    for (int n = 4; n <= 252; ++n)
        refs += PdfBuilder::Ref(n) + " ";
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Extra [" + refs + "] >>");
    // Objects 4, 5 and 6 are two numbers and a name, packed between the page tree node and
    // dictionary 7. They give the spacing check in ObjectStreamsOfAHundred its cases.
    b.AddObject("42");
    b.AddObject("43");
    b.AddObject("/Name");
    for (int n = 7; n <= 252; ++n)
        b.AddObject("<< /Index " + std::to_string(n) + " /Text (object " + std::to_string(n) + ") >>");
    // This becomes object 253, the first number after the range that /Extra refers to.
    const int info = b.AddObject("<< /Title (Info is not packed) >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    b.SetTrailer("/Info", PdfBuilder::Ref(info));
    return b.Build().bytes;
}

// Reopens the output and walks its entries to find the object streams, then checks how many
// objects each holds, in which order they were packed and how they are separated.
TEST(FullSaveTest, ObjectStreamsOfAHundred) {
    const std::string original = ManyObjectsFixture();
    auto doc = Open(original);
    // Without a change, a save with flags 0 would return the input bytes and there would be no
    // object streams to look at.
    Touch(*doc);
    const std::string out = Save(*doc, 0);
    ExpectQpdfClean(out);
    ExpectSameObjects(original, out);

    auto saved = Open(out);
    DocImpl& impl = saved->GetImpl();
    std::vector<int> counts;
    std::string first_stream;
    for (uint32_t num = 1; num < impl.GetXRefSize(); ++num) {
        Indirect* entry = impl.GetObj(num);
        if (!entry || entry->IsFree() || !IsStreamOfType(entry->GetObj(), "ObjStm"))
            continue;
        counts.push_back(static_cast<int>(entry->FindObj(Names::e_N)->GetNumber()));
        if (first_stream.empty())
            first_stream = test::ReadAll(*entry->GetDecodedStream());
    }
    // Object 2 and objects 4 to 252 make 250, split into 100, 100 and 50. The loop goes by object
    // number, so the short stream must also have the highest number of the three.
    EXPECT_EQ(counts, (std::vector<int>{100, 100, 50}));
    // Packing order: the page tree node, then the page's /Extra in order.
    EXPECT_EQ(first_stream.substr(0, 6), "2 0 4 ");
    // One space between two numbers or a number and a name, none before a
    // dictionary.
    EXPECT_NE(first_stream.find(">>42 43 /Name<<"), std::string::npos);
    // The catalog, the page and the /Info dictionary stay objects of their own.
    for (uint32_t num : {1u, 3u, 253u}) {
        SCOPED_TRACE(num);
        EXPECT_EQ(impl.GetObj(num)->GetField1(), Indirect::e_in_use);
    }
    EXPECT_EQ(impl.GetObj(4)->GetField1(), Indirect::e_compressed);
}

// Reads the saved entries back by type: in use means written on its own, compressed means packed.
// The two widgets differ only in /FT, so 4 against 5 shows that the signature field is what keeps
// an object out.
TEST(FullSaveTest, PagesSignatureFieldsAndTrailerObjectsAreNotPacked) {
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R] >>");
    b.AddObject("<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 1 1] >>");
    b.AddObject("<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 1 1] >>");
    const int info = b.AddObject("<< /Title (info) >>");
    b.AddObject("<< /Type /Outlines /Count 0 /Extra 8 0 R >>");
    b.AddObject("<< /Freed 9 0 R >>");
    // Object 8 still refers to 9, so the save meets a reference to a free entry.
    b.FreeObject(9, 1);
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    b.SetTrailer("/Info", PdfBuilder::Ref(info));
    const std::string original = b.Build().bytes;

    auto doc = Open(original);
    Touch(*doc);
    const std::string out = Save(*doc, 0);
    ExpectQpdfClean(out);
    auto saved = Open(out);
    DocImpl& impl = saved->GetImpl();
    for (uint32_t num : {1u, 3u, 4u, 6u, 9u}) {
        SCOPED_TRACE(num);
        EXPECT_EQ(impl.GetObj(num)->GetField1(), Indirect::e_in_use);
    }
    for (uint32_t num : {2u, 5u, 7u, 8u}) {
        SCOPED_TRACE(num);
        EXPECT_EQ(impl.GetObj(num)->GetField1(), Indirect::e_compressed);
    }
    // The reference to the freed object 9 leads to a null object.
    EXPECT_TRUE(impl.GetObj(9)->GetObj()->IsNull());
    // A dictionary entry that leads to a null object counts as absent, so the lookup gives nullptr
    // although /Freed was in the input.
    EXPECT_EQ(impl.GetObj(8)->GetObj()->FindObj("Freed"), nullptr);
}

TEST(FullSaveTest, CrossReferenceStreamWithoutObjectStreams) {
    // A catalog without /Pages: nothing is packed.
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Extra 2 0 R >>");
    b.AddObject("<< /Value 1 >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    const std::string original = b.Build().bytes;
    auto doc = Open(original);
    Touch(*doc);
    const std::string out = Save(*doc, 0);
    EXPECT_EQ(out.find("ObjStm"), std::string::npos);
    // qpdf finds no more to warn of than in the input, which has no pages.
    EXPECT_EQ(test::QpdfCheck(out).exit_code, test::QpdfCheck(original).exit_code);
    ExpectSameObjects(original, out);

    auto saved = Open(out);
    Obj* xref_stream = saved->GetImpl().GetTrailer();
    ASSERT_TRUE(xref_stream->IsStream());
    // /Index may be left out when the rows run from 0 to /Size without a gap, as they do in a full
    // save.
    EXPECT_EQ(xref_stream->FindObj(Names::e_Index), nullptr);
    Obj* w = xref_stream->FindObj(Names::e_W);
    ASSERT_TRUE(w && w->IsArray() && w->Size() == 3);
    EXPECT_EQ(w->GetAt(0)->GetNumber(), 1);
    // The third field can take no bytes because nothing is packed and no entry needs a generation
    // other than 0.
    EXPECT_EQ(w->GetAt(2)->GetNumber(), 0);
    EXPECT_EQ(xref_stream->FindObj(Names::e_Size)->GetNumber(), 4);  // 0, 1, 2 and itself
    EXPECT_NE(xref_stream->FindObj(Names::e_ID), nullptr);
}

TEST(FullSaveTest, FieldWidthsFitTheLargestValue) {
    // The cases sit on both sides of each step. The value with all bits set already takes the next
    // width: 254 fits in one byte, 255 takes two, and 65535 takes three. The width stops at 8, so
    // UINT64_MAX stays there.
    const std::pair<uint64_t, int32_t> cases[] = {
        {0, 1}, {200, 1}, {254, 1}, {255, 2}, {300, 2}, {65534, 2}, {65535, 3},
        {(uint64_t{1} << 56) - 2, 7}, {(uint64_t{1} << 56) - 1, 8}, {UINT64_MAX, 8},
    };
    for (const auto& [largest, width] : cases) {
        SCOPED_TRACE(largest);
        EXPECT_EQ(XRefWriter::FieldWidth(largest), width);
    }
}

// Builds a document in memory, with no input file to append to, so the incremental flag has no
// effect on the first save.
TEST(FullSaveTest, NewDocumentHexStringsAndOmittedSection) {
    SDFDoc doc;
    DocImpl& impl = doc.GetImpl();
    Obj* catalog = impl.AddObj(new Dict());
    catalog->PutName(Names::e_Type, Names::e_Catalog);
    impl.GetTrailer()->Put(Names::e_Root, catalog);
    Obj* pages = impl.AddObj(new Dict());
    pages->PutName(Names::e_Type, Names::e_Pages);
    pages->PutArray(Names::e_Kids);
    pages->PutNumber(Names::e_Count, 0);
    catalog->Put(Names::e_Pages, pages);
    catalog->PutString(Names::e_Lang, "en");

    // A new document is always written in full, here with hexadecimal strings.
    const std::string out = Save(doc, e_save_incremental | e_save_hex_strings | e_save_compatibility);
    EXPECT_EQ(out.substr(0, 8), "%PDF-1.7");
    // 65 and 6E are the bytes of "en" in hexadecimal.
    EXPECT_NE(out.find("/Lang<656E>"), std::string::npos);
    ExpectQpdfClean(out);

    // Without the section: the trailer, but no table and no startxref.
    catalog->PutString(Names::e_Lang, "de");
    const std::string partial = Save(doc, e_save_omit_xref | e_save_compatibility);
    // The word startxref ends in the same five bytes, so this one search rules out both the table
    // and startxref.
    EXPECT_EQ(partial.find("xref\r"), std::string::npos);
    EXPECT_NE(partial.find("trailer\r<<"), std::string::npos);
    EXPECT_EQ(partial.substr(partial.size() - 9), ">>\r%%EOF\n");
}

// Records what a save reports. The range starts at -1 and the step at 0, so a save that never sets
// them cannot pass for one that does.
class CountingMonitor : public ProgressMonitor {
public:
    void SetRange(int64_t first, int64_t last) override { range = last - first; }
    void SetStep(int64_t step) override { this->step = step; }
    void StepIt() override { ++steps; }
    int64_t range = -1, step = 0, steps = 0;
};

// Entry 0 counts too, since the expected number is the size of the whole cross-reference table,
// taken before the save.
TEST(FullSaveTest, ProgressStepsOncePerEntry) {
    auto doc = Open(HybridFixture());
    const int64_t entries = static_cast<int64_t>(doc->GetImpl().GetXRefSize());
    CountingMonitor monitor;
    const uint8_t* buf = nullptr;
    size_t size = 0;
    SaveToMemory(doc->GetImpl(), e_save_compatibility, &monitor, "%PDF-1.7", buf, size);
    EXPECT_EQ(monitor.range, entries);
    EXPECT_EQ(monitor.step, 1);
    EXPECT_EQ(monitor.steps, entries);
}

} // namespace
} // namespace vqz::SDF::testing
