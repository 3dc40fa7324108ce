#include <gtest/gtest.h>

#include <string>

#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefRebuilder.h"
#include "support/PdfBuilder.h"
#include "XRefTestUtil.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;
using test::PdfBuilderOptions;
using test::PdfFile;

// Rebuilds the table of `bytes` directly (no cross-reference reading).
std::unique_ptr<DocImpl> Rebuilt(const std::string& bytes) {
    auto doc = OpenUnread(bytes);
    XRefRebuilderImpl rebuilder(*doc);
    rebuilder.Rebuild();
    return doc;
}

std::string Text(Obj* s) {
    return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

TEST(XRefRebuilderTest, DamagedFilesOpenThroughTheRebuild) {
    struct Case {
        const char* name;
        PdfBuilderOptions options;
    } cases[5];
    cases[0].name = "wrong offsets";
    cases[0].options.shift_offsets = 7;
    cases[1].name = "no startxref";
    cases[1].options.omit_startxref = true;
    cases[2].name = "no trailer";
    cases[2].options.omit_trailer = true;
    cases[3].name = "junk before the header";
    cases[3].options.junk_before_header = "garbage garbage (junk\n";
    cases[3].options.startxref_delta = 3;
    cases[4].name = "truncated table";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b(c.options);
        b.AddSimpleDocument(2);  // 1 to 4
        const int five = b.AddObject("(five)");
        b.NewRevision();
        b.SetObject(five, "(five, redefined)");
        // Keeps the first revision's "startxref" out of reach of the search
        // from the end.
        b.AddObject("(" + std::string(1100, 'p') + ")");
        PdfFile file = b.Build();
        if (c.name == std::string("truncated table"))
            file.bytes.resize(file.xref_offsets.back() + 30);
        auto doc = OpenBytes(file.bytes, true);
        EXPECT_TRUE(doc->IsXRefRebuilt());
        for (uint32_t i = 1; i <= 6; ++i)
            EXPECT_TRUE(doc->GetObj(i) && doc->GetObj(i)->GetDirectObj()) << i;
        // The later definition wins.
        EXPECT_EQ(Text(doc->GetObj(five)), "five, redefined");
        // Without a usable trailer the catalog is found among the objects.
            EXPECT_EQ(doc->GetRoot(), doc->GetObj(1));
    }
}

TEST(XRefRebuilderTest, TrailerChoice) {
    // First trailer kept against a later one with /Prev; one without /Prev
    // replaces it; a cross-reference stream is never replaced by a dictionary.
    const std::string objs = "%PDF-1.4\n1 0 obj 1 endobj\n";
    auto doc = Rebuilt(objs + "trailer << /Id 1 >>\ntrailer << /Id 2 /Prev 9 >>\n");
    EXPECT_EQ(doc->GetTrailer()->FindObj("Id")->GetNumber(), 1);
    doc = Rebuilt(objs + "trailer << /Id 1 /Root 1 0 R /Info 1 0 R >>\ntrailer << /Id 2 /Prev 9 >>\n"
                         "trailer << /Id 3 /Info 2 0 R >>\n");
    EXPECT_EQ(doc->GetTrailer()->FindObj("Id")->GetNumber(), 3);
    // The replacing trailer keeps the document entries it lacks.
    EXPECT_EQ(doc->GetTrailer()->Get(Names::e_Root)->second, doc->GetObj(1));
    EXPECT_EQ(doc->GetTrailer()->Get(Names::e_Info)->second->GetObjNum(), 2u);
    doc = Rebuilt(objs + "2 0 obj << /Type /XRef /Size 3 /W [1 1 0] /Length 6 >>\nstream\n" +
                  std::string("\0\0\x01\x09\x01\0", 6) +
                  "\nendstream\nendobj\ntrailer << /Id 4 >>\n");
    EXPECT_TRUE(doc->UsesXRefStream());
    EXPECT_TRUE(doc->GetTrailer()->IsStream());
    EXPECT_FALSE(doc->GetObj(2)->IsLoaded());  // no entry for the stream itself
    // No trailer at all: an empty one.
    doc = Rebuilt(objs);
    EXPECT_EQ(doc->GetTrailer()->Size(), 0u);
    EXPECT_EQ(ThrownMessage([&] { doc->GetRoot(); }), "Doc root not found");
}

