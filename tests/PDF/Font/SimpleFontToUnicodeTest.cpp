#include <string>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestUtil.h"

namespace vqz::PDF::testing {
namespace {

class SimpleFontToUnicodeTest : public FreeTypeTest {
protected:
    // A Helvetica font (StandardEncoding: codes 1 to 31 have no name) whose
    // ToUnicode entry is `to_unicode`: a CMap program, or "" for none.
    Font Helvetica(const std::string& to_unicode, const std::string& entries = "") {
        SDF::Indirect* dict = AddDict(
            m_doc, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + entries + " >>");
        if (!to_unicode.empty())
            dict->Put("ToUnicode", MakeStream(m_doc, "<< >>", to_unicode));
        return Font(dict);
    }
    struct Mapped {
        std::u16string text;
        bool found;
        bool operator==(const Mapped&) const = default;
    };
    static Mapped Map(const Font& font, uint32_t code) {
        UString out;
        const bool found = font.MapToUnicode(code, out);
        return Mapped{out.ToWString(), found};
    }
};

TEST_F(SimpleFontToUnicodeTest, ToUnicodeComesBeforeTheGlyphNames) {
    Font font = Helvetica("2 beginbfchar <01> <F761> <41> <00660069> endbfchar "
                          "1 beginbfrange <50> <51> <F730> endbfrange");
    struct Case {
        uint32_t code;
        Mapped expected;
    } cases[] = {
        {1, {u"a", true}},             // folded out of the private-use area
        {0x41, {u"fi", true}},         // the CMap wins over the name A
        {0x51, {u"1", true}},
        {7, {u"\x0007", true}},        // neither the CMap nor a name: the code itself
        {0x42, {u"B", true}},          // the name answers what the CMap lacks
        {300, {u"\xFFFD", false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Map(font, c.code), c.expected) << c.code;
}

TEST_F(SimpleFontToUnicodeTest, BrokenOrNamedToUnicodeIsPassedOver) {
    for (const std::string& program :
         {std::string("1 beginbfrange <01> <03> [<0041>] endbfrange"),
          std::string("1 beginbfchar <01> <> endbfchar")}) {
        Font font = Helvetica(program);
        EXPECT_EQ(Map(font, 0x42), (Mapped{u"B", true})) << program;
        EXPECT_EQ(Map(font, 1), (Mapped{u"\xE001", false})) << program;
    }
    Font named = Helvetica("", "/ToUnicode /Identity-H");
    EXPECT_EQ(Map(named, 1), (Mapped{u"\xE001", false}));
}

TEST_F(SimpleFontToUnicodeTest, LongMappingsAreCut) {
    std::string units;
    for (int i = 0; i < 100; ++i)
        units += "0041";
    Font font = Helvetica("1 beginbfchar <01> <" + units + "> endbfchar");
    const Mapped mapped = Map(font, 1);
    EXPECT_TRUE(mapped.found);
    EXPECT_EQ(mapped.text.size(), 64u);
    EXPECT_EQ(mapped.text.find_first_not_of(u'A'), std::u16string::npos);
}

} // namespace
} // namespace vqz::PDF::testing
