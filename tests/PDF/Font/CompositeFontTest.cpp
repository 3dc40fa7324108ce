#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontTestUtil.h"
#include "PDF/Resources.h"

namespace vqz::PDF::testing {
namespace {

class CompositeFontTest : public FreeTypeTest {
protected:
    // A CIDFont dictionary with a descriptor (no program).
    SDF::Indirect* AddCIDFont(const std::string& entries,
                              const std::string& subtype = "CIDFontType0") {
        return AddEmbeddedFont(m_doc,
                               "/Subtype /" + subtype +
                                   " /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) "
                                   "/Ordering (Identity) /Supplement 0 >> " +
                                   entries,
                               "", "");
    }
    // A Type0 font over `descendant` with the entries `entries`.
    // An Encoding stream, when given, is put in too.
    Font AddType0(SDF::Obj* descendant, const std::string& entries,
                  SDF::Obj* encoding = nullptr) {
        SDF::Indirect* type0 = AddDict(m_doc, "<< /Type /Font /Subtype /Type0 /BaseFont /Test " +
                                                  entries + " >>");
        type0->GetDirectObj()->PutArray("DescendantFonts")->PushBack(descendant);
        if (encoding != nullptr)
            type0->Put("Encoding", encoding);
        return Font(type0);
    }
    static std::u16string Unicode(const Font& font, uint32_t code, bool* mapped = nullptr) {
        UString text;
        const bool found = font.MapToUnicode(code, text);
        if (mapped != nullptr)
            *mapped = found;
        return text.ToWString();
    }
};

TEST_F(CompositeFontTest, WidthsComeFromWAndDW) {
    struct Case {
        const char* entries;
        std::vector<std::pair<uint32_t, double>> widths;
        double max_width;
    } cases[] = {
        {"/DW 900 /W [1 [500 600] 3 5 700]", {{1, 500}, {2, 600}, {3, 700}, {5, 700}, {6, 900}, {0, 900}}, 700},
        {"/W [1 2 500 1 [900]]", {{1, 500}, {2, 500}, {3, 1000}}, 500},
        {"/W [5 3 100 7 [250.9]]", {{4, 1000}, {7, 250}}, 250},  // a reversed range gives nothing
        {"/W [0 4294967295 300]", {{0, 300}, {4000000000u, 300}}, 300},
        {"/W [-1 [100] 2 [200] 3 /x 4 [400]]", {{2, 200}, {3, 1000}, {4, 1000}}, 200},
        {"/W [1 [100 /x 300] 9 9]", {{1, 100}, {2, 1000}, {3, 1000}, {9, 1000}}, 100},
        {"/DW 300 /W 5", {{1, 300}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Font font(AddCIDFont(c.entries));
        EXPECT_EQ(font.GetType(), FontImpl::e_CIDType0);
        for (const auto& [cid, width] : c.widths)
            EXPECT_EQ(font.GetWidth(cid), width) << cid;
        EXPECT_EQ(font.GetMaxWidth(), c.max_width);
    }
}

TEST_F(CompositeFontTest, VerticalMetricsComeFromW2AndDW2) {
    struct Metrics {
        uint32_t cid;
        double w1y, vx, vy;
    };
    struct Case {
        const char* entries;
        std::vector<Metrics> metrics;
    } cases[] = {
        {"/W2 [1 [-900 250 800 -800 200 700 5] 10 12 -500 100 600 10 [1 2 3]]",
         {{1, -900, 250, 800}, {2, -800, 200, 700}, {3, -1000, 500, 880}, {11, -500, 100, 600}}},
        {"/DW2 [900]", {{1, -1000, 500, 880}}},
        {"/DW2 [800 -900] /W [1 [1001]]", {{1, -900, 500, 800}, {2, -900, 500, 800}}},
        {"/DW2 [800 -900 1]", {{1, -1000, 500, 880}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Font font(AddCIDFont(c.entries));
        for (const Metrics& m : c.metrics) {
            double w1y = 0, vx = 0, vy = 0;
            font.GetVerticalAdvance(m.cid, w1y, vx, vy);
            EXPECT_EQ(w1y, m.w1y) << m.cid;
            EXPECT_EQ(vx, m.vx) << m.cid;
            EXPECT_EQ(vy, m.vy) << m.cid;
        }
    }
}

TEST_F(CompositeFontTest, CIDFontsRefuseCodeOperations) {
    // Without a descriptor: no program, a serif text font by default, but
    // no answer to whether its program is CFF.
    SDF::Indirect* bare = AddDict(m_doc, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>");
    Font no_descriptor(bare);
    EXPECT_FALSE(no_descriptor.IsEmbedded());
    EXPECT_TRUE(no_descriptor.IsSerif());
    EXPECT_FALSE(no_descriptor.IsSymbolic());
    EXPECT_EQ(no_descriptor.GetWidth(5), 1000);
    EXPECT_EQ(CaughtException([&] { no_descriptor.IsCFF(); }).message,
              "CIDFont is missing required FontDescriptor");
    Font font(AddCIDFont("", "CIDFontType2"));
    EXPECT_EQ(font.GetType(), FontImpl::e_CIDType2);
    UString text;
    EXPECT_EQ(CaughtException([&] { font.MapToUnicode(1, text); }).message,
              "MapToUnicode() can't be applied to CIDFont font.");
    EXPECT_EQ(CaughtException([&] { font.GetImpl()->GetEncoding(); }).message,
              "GetEncoding() can't be applied to CIDFont font.");
    EXPECT_FALSE(font.IsCFF());
}

TEST_F(CompositeFontTest, CIDToGIDMapPicksTheGlyphs) {
    const std::string program = FontFixture("glyphs.ttf");
    auto add = [&](const std::string& map_entry) {
        SDF::Indirect* dict = AddEmbeddedFont(
            m_doc, "/Subtype /CIDFontType2 /BaseFont /T " + map_entry, "FontFile2", program);
        return dict;
    };
    SDF::Indirect* mapped = add("");
    mapped->Put("CIDToGIDMap", MakeStream(m_doc, "<< >>", std::string("\x00\x03\x00\x01\x07", 5)));
    Font font(mapped);
    uint32_t glyph = 99;
    EXPECT_TRUE(font.GetGlyphIndex(0, glyph));
    EXPECT_EQ(glyph, 3u);
    EXPECT_TRUE(font.GetGlyphIndex(1, glyph));
    EXPECT_EQ(glyph, 1u);
    EXPECT_FALSE(font.GetGlyphIndex(2, glyph));  // the odd byte makes no glyph
    EXPECT_EQ(glyph, 0u);

    Font identity(add("/CIDToGIDMap /Identity"));
    EXPECT_TRUE(identity.GetGlyphIndex(2, glyph));
    EXPECT_EQ(glyph, 2u);
    std::vector<uint8_t> ops;
    std::vector<double> points;
    Font type0 = AddType0(identity.GetImpl()->GetSDFObj(), "/Encoding /Identity-H");
    EXPECT_TRUE(type0.IsEmbedded());
    EXPECT_EQ(type0.GetDescendant().GetImpl(), identity.GetImpl());
    uint32_t drawn = 0;
    type0.GetGlyphPath(1, ops, points, true, nullptr, false, &drawn);
    EXPECT_EQ(drawn, 1u);
}

// A CIDFontType0 finds a CID's glyph by the keying of its program: a
// CID-keyed CFF program through its charset (cid-keyed.* give A CID 10 and X
// CID 30, cid-keyed-subset.otf X CID 43281), a name-keyed one through the CIDToGIDMap when the font has one
// (here CID 1 to glyph 3, X), else the CID is the glyph number (3 is X).
// cid-keyed-fd-matrix.otf keeps the em's FontMatrix in its FDArray, the Top
// DICT's being the identity: its glyphs have the same size.
TEST_F(CompositeFontTest, CIDFontType0GlyphsFollowTheKeyingOfTheProgram) {
    const std::string map("\x00\x00\x00\x03", 4);
    struct Case {
        const char* file;
        const char* subtype;
        bool with_map;
        uint32_t cid;  // draws X
        uint32_t missing_cid;
    } cases[] = {
        {"glyphs.otf", "OpenType", true, 1, 2},
        {"glyphs.otf", "OpenType", false, 3, 6},
        {"glyphs.cff", "CIDFontType0C", true, 1, 2},
        {"glyphs.cff", "CIDFontType0C", false, 3, 6},
        {"cid-keyed.otf", "OpenType", true, 30, 3},
        {"cid-keyed.otf", "OpenType", false, 30, 3},
        {"cid-keyed.cff", "CIDFontType0C", false, 30, 3},
        {"cid-keyed-fd-matrix.otf", "OpenType", false, 30, 3},
        // A subset keyed by a high CID: glyph 1 is CID 43281, CID 1 is none.
        {"cid-keyed-subset.otf", "OpenType", false, 43281, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.with_map ? " with a map" : ""));
        SDF::Indirect* dict = AddEmbeddedFont(
            m_doc, "/Subtype /CIDFontType0 /BaseFont /T /CIDSystemInfo << /Registry (Adobe) "
                   "/Ordering (Identity) /Supplement 0 >>",
            "FontFile3", FontFixture(c.file), std::string("<< /Subtype /") + c.subtype + " >>");
        if (c.with_map)
            dict->Put("CIDToGIDMap", MakeStream(m_doc, "<< >>", map));
        Font font(dict);
        std::vector<uint8_t> ops;
        std::vector<double> points;
        uint32_t glyph = 0;
        ASSERT_TRUE(font.GetGlyphPath(c.cid, ops, points, true, nullptr, false, &glyph));
        ASSERT_EQ(points.size() % 2, 0u);
        const std::vector<double> box = OutlineBox(points);
        EXPECT_EQ(box[2] - box[0], 600);  // the box of X
        EXPECT_EQ(box[3] - box[1], 700);
        EXPECT_EQ(font.GetGIDHorzAdvance(glyph), 600);
        EXPECT_FALSE(font.GetGlyphPath(c.missing_cid, ops, points, true)) << c.missing_cid;
    }
}

// A CIDFontType2 whose program is not TrueType finds its glyphs by the
// keying of the program, as a CIDFontType0 does, whichever entry and
// Subtype hold it: a CID-keyed CFF program (bare or inside OpenType) through
// its charset, which a CIDToGIDMap does not override; a name-keyed one and
// a TrueType program through the map (CID 1 to glyph 3, X), else the CID is
// the glyph (3 is X). A FontMatrix in the FDArray scales as in the Top DICT.
TEST_F(CompositeFontTest, CIDFontType2GlyphsFollowTheKeyingOfTheProgram) {
    const std::string map("\x00\x00\x00\x03", 4);
    struct Case {
        const char* file;
        const char* key;
        const char* subtype;  // of FontFile3
        bool with_map;
        uint32_t cid;  // draws X
        uint32_t missing_cid;
    } cases[] = {
        {"cid-keyed.otf", "FontFile3", "OpenType", false, 30, 3},
        {"cid-keyed.otf", "FontFile2", nullptr, false, 30, 3},
        {"cid-keyed.otf", "FontFile2", nullptr, true, 30, 1},
        {"cid-keyed-subset.otf", "FontFile3", "OpenType", false, 43281, 1},
        {"cid-keyed-fd-matrix.otf", "FontFile3", "OpenType", false, 30, 3},
        {"cid-keyed-fd-matrix.otf", "FontFile2", nullptr, false, 30, 3},
        {"cid-keyed.cff", "FontFile3", "CIDFontType0C", true, 30, 1},
        {"cid-keyed.cff", "FontFile2", nullptr, false, 30, 3},
        {"glyphs.otf", "FontFile3", "OpenType", true, 1, 2},
        {"glyphs.ttf", "FontFile2", nullptr, true, 1, 2},
        {"glyphs.ttf", "FontFile2", nullptr, false, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + c.key + (c.with_map ? " with a map" : ""));
        SDF::Indirect* dict = AddEmbeddedFont(
            m_doc, "/Subtype /CIDFontType2 /BaseFont /T /CIDSystemInfo << /Registry (Adobe) "
                   "/Ordering (Identity) /Supplement 0 >>",
            c.key, FontFixture(c.file),
            c.subtype != nullptr ? std::string("<< /Subtype /") + c.subtype + " >>" : "<< >>");
        if (c.with_map)
            dict->Put("CIDToGIDMap", MakeStream(m_doc, "<< >>", map));
        Font font(dict);
        std::vector<uint8_t> ops;
        std::vector<double> points;
        ASSERT_TRUE(font.GetGlyphPath(c.cid, ops, points, true));
        const std::vector<double> box = OutlineBox(points);
        EXPECT_EQ(box[2] - box[0], 600);  // the box of X
        EXPECT_EQ(box[3] - box[1], 700);
        EXPECT_FALSE(font.GetGlyphPath(c.missing_cid, ops, points, true)) << c.missing_cid;
    }
}

TEST_F(CompositeFontTest, Type0CodesGoThroughTheEncodingToTheDescendant) {
    SDF::Indirect* cid = AddCIDFont("/DW 1000 /W [65 [250] 66 [500]]");
    SDF::Obj* encoding = MakeStream(m_doc, "<< /WMode 1 >>",
                                    "1 begincodespacerange <00> <FF> endcodespacerange "
                                    "1 begincidrange <20> <7E> 33 endcidrange");
    Font font = AddType0(cid, "", encoding);
    EXPECT_EQ(font.GetType(), FontImpl::e_Type0);
    EXPECT_EQ(font.MapToCID(0x40), 65u);
    EXPECT_EQ(font.GetWidth(0x40), 250);
    EXPECT_EQ(font.GetWidth(0x41), 500);
    EXPECT_FALSE(font.IsHorizontalMode());
    EXPECT_FALSE(font.GetDescendant().IsHorizontalMode());
    const uint8_t bytes[] = {0x41, 0x42};
    uint32_t code = 0, cid_out = 0;
    EXPECT_EQ(font.MapToCID(bytes, 2, code, cid_out), 1u);
    EXPECT_EQ(code, 0x41u);
    EXPECT_EQ(cid_out, 66u);
    EXPECT_EQ(CaughtException([&] { font.GetImpl()->GetEncoding(); }).message,
              "GetEncoding() can't be applied to Type0 font.");

    // A CMap that the resources lack: one byte and CID 0 per code.
    Font lost = AddType0(cid, "/Encoding /No-Such-CMap");
    EXPECT_EQ(lost.MapToCID(bytes, 2, code, cid_out), 1u);
    EXPECT_EQ(cid_out, 0u);
    EXPECT_TRUE(lost.IsHorizontalMode());
    // No Encoding, a descendant that is a Type0 font itself: refused.
    EXPECT_FALSE(CaughtException([&] { AddType0(cid, ""); }).message.empty());
    SDF::Indirect* nested = AddDict(m_doc, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>");
    nested->GetDirectObj()->PutArray("DescendantFonts")->PushBack(nested);
    EXPECT_EQ(CaughtException([&] { Font f(nested); }).message, "Bad descendant font");
}

TEST_F(CompositeFontTest, Type0UnicodeFromToUnicodeOrTheCollection) {
    SDF::Indirect* identity = AddCIDFont("");
    // ToUnicode first; codes it lacks fall back to the private-use area.
    Font with_map = AddType0(identity, "/Encoding /Identity-H");
    with_map.GetImpl()->GetSDFObj()->Put(
        "ToUnicode", MakeStream(m_doc, "<< >>", "2 beginbfchar <0003> <00660069> <0004> <F761> endbfchar"));
    bool mapped = false;
    EXPECT_EQ(Unicode(with_map, 3, &mapped), u"fi");
    EXPECT_TRUE(mapped);
    EXPECT_EQ(Unicode(with_map, 4, &mapped), u"a");  // folded out of the private-use area
    EXPECT_EQ(Unicode(with_map, 0x41, &mapped), u"\xE041");
    EXPECT_FALSE(mapped);
    EXPECT_EQ(Unicode(with_map, 0x18FF, &mapped), u"\xFFFD");
    EXPECT_FALSE(mapped);

    // No ToUnicode and a Japanese collection: the predefined UCS2 CMap by CID.
    Resource::OpenResources();
    SDF::Indirect* japan = AddEmbeddedFont(
        m_doc,
        "/Subtype /CIDFontType0 /BaseFont /J /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Japan1) /Supplement 4 >>",
        "", "");
    Font japanese = AddType0(japan, "/Encoding /Identity-H");
    EXPECT_EQ(Unicode(japanese, 843, &mapped), u"\x3042");
    EXPECT_TRUE(mapped);
}

} // namespace
} // namespace vqz::PDF::testing