TEST(XRefRebuilderTest, GapsBecomeFreeEntriesOnlyWhenAskedFor) {
    // A high object number leaves a gap of a million numbers: they stay empty
    // slots until a caller asks for one, which then is a free entry.
    auto doc = Rebuilt("%PDF-1.4\n1 0 obj 1 endobj\n1000000 0 obj 2 endobj\ntrailer << >>\n");
    ASSERT_EQ(doc->GetXRefSize(), 1000001u);
    EXPECT_EQ(doc->GetXRef().At(500000), nullptr);
    Indirect* gap = doc->GetObj(500000);
    ASSERT_NE(gap, nullptr);
    EXPECT_TRUE(gap->IsFree());
    EXPECT_EQ(gap->GetObjNum(), 500000u);
    EXPECT_EQ(gap->GetGenNum(), 1u);
    EXPECT_EQ(doc->GetObj(500000), gap);  // made once
    EXPECT_EQ(doc->GetObj(1000000)->GetDirectObj()->GetNumber(), 2);
}

TEST(XRefRebuilderTest, MissingRootIsRepairedFromTheCatalog) {
    const std::string f =
        "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"  // no /Pages: not taken
        "2 0 obj << /Type /Catalog /Pages 3 0 R >> endobj\n"
        "3 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "trailer << /Size 4 >>\n";
    auto doc = OpenBytes(f, true);
    EXPECT_TRUE(doc->IsXRefRebuilt());
    EXPECT_EQ(doc->GetRoot(), doc->GetObj(2));
    // A /Root present is left as it is.
    EXPECT_FALSE(RepairRoot(*doc));

    // The search passes over the gaps a high number leaves without making
    // them into entries, and finds a catalog beyond them.
    auto far = Rebuilt("%PDF-1.4\n1 0 obj 1 endobj\n"
                       "900000 0 obj << /Type /Catalog /Pages 3 0 R >> endobj\n"
                       "3 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << >>\n");
    EXPECT_TRUE(RepairRoot(*far));
    EXPECT_EQ(far->GetTrailer()->FindObj(Names::e_Root), far->GetObj(900000));
    EXPECT_EQ(far->GetXRef().At(500000), nullptr);
}

TEST(XRefRebuilderTest, StreamsWithoutFilterAreMeasured) {
    const std::string f =
        "%PDF-1.4\n"
        "1 0 obj << /Length 999 >>\nstream\nabc\nendstream\nendobj\n"
        "2 0 obj << >>\nstream\r\nabcendstream\nendobj\n"
        "3 0 obj << >>\nstream\nx endstream y\nendstream\nendobj\n"
        "4 0 obj << /Filter /AHx >>\nstream\n41>\nendstream\nendobj\n"
        "5 0 obj << /Length 4 >>\nstream\nabc\nendstream\nendobj\n"
        "6 0 obj << /Length 3 >>\nstream\nab\tendstream\nendobj\n"
        "7 0 obj << /Length 6 0 R >>\nstream\nabc\r\nendstream\nendobj\n";
    auto doc = Rebuilt(f);
    EXPECT_EQ(doc->GetObj(1)->FindObj(Names::e_Length)->GetNumber(), 3);
    EXPECT_EQ(StreamText(doc->GetObj(1)), "abc");
    // Without an end-of-line before "endstream" every byte is data.
    EXPECT_EQ(doc->GetObj(2)->FindObj(Names::e_Length)->GetNumber(), 3);
    EXPECT_EQ(StreamText(doc->GetObj(2)), "abc");
    // A /Length that ends at "endstream" (or at white space before it) is
    // kept, even where the data's last byte looks like an end of line:
    // binary and encrypted data may end in any byte.
    EXPECT_EQ(StreamText(doc->GetObj(5)), "abc\n");
    EXPECT_EQ(StreamText(doc->GetObj(6)), "ab\t");
    // An indirect /Length is not followed while the table is rebuilt; the
    // two bytes of a CR LF before the keyword are left out.
    EXPECT_EQ(doc->GetObj(7)->FindObj(Names::e_Length)->GetNumber(), 3);
    // "endstream" not followed by "endobj" belongs to the data.
    EXPECT_EQ(StreamText(doc->GetObj(3)), "x endstream y");
    EXPECT_TRUE(doc->GetObj(1)->IsLoaded());
    EXPECT_FALSE(doc->GetObj(4)->IsLoaded());
}

