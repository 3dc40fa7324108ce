#include "support/PdfBuilder.h"
#include "support/Qpdf.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using vqz::test::PdfBuilder;
using vqz::test::PdfBuilderOptions;
using vqz::test::PdfFile;
using vqz::test::StreamOptions;
using vqz::test::XRefKind;
using vqz::test::XRefOptions;

namespace {

// Every recorded definition starts with its "N G obj" (a compressed one with
// that of its object stream), and every section offset with "xref" or the
// cross-reference stream's object.
void ExpectOffsetsLand(const PdfFile& f)
{
    for (const auto& o : f.objects) {
        const int num = o.compressed ? o.object_stream : o.num;
        const int gen = o.compressed ? 0 : o.gen;
        const std::string head = std::to_string(num) + " " + std::to_string(gen) + " obj";
        EXPECT_EQ(f.bytes.compare(o.offset, head.size(), head), 0)
            << "object " << o.num << " at " << o.offset;
    }
    for (size_t off : f.xref_offsets) {
        const bool table = f.bytes.compare(off, 4, "xref") == 0;
        const bool stream = f.bytes.find(" obj", off) < f.bytes.find('\n', off);
        EXPECT_TRUE(table || stream) << "section at " << off;
    }
}

// The entries of the classic table at `offset`: number -> (field, gen, kind).
struct TableEntry {
    unsigned long long field;
    int gen;
    char kind;
};
std::map<int, TableEntry> ReadTable(const std::string& bytes, size_t offset)
{
    std::map<int, TableEntry> entries;
    size_t pos = bytes.find('\n', offset) + 1;  // after "xref"
    int first = 0, count = 0;
    while (std::sscanf(bytes.c_str() + pos, "%d %d\n", &first, &count) == 2 &&
           bytes.compare(pos, 7, "trailer") != 0) {
        pos = bytes.find('\n', pos) + 1;
        for (int i = 0; i < count; ++i, pos += 20) {
            TableEntry e{};
            std::sscanf(bytes.c_str() + pos, "%llu %d %c", &e.field, &e.gen, &e.kind);
            entries[first + i] = e;
        }
    }
    return entries;
}

// `qpdf --check` accepts the file without a warning.
void ExpectQpdfAccepts(const PdfFile& f, const std::string& label)
{
    const vqz::test::QpdfResult check = vqz::test::QpdfCheck(f.bytes);
    EXPECT_EQ(check.exit_code, 0) << label << "\n" << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << label << "\n" << check.output;
}

PdfBuilderOptions Plain()
{
    PdfBuilderOptions o;
    o.binary_comment = false;
    return o;
}

} // namespace

TEST(PdfBuilder, ExactBytesOfASmallFile)
{
    PdfBuilder b(Plain());
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(1));
    const PdfFile f = b.Build();
    EXPECT_EQ(f.bytes,
              "%PDF-1.7\n"
              "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
              "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
              "xref\n0 3\n"
              "0000000000 65535 f\r\n"
              "0000000009 00000 n\r\n"
              "0000000058 00000 n\r\n"
              "trailer\n<< /Size 3 /Root 1 0 R >>\n"
              "startxref\n110\n%%EOF\n");
    EXPECT_EQ(f.Offset(1), 9u);
    EXPECT_EQ(f.Offset(2), 58u);
    EXPECT_EQ(f.startxref, 110u);
}

TEST(PdfBuilder, StreamFraming)
{
    StreamOptions plain, one_filter, two_filters, wrong, missing, indirect;
    one_filter.filters = {"FlateDecode"};
    two_filters.filters = {"ASCIIHexDecode", "FlateDecode"};
    two_filters.decode_parms = "[null << /Predictor 12 >>]";
    wrong.length = 99;
    missing.omit_length = true;
    indirect.indirect_length = true;
    struct Case {
        const StreamOptions& options;
        const char* dict;
    } cases[] = {
        {plain, "<< /Type /X /Length 5 >>"},
        {one_filter, "<< /Type /X /Length 5 /Filter /FlateDecode >>"},
        {two_filters,
         "<< /Type /X /Length 5 /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 >>] >>"},
        {wrong, "<< /Type /X /Length 99 >>"},
        {missing, "<< /Type /X >>"},
        {indirect, "<< /Type /X /Length 2 0 R >>"},
    };
    for (const auto& c : cases) {
        PdfBuilder b(Plain());
        b.AddStream("/Type /X", "hello", c.options);
        const PdfFile f = b.Build();
        const std::string expected =
            std::string("1 0 obj\n") + c.dict + "\nstream\nhello\nendstream\nendobj\n";
        EXPECT_EQ(f.bytes.compare(f.Offset(1), expected.size(), expected), 0) << c.dict;
        if (c.options.indirect_length) {
            const std::string length_object = "2 0 obj\n5\nendobj\n";
            EXPECT_EQ(f.bytes.compare(f.Offset(2), length_object.size(), length_object), 0);
        }
        ExpectOffsetsLand(f);
    }
}

