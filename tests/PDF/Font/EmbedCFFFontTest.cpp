// Save-time embedding of the fonts the SDK generates: the Type0 font that
// takes each listed font's place, its CFF program (read back by FreeType and
// by the font code), widths and ToUnicode CMap, and the old objects freed
// only where nothing else uses them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterTestUtil.h"
#include "PDF/Font/CFFWriter.h"
#include "PDF/Font/EmbedCFFFont.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestUtil.h"
#include "PDF/Font/FreeTypeReader.h"
#include "SDF/Save/DocumentSave.h"
#include "SDF/Save/SDFLinarDoc.h"
#include "support/PdfBuilder.h"
#include "support/Qpdf.h"

namespace vqz::PDF::testing {
namespace {

using Points = std::vector<std::pair<long, long>>;

// A null stream gives an empty string, so a missing entry makes the caller's text search fail
// instead of crashing the test.
std::string Decoded(SDF::Obj* stream) {
    return stream ? test::ReadAll(*stream->GetDirectObj()->GetDecodedStream()) : std::string();
}

// Whether the font code finds an outline for `code`.
bool DrawsGlyph(const Font& font, uint32_t code) {
    // Success alone proves little: a glyph without an outline can also succeed, with no points, so
    // the points are checked as well.
    std::vector<uint8_t> ops;
    std::vector<double> points;
    return font.GetGlyphPath(code, ops, points, true) && !points.empty();
}

// The outside readers accept the saved file: qpdf finds no fault, pdffonts
// lists an embedded CID-keyed CFF font without errors, and pdftotext reads
// `text` (unless empty) through the ToUnicode CMaps.
void ExpectOutsideReadersAgree(const std::string& out, const std::string& text) {
    // A missing tool fails the test instead of skipping it. The fatal assertion returns from this
    // helper alone, so the calling test carries on after it.
    ASSERT_TRUE(test::HaveQpdf() && test::HaveCommand("pdffonts") && test::HaveCommand("pdftotext"))
        << "qpdf or poppler-utils is not installed (scripts/install-deps.sh installs them)";
    const test::QpdfResult check = test::QpdfCheck(out);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    {
        // The listing is searched as well as the exit code, so a font of the wrong kind or a
        // printed error fails even when the tool ends normally.
        const test::QpdfResult fonts = test::RunOnPdfBytes("pdffonts", out);
        EXPECT_EQ(fonts.exit_code, 0) << fonts.output;
        EXPECT_NE(fonts.output.find("CID Type 0C"), std::string::npos) << fonts.output;
        EXPECT_EQ(fonts.output.find("Error"), std::string::npos) << fonts.output;
    }
    if (!text.empty()) {
        // The "-" makes pdftotext write the text to standard output, where it can be searched,
        // instead of to a file.
        const test::QpdfResult read = test::RunOnPdfBytes("pdftotext", out, "-");
        EXPECT_EQ(read.exit_code, 0) << read.output;
        EXPECT_NE(read.output.find(text), std::string::npos) << read.output;
    }
}

// Builds a one-page document in m_doc, embeds its listed fonts by saving, and inspects the result.
// A test makes a font, lists and draws it with UseFont, calls Save, then fetches objects through
// Saved. Object numbers are noted before the save, because that is how the replaced objects are
// found afterwards.
class EmbedCFFFontTest : public FreeTypeTest {
protected:
    // Makes a new catalog, page tree and page and points the trailer's Root at them, so a second
    // call starts a fresh page in the same document. It leaves m_content alone; a test that calls
    // it again has to clear that itself.
    void SetUp() override {
        SDF::InstallDocSaver();
        SDF::Indirect* catalog = AddDict(m_doc, "<< /Type /Catalog >>");
        SDF::Indirect* pages = AddDict(m_doc, "<< /Type /Pages /Count 1 >>");
        m_page = AddDict(m_doc, "<< /Type /Page /MediaBox [0 0 200 200] >>");
        catalog->Put("Pages", pages);
        pages->PutArray("Kids")->PushBack(m_page);
        m_page->Put("Parent", pages);
        // Draw looks up Resources and Font without creating them, so both dictionaries have to
        // exist before the first font is drawn.
        m_page->PutDict("Resources")->PutDict("Font");
        m_doc.GetImpl().GetTrailer()->Put("Root", catalog);
    }

