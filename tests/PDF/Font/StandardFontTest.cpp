// The standard fonts without programs: names and aliases, the built-in
// metrics and width tables, and their life from set-up to shutdown.
#include <gtest/gtest.h>

#include <string>

#include "FontSupport/FontServices.h"
#include "PDF/CaughtException.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/GlyphNameTable.h"
#include "PDF/Font/StandardEncodings.h"

namespace vqz::PDF::testing {
namespace {

using namespace Fnt;

// Every test program of this folder measures standard fonts: the tables are
// built once, as SDK set-up builds them.
class Base14MetricsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitBase14Metrics(); }
};
[[maybe_unused]] ::testing::Environment* const kMetrics =
    ::testing::AddGlobalTestEnvironment(new Base14MetricsEnvironment);

TEST(StandardFontTest, NamesAliasesAndStyleWords) {
    struct Case {
        const char* name;
        int type;
    } cases[] = {
        {"Times-Roman", 0}, {"Helvetica", 4}, {"Helvetica-BoldOblique", 7},
        {"Symbol,Bold", 12}, {"ZapfDingbats", 13}, {"TimesNewRoman", 0},
        {"Times", 14},  // no row of that name
        {"Arial-Black", 14}, {"HELVETICA-bold", 5}, {"Arial,BoldItalic", 7},
        {"Courier-Oblique", 10}, {"CourierNew,Italic", 10}, {"TimesNewRomanPS-BoldItalicMT", 3},
        {"Arial Bold Italic", 7}, {"Times New Roman,Bold", 1}, {"Helvetica-", 4},
        // Style words count once; separators before the first letter count.
        {"Courier-BoldBold", 14}, {"-Helvetica", 14},
        // No subset tag is taken off here.
        {"ABCDEF+Helvetica", 14}, {"", 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBase14TypeFromName(c.name), c.type) << c.name;
    EXPECT_EQ(GetBase14TypeFromName(nullptr), 14);

    // Every alias is found: the table is ordered as its search compares.
    const std::pair<const char*, int> aliases[] = {
        {"Arial", 4}, {"ArialBold", 5}, {"ArialBoldItalic", 7}, {"ArialItalic", 6},
        {"ArialMT", 4}, {"ArialMTBold", 5}, {"ArialMTBoldItalic", 7}, {"ArialMTItalic", 6},
        {"Courier", 8}, {"CourierBold", 9}, {"CourierBoldItalic", 11}, {"CourierBoldOblique", 11},
        {"CourierItalic", 10}, {"CourierNew", 8}, {"CourierNewBold", 9},
        {"CourierNewBoldItalic", 11}, {"CourierNewItalic", 10}, {"CourierNewPSMT", 8},
        {"CourierNewPSMTBold", 9}, {"CourierNewPSMTBoldItalic", 11}, {"CourierNewPSMTItalic", 10},
        {"CourierOblique", 10}, {"Helvetica", 4}, {"HelveticaBold", 5},
        {"HelveticaBoldItalic", 7}, {"HelveticaBoldOblique", 7}, {"HelveticaItalic", 6},
        {"HelveticaOblique", 6}, {"Symbol", 12}, {"SymbolBold", 12}, {"SymbolBoldItalic", 12},
        {"SymbolItalic", 12}, {"TimesBold", 1}, {"TimesBoldItalic", 3}, {"TimesItalic", 2},
        {"TimesNewRoman", 0}, {"TimesNewRomanBold", 1}, {"TimesNewRomanBoldItalic", 3},
        {"TimesNewRomanItalic", 2}, {"TimesNewRomanPS", 0}, {"TimesNewRomanPSBold", 1},
        {"TimesNewRomanPSBoldItalic", 3}, {"TimesNewRomanPSItalic", 2},
        {"TimesNewRomanPSMT", 0}, {"TimesNewRomanPSMTBold", 1},
        {"TimesNewRomanPSMTBoldItalic", 3}, {"TimesNewRomanPSMTItalic", 2}, {"TimesRoman", 0},
        {"ZapfDingbats", 13},
    };
    for (const auto& [name, type] : aliases)
        EXPECT_EQ(GetBase14TypeFromName(name), type) << name;
    // The standard names themselves.
    for (unsigned type = 0; type < 14; ++type)
        EXPECT_EQ(GetBase14TypeFromName(GetBase14Font(type).name), static_cast<int>(type));
}

TEST(StandardFontTest, BuiltInMetricsAndWidths) {
    const Base14FontInfo& helvetica = GetBase14Font(4);
    EXPECT_STREQ(helvetica.name, "Helvetica");
    EXPECT_EQ(helvetica.encoding, kStandardEncoding);
    EXPECT_EQ(helvetica.ascent, 718);
    EXPECT_EQ(helvetica.descent, -207);
    EXPECT_EQ(helvetica.urx, 1000);
    EXPECT_EQ(helvetica.ury, 931);
    ASSERT_NE(helvetica.widths, nullptr);
    uint16_t width = 0;
    EXPECT_TRUE(helvetica.widths->Find("space", width));
    EXPECT_EQ(width, 278);
    EXPECT_TRUE(helvetica.widths->Find("A", width));
    EXPECT_EQ(width, 667);
    width = 1;
    EXPECT_FALSE(helvetica.widths->Find("Space", width));
    EXPECT_EQ(width, 1);  // untouched on a miss
    EXPECT_FALSE(helvetica.widths->Find(nullptr, width));

    const Base14FontInfo& symbol = GetBase14Font(12);
    EXPECT_EQ(symbol.ascent, 1010);  // the top of the box: no AFM ascender
    EXPECT_STREQ(symbol.encoding[0xA0], "Euro");
    EXPECT_STREQ(symbol.encoding[0x41], "Alpha");
    EXPECT_TRUE(symbol.widths->Find("Euro", width));
    EXPECT_EQ(width, 750);

    const Base14FontInfo& dingbats = GetBase14Font(13);
    EXPECT_STREQ(dingbats.name, "ZapfDingbats");
    EXPECT_STREQ(dingbats.encoding[0x21], "a1");
    EXPECT_EQ(dingbats.encoding[0x80], nullptr);  // not in the built-in encoding
    EXPECT_TRUE(dingbats.widths->Find("a89", width));  // though it has a width
    int coded = 0;
    for (int c = 0; c < 256; ++c)
        coded += dingbats.encoding[c] != nullptr;
    EXPECT_EQ(coded, 188);

    EXPECT_TRUE(GetBase14Font(9).widths->Find("Euro", width));
    EXPECT_EQ(width, 600);  // Courier

    const Caught e = CaughtException([] { GetBase14Font(14); });
    EXPECT_EQ(e.message, "The font is not Standard Font");
    EXPECT_EQ(e.function, "vqz::PDF::Fnt::GetBase14Font");
}

TEST(StandardFontTest, TablesLiveFromSetUpToShutdown) {
    // SDK set-up and shutdown reach the tables through the font services.
    FontServices& services = GetFontServices();
    ASSERT_TRUE(services.init_base14_metrics);
    ASSERT_TRUE(services.free_base14_metrics);
    services.free_base14_metrics();
    EXPECT_EQ(GetBase14Font(0).widths, nullptr);
    services.init_base14_metrics();
    uint16_t width = 0;
    ASSERT_NE(GetBase14Font(0).widths, nullptr);
    EXPECT_TRUE(GetBase14Font(0).widths->Find("A", width));
    EXPECT_EQ(width, 722);  // Times-Roman
    // Building again keeps the same answers.
    InitBase14Metrics();
    EXPECT_TRUE(GetBase14Font(0).widths->Find("zcaron", width));
    EXPECT_EQ(width, 444);
}

TEST(StandardFontTest, GlyphNameTableChainsInOneBucket) {
    const char names[] = "a\0b\0ba";
    const GlyphNameRecord records[] = {{0, 1}, {2, 2}, {0, 3}, {4, 4}};
    GlyphNameTable table;
    table.Build(records, 1, names);  // one bucket over the first record only
    uint16_t value = 0;
    EXPECT_TRUE(table.Find("a", value));
    EXPECT_FALSE(table.Find("b", value));
    table.Build(records, std::size(records), names);
    // The later of two equal names is found first.
    EXPECT_TRUE(table.Find("a", value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(table.Find("ba", value));
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(GlyphNameTable().Find("a", value));

    // Linked on the first search, from any thread.
    GlyphNameTable later;
    later.BuildOnFirstUse(records, std::size(records), names);
    EXPECT_TRUE(later.Find("b", value));
    EXPECT_EQ(value, 2);
}

TEST(StandardFontTest, EveryEncodedGlyphHasAWidth) {
    // Each name of a font's built-in encoding finds its width; the Latin
    // fonts also have one for every name of the standard encoding.
    struct Case {
        unsigned type;
        int encoded;
    } cases[] = {{0, 149}, {4, 149}, {9, 149}, {11, 149}, {12, 189}, {13, 188}};
    for (const Case& c : cases) {
        const Base14FontInfo& font = GetBase14Font(c.type);
        int found = 0;
        for (int code = 0; code < 256; ++code) {
            uint16_t width = 0;
            if (font.encoding[code] != nullptr && font.widths->Find(font.encoding[code], width))
                found += width > 0 ? 1 : 0;
        }
        EXPECT_EQ(found, c.encoded) << font.name;
    }
}

} // namespace
} // namespace vqz::PDF::testing
