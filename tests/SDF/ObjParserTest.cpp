#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"
#include "support/PdfBuilder.h"
#include "XRefTestUtil.h"

namespace vqz::SDF::testing {
namespace {

// A hand-made file: `body` after the header, then a table whose entries
// point at the given offsets (0 for free), a trailer and startxref.
std::string WithTable(const std::string& body, const std::vector<size_t>& offsets,
                      const std::string& trailer_extra = "") {
    std::string f = "%PDF-1.4\n" + body;
    const size_t xref = f.size();
    f += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 %c\r\n", o, o ? 'n' : 'f');
        f += line;
    }
    f += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + trailer_extra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f;
}

size_t At(const std::string& body, const std::string& what) { return 9 + body.find(what); }

std::string Text(Obj* s) {
    return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

TEST(ObjParserTest, ObjectsLoadFromTheirOffsets) {
    const std::string body =
        "1 0 obj\n<< /A (one) /Next 2 0 R /Far 99 0 R >>\nendobj\n"
        "2 0 obj\n[1 2 3]\n3 0 obj\n(no endobj before me)\nendobj\n";
    // Entry 4 points at the header of object 2, and the file holds no
    // object 4: once a scan found no better place, it loads that value.
    auto doc = OpenBytes(WithTable(body, {At(body, "1 0 obj"), At(body, "2 0 obj"),
                                          At(body, "3 0 obj"), At(body, "2 0 obj")}));
    EXPECT_FALSE(doc->IsXRefRebuilt());
    Obj* one = doc->GetObj(1);
    ASSERT_TRUE(one->IsDict());
    EXPECT_EQ(one->FindObj(Names::e_Next), doc->GetObj(2));
    // A reference beyond the table refers to no object.
    EXPECT_EQ(one->FindObj("Far"), nullptr);
    // Object 2's array is followed directly by the next header.
    ASSERT_TRUE(doc->GetObj(2)->IsArray());
    EXPECT_EQ(doc->GetObj(2)->Size(), 3u);
    EXPECT_TRUE(doc->GetObj(3)->IsString());
    EXPECT_FALSE(doc->IsXRefRepaired());
    ASSERT_TRUE(doc->GetObj(4)->IsArray());
    EXPECT_NE(doc->GetObj(4)->GetDirectObj(), doc->GetObj(2)->GetDirectObj());
    EXPECT_TRUE(doc->IsXRefRepaired());
}

// An entry whose offset holds the header of another object (or of another
// generation) is damage: the objects are looked up in a scan of the file.
TEST(ObjParserTest, AnOffsetHoldingAnotherObjectIsRepairedByAScan) {
    const std::string body =
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj (two) endobj\n"
        "4 0 obj (four) endobj\n"
        "3 0 obj (three) endobj\n"
        "5 1 obj (five) endobj\n";
    // The entries of objects 3 and 4 are swapped; object 5's says generation 0.
    auto doc = OpenBytes(WithTable(body, {At(body, "1 0 obj"), At(body, "2 0 obj"),
                                          At(body, "4 0 obj"), At(body, "3 0 obj"),
                                          At(body, "5 1 obj")},
                                   " /Root 1 0 R"),
                         true);
    Obj* catalog = doc->GetRoot()->GetDirectObj();
    EXPECT_EQ(Text(doc->GetObj(2)), "two");
    EXPECT_FALSE(doc->IsXRefRepaired());
    EXPECT_EQ(Text(doc->GetObj(3)), "three");
    EXPECT_TRUE(doc->IsXRefRepaired());
    EXPECT_FALSE(doc->IsXRefRebuilt());
    EXPECT_EQ(Text(doc->GetObj(4)), "four");
    EXPECT_EQ(Text(doc->GetObj(5)), "five");
    EXPECT_EQ(doc->GetObj(5)->GetGenNum(), 1);
    // Objects loaded before stay.
    EXPECT_EQ(doc->GetRoot()->GetDirectObj(), catalog);

    // The same generation check, alone.
    auto gen = OpenBytes(WithTable(body, {At(body, "1 0 obj"), At(body, "2 0 obj"),
                                          At(body, "3 0 obj"), At(body, "4 0 obj"),
                                          At(body, "5 1 obj")}));
    EXPECT_EQ(Text(gen->GetObj(4)), "four");
    EXPECT_FALSE(gen->IsXRefRepaired());
    EXPECT_EQ(Text(gen->GetObj(5)), "five");
    EXPECT_TRUE(gen->IsXRefRepaired());
}

// While the document opens, the root's entry holding another catalog sends
// the open to the rebuild, as other damage does.
TEST(ObjParserTest, ARootEntryHoldingAnotherCatalogRebuildsTheTable) {
    const std::string body =
        "2 0 obj << /Type /Catalog /Pages 3 0 R /Which (two) >> endobj\n"
        "1 0 obj << /Type /Catalog /Pages 3 0 R /Which (one) >> endobj\n"
        "3 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    auto doc = OpenBytes(WithTable(body, {At(body, "2 0 obj"), At(body, "1 0 obj"),
                                          At(body, "3 0 obj")},
                                   " /Root 1 0 R"),
                         true);
    EXPECT_TRUE(doc->IsXRefRebuilt());
    EXPECT_TRUE(doc->IsXRefRepaired());
    EXPECT_EQ(Text(doc->GetRoot()->FindObj("Which")), "one");
}

