// The font-substitution configuration file and the registries it fills, and
// the font-name normaliser used to key them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/PathSettings.h"
#include "FontSupport/FontFamilyRegistry.h"
#include "FontSupport/FontServices.h"
#include "PDF/Folian.h"
#include "PDF/Font/ConfigFile.h"
#include "PDF/Resources.h"
#include "support/TestFiles.h"

using namespace vqz;

namespace {

// The three paths are initialised from top to bottom, so the folder must stay above the files
// built from it. Two different fonts are used so that a test can tell which entry supplied a path.
const std::string kFontDir = "/usr/share/fonts/opentype/urw-base35";
const std::string kRegular = kFontDir + "/NimbusSans-Regular.otf";
const std::string kBold = kFontDir + "/NimbusSans-Bold.otf";

// Gives the message of the exception f throws, or an empty string when it throws none. Exceptions
// of other types pass through and fail the test.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

// The registries are single instances shared by the whole process, so they are emptied before and
// after each test to keep entries from leaking between tests.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, so a machine without the fonts gets this
        // one message; TearDown still runs.
        ASSERT_TRUE(std::filesystem::exists(kRegular) && std::filesystem::exists(kBold))
            << "fonts-urw-base35 is not installed (scripts/install-deps.sh installs it)";
        Clear();
    }
    void TearDown() override {
        Clear();
        PDF::Resource::ReleaseResources();
    }
    static void Clear() {
        PDF::FontFamilyRegistry::Instance().ClearFamilies();
        PDF::FontFamilyRegistry::Instance().ClearOrderingFiles();
    }
    // Writes the configuration text (with $R and $B for the two font files)
    // and loads it.
    void Load(std::string xml) {
        // Each search restarts at the beginning and stops when no mark is left, which works
        // because the paths themselves contain neither mark.
        for (auto [mark, path] : {std::pair{"$R", kRegular}, std::pair{"$B", kBold}})
            for (size_t at = xml.find(mark); at != std::string::npos; at = xml.find(mark))
                xml.replace(at, 2, path);
        const std::string file = m_dir.Path() + "/config.xml";
        test::WriteFileBytes(file, xml);
        // Exceptions are left to the caller; the test of malformed files depends on that.
        Folian::LoadConfigFile(file);
    }
    // Gives an empty string when the ordering has no file.
    static std::string Ordering(int32_t n) {
        return PDF::FontFamilyRegistry::Instance().GetOrderingFile(n).ToUtf8();
    }
    static bool Has(const char* family) {
        return PDF::FontFamilyRegistry::Instance().Find(family).has_value();
    }
    test::ScratchDir m_dir;
};

} // namespace

