// JBIG2 re-encoding of marked images before a save: batches sharing a
// symbol-dictionary stream, exact round trips through an independent
// decoder, alternatives kept when shorter, and failures contained.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Filters/Jbig2Module.h"
#include "SDF/Save/CompressJBIG2Images.h"
#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;

struct Picture {
    int width;
    int height;
    std::string samples; // rows of whole bytes, 0 for black
};

// Text-like marks: rows of one glyph (a block whose width depends on
// `seed`, so that pictures differ) and a rule near the bottom. Every class
// of shapes then holds identical shapes, and the page decodes exactly.
Picture MakePicture(int width, int height, int seed) {
    const int pitch = (width + 7) / 8;
    Picture p{width, height, std::string(static_cast<size_t>(pitch) * height, '\xFF')};
    auto black = [&](int x, int y) {
        p.samples[static_cast<size_t>(y) * pitch + x / 8] &= static_cast<char>(~(0x80 >> (x % 8)));
    };
    const int glyph_width = 2 + seed % 3;
    for (int y = 0; y + 2 < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x % 7 < glyph_width && y % 9 < 5 && x % 7 + (y % 9) != 0)
                black(x, y);
    for (int x = 0; x < width; ++x)
        black(x, height - 1);
    return p;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out + ">";
}

std::string ImageDict(const Picture& p) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
           std::to_string(p.height) + " /ColorSpace /DeviceGray /BitsPerComponent 1";
}

// Objects: 1 catalog, 2 pages, 3 page, 4 contents, then the images in
// order (the second one hex-encoded), then `extra` objects.
struct Fixture {
    std::vector<Picture> pictures;
    std::string bytes;
};

Fixture MakeFixture(const std::vector<Picture>& pictures,
                    const std::vector<std::string>& extra_streams = {}) {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string xobjects;
    for (size_t i = 0; i < pictures.size(); ++i)
        xobjects += "/Im" + std::to_string(i) + " " + PdfBuilder::Ref(5 + static_cast<int>(i)) + " ";
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Resources << /XObject << " + xobjects + ">> >> >>");
    b.AddStream("", "q 100 0 0 100 0 0 cm /Im0 Do Q");
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (i == 1) {
            test::StreamOptions hex;
            hex.filters = {"ASCIIHexDecode"};
            b.AddStream(ImageDict(pictures[i]), Hex(pictures[i].samples), hex);
        } else {
            b.AddStream(ImageDict(pictures[i]), pictures[i].samples);
        }
    }
    for (const std::string& s : extra_streams)
        b.AddStream("", s);
    b.SetTrailer("/Root", PdfBuilder::Ref(1));
    return {pictures, b.Build().bytes};
}

std::string Raw(Obj* stream) { return test::ReadAll(*stream->GetRawStream(true)); }

// Decodes image `num` of `doc` (JBIG2 with its globals) with the
// independent decoder: 0 for black, padding bits 1, as PDF samples.
std::string DecodeJbig2(DocImpl& doc, uint32_t num, const Picture& p) {
    Obj* image = doc.GetObj(num)->GetDirectObj();
    Obj* parms = image->FindObj(Names::e_DecodeParms);
    std::string all = (parms ? Raw(parms->FindObj(Names::e_JBIG2Globals)) : "") + Raw(image);
    const uint32_t pitch = static_cast<uint32_t>((p.width + 7) / 8);
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * p.height);
    std::string error;
    EXPECT_TRUE(Filters::Jbig2Module::DecodePage(
        static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height),
        reinterpret_cast<const uint8_t*>(all.data()), all.size(), out.data(), pitch, error))
        << error;
    return std::string(out.begin(), out.end());
}

// The samples with the bits beyond the width set, as the decoder gives them.
std::string Padded(const Picture& p) {
    std::string s = p.samples;
    const int pitch = (p.width + 7) / 8;
    if (p.width % 8)
        for (int y = 0; y < p.height; ++y)
            s[static_cast<size_t>(y) * pitch + pitch - 1] |= static_cast<char>(0xFF >> (p.width % 8));
    return s;
}

