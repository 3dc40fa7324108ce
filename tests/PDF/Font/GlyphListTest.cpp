// Glyph names: the glyph lists, the maps built over them, the standard
// encodings and the private-use fold, and the generated tables' freshness.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "PDF/Font/GlyphList.h"
#include "PDF/Font/PrivateUseFold.h"
#include "PDF/Font/StandardEncodings.h"
#include "support/TestFiles.h"

namespace vqz::PDF::testing {
namespace {

using namespace Fnt;

// The lookup answers with a string, and every failure below gives the empty string: an unknown
// name, a wrong case, a trailing dot or a null pointer.
TEST(GlyphListTest, NamesToUnicode) {
    EXPECT_EQ(GlyphNameToUnicode("A"), U"A");
    EXPECT_EQ(GlyphNameToUnicode("Euro"), U"\u20AC");
    // One name can stand for a sequence. This one gives two units, which is why the result is not
    // a single character.
    EXPECT_EQ(GlyphNameToUnicode("dalethatafpatah"), U"\u05D3\u05B2");
    // No name patterns here, and names compare whole and by case.
    EXPECT_EQ(GlyphNameToUnicode("uni0041"), U"");
    EXPECT_EQ(GlyphNameToUnicode("a."), U"");
    EXPECT_EQ(GlyphNameToUnicode("EURO"), U"");
    EXPECT_EQ(GlyphNameToUnicode(nullptr), U"");
    EXPECT_EQ(GlyphNameToUnicode("zukatakana"), U"\u30BA");  // the last row

    // ZapfDingbats names have a list of their own: space and A, known to the other list, are null
    // here. This assertion ends the test before the next line would read through a null row.
    ASSERT_NE(FindZapfDingbatsEntry("a1"), nullptr);
    EXPECT_EQ(FindZapfDingbatsEntry("a1")->value[0], 0x2701);
    EXPECT_EQ(FindZapfDingbatsEntry("a10")->value[0], 0x2721);
    EXPECT_EQ(FindZapfDingbatsEntry("a206")->value[0], 0x2770);
    EXPECT_EQ(FindZapfDingbatsEntry("space"), nullptr);
    EXPECT_EQ(FindZapfDingbatsEntry("A"), nullptr);
}

TEST(GlyphListTest, MapsAreBuiltOnceAndAgainAfterClearing) {
    // The second round starts from cleared maps, so the same answers must come out of a rebuild as
    // came out of the first build.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const UnicodeToGlyphNameMap& names = GetUnicodeToGlyphNameMap();
        EXPECT_STREQ(names.at(0x006C), "l");
        EXPECT_STREQ(names.at(0x0058), "X");
        EXPECT_STREQ(names.at(0x0020), "space");
        EXPECT_STREQ(names.at(0x05D3), "afii57667");  // the first of its names
        const MacRomanCodeMap& mac = GetMacRomanCodeMap();
        EXPECT_EQ(mac.at("Adieresis"), 128);
        EXPECT_EQ(mac.at("space"), 32);  // also at 202: the lowest code wins
        EXPECT_EQ(mac.at("apple"), 0xF0);
        EXPECT_EQ(mac.count("Euro"), 0u);
        // The references names and mac are not read after this call. Code that clears the maps has
        // to fetch them again, as the next line does.
        ClearGlyphNameMaps();
        EXPECT_TRUE(GetMacRomanCodeMap().size() > 200);
        ClearGlyphNameMaps();
    }
}

TEST(GlyphListTest, EveryMappedNameFindsItsRow) {
    // Every name the Unicode map hands out is a row of the list, and the row
    // carries that unit first.
    const UnicodeToGlyphNameMap& names = GetUnicodeToGlyphNameMap();
    // A fatal check on the size, so that an empty map cannot pass by giving the loop nothing to
    // do.
    ASSERT_GT(names.size(), 3000u);
    for (const auto& [unit, name] : names) {
        const GlyphListEntry* entry = FindGlyphListEntry(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_STREQ(entry->Name(), name);
        // Only the first unit is compared, since a row may hold more than one, as dalethatafpatah
        // does.
        EXPECT_EQ(entry->value[0], unit) << name;
    }
    for (const char* name : {"a1", "a100", "a206", "a99"})
        EXPECT_STREQ(FindZapfDingbatsEntry(name)->Name(), name);
}

TEST(GlyphListTest, StandardGlyphNames) {
    for (const char* name : {"Euro", "fi", "Lslash", "minus", "space", "apple"})
        EXPECT_TRUE(IsStandardGlyphName(name)) << name;
    // The cast gives every element of the braced list the same type, const char*; a bare nullptr
    // would stop the list's type from being deduced. a1 is refused although the ZapfDingbats list
    // has it.
    for (const char* name : {"uni2212", "Minus", "a1", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(IsStandardGlyphName(name)) << (name ? name : "null");
}

TEST(GlyphListTest, StandardEncodingsAndTheirParticulars) {
    struct Case {
        int kind;
        int code;
        const char* name;  // null: no glyph
    } cases[] = {
        {e_standard_encoding, 0x27, "quoteright"}, {e_standard_encoding, 0x60, "quoteleft"},
        {e_standard_encoding, 0xA4, "fraction"},   {e_standard_encoding, 0x80, nullptr},
        {e_winansi_encoding, 0x27, "quotesingle"}, {e_winansi_encoding, 0x80, "Euro"},
        {e_winansi_encoding, 0x7F, "bullet"},      {e_winansi_encoding, 0x9D, "bullet"},
        {e_winansi_encoding, 0xA0, "space"},       {e_winansi_encoding, 0xAD, "hyphen"},
        {e_winansi_encoding, 0xFF, "ydieresis"},   {e_macroman_encoding, 0x8A, "adieresis"},
        {e_macroman_encoding, 0xCA, "space"},      {e_macroman_encoding, 0xDB, "currency"},
        {e_macroman_encoding, 0xAD, "notequal"},   {e_macroman_encoding, 0xF0, "apple"},
        {e_macroman_encoding, 0x7F, nullptr},      {e_macexpert_encoding, 0x21, "exclamsmall"},
        {e_macexpert_encoding, 0x56, "ff"},        {e_macexpert_encoding, 0xFB, "Ringsmall"},
        {e_macexpert_encoding, 0x41, nullptr},
    };
    for (const Case& c : cases) {
        // A table is indexed directly by the code, and a null slot means that the code has no
        // glyph.
        const char* name = GetEncodingTable(c.kind)[c.code];
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << c.kind << " " << c.code;
        else
            EXPECT_STREQ(name, c.name) << c.kind << " " << c.code;
    }
    // No encoding means no table at all, so a caller must test the pointer before indexing it.
    EXPECT_EQ(GetEncodingTable(e_no_encoding), nullptr);
    // Stepping through the kinds as integers needs them to be numbered without gaps between these
    // two, each with a table, because the result is indexed unchecked.
    for (int kind = e_standard_encoding; kind <= e_macexpert_encoding; ++kind)
        for (int code = 0; code < 0x20; ++code)
            EXPECT_EQ(GetEncodingTable(kind)[code], nullptr);
}

TEST(GlyphListTest, PrivateUseVariantsFold) {
    struct Case {
        uint16_t unit;
        uint16_t folded;  // 0: no entry
    } cases[] = {
        {0xF634, 0x0020}, {0xF761, 0x0061}, {0xF73A, 0},      {0xF730, 0x0030},
        {0xF739, 0x0039}, {0xF6BE, 0},      {0xF8EA, 0x2122}, {0xF633, 0},
        {0xF8EB, 0},      {0x0041, 0},      {0xF6E6, 0x002D}, {0xF6E7, 0x002E},
    };
    // The two functions differ only on a miss: 0xF761 gives 0x0061 from both, while 0xF73A gives 0
    // from the first and comes back unchanged from the second.
    for (const Case& c : cases) {
        EXPECT_EQ(PrivateUseFold(c.unit), c.folded) << std::hex << c.unit;
        EXPECT_EQ(FoldPrivateUse(c.unit), c.folded != 0 ? c.folded : c.unit);
    }
    int entries = 0;
    // Counts the units with an entry among the 768 from 0xF600 to 0xF8FF. The fixed total catches
    // a lost or added row that the samples above do not touch.
    for (uint32_t u = 0xF600; u < 0xF900; ++u)
        entries += PrivateUseFold(static_cast<uint16_t>(u)) != 0;
    EXPECT_EQ(entries, 285);
}

// The committed tables are what the generator makes from the glyph lists and
// metrics files.
TEST(GlyphListTest, TablesMatchTheirGenerator) {
    // A missing tool or archive fails the test instead of skipping it, so stale tables cannot go
    // unnoticed on a machine that is not set up.
    ASSERT_TRUE(std::system("command -v python3 >/dev/null 2>&1") == 0 &&
                std::ifstream("/usr/share/java/pdfbox2.jar"))
        << "python3 or the glyph-list archive (libpdfbox2-java) is missing (scripts/install-deps.sh installs it)";
    // Goes up two levels from the test data directory to reach the root. A trailing slash in the
    // macro would use up one of the two steps.
    const auto root = std::filesystem::path(FOLIAN_TEST_DATA).parent_path().parent_path();
    const std::string script = (root / "scripts" / "gen-font-tables.py").string();
    // The single quotes keep a path with spaces together as one shell argument. An exit status of
    // 0 means that the check passed.
    EXPECT_EQ(std::system(("python3 '" + script + "' --check").c_str()), 0);
}

} // namespace
} // namespace vqz::PDF::testing