    // A simple font over the OpenType CFF fixture (A: an arch of advance
    // 700; B: two contours), named with a subset tag.
    SDF::Indirect* SimpleFont() {
        // The tag ABCDEF+ is there to be dropped from the new names. The descriptor entries give
        // an Ascent but no Descent, which lets a test tell a copied value from one filled in.
        return AddEmbeddedFont(m_doc,
                               "/Subtype /Type1 /BaseFont /ABCDEF+TestSans /FirstChar 65 "
                               "/LastChar 66 /Widths [700 650]",
                               "FontFile3", FontFixture("glyphs.otf"), "<< /Subtype /OpenType >>",
                               "/FontBBox [0 0 600 750] /Ascent 905");
    }

    // Identity-H over a TrueType CIDFont: codes 1 and 2 are glyphs A and B.
    SDF::Indirect* CompositeFont() {
        // With the identity CIDToGIDMap a CID is also the glyph index, and Identity-H makes the
        // two-byte code the CID, so code 0002 leads straight to glyph 2 of width 650.
        SDF::Indirect* cid = AddEmbeddedFont(
            m_doc,
            "/Subtype /CIDFontType2 /BaseFont /TestSans /CIDToGIDMap /Identity "
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            "/W [1 [700] 2 [650]] /DW 500",
            "FontFile2", FontFixture("glyphs.ttf"));
        SDF::Indirect* font = AddDict(
            m_doc, "<< /Type /Font /Subtype /Type0 /BaseFont /TestSans /Encoding /Identity-H >>");
        font->PutArray("DescendantFonts")->PushBack(cid);
        // Codes 1 and 2 are not character values, so the text AB can be recovered only through
        // this map, which the embedded font has to carry on.
        font->Put("ToUnicode",
                  MakeStream(m_doc, "<< >>",
                             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                             "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                             "2 beginbfchar <0001> <0041> <0002> <0042> endbfchar "
                             "endcmap CMapName currentdict /CMap defineresource pop end end"));
        return font;
    }

    // Lists `font` for embedding with the used one- or two-byte codes, and
    // draws it on the page as /`key` with `text`.
    void UseFont(SDF::Indirect* font, const char* key, const std::vector<uint32_t>& codes,
                 uint32_t bytes, const std::string& text) {
        SDF::Obj* subst = font->PutArray("_Subst");
        // Each number packs the code's length in bytes above bit 32 and the code itself,
        // left-aligned, in the low 32 bits. One-byte 0x41 gives 0x141000000 and two-byte 0x0001
        // gives 0x200010000. Lengths of 1 to 4 keep the value below 2^35, which a double holds
        // exactly.
        for (uint32_t code : codes)
            subst->PushBackNumber(static_cast<double>((uint64_t(bytes) << 32) |
                                                      (uint64_t(code) << (8 * (4 - bytes)))));
        // The private entry is what lists the font for embedding; being drawn on the page does
        // not. Its key need not match the resource name, though here one string serves as both.
        m_doc.PutPrivateEntry(key, font);
        Draw(font, key, text);
    }
    // Puts the font in the page's resources without listing it, so a test can also place a font
    // that must stay as it is. `text` is a complete PDF string operand with its delimiters, such
    // as (AB) or <0001>.
    void Draw(SDF::Indirect* font, const char* key, const std::string& text) {
        m_page->FindObj("Resources")->FindObj("Font")->Put(key, font);
        m_content += "BT /" + std::string(key) + " 12 Tf 10 10 Td " + text + " Tj ET\n";
    }

    // Saves in full; the document then reads the saved bytes.
    std::string Save() {
        // The content stream is made here and not in Draw, so it holds the text of all the Draw
        // calls that came before the save.
        m_page->Put("Contents", MakeStream(m_doc, "<< >>", m_content));
        const uint8_t* buf = nullptr;
        size_t size = 0;
        // Flag 0 asks for a full rewrite; the incremental test passes 1. The result is copied with
        // its explicit size, since a PDF may contain zero bytes.
        SDF::SaveToMemory(m_doc.GetImpl(), 0, nullptr, "%PDF-1.7", buf, size);
        return std::string(reinterpret_cast<const char*>(buf), size);
    }

