// Content whose data breaks off part-way: the reader gives what decodes
// before the break and records the stream once, naming it and how far its
// decoder got; a stream that ends as it should records nothing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "PDF/Content/ContentTestUtil.h"

namespace vqz::PDF::testing {
namespace {

// `lines` strokes, each its own path element "i i m i i l S".
std::string Strokes(int lines) {
    std::string out;
    for (int i = 0; i < lines; ++i)
        out += std::to_string(i) + " 0 m " + std::to_string(i) + " 100 l S\n";
    return out;
}

std::string Packed(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              data.size(), 9);
    out.resize(size);
    return out;
}

// The Flate data of `data`, cut at half: a stream whose /Length is right.
int CutFlateStream(ContentDoc& d, const std::string& data, const std::string& dict = "") {
    const std::string packed = Packed(data);
    return d.Stream(dict + " /Filter /FlateDecode", packed.substr(0, packed.size() / 2));
}

// The x of every stroke read, descending into forms.
std::vector<int> ReadStrokes(ElementReaderImpl& reader) {
    std::vector<int> xs;
    while (Element* e = reader.Next()) {
        if (e->GetType() == Element::e_path)
            xs.push_back(static_cast<int>(e->GetPathPoints()[0]));
        if (e->GetType() == Element::e_form) {
            reader.FormBegin();
            for (int x : ReadStrokes(reader))
                xs.push_back(x);
            reader.End();
        }
    }
    return xs;
}

// The strokes 0 .. n-1 in order, n more than none and fewer than `total`.
void ExpectPrefix(const std::vector<int>& xs, size_t from, int total) {
    ASSERT_GT(xs.size(), from);
    const size_t n = xs.size() - from;
    EXPECT_LT(n, static_cast<size_t>(total));
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(xs[from + i], static_cast<int>(i));
}

TEST(ElementReaderDamageTest, AStreamThatBreaksOffIsReadUpToTheBreakAndRecorded) {
    ContentDoc d;
    const int cut = CutFlateStream(d, Strokes(300));
    d.Page(Ref(cut));
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    const std::vector<int> xs = ReadStrokes(reader);
    ExpectPrefix(xs, 0, 300);
    reader.End();

    const std::vector<ContentOmission> omitted = reader.TakeOmissions();
    ASSERT_EQ(omitted.size(), 1u);
    const ContentOmission& o = omitted[0];
    EXPECT_EQ(o.kind, ContentOmission::e_stream_damaged);
    EXPECT_EQ(o.source, ContentOmission::e_page_content);
    EXPECT_EQ(o.obj_num, static_cast<uint32_t>(cut));
    EXPECT_EQ(o.count, 0u);
    EXPECT_STREQ(o.filter, "FlateDecode");
    EXPECT_STREQ(o.problem, "ends early");
    EXPECT_TRUE(o.ends);
    // The strokes read came out of the bytes it decoded (the last one's
    // line end aside); the next was cut off inside them.
    EXPECT_GE(o.decoded, Strokes(static_cast<int>(xs.size())).size() - 1);
    EXPECT_LT(o.decoded, Strokes(static_cast<int>(xs.size()) + 1).size());
}

TEST(ElementReaderDamageTest, TheStreamsAfterABrokenOneInAnArrayAreRead) {
    ContentDoc d;
    const int first = d.Stream("", "1000 0 m 1000 1 l S\n");
    const int cut = CutFlateStream(d, Strokes(300));
    // Operands left at the break stand before this stream's first operator.
    const int last = d.Stream("", "n 2000 0 m 2000 1 l S\n");
    d.Page("[" + Ref(first) + " " + Ref(cut) + " " + Ref(last) + "]");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    std::vector<int> xs = ReadStrokes(reader);
    ASSERT_GE(xs.size(), 3u);
    EXPECT_EQ(xs.front(), 1000);
    EXPECT_EQ(xs.back(), 2000);
    xs.pop_back();
    ExpectPrefix(xs, 1, 300);
    reader.End();

    const std::vector<ContentOmission> omitted = reader.TakeOmissions();
    ASSERT_EQ(omitted.size(), 1u);
    EXPECT_EQ(omitted[0].obj_num, static_cast<uint32_t>(cut));
    EXPECT_EQ(omitted[0].index, 2u);
    EXPECT_EQ(omitted[0].count, 3u);
}

TEST(ElementReaderDamageTest, ABrokenFormDrawnTwiceIsRecordedOnce) {
    ContentDoc d;
    const int form = CutFlateStream(d, Strokes(300), "/Type /XObject /Subtype /Form /BBox [0 0 1 1]");
    const int page = d.Stream("", "/F Do /F Do");
    d.Page(Ref(page), "<< /XObject << /F " + Ref(form) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    const std::vector<int> xs = ReadStrokes(reader);
    reader.End();
    ASSERT_FALSE(xs.empty());
    EXPECT_EQ(xs.size() % 2, 0u);

    const std::vector<ContentOmission> omitted = reader.TakeOmissions();
    ASSERT_EQ(omitted.size(), 1u);
    EXPECT_EQ(omitted[0].source, ContentOmission::e_form);
    EXPECT_EQ(omitted[0].obj_num, static_cast<uint32_t>(form));
}

// A stream of no bytes is empty, though its Flate decoder says that it ends
// early; one of only a zlib header lost its data, and is recorded.
TEST(ElementReaderDamageTest, AnEmptyStreamIsNoBreak) {
    ContentDoc d;
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode";
    const int empty = d.Stream(form, "");
    const int header = d.Stream(form, "x\x9c");
    const int page = d.Stream("", "/E Do /H Do 1 0 m 1 1 l S");
    d.Page(Ref(page), "<< /XObject << /E " + Ref(empty) + " /H " + Ref(header) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    EXPECT_EQ(ReadStrokes(reader), std::vector<int>{1});
    reader.End();

    const std::vector<ContentOmission> omitted = reader.TakeOmissions();
    ASSERT_EQ(omitted.size(), 1u);
    EXPECT_EQ(omitted[0].obj_num, static_cast<uint32_t>(header));
    EXPECT_STREQ(omitted[0].problem, "ends early");
    EXPECT_EQ(omitted[0].decoded, 0u);
}

TEST(ElementReaderDamageTest, StreamsThatEndAsTheyShouldRecordNothing) {
    ContentDoc d;
    const std::string data = Strokes(50);
    const std::string packed = Packed(data);
    // Whole; without its check value; ASCIIHex without its ">"; plain.
    const int whole = d.Stream("/Filter /FlateDecode", packed);
    const int no_check = d.Stream("/Filter /FlateDecode", packed.substr(0, packed.size() - 4));
    const int hex = d.Stream("/Filter /ASCIIHexDecode", "3020 30206D 2030 203130 30206C 2053 0A");
    const int plain = d.Stream("", data);
    d.Page("[" + Ref(whole) + " " + Ref(no_check) + " " + Ref(hex) + " " + Ref(plain) + "]");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    EXPECT_EQ(ReadStrokes(reader).size(), 151u);
    reader.End();
    EXPECT_TRUE(reader.TakeOmissions().empty());
}

} // namespace
} // namespace vqz::PDF::testing