TEST(XRefRebuilderTest, ScanRecoversFromDamage) {
    const std::string f =
        "%PDF-1.4\n"
        "1 0 obj << /A [1 2 >> endobj\n"         // broken value: skipped to endobj
        "2 0 obj (two) endobj\n"
        ") stray bytes >> ]\n"                   // junk between objects
        "8 0 obj 8 endobj\n"
        "startxref 123\n5 0 obj 5 endobj\n"      // an object right after startxref
        "6 0 obj << /X 7 0 R >> 7 0 obj 7 endobj\n"  // no endobj: ends at the next header
        "10 0 obj [1 2] trailer << /Size 12 >>\n"   // ends at a keyword
        "11 0 obj 11 endobj\n";
    auto doc = Rebuilt(f);
    EXPECT_FALSE(doc->GetObj(1)->IsLoaded());
    EXPECT_EQ(doc->GetObj(1)->GetOffset(), 0u);
    EXPECT_TRUE(doc->GetObj(1)->IsFree());
    EXPECT_EQ(Text(doc->GetObj(2)), "two");
    EXPECT_EQ(NumberOf(*doc, 8), 8);
    EXPECT_EQ(NumberOf(*doc, 5), 5);
    EXPECT_EQ(doc->GetObj(5)->GetOffset(), f.find("5 0 obj"));
    EXPECT_EQ(doc->GetObj(6)->FindObj("X"), doc->GetObj(7));
    EXPECT_EQ(NumberOf(*doc, 7), 7);
    EXPECT_EQ(doc->GetObj(10)->GetDirectObj()->Size(), 2u);
    EXPECT_EQ(doc->GetTrailer()->FindObj("Size")->GetNumber(), 12);
    EXPECT_EQ(NumberOf(*doc, 11), 11);
    EXPECT_EQ(doc->GetXRefSize(), 12u);
    // Gaps are free with generation 1.
    for (uint32_t gap : {3u, 4u, 9u}) {
        EXPECT_TRUE(doc->GetObj(gap)->IsFree());
        EXPECT_EQ(doc->GetObj(gap)->GetGenNum(), 1);
    }
}

TEST(XRefRebuilderTest, RejectedBytesAreSearchedForObjects) {
    // A parse that fails rejects what it read; objects whose headers lie
    // inside are still found, and the scan goes on after it.
    const std::string f =
        "%PDF-1.4\n"
        "[ 1 0 obj (one) endobj\n"                  // a stray bracket swallows a header
        "5 0 obj 5 endobj\n"
        "2000005 0 obj (too large) endobj\n"       // not taken for object 5
        "( 2 0 obj (two) endobj 3 0 obj 3 endobj\n"  // an unclosed string runs to the end
        "4 0 obj << /A (x >> endobj\n"               // and so does this value
        "6 0 obj 6 endobj\n"
        "trailer << /Root 1 0 R >>\n";
    auto doc = Rebuilt(f);
    EXPECT_EQ(Text(doc->GetObj(1)), "one");
    EXPECT_EQ(Text(doc->GetObj(2)), "two");
    EXPECT_EQ(NumberOf(*doc, 3), 3);
    EXPECT_TRUE(doc->GetObj(4)->IsFree());
    EXPECT_EQ(NumberOf(*doc, 5), 5);
    EXPECT_EQ(doc->GetRoot(), doc->GetObj(1));
}

TEST(XRefRebuilderTest, LongRunsOfOpeningBracketsOpenQuickly) {
    // Runs of 5,000 and 100,000 "[" (or "<<") inside an object and inside
    // bytes with a broken header: each run is rejected once, and the file
    // opens with its pages and the objects after the runs, through its table
    // or through the rebuild. Before, each bracket started a parse that
    // failed at the nesting limit, and the larger files took minutes.
    for (const bool rebuild : {false, true})
    for (const std::string open : {"[", "<<"}) {
        for (const size_t n : {size_t{5000}, size_t{100000}}) {
            SCOPED_TRACE(open + " x " + std::to_string(n) + (rebuild ? ", rebuilt" : ""));
            std::string run;
            run.reserve(n * open.size());
            for (size_t i = 0; i < n; ++i)
                run += open;
            PdfBuilderOptions options;
            options.omit_startxref = rebuild;
            PdfBuilder b(options);
            b.AddSimpleDocument(1);  // 1 to 3
            const int in_object = b.AddObject("<< /A " + run + " >> /B " + run);
            b.AddRaw("9 0 ob << /A " + run + " >> /B " + run + " endobj\n");
            const int after = b.AddObject("(after)");
            auto doc = OpenBytes(b.Build().bytes, true);
            EXPECT_EQ(doc->IsXRefRebuilt(), rebuild);
            EXPECT_EQ(doc->GetRoot(), doc->GetObj(1));
            EXPECT_EQ(Text(doc->GetObj(after)), "after");
            // The rebuild leaves the object out; through the table it fails
            // to load.
            if (rebuild)
                EXPECT_TRUE(doc->GetObj(in_object)->IsFree());
            else
                EXPECT_EQ(ThrownMessage([&] { doc->GetObj(in_object)->GetDirectObj(); }),
                          "Exceeds maximum nesting level");
        }
    }
}