    // Looks up the object that has this number now. A freed object may come back as null or as an
    // entry marked free, so checks for removal accept both.
    SDF::Obj* Saved(uint32_t num) { return m_doc.GetImpl().GetObj(num); }

    SDF::Indirect* m_page = nullptr;
    // Page content collected by Draw and written by Save.
    std::string m_content;
};

TEST_F(EmbedCFFFontTest, SimpleFontBecomesAnEmbeddedCompositeFont) {
    SDF::Indirect* font = SimpleFont();
    // The replacement is expected under the old font's own number, so references to the font, such
    // as the page's resource entry, reach the Type0 font without being changed.
    const uint32_t font_num = font->GetObjNum();
    const uint32_t descriptor_num = font->FindObj("FontDescriptor")->GetObjNum();
    UseFont(font, "F1", {0x41, 0x42}, 1, "(AB)");
    const std::string out = Save();
    // The list of fonts to embed is working data of the document and must not reach the file.
    EXPECT_EQ(out.find("__folian_private"), std::string::npos);

    SDF::Obj* type0 = Saved(font_num);
    EXPECT_STREQ(type0->FindObj("Subtype")->GetName(), "Type0");
    EXPECT_STREQ(type0->FindObj("BaseFont")->GetName(), "TestSans");
    SDF::Obj* encoding = type0->FindObj("Encoding");
    // Identity-H reads two bytes per code, so the one-byte codes of a simple font need a CMap
    // stream of their own here.
    ASSERT_TRUE(encoding->IsStream());
    EXPECT_STREQ(encoding->FindObj("CMapName")->GetName(), "Generic");
    EXPECT_NE(Decoded(encoding).find("begincidrange"), std::string::npos);

    SDF::Obj* cid_font = type0->FindObj("DescendantFonts")->GetAt(0)->GetDirectObj();
    EXPECT_STREQ(cid_font->FindObj("Subtype")->GetName(), "CIDFontType0");
    EXPECT_STREQ(cid_font->FindObj("BaseFont")->GetName(), "TestSans");
    // This compares pointers: the CIDFont and the CMap must lead to the same dictionary, not to
    // two equal ones.
    EXPECT_EQ(cid_font->FindObj("CIDSystemInfo"), encoding->FindObj("CIDSystemInfo"));
    SDF::Obj* w = cid_font->FindObj("W");
    // The array reads [65 [700] 66 [650]]: each used CID, equal to its old character code, is
    // followed by an array with its width.
    ASSERT_EQ(w->Size(), 4u);
    EXPECT_EQ(w->GetAt(0)->GetNumber(), 65);
    EXPECT_EQ(w->GetAt(1)->GetAt(0)->GetNumber(), 700);
    EXPECT_EQ(w->GetAt(2)->GetNumber(), 66);
    EXPECT_EQ(w->GetAt(3)->GetAt(0)->GetNumber(), 650);

    SDF::Obj* descriptor = cid_font->FindObj("FontDescriptor");
    EXPECT_STREQ(descriptor->FindObj("FontName")->GetName(), "TestSans");
    EXPECT_EQ(descriptor->FindObj("Ascent")->GetNumber(), 905);
    // SimpleFont passes no Descent, yet the new descriptor must have one; the Ascent above is the
    // value that was passed.
    EXPECT_EQ(descriptor->FindObj("Descent")->GetNumber(), -350);
    SDF::Obj* file = descriptor->FindObj("FontFile3");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->FindObj("Subtype")->GetName(), "CIDFontType0C");

    // FreeType reads the program: glyph 0, then A and B at CIDs 65 and 66.
    FreeTypeReader reader(Decoded(file));
    ASSERT_NE(reader.Face(), nullptr);
    EXPECT_EQ(reader.ROS(), "Veltrax-Identity-0");
    // Glyph indices equal CIDs, so the program must reach the highest used one: 66 + 1 = 67
    // glyphs, although just two codes are listed.
    EXPECT_EQ(reader.Face()->num_glyphs, 67);
    const FreeTypeReader::Glyph a = reader.Load(65);
    ASSERT_TRUE(a.loaded);
    // The arch is a single cubic curve: start (0,0), control points (0,300) and (600,300), end
    // (600,0).
    EXPECT_EQ(a.points, (Points{{0, 0}, {0, 300}, {600, 300}, {600, 0}}));
    EXPECT_EQ(a.advance, 700);
    const FreeTypeReader::Glyph b = reader.Load(66);
    EXPECT_EQ(b.contour_ends.size(), 2u);
    EXPECT_EQ(b.advance, 650);
    EXPECT_EQ(reader.Load(0).advance, 800);