TEST(ObjParserTest, StreamDataStartsAfterAnyEndOfLine) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(eol)));
        const std::string body = std::string("1 0 obj\n<< /Length 5 >>\nstream") + eol +
                                 "hello\nendstream\nendobj\n";
        auto doc = OpenBytes(WithTable(body, {At(body, "1 0 obj")}));
        Obj* s = doc->GetObj(1);
        ASSERT_TRUE(s->IsStream());
        EXPECT_EQ(StreamText(s), "hello");
    }
}

TEST(ObjParserTest, StreamLengthFromAnObjectOrMeasured) {
    const std::string body =
        "1 0 obj\n<< /Length 3 0 R >>\nstream\nabcd\nendstream\nendobj\n"
        "2 0 obj\n<< >>\nstream\nxyz\r\nendstream\nendobj\n3 0 obj 4 endobj\n";
    auto doc = OpenBytes(
        WithTable(body, {At(body, "1 0 obj"), At(body, "2 0 obj"), At(body, "3 0 obj")}));
    EXPECT_EQ(StreamText(doc->GetObj(1)), "abcd");
    EXPECT_EQ(StreamText(doc->GetObj(2)), "xyz");
}

TEST(ObjParserTest, HeaderAndValueErrors) {
    struct Case {
        std::string body;
        const char* message;
    } cases[] = {
        {"1 0 ob 5 endobj\n", "Object header not found"},
        {"1 obj 5 endobj\n", "Operator obj expects two arguments"},
        {"1 0 obj endobj\n", "Operator endobj expects a single argument"},
        {"1 0 obj 5 stream\nxx\nendstream endobj\n", "Stream expects a dictionary as an argument"},
        // Operands from outside the array.
        {"1 0 obj 1 0 [R] endobj\n", "Reference expects two arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The file's own table is used: the rebuild would not find the object.
        auto doc = OpenBytes(WithTable(c.body, {9}));
        EXPECT_EQ(ThrownMessage([&] { doc->GetObj(1)->GetDirectObj(); }), c.message);
        EXPECT_FALSE(doc->GetObj(1)->IsLoaded());
    }
}

// An R without the two numbers of a reference before it is dropped; the
// rest of the object stays.
TEST(ObjParserTest, AStrayRIsDropped) {
    const std::string body =
        "1 0 obj << /X 2 0 R 0 R /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj [1 R] endobj\n"
        "3 0 obj << /A 1 0 R R /B 5 >> endobj\n";
    auto doc = OpenBytes(
        WithTable(body, {At(body, "1 0 obj"), At(body, "2 0 obj"), At(body, "3 0 obj")}));
    Obj* catalog = doc->GetObj(1)->GetDirectObj();
    ASSERT_TRUE(catalog->IsDict());
    EXPECT_EQ(catalog->Size(), 3u);
    EXPECT_EQ(catalog->FindObj("X")->GetObjNum(), 2u);
    EXPECT_STREQ(catalog->FindObj("Type")->GetName(), "Catalog");
    Obj* array = doc->GetObj(2)->GetDirectObj();
    ASSERT_EQ(array->Size(), 1u);
    EXPECT_EQ(array->GetAt(0)->GetNumber(), 1);
    // A reference as the number of a reference: no load of itself.
    Obj* dict = doc->GetObj(3)->GetDirectObj();
    EXPECT_EQ(dict->FindObj("A")->GetObjNum(), 1u);
    EXPECT_EQ(dict->FindObj("B")->GetNumber(), 5);
}

// A "]" that closes no array inside a dictionary is dropped; the keys
// before and after it stay. So in objects loaded from their offsets, from an
// object stream and by the rebuild, and in the trailer or cross-reference
// stream dictionary.
TEST(ObjParserTest, AStrayArrayEndInADictionaryIsDropped) {
    struct Case {
        const char* name;
        test::XRefOptions xref;
        bool rebuild;
        const char* root; // the trailer's /Root
    } cases[] = {
        {"table", test::XRefOptions::Table(), false, "1 0 R"},
        {"table, stray in the trailer", test::XRefOptions::Table(), false, "1 0 R ]"},
        {"object stream", test::XRefOptions::Stream({2, 3, 4}), false, "1 0 R ]"},
        {"rebuild", test::XRefOptions::Table(), true, "1 0 R ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PdfBuilderOptions options;
        options.omit_startxref = c.rebuild;
        test::PdfBuilder b(options);
        // No /Type: the rebuild finds the catalog through the trailer alone.
        b.AddObject("<< /Pages 2 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] ] /Count 1 >>");
        b.AddObject("<< /A 1 ] /B 2 >>");
        b.AddObject("[<< /A 1 ] >> 5]");
        b.SetTrailer("/Root", c.root);
        b.SetXRef(c.xref);
        auto doc = OpenBytes(b.Build().bytes, true);
        EXPECT_EQ(doc->IsXRefRebuilt(), c.rebuild);
        ASSERT_NE(doc->GetRoot(), nullptr);
        EXPECT_EQ(doc->GetRoot()->GetObjNum(), 1u);
        Obj* pages = doc->GetObj(2)->GetDirectObj();
        ASSERT_TRUE(pages->IsDict());
        EXPECT_EQ(pages->Size(), 3u);
        EXPECT_EQ(pages->FindObj("Kids")->Size(), 1u);
        EXPECT_EQ(pages->FindObj("Count")->GetNumber(), 1);
        Obj* keys = doc->GetObj(3)->GetDirectObj();
        ASSERT_TRUE(keys->IsDict());
        EXPECT_EQ(keys->Size(), 2u);
        EXPECT_EQ(keys->FindObj("A")->GetNumber(), 1);
        EXPECT_EQ(keys->FindObj("B")->GetNumber(), 2);
        Obj* array = doc->GetObj(4)->GetDirectObj();
        ASSERT_TRUE(array->IsArray());
        ASSERT_EQ(array->Size(), 2u);
        EXPECT_EQ(array->GetAt(0)->FindObj("A")->GetNumber(), 1);
        EXPECT_EQ(array->GetAt(1)->GetNumber(), 5);
    }
}

TEST(ObjParserTest, AWrongOffsetRebuildsTheTableOnceAndFindsTheObject) {
    test::PdfBuilder b;
    b.AddSimpleDocument(2);  // catalog 1, pages 2, pages 3 and 4
    const int five = b.AddObject("(five)");
    const int six = b.AddObject("(six)");
    const test::PdfFile file = b.Build();
    std::string bytes = file.bytes;
    // The table entries of objects 4 and 5 point a few bytes off.
    for (const int num : {4, five}) {
        char right[11], wrong[11];
        std::snprintf(right, sizeof right, "%010zu", file.Offset(num));
        std::snprintf(wrong, sizeof wrong, "%010zu", file.Offset(num) + 3);
        const size_t at = bytes.find(std::string(right) + " 00000 n");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, 10, wrong);
    }
    auto doc = OpenBytes(bytes, true);
    EXPECT_FALSE(doc->IsXRefRebuilt());
    Obj* catalog = doc->GetRoot()->GetDirectObj();
    Indirect* six_entry = doc->GetObj(six);
    EXPECT_EQ(Text(six_entry), "six");
    // Loading object 4 misses its header: the places found by a scan are
    // taken, and objects already loaded stay.
    EXPECT_EQ(doc->GetObj(4)->FindObj("Type")->GetName(), std::string("Page"));
    EXPECT_EQ(doc->GetObj(4)->GetOffset(), file.Offset(4));
    EXPECT_EQ(Text(doc->GetObj(five)), "five");
    EXPECT_EQ(doc->GetRoot()->GetDirectObj(), catalog);
    EXPECT_EQ(doc->GetObj(six), six_entry);
    EXPECT_EQ(Text(six_entry), "six");
}

// A file whose object 7 is an object stream holding objects 10, 11 and 12
// (12 refers to 10 and 11), with a cross-reference stream placing them.
std::string ObjectStreamFile(bool twelve_elsewhere, int declared_count = 3) {
    const std::string header = "10 0 11 3 12 7 ";
    const std::string objects = "10 (b) [10 0 R 11 0 R]";
    std::string f = "%PDF-1.5\n";
    const size_t o7 = f.size();
    f += "7 0 obj\n<< /Type /ObjStm /N " + std::to_string(declared_count) + " /First " +
         std::to_string(header.size()) + " /Length " +
         std::to_string(header.size() + objects.size()) + " >>\nstream\n" + header + objects +
         "\nendstream\nendobj\n";
    // With `twelve_elsewhere` the table places object 12 here (and object 8
    // nowhere the tests look).
    const size_t o8 = f.size();
    f += std::string(twelve_elsewhere ? "12" : "8") + " 0 obj\n(twelve elsewhere)\nendobj\n";
    auto entry = [](int type, size_t f2, int f3) {
        return std::string{char(type), char(f2 >> 8), char(f2 & 0xFF), char(f3)};
    };
    std::string data = entry(1, o7, 0) + entry(1, o8, 0) + entry(2, 7, 0) + entry(2, 7, 1) +
                       (twelve_elsewhere ? entry(1, o8, 0) : entry(2, 7, 2));
    const size_t xref = f.size();
    f += "13 0 obj\n<< /Type /XRef /Size 14 /W [1 2 1] /Index [7 2 10 3] /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    f += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f;
}

TEST(ObjParserTest, ObjectStreamLoadsItsObjectsTogether) {
    auto doc = OpenBytes(ObjectStreamFile(false));
    ASSERT_FALSE(doc->IsXRefRebuilt());
    Obj* twelve = doc->GetObj(12);
    ASSERT_TRUE(twelve->IsArray());
    EXPECT_TRUE(doc->GetObj(10)->IsLoaded());
    EXPECT_TRUE(doc->GetObj(11)->IsLoaded());
    EXPECT_EQ(twelve->GetAt(0)->GetNumber(), 10);
    EXPECT_TRUE(twelve->GetAt(1)->IsString());
    EXPECT_EQ(doc->GetObj(10)->GetGenNum(), 0);

    // Object 12 placed in another object by the table is not taken from the
    // stream; object 11 loaded before is not replaced.
    auto other = OpenBytes(ObjectStreamFile(true));
    Obj* first11 = other->GetObj(11)->GetDirectObj();
    EXPECT_FALSE(other->GetObj(12)->IsLoaded());
    other->GetObj(10)->GetDirectObj();
    EXPECT_EQ(other->GetObj(11)->GetDirectObj(), first11);
    EXPECT_TRUE(other->GetObj(12)->IsString());
}

TEST(ObjParserTest, ObjectStreamErrors) {
    auto short_header = OpenBytes(ObjectStreamFile(false, 4));
    EXPECT_EQ(ThrownMessage([&] { short_header->GetObj(10)->GetDirectObj(); }),
              "Compressed object is corrupt");

    // An object stream whose /Length lies inside itself: the length cannot
    // come from there (no endless recursion), so the data is measured.
    std::string self = ObjectStreamFile(false);
    const size_t pos = self.find("/Length ", self.find("/ObjStm"));
    self.replace(pos, self.find(" >>", pos) - pos, "/Length 11 0 R");
    auto doc = OpenBytes(self);
    EXPECT_EQ(doc->GetObj(10)->GetNumber(), 10);

    // An entry that names a number beyond the table as its object stream.
    std::string beyond = ObjectStreamFile(false);
    auto doc2 = OpenBytes(beyond);
    doc2->GetObj(10)->SetOffset(500);
    EXPECT_EQ(ThrownMessage([&] { doc2->GetObj(10)->GetDirectObj(); }), "Bad obj stream");
}

// A file whose object 7 is an object stream holding `objects` as objects
// 10, 11, ... (deflated when `deflate`), placed by a cross-reference stream.
// The table may place more objects in it (`placed` in all, 10 onward), which
// it does not hold, or, with `listed`, which its header lists but its data
// ends before.
std::string ObjectStreamOf(const std::vector<std::string>& objects, bool deflate,
                           size_t placed = 0, bool listed = false) {
    placed = std::max(placed, objects.size());
    std::string header, body;
    for (size_t i = 0; i < objects.size(); ++i) {
        header += std::to_string(10 + i) + " " + std::to_string(body.size()) + " ";
        body += objects[i] + "\n";
    }
    for (size_t i = objects.size(); listed && i < placed; ++i)
        header += std::to_string(10 + i) + " " + std::to_string(body.size() + i) + " ";
    std::string data = header + body;
    std::string filter;
    if (deflate) {
        auto sink = std::make_unique<Filters::MemoryFilter>(0, false);
        Filters::MemoryFilter* out = sink.get();
        Filters::FlateEncode encode(std::move(sink));
        Filters::FilterWriter writer(encode);
        writer.WriteBuffer(data.data(), data.size());
        writer.Flush();
        data.assign(reinterpret_cast<const char*>(out->GetBuffer()), out->Count());
        filter = " /Filter /FlateDecode";
    }
    std::string f = "%PDF-1.5\n";
    const size_t o7 = f.size();
    f += "7 0 obj\n<< /Type /ObjStm /N " + std::to_string(listed ? placed : objects.size()) +
         " /First " +
         std::to_string(header.size()) + filter + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
    auto entry = [](int type, size_t f2, size_t f3) {
        return std::string{char(type),        char(f2 >> 24), char(f2 >> 16), char(f2 >> 8),
                           char(f2 & 0xFF), char(f3 >> 8),  char(f3 & 0xFF)};
    };
    std::string xref_data = entry(1, o7, 0);
    for (size_t i = 0; i < placed; ++i)
        xref_data += entry(2, 7, i);
    const size_t xref = f.size();
    const size_t xref_num = std::max<size_t>(30, 10 + placed);
    f += std::to_string(xref_num) + " 0 obj\n<< /Type /XRef /Size " +
         std::to_string(xref_num + 1) + " /W [1 4 2] /Index [7 1 10 " +
         std::to_string(placed) + "] /Length " + std::to_string(xref_data.size()) +
         " >>\nstream\n" + xref_data + "\nendstream\nendobj\n";
    f += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f;
}

TEST(ObjParserTest, AnObjectStreamOfManyNullsLoadsHoweverWellItCompresses) {
    std::string nulls = "[";
    for (int i = 0; i < 100000; ++i)
        nulls += " null";
    nulls += " ]";
    // Stored plainly or deflated to about a kilobyte, twice over: every
    // object takes a byte of the decoded data, which bounds what a stream
    // makes, not its encoded size.
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "plain");
        auto doc = OpenBytes(ObjectStreamOf({"(before)", nulls, "(between)", nulls, "(after)"},
                                            deflate));
        EXPECT_EQ(doc->GetObj(11)->Size(), 100000u);
        EXPECT_EQ(doc->GetObj(13)->Size(), 100000u);
        for (uint32_t num : {10u, 12u, 14u})
            EXPECT_TRUE(doc->GetObj(num)->IsLoaded());
        EXPECT_EQ(Text(doc->GetObj(14)), "after");
    }
}