bool IsJbig2(DocImpl& doc, uint32_t num) {
    Obj* f = doc.GetObj(num)->GetDirectObj()->FindObj(Names::e_Filter);
    return f && f->IsName() && std::string(f->GetName()) == "JBIG2Decode";
}

TEST(CompressJBIG2ImagesTest, BatchesShareGlobalsAndDecodeExactly) {
    const std::vector<Picture> pictures = {MakePicture(45, 30, 0), MakePicture(64, 25, 3),
                                           MakePicture(33, 20, 5)};
    for (int per_dict : {1, 2, 0}) {
        SCOPED_TRACE(per_dict);
        const Fixture f = MakeFixture(pictures);
        auto doc = Open(f.bytes);
        DocImpl& impl = doc->GetImpl();
        for (uint32_t num : {5u, 6u, 7u})
            impl.MarkForJBIG2(num);
        impl.SetJBIG2PagesPerDict(per_dict);
        CompressJBIG2Images(impl);
        EXPECT_TRUE(impl.JBIG2Images().empty());
        std::vector<uint32_t> globals;
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t num = 5 + i;
            ASSERT_TRUE(IsJbig2(impl, num));
            Obj* image = impl.GetObj(num)->GetDirectObj();
            EXPECT_TRUE(image->FindObj(Names::e_ColorSpace));
            EXPECT_EQ(image->FindObj(Names::e_Width)->GetNumber(), pictures[i].width);
            Obj* parms = image->FindObj(Names::e_DecodeParms);
            ASSERT_TRUE(parms && parms->IsDict());
            globals.push_back(parms->Get(Names::e_JBIG2Globals)->second->GetObjNum());
            EXPECT_EQ(DecodeJbig2(impl, num, pictures[i]), Padded(pictures[i]));
        }
        // 0 counts as 1: one dictionary per image; with 2, images 1 and 2
        // share one and image 3 has its own.
        EXPECT_NE(globals[0], globals[2]);
        EXPECT_EQ(globals[0] == globals[1], per_dict == 2);
    }
}

// Marked images are a change of their own: a document otherwise untouched
// and saved with no flags is written, not copied.
TEST(CompressJBIG2ImagesTest, SavedFileReopensWithTheSameImages) {
    const std::vector<Picture> pictures = {MakePicture(100, 40, 1), MakePicture(70, 40, 2)};
    const Fixture f = MakeFixture(pictures);
    for (bool touched : {true, false}) {
        SCOPED_TRACE(touched);
        auto doc = Open(f.bytes);
        EXPECT_FALSE(doc->GetImpl().IsModified());
        doc->GetImpl().MarkForJBIG2(5);
        doc->GetImpl().MarkForJBIG2(6);
        doc->GetImpl().SetJBIG2PagesPerDict(2);
        EXPECT_TRUE(doc->GetImpl().IsModified());
        if (touched)
            Touch(*doc);
        const std::string saved = Save(*doc, 0);
        EXPECT_NE(saved, f.bytes);
        ExpectQpdfClean(saved);
        auto again = Open(saved);
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(IsJbig2(again->GetImpl(), 5 + i));
            EXPECT_EQ(DecodeJbig2(again->GetImpl(), 5 + i, pictures[i]), Padded(pictures[i]));
        }
    }
}

