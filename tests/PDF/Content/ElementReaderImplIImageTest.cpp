#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilderImpl.h"

namespace vqz::PDF::testing {
namespace {

std::string Hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    out.resize(size);
    return out;
}

// LZW codes of nine bits each, most significant bit first: clear, the bytes
// as literals, end of data (no code grows wider for so few entries).
std::string LzwLiterals(const std::string& raw) {
    std::vector<int> codes{256};
    for (unsigned char c : raw)
        codes.push_back(c);
    codes.push_back(257);
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (int code : codes) {
        acc = (acc << 9) | static_cast<uint32_t>(code);
        bits += 9;
        while (bits >= 8) {
            out += static_cast<char>((acc >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    if (bits > 0)
        out += static_cast<char>((acc << (8 - bits)) & 0xFF);
    return out;
}

struct Fixture {
    std::unique_ptr<PDFDoc> doc;
    ElementReaderImpl reader;

    explicit Fixture(const std::string& content) {
        ContentDoc d;
        const int icc = d.Stream("/N 4", "not a real profile");
        const int stream = d.Stream("", content);
        d.Page(Ref(stream), "<< /ColorSpace << /CS0 [/ICCBased " + Ref(icc) + "] /CS1 /DeviceRGB >> >>");
        doc = d.Open();
        reader.Begin(PageObj(*doc), nullptr);
    }
    // The next element, which must be an inline image.
    ElementBuilderImpl& Image() {
        Element* e = reader.Next();
        EXPECT_NE(e, nullptr);
        EXPECT_EQ(e ? e->GetType() : -1, Element::e_inline_image);
        return *static_cast<ElementBuilderImpl*>(e);
    }
    // Reading goes on after the image with the path that follows it.
    void ExpectPathNext() {
        Element* e = reader.Next();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetType(), Element::e_path);
    }
};

std::string Data(const ElementBuilderImpl& e) {
    const std::vector<uint8_t>& d = e.GetInlineImageData();
    return std::string(d.begin(), d.end());
}

TEST(InlineImageTest, SizesAndDataFollowTheDictionary) {
    const struct {
        std::string content;
        int width, height, bpc, components;
        std::string data;
    } cases[] = {
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI 0 0 m S", 2, 2, 8, 1,
         "\x01\x02\x03\x04"},
        // EI right after the data: its E and I are skipped.
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04" "EI 0 0 m S", 2, 2, 8, 1,
         "\x01\x02\x03\x04"},
        {"BI /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK ID wxyz EI 0 0 m S",
         1, 1, 8, 4, "wxyz"},
        // An image mask has one bit per sample and one component.
        {"BI /W 8 /H 1 /IM true ID \xF0 EI 0 0 m S", 8, 1, 1, 1, "\xF0"},
        {"BI /W 8 /H 1 /IM true /BPC 8 ID \xF0 EI 0 0 m S", 8, 1, 1, 1, "\xF0"},
        {"BI /W 1 /H 1 /BPC 8 /IM false /CS /G ID z EI 0 0 m S", 1, 1, 8, 1, "z"},
        // No colour space: three components.
        {"BI /W 1 /H 1 /BPC 8 ID abc EI 0 0 m S", 1, 1, 8, 3, "abc"},
        {"BI /W 1 /H 1 /BPC 8 /CS /CS0 ID abcd EI 0 0 m S", 1, 1, 8, 4, "abcd"},
        {"BI /W 1 /H 1 /BPC 8 /CS /CS1 ID abc EI 0 0 m S", 1, 1, 8, 3, "abc"},
        {"BI /W 1 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID \x01 EI 0 0 m S", 1, 1, 8, 1,
         "\x01"},
        // Encoded data: decoded bytes, parsing resumes after the encoding.
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 4142> EI 0 0 m S", 2, 1, 8, 1, "AB"},
        {"BI /W 3 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] /DP [null << /Predictor 12 /Columns 3 >>] ID " +
             Hex(Deflate(std::string("\0abc", 4))) + "> EI 0 0 m S",
         3, 1, 8, 1, "abc"},
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F /LZW ID " + LzwLiterals("AB") + " EI 0 0 m S", 2, 1, 8,
         1, "AB"},
        // /L is right only when EI follows the bytes it counts; a wrong one
        // leaves the decoders to find the end of the data.
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx /L 5 ID 4142> EI 0 0 m S", 2, 1, 8, 1, "AB"},
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx /L 3 ID 4142> EI 0 0 m S", 2, 1, 8, 1, "AB"},
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx /L 14 ID 4142> EI 0 0 m S", 2, 1, 8, 1, "AB"},
        // Filters without a /DP entry take their defaults.
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] /DP [null] ID " + Hex(Deflate("AB")) + "> EI 0 0 m S",
         2, 1, 8, 1, "AB"},
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] /DP [] ID " + Hex(Deflate("AB")) + "> EI 0 0 m S",
         2, 1, 8, 1, "AB"},
    };
    for (const auto& c : cases) {
        Fixture f(c.content);
        ElementBuilderImpl& e = f.Image();
        EXPECT_EQ(e.GetImageWidth(), c.width) << c.content;
        EXPECT_EQ(e.GetImageHeight(), c.height) << c.content;
        EXPECT_EQ(e.GetBitsPerComponent(), c.bpc) << c.content;
        EXPECT_EQ(e.GetComponentNum(), c.components) << c.content;
        EXPECT_EQ(Data(e), c.data) << c.content;
        f.ExpectPathNext();
        EXPECT_FALSE(Issues(*f.doc).IsSeen(ElementReaderImpl::kIssueMalformed)) << c.content;
        EXPECT_FALSE(Issues(*f.doc).IsSeen(ElementReaderImpl::kIssueUnknownOperator)) << c.content;
    }
}