    // The number of hex digits tells a reader the code length, so one-byte codes must be written
    // as <41>, not <0041>; the targets are UTF-16 and take four digits.
    EXPECT_NE(Decoded(type0->FindObj("ToUnicode"))
                  .find("/CMapName /Generic def\n/CMapType 2 def\n1 begincodespacerange\n<41> "
                        "<42>\nendcodespacerange\n\n2 beginbfchar\n<41> <0041>\n<42> "
                        "<0042>\nendbfchar\n\nendcmap\n"),
              std::string::npos);

    // The font code draws the saved font from its new program.
    const Font saved(type0);
    std::vector<uint8_t> ops;
    std::vector<double> points;
    ASSERT_TRUE(saved.GetGlyphPath(0x41, ops, points, true));
    ASSERT_GE(points.size(), 8u);
    // Glyph paths come with y pointing down, so the control points at height 300 appear as -300.
    // Only the first four points are compared, because a closing line back to the start may follow
    // them.
    EXPECT_EQ(std::vector<double>(points.begin(), points.begin() + 8),
              (std::vector<double>{0, 0, 0, -300, 600, -300, 600, 0}));
    EXPECT_EQ(saved.GetWidth(0x42), 650);

    // The old descriptor and program were the old font's alone.
    SDF::Obj* old = m_doc.GetImpl().GetObj(descriptor_num);
    // Freeing must cover the descriptor too, not just the font dictionary that was replaced.
    EXPECT_TRUE(old == nullptr || old->IsFree());
    ExpectOutsideReadersAgree(out, "AB");
}

TEST_F(EmbedCFFFontTest, ObjectsSharedWithAnotherFontAreKept) {
    SDF::Indirect* listed = SimpleFont();
    SDF::Obj* descriptor = listed->FindObj("FontDescriptor");
    const uint32_t descriptor_num = descriptor->GetObjNum();
    // Another font of the page uses the same descriptor and program.
    SDF::Indirect* other = AddDict(m_doc,
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Other /FirstChar 65 "
                                   "/LastChar 65 /Widths [700] >>");
    // Both font dictionaries now refer to one descriptor object, so freeing it along with the
    // listed font would leave this one with a dangling reference.
    other->Put("FontDescriptor", descriptor);
    const uint32_t other_num = other->GetObjNum();
    UseFont(listed, "F1", {0x42}, 1, "(B)");
    // Drawn but not listed: this font has to come through the save as an ordinary Type1 font.
    Draw(other, "F2", "(A)");
    const std::string out = Save();

    SDF::Obj* kept = Saved(descriptor_num);
    ASSERT_NE(kept, nullptr);
    ASSERT_FALSE(kept->IsFree());
    EXPECT_NE(kept->FindObj("FontFile3"), nullptr);
    // Drawing needs the descriptor and the program it points to, so this also proves that the
    // shared font file survived, not just its reference.
    EXPECT_TRUE(DrawsGlyph(Font(Saved(other_num)), 0x41));
    // The empty text leaves out the pdftotext check; the file and its fonts are still examined.
    ExpectOutsideReadersAgree(out, "");
}

TEST_F(EmbedCFFFontTest, CompositeFontKeepsEncodingWidthsAndSystemInfo) {
    SDF::Indirect* font = CompositeFont();
    const uint32_t font_num = font->GetObjNum();
    // The string holds two codes of two bytes each, 0001 and 0002, which are listed as 0x200010000
    // and 0x200020000.
    UseFont(font, "F1", {1, 2}, 2, "<00010002>");
    const std::string out = Save();

    SDF::Obj* type0 = Saved(font_num);
    EXPECT_STREQ(type0->FindObj("Subtype")->GetName(), "Type0");
    // The codes are two bytes long already, so the predefined encoding is kept by name and no CMap
    // stream is needed.
    EXPECT_STREQ(type0->FindObj("Encoding")->GetName(), "Identity-H");
    SDF::Obj* cid_font = type0->FindObj("DescendantFonts")->GetAt(0)->GetDirectObj();
    EXPECT_STREQ(cid_font->FindObj("Subtype")->GetName(), "CIDFontType0");
    SDF::Obj* info = cid_font->FindObj("CIDSystemInfo");
    // With no CMap stream to share it with, the system info sits directly in the CIDFont, unlike
    // in the simple font's case.
    EXPECT_FALSE(info->IsIndirect());
    EXPECT_EQ(info->FindObj("Supplement")->GetNumber(), 0);
    EXPECT_EQ(cid_font->FindObj("DW")->GetNumber(), 500);
    SDF::Obj* w = cid_font->FindObj("W");
    ASSERT_EQ(w->Size(), 4u);
    // Element 3 is the width array of CID 2, in [1 [700] 2 [650]].
    EXPECT_EQ(w->GetAt(3)->GetAt(0)->GetNumber(), 650);

    FreeTypeReader reader(Decoded(cid_font->FindObj("FontDescriptor")->FindObj("FontFile3")));
    ASSERT_NE(reader.Face(), nullptr);
    EXPECT_EQ(reader.Face()->num_glyphs, 3);
    const FreeTypeReader::Glyph a = reader.Load(1);
    ASSERT_TRUE(a.loaded);
    // CFF has no quadratic curves, so the TrueType arch with its one control point (300,600) is
    // turned into a cubic. Each new control point lies two thirds of the way from an end to the
    // old one: from (0,0) that is (200,400), from (600,0) it is (400,400).
    EXPECT_EQ(a.points, (Points{{0, 0}, {200, 400}, {400, 400}, {600, 0}}));
    EXPECT_EQ(a.advance, 700);

    const std::string cmap = Decoded(type0->FindObj("ToUnicode"));
    // The same codes as two-byte ranges: four digits each, matching the encoding.
    EXPECT_NE(cmap.find("1 begincodespacerange\n<0001> <0002>\n"), std::string::npos) << cmap;
    EXPECT_NE(cmap.find("2 beginbfchar\n<0001> <0041>\n<0002> <0042>\nendbfchar"),
              std::string::npos)
        << cmap;
    EXPECT_EQ(out.find("_Subst"), std::string::npos);
    ExpectOutsideReadersAgree(out, "AB");
}

TEST_F(EmbedCFFFontTest, CodeSpaceOfUnusualCodeSets) {
    // Each case gives raw _Subst numbers and the ToUnicode text and glyph count they must lead to.
    // 0x241430000 is the two-byte code 0x4143; a simple font drops it and keeps 0x41. With no code
    // at all, a range <00> <00> is still written and the program holds glyph 0 alone.
    struct Case {
        const char* what;
        std::vector<double> subst;
        const char* cmap;
        // The highest CID plus one: code 0x41 gives 0x42 glyphs, even next to the smaller two-byte
        // code 0x0001.
        long glyphs;
        bool composite = false;
    } cases[] = {
        {"no code", {},
         "1 begincodespacerange\n<00> <00>\nendcodespacerange\n\n1 beginbfchar\n<00> "
         "<0000>\nendbfchar",
         1},
        // A simple font has no two-byte code.
        {"simple font, two bytes", {double(0x141000000), double(0x241430000)},
         "1 begincodespacerange\n<41> <41>\nendcodespacerange\n\n1 "
         "beginbfchar\n<41> <0041>\nendbfchar",
         0x42},
        // One range per run of codes of one length.
        {"composite font, one and two bytes", {double(0x141000000), double(0x200010000)},
         "2 begincodespacerange\n<0001> <0001>\n<41> <41>\nendcodespacerange\n\n1 "
         "beginbfchar\n<0001> <0041>\nendbfchar",
         0x42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case a page tree of its own within the one document. The content is cleared
        // as well, or text drawn for earlier cases would be repeated on the new page.
        SetUp();
        m_content.clear();
        SDF::Indirect* font = c.composite ? CompositeFont() : SimpleFont();
        const uint32_t font_num = font->GetObjNum();
        // The numbers are added directly because UseFont takes a single byte length for all codes,
        // while these cases mix lengths.
        SDF::Obj* subst = font->PutArray("_Subst");
        for (double n : c.subst)
            subst->PushBackNumber(n);
        m_doc.PutPrivateEntry("F", font);
        // The same string is drawn in every case. What gets embedded follows the _Subst list, not
        // the page content: the case without codes still ends up with one glyph.
        Draw(font, "F1", "<0001>");
        Save();
        SDF::Obj* type0 = Saved(font_num);
        const std::string cmap = Decoded(type0->FindObj("ToUnicode"));
        EXPECT_NE(cmap.find(c.cmap), std::string::npos) << cmap;
        SDF::Obj* cid_font = type0->FindObj("DescendantFonts")->GetAt(0)->GetDirectObj();
        FreeTypeReader reader(Decoded(cid_font->FindObj("FontDescriptor")->FindObj("FontFile3")));
        ASSERT_NE(reader.Face(), nullptr);
        EXPECT_EQ(reader.Face()->num_glyphs, c.glyphs);
    }
}

TEST_F(EmbedCFFFontTest, GeneratedFontWithoutTextIsEmbeddedEmpty) {
    // The test neither lists nor draws this font, yet it must be embedded on saving, so creating
    // it has to be enough to list it.
    const Font made = Font::CreateSubstFontByName(m_doc, "Helvetica");
    const uint32_t font_num = made.GetImpl()->GetSDFObj()->GetObjNum();
    const std::string out = Save();
    SDF::Obj* type0 = Saved(font_num);
    EXPECT_STREQ(type0->FindObj("Subtype")->GetName(), "Type0");
    EXPECT_STREQ(type0->FindObj("Encoding")->GetName(), "Identity-H");
    EXPECT_EQ(out.find("_Subst"), std::string::npos);
    EXPECT_EQ(out.find("_CharSet"), std::string::npos);
    SDF::Obj* cid_font = type0->FindObj("DescendantFonts")->GetAt(0)->GetDirectObj();
    FreeTypeReader reader(Decoded(cid_font->FindObj("FontDescriptor")->FindObj("FontFile3")));
    ASSERT_NE(reader.Face(), nullptr);
    // No codes were recorded, so glyph 0 is all the program contains; a CFF font cannot do without
    // it.
    EXPECT_EQ(reader.Face()->num_glyphs, 1);
}

TEST_F(EmbedCFFFontTest, TextInAGeneratedSystemFontIsEmbeddedAndReadBack) {
    // Text drawn with a font generated from a system font: its codes are
    // listed for embedding as the text writer lists them.
    const Font made = Font::CreateSubstFontByName(m_doc, "Arial");
    SDF::Obj* type0_dict = made.GetImpl()->GetSDFObj()->GetDirectObj();
    const uint32_t font_num = made.GetImpl()->GetSDFObj()->GetObjNum();
    // A generated font must come with its code list already in place. The codes are appended to
    // that array, whereas UseFont would put in one of its own.
    SDF::Obj* subst = type0_dict->FindObj("_Subst");
    ASSERT_NE(subst, nullptr);
    for (uint32_t code : {0x41u, 0x42u})
        subst->PushBackNumber(static_cast<double>((uint64_t(2) << 32) | (uint64_t(code) << 16)));
    // The cast is unchecked and relies on the generated font's dictionary being an indirect
    // object, which its object number also presupposes.
    Draw(static_cast<SDF::Indirect*>(made.GetImpl()->GetSDFObj()), "F1", "<00410042>");
    // Taken before the save as the reference for the W array, the program's advance and the width
    // read back. The lower bound keeps those comparisons from passing on a zero width.
    const double width_a = made.GetDescendant().GetWidth(0x41);
    EXPECT_GT(width_a, 500);
    const std::string out = Save();
    EXPECT_EQ(out.find("_Subst"), std::string::npos);
    EXPECT_EQ(out.find("_CharSet"), std::string::npos);

    SDF::Obj* type0 = Saved(font_num);
    SDF::Obj* cid_font = type0->FindObj("DescendantFonts")->GetAt(0)->GetDirectObj();
    SDF::Obj* descriptor = cid_font->FindObj("FontDescriptor");
    EXPECT_STREQ(descriptor->FindObj("FontName")->GetName(), "Arial");
    EXPECT_GT(descriptor->FindObj("Ascent")->GetNumber(), 0);
    SDF::Obj* w = cid_font->FindObj("W");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Size(), 4u);
    EXPECT_EQ(w->GetAt(0)->GetNumber(), 0x41);
    EXPECT_EQ(w->GetAt(1)->GetAt(0)->GetNumber(), width_a);

    // The program holds the system font's outlines of A and B at their widths.
    FreeTypeReader reader(Decoded(descriptor->FindObj("FontFile3")));
    ASSERT_NE(reader.Face(), nullptr);
    const FreeTypeReader::Glyph a = reader.Load(0x41);
    ASSERT_TRUE(a.loaded);
    EXPECT_FALSE(a.points.empty());
    // The advance is a whole number, so any fraction of the width is cut off before comparing.
    EXPECT_EQ(a.advance, static_cast<long>(width_a));

    // Read back, the font draws from its embedded program.
    const Font saved(type0);
    // The program belongs to the descendant CIDFont, so either level may be the one to report it.
    EXPECT_TRUE(saved.IsEmbedded() || saved.GetDescendant().IsEmbedded());
    EXPECT_TRUE(DrawsGlyph(saved, 0x41));
    EXPECT_TRUE(DrawsGlyph(saved, 0x42));
    EXPECT_EQ(saved.GetWidth(0x41), width_a);
    ExpectOutsideReadersAgree(out, "AB");
}

TEST_F(EmbedCFFFontTest, IncrementalSaveOfAnOpenedFile) {
    test::PdfBuilder b;
    b.AddOnePageDocument("0 0 200 200", "/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 10 Td (AB) Tj ET");
    // The references are written out by number, so the objects must be added in this order: font
    // 5, descriptor 6, program 7.
    const int font = b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /TestSans "
                                 "/FirstChar 65 /LastChar 66 /Widths [700 650] "
                                 "/FontDescriptor 6 0 R >>");
    const int descriptor = b.AddObject("<< /Type /FontDescriptor /FontName /TestSans /Flags 32 "
                                       "/FontBBox [0 0 600 750] /FontFile3 7 0 R >>");
    const int program = b.AddStream("/Subtype /OpenType", FontFixture("glyphs.otf"));
    b.SetTrailer("/ID", "[<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    const std::string original = b.Build().bytes;

    SDF::SDFLinarDoc doc(test::InputOf(original), false);
    SDF::Obj* listed = doc.GetImpl().GetObj(static_cast<uint32_t>(font));
    // Lists just the one-byte code 0x41, although the page shows AB. B is therefore not embedded,
    // and the final check asks for the text A alone.
    listed->PutArray("_Subst")->PushBackNumber(double(0x141000000));
    doc.PutPrivateEntry("TestSans_1", listed);
    const uint8_t* buf = nullptr;
    size_t size = 0;
    SDF::SaveToMemory(doc.GetImpl(), 1, nullptr, nullptr, buf, size);
    const std::string out(reinterpret_cast<const char*>(buf), size);
    // An incremental save may only append: the opened file's bytes must stand unchanged at the
    // front of the output.
    ASSERT_EQ(out.compare(0, original.size(), original), 0);

    SDF::Obj* type0 = doc.GetImpl().GetObj(static_cast<uint32_t>(font));
    EXPECT_STREQ(type0->FindObj("Subtype")->GetName(), "Type0");
    // The old objects' bytes remain in the untouched first part, so freeing them means that the
    // update marks their numbers as free.
    for (int freed : {descriptor, program}) {
        SDF::Obj* entry = doc.GetImpl().GetObj(static_cast<uint32_t>(freed));
        EXPECT_TRUE(entry == nullptr || entry->IsFree()) << freed;
    }
    EXPECT_TRUE(DrawsGlyph(Font(type0), 0x41));
    ExpectOutsideReadersAgree(out, "A");
}

// Codes are appended to the string without separators, as two uppercase hex digits per byte, with
// the byte count deciding how much of the value is written: 0x1234 as one byte gives <34>.
TEST(EmbedCFFFontUnitTest, CMapCodes) {
    std::string out;
    WriteCMapCode(out, 0x41, 1);
    WriteCMapCode(out, 0x4e2d, 2);
    WriteCMapCode(out, 0xabcdef, 3);
    WriteCMapCode(out, 0x1234abcd, 4);
    WriteCMapCode(out, 0x1234, 1);  // the low byte only
    EXPECT_EQ(out, "<41><4E2D><ABCDEF><1234ABCD><34>");
}

} // namespace
} // namespace vqz::PDF::testing