// A batch without glyph-sized shapes (a solid bar wider than any glyph)
// gets no symbol stream, and its image no /DecodeParms.
TEST(CompressJBIG2ImagesTest, ABatchWithoutGlyphsHasNoGlobals) {
    const Picture bar{300, 6, std::string(38 * 6, '\0')};
    const Fixture f = MakeFixture({bar});
    auto doc = Open(f.bytes);
    DocImpl& impl = doc->GetImpl();
    const uint64_t objects = impl.GetXRefSize();
    impl.MarkForJBIG2(5);
    CompressJBIG2Images(impl);
    ASSERT_TRUE(IsJbig2(impl, 5));
    EXPECT_FALSE(impl.GetObj(5)->GetDirectObj()->FindObj(Names::e_DecodeParms));
    EXPECT_EQ(DecodeJbig2(impl, 5, bar), Padded(bar));
    // Only the new image's entry was added (and freed again).
    EXPECT_EQ(impl.GetXRefSize(), objects + 1);
}

TEST(CompressJBIG2ImagesTest, TheShorterOfImageAndAlternativeStays) {
    const std::vector<Picture> pictures = {MakePicture(120, 60, 0), MakePicture(120, 60, 4)};
    // 7: a one-byte alternative (shorter than any JBIG2 page); 8: a long one.
    const Fixture f = MakeFixture(pictures, {"x", std::string(5000, 'y')});
    auto doc = Open(f.bytes);
    DocImpl& impl = doc->GetImpl();
    impl.MarkForJBIG2(5, 7);
    impl.MarkForJBIG2(6, 8);
    // One batch: no second symbol stream takes a freed number.
    impl.SetJBIG2PagesPerDict(2);
    CompressJBIG2Images(impl);
    EXPECT_TRUE(impl.JBIG2Alternates().empty());
    EXPECT_EQ(Raw(impl.GetObj(5)->GetDirectObj()), "x");
    ASSERT_TRUE(IsJbig2(impl, 6));
    EXPECT_EQ(DecodeJbig2(impl, 6, pictures[1]), Padded(pictures[1]));
    EXPECT_TRUE(impl.GetObj(7)->IsFree());
    EXPECT_TRUE(impl.GetObj(8)->IsFree());
}

// An image that cannot be read ends the work: it and every later image keep
// their data; earlier batches are done; the lists are emptied anyway.
TEST(CompressJBIG2ImagesTest, AnUnreadableImageLeavesItAndLaterOnesUnchanged) {
    struct Case {
        const char* name;
        std::string broken_dict;
    };
    const Case cases[] = {
        {"no width", "/Subtype /Image /Height 20 /BitsPerComponent 1"},
        {"zero height", "/Subtype /Image /Width 20 /Height 0 /BitsPerComponent 1"},
        {"negative width", "/Subtype /Image /Width -8 /Height 20 /BitsPerComponent 1"},
        {"too large", "/Subtype /Image /Width 2000000000 /Height 2000000000 /BitsPerComponent 1"},
        {"short data", "/Subtype /Image /Width 64 /Height 400 /BitsPerComponent 1"},
    };
    const Picture good = MakePicture(40, 20, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>");
        b.AddStream(ImageDict(good), good.samples);        // 3
        b.AddStream(c.broken_dict, std::string(60, '\0'));  // 4
        b.AddStream(ImageDict(good), good.samples);        // 5
        b.SetTrailer("/Root", PdfBuilder::Ref(1));
        auto doc = Open(b.Build().bytes);
        DocImpl& impl = doc->GetImpl();
        for (uint32_t num : {3u, 4u, 5u})
            impl.MarkForJBIG2(num, num == 5 ? 1 : 0);
        EXPECT_NO_THROW(CompressJBIG2Images(impl));
        EXPECT_TRUE(IsJbig2(impl, 3));
        EXPECT_FALSE(IsJbig2(impl, 4));
        EXPECT_FALSE(IsJbig2(impl, 5));
        EXPECT_EQ(Raw(impl.GetObj(5)->GetDirectObj()), good.samples);
        EXPECT_FALSE(impl.GetObj(1)->IsFree());
        EXPECT_TRUE(impl.JBIG2Images().empty());
        EXPECT_TRUE(impl.JBIG2Alternates().empty());
    }
}

} // namespace
} // namespace vqz::SDF::testing