TEST(InlineImageTest, ManyImagesWithLengthsInOneStream) {
    // Bytes read beyond an image go back to one input in front of the
    // stream, however many images put some back.
    std::string content;
    constexpr int kImages = 20000;
    for (int i = 0; i < kImages; ++i)
        content += i % 2 ? "BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx /L 3 ID 41> EI "
                         : "BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx /L 9 ID 41> EI ";
    Fixture f(content + "0 0 m S");
    for (int i = 0; i < kImages; ++i)
        ASSERT_EQ(Data(f.Image()), "A") << i;
    f.ExpectPathNext();
}

TEST(InlineImageTest, FilterNamesAreLogged) {
    Fixture lzw("BI /W 2 /H 1 /BPC 8 /CS /G /F /LZW ID " + LzwLiterals("AB") + " EI");
    lzw.Image();
    EXPECT_TRUE(Issues(*lzw.doc).IsSeen(ElementReaderImpl::kIssueInlineLZW));
    EXPECT_FALSE(Issues(*lzw.doc).IsSeen(ElementReaderImpl::kIssueInlineFilter));

    Fixture jbig2("BI /W 2 /H 1 /BPC 1 /F /JBIG2Decode ID xx EI");
    const Caught e = CaughtException([&] { jbig2.reader.Next(); });
    EXPECT_EQ(e.message, "JBIG2 filter is not allowed for inline images.");
    EXPECT_EQ(e.condition, "strcmp(inline_filter->GetName(), \"JBIG2Decode\")");
    EXPECT_EQ(e.function, "vqz::PDF::ElementReaderImpl::InlineImage");
    EXPECT_TRUE(Issues(*jbig2.doc).IsSeen(ElementReaderImpl::kIssueInlineFilter));
}

TEST(InlineImageTest, DataShortOfTheSizeIsPaddedWithZeros) {
    // The bytes after the data, EI and the operators included, are samples.
    Fixture f("BI /W 12 /H 1 /BPC 8 /CS /G ID abc EI 0 0 m S");
    EXPECT_EQ(Data(f.Image()), std::string("abc EI 0 0 m S") .substr(0, 12));
    Fixture g("BI /W 10 /H 1 /BPC 8 /CS /G ID abc");
    EXPECT_EQ(Data(g.Image()), std::string("abc\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(g.reader.Next(), nullptr);
}

TEST(InlineImageTest, BadDictionariesFailAndReadingGoesOn) {
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {"BI ID x EI", "Inline image is missing W"},
        {"BI /W 1 ID x EI", "Inline image is missing H"},
        {"BI /W 1 /H 1 ID x EI", "Inline image is missing BPC"},
        {"BI /W 1 /H 1 /BPC 8 /CS ID x EI", "Invalid inline image dictionary."},
        {"BI /W 1 /H 1 /BPC 8 /CS /Missing ID x EI", "Missing resource: colour space /Missing"},
    };
    for (const auto& c : cases) {
        Fixture f(c.content + " 0 0 m S");
        const Caught e = CaughtException([&] { f.reader.Next(); });
        EXPECT_EQ(e.message, c.message) << c.content;
        // Parsing resumes wherever the stream stands; the path still comes.
        Element* next = nullptr;
        for (int i = 0; i < 5 && !next; ++i) {
            try {
                next = f.reader.Next();
            } catch (const Common::Exception&) {
            }
        }
        ASSERT_NE(next, nullptr) << c.content;
        EXPECT_EQ(next->GetType(), Element::e_path) << c.content;
    }
}

TEST(InlineImageTest, HugeSizesFailBeforeAnythingIsAllocated) {
    for (const char* dict : {"/W 100000 /H 100000 /BPC 8 /CS /RGB", "/W 1e30 /H 1e30 /BPC 16",
                             "/W 2147483647 /H 2147483647 /BPC 2147483647"}) {
        Fixture f(std::string("BI ") + dict + " ID x EI");
        EXPECT_THROW(f.reader.Next(), Common::Exception) << dict;
    }
}

} // namespace
} // namespace vqz::PDF::testing
