// Incremental updates: only changed objects are appended, with a
// cross-reference section of the changed entries and /Prev.
#include <gtest/gtest.h>

#include <string>

#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;
using test::PdfFile;
using test::XRefOptions;

// Checks saves that append to the input instead of rewriting it. The tests open a built file,
// change a few objects and save with e_save_incremental; the input must then stand unchanged at
// the front, and what follows it is examined as the update. The update takes the form of the
// file's own cross-reference section, a classic table or a stream, and lists changed entries as
// runs of consecutive numbers. This fixed /ID is for files whose trailer needs no change on
// saving: a file without one is given an /ID, and that adds entry 0 to the update.
const char kId[] = "[<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

// Catalog 1, pages 2, page 3 referring to 4 to 9; 10 is referred to by
// nothing. With `with_id` the trailer has /ID.
PdfFile Fixture(bool with_id, XRefOptions xref = XRefOptions::Table()) {
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]"
                " /Extra [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>");
    for (int n = 4; n <= 10; ++n)
        b.AddObject("<< /V " + std::to_string(n) + " >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    if (with_id)
        b.SetTrailer("/ID", kId);
    b.SetXRef(xref);
    return b.Build();
}

// Objects 5 and 6 are neighbours and 9 stands apart, so the update needs two runs, "5 2" and "9
// 1". The new values are 500, 600 and 900.
void ChangeFiveSixNine(DocImpl& doc) {
    for (uint32_t num : {5u, 6u, 9u})
        doc.GetObj(num)->PutNumber("V", num * 100.0);
}

// Checks the table by position: the 40 bytes after the first run's head are its two entries of 20
// bytes, and the 20 bytes after the second head are its one entry. The trailer must follow
// directly.
TEST(IncrementalSaveTest, ClassicUpdateListsTheChangedRuns) {
    const PdfFile file = Fixture(true);
    auto doc = Open(file.bytes);
    ChangeFiveSixNine(doc->GetImpl());
    const std::string out = Save(*doc, e_save_incremental);

    ASSERT_GT(out.size(), file.bytes.size());
    EXPECT_EQ(out.substr(0, file.bytes.size()), file.bytes);
    const std::string update = out.substr(file.bytes.size());
    EXPECT_EQ(update.substr(0, 10), "\n\n5 0 obj\r");
    EXPECT_EQ(update.find("7 0 obj"), std::string::npos);
    // The table comes before startxref, so the first match is the table itself.
    const size_t xref = update.find("xref\r");
    ASSERT_NE(xref, std::string::npos);
    EXPECT_EQ(update.substr(xref, 9), "xref\r5 2\r");
    EXPECT_EQ(update.substr(xref + 9 + 40, 4), "9 1\r");
    EXPECT_EQ(update.substr(xref + 9 + 40 + 4 + 20, 8), "trailer\r");
    // /Prev leads a reader back to the input's own section, where the entries of unchanged objects
    // are still found.
    EXPECT_NE(update.find("/Prev " + std::to_string(file.startxref)), std::string::npos);
    EXPECT_EQ(update.substr(update.size() - 6), "%%EOF\n");

    ExpectQpdfClean(out);
    auto saved = Open(out);
    // Object 9 must come from the update and object 8 from the original part, through /Prev.
    EXPECT_EQ(saved->GetImpl().GetObj(9)->FindObj("V")->GetNumber(), 900);
    EXPECT_EQ(saved->GetImpl().GetObj(8)->FindObj("V")->GetNumber(), 8);
    ExpectSameObjects(doc->GetImpl(), saved->GetImpl());
}

TEST(IncrementalSaveTest, ChangedTrailerAddsEntryZero) {
    const PdfFile file = Fixture(false);
    auto doc = Open(file.bytes);
    ChangeFiveSixNine(doc->GetImpl());
    // The save gives the trailer an /ID.
    const std::string out = Save(*doc, e_save_incremental);
    const std::string update = out.substr(file.bytes.size());
    // One line feed comes before the first object here, against two in the test whose file already
    // has an /ID.
    EXPECT_EQ(update.substr(0, 9), "\n5 0 obj\r");
    // Entry 0 forms a run of its own, since 1 to 4 are unchanged and it cannot join the run that
    // starts at 5.
    EXPECT_NE(update.find("xref\r0 1\r0000000000 65535 f\r\n5 2\r"), std::string::npos);
    ExpectQpdfClean(out);
}