// The table places 200 objects in a stream that holds two of them, or
// whose header lists them all while its data ends after two. Each object is
// asked for twice: the two load, the others fail as the stream does, and
// the stream is decoded once for all of them, not once for every object it
// does not give. An object it gave that was dropped since is read again.
TEST(ObjParserTest, AnObjectStreamIsReadOnceHoweverManyOfItsEntriesAreAskedFor) {
    struct Case {
        const char* name;
        bool listed;
        const char* error;
    };
    for (const Case& c : {Case{"holds other objects", false, "Bad obj stream"},
                          Case{"cut short", true, "Compressed object is corrupt"}}) {
        SCOPED_TRACE(c.name);
        auto doc = OpenBytes(ObjectStreamOf({"(ten)", "[10 0 R]"}, true, 200, c.listed));
        ASSERT_FALSE(doc->IsXRefRebuilt());
        ObjParser& parser = *doc->GetObjParser();
        const uint64_t reads = parser.ObjectStreamReads();
        for (int round = 0; round < 2; ++round) {
            for (uint32_t num = 10; num < 210; ++num) {
                SCOPED_TRACE(num);
                if (num < 12) {
                    EXPECT_NO_THROW(doc->GetObj(num)->GetDirectObj());
                    continue;
                }
                EXPECT_EQ(ThrownMessage([&] { doc->GetObj(num)->GetDirectObj(); }), c.error);
                EXPECT_FALSE(doc->GetObj(num)->IsLoaded());
            }
        }
        EXPECT_EQ(Text(doc->GetObj(10)), "ten");
        EXPECT_EQ(parser.ObjectStreamReads() - reads, 1u);

        doc->GetObj(10)->SetObj(nullptr, true);
        EXPECT_EQ(Text(doc->GetObj(10)), "ten");
        EXPECT_EQ(parser.ObjectStreamReads() - reads, 2u);
    }

    // Offsets 0, 4, 9 and 13 over "12345678\n(x)\n(y)\n": object 11 lies
    // inside object 10 and is read where that one ends, which runs it over
    // object 12, and so on; object 13 finds nothing left there, and is read
    // from its own offset by one more read of the stream.
    std::string overlapping = ObjectStreamOf({"12345678", "(x)", "(y)"}, false, 4, true);
    const size_t header = overlapping.find("10 0 11 9 12 13 13 20 ");
    ASSERT_NE(header, std::string::npos);
    overlapping.replace(header, 22, "10 0 11 4 12 09 13 13 ");
    auto doc = OpenBytes(overlapping);
    const uint64_t reads = doc->GetObjParser()->ObjectStreamReads();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(doc->GetObj(10)->GetNumber(), 12345678);
        EXPECT_EQ(Text(doc->GetObj(11)), "x");
        EXPECT_EQ(Text(doc->GetObj(12)), "y");
        EXPECT_EQ(Text(doc->GetObj(13)), "y");
    }
    EXPECT_EQ(doc->GetObjParser()->ObjectStreamReads() - reads, 2u);
}

} // namespace
} // namespace vqz::SDF::testing