TEST(PdfBuilder, ValidLayoutsLandOnTheirObjectsAndPassQpdf)
{
    XRefOptions wide = XRefOptions::Stream();
    wide.widths = std::array<int, 3>{1, 4, 2};
    const XRefOptions table = XRefOptions::Table();
    struct Case {
        const char* label;
        XRefOptions first;
        bool update;
        XRefOptions second;
    } cases[] = {
        {"table", table, false, table},
        {"stream", XRefOptions::Stream(), false, table},
        {"stream with object stream", XRefOptions::Stream({2, 4}), false, table},
        {"stream, wide fields", wide, false, table},
        {"hybrid", XRefOptions::Hybrid({2, 4}), false, table},
        {"table then table", table, true, table},
        {"table then stream", table, true, XRefOptions::Stream({5})},
        {"stream then table", XRefOptions::Stream({4}), true, table},
        {"hybrid then hybrid", XRefOptions::Hybrid({4}), true, XRefOptions::Hybrid({5})},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        b.AddSimpleDocument(2);  // objects 1 to 4
        b.SetTrailer("/Info", PdfBuilder::Ref(b.AddObject("<< /Title (first) >>")));  // 5
        b.SetTrailer("/ID", "[<00112233> <00112233>]");
        StreamOptions indirect;
        indirect.indirect_length = true;
        b.AddStream("", "junk data", indirect);
        b.SetXRef(c.first);
        if (c.update) {
            b.NewRevision();
            b.SetObject(5, "<< /Title (second) >>");  // redefined
            b.SetObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
            b.FreeObject(4, 1);
            b.AddRaw("% a comment between objects\n");
            b.SetXRef(c.second);
        }
        const PdfFile f = b.Build();
        SCOPED_TRACE(c.label);
        ExpectOffsetsLand(f);
        EXPECT_EQ(f.xref_offsets.size(), c.update ? 2u : 1u);
        if (c.update) {
            EXPECT_EQ(f.Find(5).revision, 1);
            EXPECT_GT(f.Offset(5), f.xref_offsets[0]);
            const std::string prev = "/Prev " + std::to_string(f.xref_offsets[0]);
            EXPECT_NE(f.bytes.find(prev, f.xref_offsets[0] + 1), std::string::npos);
        }
        ExpectQpdfAccepts(f, c.label);
    }
}

TEST(PdfBuilder, TableEntriesAndTrailerCarryOver)
{
    PdfBuilder b(Plain());
    b.AddSimpleDocument(1);  // 1 to 3
    b.SetObject(7, "(far away)");
    b.SetTrailer("/Info", "<< >>");
    b.NewRevision();
    b.SetObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>");
    b.FreeObject(7, 1);
    b.RemoveTrailer("/Info");
    const PdfFile f = b.Build();

    const auto first = ReadTable(f.bytes, f.xref_offsets[0]);
    ASSERT_EQ(first.size(), 8u);  // 0 to 7, gaps free
    EXPECT_EQ(first.at(0).gen, 65535);
    EXPECT_EQ(first.at(5).kind, 'f');
    EXPECT_EQ(first.at(7).field, f.objects[3].offset);

    const auto second = ReadTable(f.bytes, f.xref_offsets[1]);
    ASSERT_EQ(second.size(), 2u);  // only what the update changed
    EXPECT_EQ(second.at(3).field, f.Offset(3));
    EXPECT_EQ(second.at(7).kind, 'f');
    EXPECT_EQ(second.at(7).gen, 1);

    const std::string trailer2 = f.bytes.substr(f.bytes.find("trailer", f.xref_offsets[1]));
    EXPECT_NE(trailer2.find("/Size 8 /Prev " + std::to_string(f.xref_offsets[0]) + " /Root 1 0 R >>"),
              std::string::npos)
        << trailer2;
    EXPECT_EQ(trailer2.find("/Info"), std::string::npos);
}