// /Size of an update is one more than the highest object number of the
// whole file: a reference to an object the file never defined (which gives
// the reader an entry of its own) does not raise it, an object the update
// adds does; a second update starts from the first one's size.
TEST(IncrementalSaveTest, SizeCountsTheWholeFileOnly) {
    // Both forms run the same steps, but the table adds no object of its own, while the stream
    // takes a number and so raises /Size.
    for (const XRefOptions& xref : {XRefOptions::Table(), XRefOptions::Stream()}) {
        SCOPED_TRACE(xref.kind == test::XRefKind::Table ? "table" : "stream");
        PdfBuilder b;
        b.AddSimpleDocument();                                  // 1 to 3
        b.SetTrailer("/Root", PdfBuilder::Ref(1));
        b.SetTrailer("/ID", kId);
        b.SetTrailer("/Missing", "[14 0 R]");
        b.SetXRef(xref);
        const PdfFile file = b.Build();
        // Objects 0 to 3 are in the file. The reference to 14 must not be counted, though it gives
        // the reader a higher entry.
        const int file_size = 4;

        // Searches from the back because every revision has its own /Size and the newest one is
        // last. Gives -1 when there is none.
        auto last_size = [](const std::string& bytes) {
            const size_t at = bytes.rfind("/Size ");
            return at == std::string::npos ? -1 : std::stoi(bytes.substr(at + 6));
        };
        auto doc = Open(file.bytes);
        // Makes sure that the reader has kept the reference to the undefined object, as the size
        // check would prove nothing without it.
        ASSERT_TRUE(doc->GetImpl().GetTrailer()->FindObj("Missing")->GetAt(0)->IsIndirect());
        Touch(*doc);
        std::string out = Save(*doc, e_save_incremental);
        // An update by cross-reference stream adds the stream, numbered
        // after the entries the reader made.
        const int first_size = xref.kind == test::XRefKind::Table
                                   ? file_size
                                   : static_cast<int>(doc->GetImpl().GetXRefSize());
        EXPECT_EQ(last_size(out), first_size);
        ExpectQpdfClean(out);

        auto again = Open(out);
        Indirect* added = CreateIndirectDict(again->GetImpl());
        // Putting the new object into the catalog changes the catalog too and makes the object
        // reachable.
        again->GetImpl().GetRoot()->Put("Added", added);
        out = Save(*again, e_save_incremental);
        // The new object's number must lie beyond the first update's range, so that it takes no
        // number already in use there.
        EXPECT_GT(static_cast<int>(added->GetObjNum()), first_size - 1);
        EXPECT_EQ(last_size(out), static_cast<int>(again->GetImpl().GetXRefSize()));
        ExpectQpdfClean(out);
    }
}

// With no changed object and an /ID already present there is nothing to list, so neither a section
// nor a trailer is appended.
TEST(IncrementalSaveTest, NothingChangedAppendsOneLineFeed) {
    const PdfFile file = Fixture(true);
    auto doc = Open(file.bytes);
    EXPECT_EQ(Save(*doc, e_save_incremental), file.bytes + "\n");
}

// The returned bytes are only the update, yet the document must go on reading as if they followed
// the input: 500 is stored in the update, while object 4's value is found only in the original
// bytes.
TEST(IncrementalSaveTest, UpdateOnlyReturnsTheAppendedBytes) {
    const PdfFile file = Fixture(true);
    auto doc = Open(file.bytes);
    ChangeFiveSixNine(doc->GetImpl());
    const std::string update = Save(*doc, e_save_incremental | e_save_update_only);
    EXPECT_EQ(update.substr(0, 10), "\n\n5 0 obj\r");
    // The document reads from the whole file.
    EXPECT_EQ(doc->GetImpl().GetObj(5)->FindObj("V")->GetNumber(), 500);
    EXPECT_EQ(doc->GetImpl().GetObj(4)->FindObj("V")->GetNumber(), 4);
}

TEST(IncrementalSaveTest, CrossReferenceStreamUpdate) {
    const PdfFile file = Fixture(true, XRefOptions::Stream());
    auto doc = Open(file.bytes);
    // Taken before the save, this is the number that the new cross-reference stream will get.
    const uint32_t size = static_cast<uint32_t>(doc->GetImpl().GetXRefSize());
    ChangeFiveSixNine(doc->GetImpl());
    const std::string out = Save(*doc, e_save_incremental);
    EXPECT_EQ(out.substr(0, file.bytes.size()), file.bytes);
    ExpectQpdfClean(out);

    auto saved = Open(out);
    Obj* xref_stream = saved->GetImpl().GetTrailer();
    ASSERT_TRUE(xref_stream->IsStream());
    Obj* index = xref_stream->FindObj(Names::e_Index);
    ASSERT_TRUE(index && index->IsArray());
    std::vector<double> pairs;
    for (size_t i = 0; i < index->Size(); ++i)
        pairs.push_back(index->GetAt(i)->GetNumber());
    // /Index holds pairs of first number and count: 5 and 6, then 9, then the stream's entry for
    // itself.
    EXPECT_EQ(pairs, (std::vector<double>{5, 2, 9, 1, double(size), 1}));
    EXPECT_EQ(xref_stream->FindObj(Names::e_Prev)->GetNumber(), double(file.startxref));
    ExpectSameObjects(doc->GetImpl(), saved->GetImpl());
}

// Combines an update with the removal of unreachable objects. The object's old bytes stay in the
// input part, so the removal shows only as a free entry in the new table.
TEST(IncrementalSaveTest, RemovedObjectsAreListedAsFree) {
    const PdfFile file = Fixture(true);
    auto doc = Open(file.bytes);
    doc->GetImpl().GetObj(4)->PutNumber("V", 44);
    const std::string out = Save(*doc, e_save_incremental | e_save_remove_unused);
    const std::string update = out.substr(file.bytes.size());
    // Only the changed object is written; the unreachable 10 is freed.
    EXPECT_EQ(update.find("5 0 obj"), std::string::npos);
    // The leading line feed ends the entry before it, which ties "10 1" to the start of a line as
    // the head of a run.
    EXPECT_NE(update.find("\n10 1\r0000000000 00000 f\r\n"), std::string::npos);
    ExpectQpdfClean(out);
    auto saved = Open(out);
    EXPECT_TRUE(saved->GetImpl().GetObj(10)->IsFree());
    EXPECT_EQ(saved->GetImpl().GetObj(4)->FindObj("V")->GetNumber(), 44);
}

} // namespace
} // namespace vqz::SDF::testing