TEST(XRefRebuilderTest, StreamsWithoutEndobjEndAtTheirFirstEndstream) {
    const std::string f =
        "%PDF-1.4\n"
        "1 0 obj << >>\nstream\nabc\nendstream\n"
        "2 0 obj << >>\nstream\ndefg\nendstream\n"
        "3 0 obj << /Length 2 >>\nstream\nhi\n"     // no endstream at all
        "4 0 obj 4 endobj\n";
    auto doc = Rebuilt(f);
    EXPECT_EQ(StreamText(doc->GetObj(1)), "abc");
    EXPECT_EQ(StreamText(doc->GetObj(2)), "defg");
    EXPECT_EQ(StreamText(doc->GetObj(3)), "hi");
    EXPECT_EQ(NumberOf(*doc, 4), 4);
}

TEST(XRefRebuilderTest, ObjectStreamsPlaceTheirObjects) {
    const std::string header = "4 0 5 2 ";
    const std::string objs = "44 [4 0 R 2000000 0 R]";
    std::string f = "%PDF-1.5\n4 0 obj (plain, replaced) endobj\n";
    f += "3 0 obj << /Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " >>\nstream\n" +
         header + objs + "\nendstream\nendobj\n";
    f += "6 0 obj (after) endobj\n";
    auto doc = Rebuilt(f);
    Indirect* four = doc->GetObj(4);
    EXPECT_EQ(four->GetField1(), Indirect::e_compressed);
    EXPECT_EQ(four->GetOffset(), 3u);
    EXPECT_EQ(four->GetNumber(), 44);
    // Object 5 refers to a number beyond the limit: "Bad obj num" stops the
    // stream there, and the scan goes on.
    EXPECT_FALSE(doc->GetObj(5) && doc->GetObj(5)->IsLoaded());
    EXPECT_EQ(Text(doc->GetObj(6)), "after");

    // A plain definition after the object stream wins again.
    auto later = Rebuilt(f + "4 0 obj 444 endobj\n");
    EXPECT_EQ(NumberOf(*later, 4), 444);
    EXPECT_EQ(later->GetObj(4)->GetField1(), Indirect::e_in_use);
}

// The rebuild keeps the newest definition of an object, the last in the
// file: a copy in an object stream gives way to a later plain object, and
// replaces what an earlier object or object stream (or an earlier stream,
// which the scan loads) held.
TEST(XRefRebuilderTest, TheLastDefinitionInTheFileWins) {
    struct Case {
        const char* name;
        bool old_packed, old_stream, new_packed;
    } cases[] = {
        {"plain, then packed", false, false, true},
        {"packed, then packed", true, false, true},
        {"packed, then plain", true, false, false},
        {"unfiltered stream, then packed", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.AddSimpleDocument(1);  // 1 catalog, 2 pages, 3 page
        if (c.old_stream)
            b.AddStream("", "old");  // 4
        else
            b.AddObject("(old)");  // 4
        b.AddObject("(other)");  // 5
        if (c.old_packed)
            b.SetXRef(test::XRefOptions::Stream({4, 5}));
        b.NewRevision();
        b.SetObject(4, "(new)");
        if (c.new_packed)
            b.SetXRef(test::XRefOptions::Stream({4}));
        auto doc = Rebuilt(b.Build().bytes);
        Indirect* four = doc->GetObj(4);
        ASSERT_TRUE(four && four->IsString());
        EXPECT_EQ(Text(four), "new");
        EXPECT_EQ(four->GetField1(), c.new_packed ? Indirect::e_compressed : Indirect::e_in_use);
        EXPECT_EQ(Text(doc->GetObj(5)), "other");
    }
}

TEST(XRefRebuilderTest, FailsOnlyWithoutHeaderAndObjects) {
    // Without a header the whole input is scanned; it needs objects.
    auto doc = OpenUnread("no header here 1 0 obj 1 endobj");
    XRefRebuilderImpl rebuilder(*doc);
    rebuilder.Rebuild();
    EXPECT_EQ(NumberOf(*doc, 1), 1);
    EXPECT_EQ(ThrownMessage([&] { OpenBytes("just text"); }), "Header not found");
    EXPECT_EQ(ThrownMessage([&] { OpenBytes("just text [1 2 R] trailer << >>"); }),
              "Header not found");
}

} // namespace
} // namespace vqz::SDF::testing
