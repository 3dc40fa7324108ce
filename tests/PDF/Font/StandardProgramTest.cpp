// Standard fonts that a document does not embed draw with the installed
// standard programs, glyphs chosen by the names of the font's encoding, and
// are measured with the built-in metrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FontSupport/StandardFontFile.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestUtil.h"

namespace vqz::PDF::testing {
namespace {

class StandardProgramTest : public FreeTypeTest {
protected:
    void SetUp() override {
        std::string file;
        for (int type : {0, 4, 8, 12, 13})
            ASSERT_TRUE(FontSupport::StandardFontFile::Find(type, file))
                << "fonts-urw-base35 is not installed (scripts/install-deps.sh installs it)";
    }

    Font NonEmbedded(const std::string& entries) {
        return Font(AddDict(m_doc, "<< /Type /Font /Subtype /Type1 " + entries + " >>"));
    }
};

// The horizontal extent of an outline; false for an empty one.
bool XRange(const std::vector<double>& points, double& lo, double& hi) {
    if (points.empty())
        return false;
    lo = 1e9;
    hi = -1e9;
    for (size_t i = 0; i < points.size(); i += 2) {
        lo = std::min(lo, points[i]);
        hi = std::max(hi, points[i]);
    }
    return true;
}

TEST_F(StandardProgramTest, GlyphsComeByNameFromTheStandardProgram) {
    struct Case {
        const char* font;
        uint32_t code;
        const char* glyph;  // the glyph the built-in encoding names
    } cases[] = {
        {"/BaseFont /Helvetica", 'A', "A"},
        {"/BaseFont /Times-Bold", 'g', "g"},
        {"/BaseFont /Courier-Oblique", 'x', "x"},
        {"/BaseFont /Symbol", 0x61, "alpha"},
        {"/BaseFont /ZapfDingbats", 0x34, "a20"},  // the check mark
        // A Differences name from the standard set keeps the standard program.
        {"/BaseFont /Helvetica /Encoding << /Differences [65 /B] >>", 'A', "B"},
    };
    for (const Case& c : cases) {
        const Font font = NonEmbedded(c.font);
        std::vector<uint8_t> ops;
        std::vector<double> points;
        ASSERT_TRUE(font.GetGlyphPath(c.code, ops, points, true)) << c.font;
        double lo = 0, hi = 0;
        ASSERT_TRUE(XRange(points, lo, hi)) << c.font;
        // In 1000 units per em: the glyph fits its advance and fills most
        // of it.
        const double width = font.GetWidth(c.code);
        EXPECT_GT(width, 200) << c.font;
        EXPECT_GE(lo, -60) << c.font;
        EXPECT_LE(hi, width + 60) << c.font;
        EXPECT_GT(hi - lo, width / 3) << c.font;
        // Measured with the built-in metrics.
        EXPECT_EQ(font.GetSubstGlyphWidth(' '), font.GetWidth(' ')) << c.font;
    }

    // A code the encoding leaves unnamed draws nothing.
    std::vector<uint8_t> ops;
    std::vector<double> points;
    EXPECT_FALSE(NonEmbedded("/BaseFont /Symbol").GetGlyphPath(0x80, ops, points, true));
    EXPECT_TRUE(points.empty());
}

TEST_F(StandardProgramTest, SymbolAndDingbatsDifferFromTextFonts) {
    // The check mark is no letter of a text font: the standard Dingbats
    // program draws it, not the Unicode of its code in a system font.
    const Font dingbats = NonEmbedded("/BaseFont /ZapfDingbats");
    const Font helvetica = NonEmbedded("/BaseFont /Helvetica");
    std::vector<uint8_t> ops;
    std::vector<double> check, four;
    ASSERT_TRUE(dingbats.GetGlyphPath(0x34, ops, check, true));
    ASSERT_TRUE(helvetica.GetGlyphPath(0x34, ops, four, true));
    EXPECT_NE(check, four);
}

} // namespace
} // namespace vqz::PDF::testing