TEST(PdfBuilder, CrossReferenceStreamEntries)
{
    PdfBuilder b(Plain());
    b.AddObject("(one)");    // 1
    b.AddObject("(two)");    // 2
    b.AddObject("(three)");  // 3
    XRefOptions options = XRefOptions::Stream({2});
    options.widths = std::array<int, 3>{1, 2, 1};
    b.SetXRef(options);
    const PdfFile f = b.Build();
    // Objects 4 (the cross-reference stream) and 5 (the object stream) follow.
    ASSERT_EQ(f.Find(2).object_stream, 5);
    EXPECT_TRUE(f.Find(2).compressed);
    const size_t xref = f.xref_offsets[0];
    EXPECT_EQ(f.bytes.compare(xref, 8, "4 0 obj\n"), 0);
    const std::string dict = "<< /Type /XRef /Size 6 /W [1 2 1] /Index [0 6] /Length 24 >>\nstream\n";
    ASSERT_EQ(f.bytes.compare(xref + 8, dict.size(), dict), 0) << f.bytes.substr(xref);
    const std::string data = f.bytes.substr(xref + 8 + dict.size(), 24);
    auto entry = [&](int num) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * num;
        return std::to_string(p[0]) + ":" + std::to_string(p[1] * 256 + p[2]) + ":" + std::to_string(p[3]);
    };
    EXPECT_EQ(entry(0), "0:0:255");  // the generation 65535 cut to one byte, as asked
    EXPECT_EQ(entry(1), "1:" + std::to_string(f.Offset(1)) + ":0");
    EXPECT_EQ(entry(2), "2:5:0");
    EXPECT_EQ(entry(3), "1:" + std::to_string(f.Offset(3)) + ":0");
    EXPECT_EQ(entry(4), "1:" + std::to_string(xref) + ":0");
    EXPECT_EQ(entry(5), "1:" + std::to_string(f.Offset(5)) + ":0");
    // The object stream: header pairs, then the bodies from /First.
    const std::string objstm = "5 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length 10 >>\nstream\n2 0 (two)\n\nendstream";
    EXPECT_EQ(f.bytes.compare(f.Offset(5), objstm.size(), objstm), 0) << f.bytes.substr(f.Offset(5));
}

TEST(PdfBuilder, Corruptions)
{
    auto build = [](PdfBuilderOptions o) {
        o.binary_comment = false;
        PdfBuilder b(o);
        b.AddSimpleDocument(1);
        return b.Build();
    };
    const PdfFile good = build({});
    const std::string tail = "startxref\n" + std::to_string(good.startxref) + "\n%%EOF\n";
    ASSERT_EQ(good.bytes.substr(good.bytes.size() - tail.size()), tail);

    PdfBuilderOptions o;
    o.shift_offsets = 7;
    PdfFile f = build(o);
    EXPECT_EQ(ReadTable(f.bytes, f.xref_offsets[0]).at(1).field, f.Offset(1) + 7);
    EXPECT_EQ(f.Offset(1), good.Offset(1));  // the records stay true
    ExpectOffsetsLand(f);
    // The checker has teeth: it notices the damage.
    EXPECT_EQ(vqz::test::QpdfCheck(good.bytes).exit_code, 0);
    EXPECT_NE(vqz::test::QpdfCheck(f.bytes).output.find("WARNING"), std::string::npos);

    o = {};
    o.startxref_delta = -3;
    f = build(o);
    EXPECT_NE(f.bytes.find("startxref\n" + std::to_string(f.startxref - 3) + "\n%%EOF"), std::string::npos);

    o = {};
    o.omit_startxref = true;
    f = build(o);
    EXPECT_EQ(f.bytes.find("startxref"), std::string::npos);
    EXPECT_EQ(f.bytes.substr(f.bytes.size() - 6), "%%EOF\n");

    o = {};
    o.omit_trailer = true;
    f = build(o);
    EXPECT_EQ(f.bytes.find("trailer"), std::string::npos);

    o = {};
    o.omit_eof = true;
    f = build(o);
    EXPECT_EQ(f.bytes, good.bytes.substr(0, good.bytes.size() - 6));

    o = {};
    o.truncate_at = 100;
    f = build(o);
    EXPECT_EQ(f.bytes, good.bytes.substr(0, 100));

    o = {};
    o.junk_before_header = "GARBAGE\n";
    o.header = "%PDF-1.4";
    f = build(o);
    EXPECT_EQ(f.bytes.rfind("GARBAGE\n%PDF-1.4\n", 0), 0u);
    EXPECT_EQ(f.Offset(1), good.Offset(1) + 8);  // true file offsets
    ExpectOffsetsLand(f);
}

TEST(PdfBuilder, Misuse)
{
    PdfBuilder b;
    EXPECT_THROW(b.SetObject(0, "null"), std::invalid_argument);
    XRefOptions bad_table;
    bad_table.compressed = {1};
    EXPECT_THROW(b.SetXRef(bad_table), std::invalid_argument);
    const int s = b.AddStream("", "data");
    b.SetXRef(XRefOptions::Stream({s}));
    EXPECT_THROW(b.Build(), std::invalid_argument);  // streams cannot be compressed
}