// Attributes act in the order written. The first of name and collection decides the target, and a
// file that comes before both has none. Tags and attribute names match in any case. Entries count
// only once a config element has been seen, even one already closed, and a fonts element after it.
TEST_F(ConfigFileTest, EntriesAreReadByTheirRules) {
    struct Case {
        const char* what;
        const char* xml;
        std::vector<const char*> names;  // registered font names (besides families)
        std::vector<const char*> absent;
        int ordering;                    // ordering expected to hold $B, or -1
    };
    const Case cases[] = {
        {"plain", R"(<config><fonts><subst name="Foo" file="$R"/></fonts></config>)", {"Foo"}, {}, -1},
        {"any case", R"(<CONFIG><Fonts><SUBST NAME="Foo" FiLe="$R"/></Fonts></CONFIG>)", {"Foo"}, {}, -1},
        {"file before name", R"(<config><fonts><subst file="$R" name="Foo"/></fonts></config>)", {}, {"Foo"}, -1},
        {"collection", R"(<config><fonts><subst collection="Japan1" file="$B"/></fonts></config>)", {}, {}, 1},
        {"unknown collection", R"(<config><fonts><subst collection="japan3" file="$B"/></fonts></config>)", {}, {}, -1},
        {"name then collection", R"(<config><fonts><subst name="Foo" collection="gb1" file="$R"/></fonts></config>)", {"Foo"}, {}, -1},
        {"collection then name", R"(<config><fonts><subst collection="korea1" name="Foo" file="$B"/></fonts></config>)", {}, {"Foo"}, 5},
        {"unknown elements and attributes",
         R"(<config><misc a="1"><x/></misc><fonts><font name="No" file="$R"/><subst size="3" name="Foo" file="$R"><y/></subst></fonts></config>)",
         {"Foo"}, {"No"}, -1},
        {"fonts before config", R"(<root><fonts><subst name="Early" file="$R"/></fonts><config/><fonts><subst name="Late" file="$R"/></fonts></root>)",
         {"Late"}, {"Early"}, -1},
        {"config deep inside", R"(<root><a><config/></a><b><fonts><subst name="Foo" file="$R"/></fonts></b></root>)", {"Foo"}, {}, -1},
        {"empty fonts tag", R"(<config><fonts/><subst name="Foo" file="$R"/><subst collection="cns1" file="$B"/></config>)", {"Foo"}, {}, 4},
        {"missing file", R"(<config><fonts><subst name="Gone" file="/no/such.ttf"/><subst name="Foo" file="$R"/></fonts></config>)",
         {"Foo"}, {"Gone"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the test, not once per case, so the registries are emptied here as
        // well.
        Clear();
        Load(c.xml);
        for (const char* name : c.names)
            EXPECT_TRUE(Has(name)) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(Has(name)) << name;
        // Every ordering is checked, so a file stored under the wrong number fails too. With -1 no
        // number matches and all must be empty.
        for (int32_t n = 0; n < PDF::kCIDOrderingCount; ++n)
            EXPECT_EQ(Ordering(n), n == c.ordering ? kBold : "") << n;
    }
}

TEST_F(ConfigFileTest, RegisteredFileRecordsItsFacesAndTheMatchingOne) {
    Load(R"(<config><fonts><subst name="NimbusSans,Bold" file="$B"/>
            <subst name="Foo" file="$R"/></fonts></config>)");
    const auto family = PDF::FontFamilyRegistry::Instance().Find("NimbusSans");
    ASSERT_TRUE(family.has_value());
    ASSERT_EQ(family->styles.count("Bold"), 1u);
    EXPECT_EQ(family->styles.at("Bold").path.ToUtf8(), kBold);
    // No entry asks for this style. It is there because loading $R for Foo also records the file
    // under the family and style of its own face.
    ASSERT_EQ(family->styles.count("Regular"), 1u);
    EXPECT_EQ(family->styles.at("Regular").path.ToUtf8(), kRegular);
    const auto foo = PDF::FontFamilyRegistry::Instance().Find("Foo");
    ASSERT_TRUE(foo.has_value());
    EXPECT_EQ(foo->styles.at("Regular").path.ToUtf8(), kRegular);
    EXPECT_EQ(foo->styles.at("Regular").face_index, 0);

    Folian::ClearFontFamilies();
    EXPECT_EQ(PDF::FontFamilyRegistry::Instance().FamilyCount(), 0u);
}

TEST_F(ConfigFileTest, FilesAreFoundInsideTheFallbackFolder) {
    PDF::Resource::GetPathSettings().SetFallbackPath(UString(kFontDir));
    EXPECT_TRUE(Folian::AddFontSubst("Foo", UString(std::string("NimbusSans-Regular.otf"))));
    // The stored path is the full one inside the fallback folder, not the bare name that was
    // passed.
    EXPECT_EQ(PDF::FontFamilyRegistry::Instance().Find("Foo")->styles.at("Regular").path.ToUtf8(),
              kRegular);
    EXPECT_TRUE(Folian::AddFontSubstForOrdering(3, UString(std::string("NimbusSans-Bold.otf"))));
    EXPECT_EQ(Ordering(3), kBold);
    // A file that cannot be found returns false and leaves the ordering empty.
    EXPECT_FALSE(Folian::AddFontSubstForOrdering(2, UString(std::string("nothing.otf"))));
    EXPECT_EQ(Ordering(2), "");

    // A file that opens but is no font registers nothing.
    const std::string text = m_dir.Path() + "/not-a-font.ttf";
    test::WriteFileBytes(text, "hello");
    EXPECT_FALSE(Folian::AddFontSubst("Bar", UString(text)));
    EXPECT_FALSE(Has("Bar"));
}

TEST_F(ConfigFileTest, MissingAndMalformedFilesAreReported) {
    EXPECT_EQ(Thrown([&] { Folian::LoadConfigFile(m_dir.Path() + "/absent.xml"); }),
              "Failed to find specified Folian configuration file.");
    // Entries before the error stay registered.
    EXPECT_EQ(Thrown([&] {
                  // The text breaks off inside the second entry, after the first is complete.
                  // Entries are registered as they are read and not rolled back, so a caller that
                  // catches the error may still have some of them.
                  Load(R"(<config><fonts><subst name="Foo" file="$R"/><subst name="Bar" file=)");
              }),
              "XML Parsing error");
    EXPECT_TRUE(Has("Foo"));
}

TEST(FontNameTest, NamesAreNormalised) {
    struct Case {
        const char* in;
        const char* style_in;
        const char* name;
        bool bold;
        bool italic;
    };
    // A six-letter tag before a plus sign is dropped, but only when a name follows it: "ABCDEF+"
    // keeps its letters and "ABC+Font" loses just the plus. "-Bold" alone stays a name, while with
    // the style "Bold" passed in it leaves an empty name and sets bold. Black counts as bold, an
    // unknown style such as Condensed joins the name, and the 34-character name is cut to 31.
    const Case cases[] = {
        {"ABCDEF+Arial,BoldItalic", "", "Arial", true, true},
        {"TimesNewRomanPSMT", "", "TimesNewRoman", false, false},
        {"Arial-Black", "", "Arial", true, false},
        {"Trebuchet MS", "", "TrebuchetMS", false, false},
        {"ArialMS", "", "Arial", false, false},
        {"ABC+Font", "", "ABCFont", false, false},
        {"ABCDEF+", "", "ABCDEF", false, false},
        {"-Bold", "", "Bold", false, false},
        {"-Bold", "Bold", "", true, false},
        {"Foo-Condensed", "", "FooCondensed", false, false},
        {"A234567890123456789012345678901234", "", "A234567890123456789012345678901", false, false},
    };
    for (const Case& c : cases) {
        // The name is rewritten in place, so each case works on its own copies and starts with
        // both flags false.
        std::string name = c.in;
        std::string style = c.style_in;
        bool bold = false;
        bool italic = false;
        PDF::Fnt::ParseFontName(name, style, bold, italic);
        EXPECT_EQ(name, c.name) << c.in;
        EXPECT_EQ(bold, c.bold) << c.in;
        EXPECT_EQ(italic, c.italic) << c.in;
    }
}
