// Substitute font files: registering files every face under its family and
// style and the file under the configured name; a lookup finds the face
// that serves a font name best.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Common/UString.h"
#include "FontSupport/FontFamilyRegistry.h"
#include "FontSupport/FontFileRegistry.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

class FontFileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { FontFamilyRegistry::Instance().ClearFamilies(); }
    void TearDown() override { FontFamilyRegistry::Instance().ClearFamilies(); }

    static UString Fixture(const char* name) {
        return UString(test::DataPath(std::string("Fonts/") + name));
    }

    // The face index the lookup of `name` gives, -1 when nothing serves it.
    static int32_t Lookup(const std::string& name) {
        UString path;
        int32_t face = -7;
        if (!Fnt::FindRegisteredFont(name, path, face)) {
            EXPECT_EQ(face, 0) << name;  // cleared first
            return -1;
        }
        return face;
    }
};

TEST_F(FontFileRegistryTest, CollectionFilesEveryStyleAndTheConfiguredName) {
    // Faces: Regular (0), Bold (1), Italic (2), BoldItalic (3) of "Test Family".
    ASSERT_TRUE(Fnt::RegisterFontFile("TestFamily,Bold", Fixture("family-collection.ttc")));
    const FontFamilyRegistry& registry = FontFamilyRegistry::Instance();
    std::optional<FontFamilyEntry> family = registry.Find("TestFamily");
    ASSERT_TRUE(family.has_value());
    ASSERT_EQ(family->styles.size(), 4u);
    EXPECT_EQ(family->styles.at("Regular").face_index, 0);
    EXPECT_EQ(family->styles.at("Bold").face_index, 1);
    EXPECT_EQ(family->styles.at("Italic").face_index, 2);
    EXPECT_EQ(family->styles.at("BoldItalic").face_index, 3);
    // The configured name keeps the face whose weight and slant both agree.
    std::optional<FontFamilyEntry> configured = registry.Find("TestFamily,Bold");
    ASSERT_TRUE(configured.has_value());
    ASSERT_EQ(configured->styles.size(), 1u);
    EXPECT_EQ(configured->styles.at("Regular").face_index, 1);

    struct Case {
        const char* name;
        int32_t face;
    } cases[] = {
        {"TestFamily,Bold", 1},           // the configured name as given
        {"TestFamily-BoldItalic", 3},     // the style part
        {"TestFamily,Italic", 2},
        {"ABCDEF+TestFamily", 0},         // the subset tag goes
        {"Test Family", 0},               // blanks go
        {"TestFamily-Black", 1},          // no "Black" style: bold
        {"TestFamily-Condensed", -1},     // a style part without a style word stays
        {"OtherFamily", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.name), c.face) << c.name;
}

TEST_F(FontFileRegistryTest, LookupFallsBackByBoldAndItalicThenFirstStyle) {
    FontFamilyRegistry& registry = FontFamilyRegistry::Instance();
    const UString path = Fixture("glyphs.ttf");
    registry.AddFace("Foo", "Regular", FontFace{path, 10});
    registry.AddFace("Foo", "Bold", FontFace{path, 11});
    registry.AddFace("Bar", "Regular", FontFace{path, 20});
    registry.AddFace("Bar", "Italic", FontFace{path, 22});
    EXPECT_EQ(Lookup("Foo-BoldItalic"), 11);  // no italic: bold
    EXPECT_EQ(Lookup("Bar-Demi"), 22);         // no bold: the first style ("Italic")
    EXPECT_EQ(Lookup("Bar"), 20);
}

TEST_F(FontFileRegistryTest, SingleFacesNamesAsGivenAndUnreadableFiles) {
    // An italic face of a new family is also its Regular.
    ASSERT_TRUE(Fnt::RegisterFontFile("My Font", Fixture("mono-italic.ttf")));
    std::optional<FontFamilyEntry> family = FontFamilyRegistry::Instance().Find("TestMono");
    ASSERT_TRUE(family.has_value());
    EXPECT_EQ(family->styles.size(), 2u);
    EXPECT_EQ(family->styles.count("Regular"), 1u);
    EXPECT_EQ(family->styles.count("Italic"), 1u);
    // Found again under the name exactly as registered, not as parsed.
    UString path;
    int32_t face = -1;
    ASSERT_TRUE(Fnt::FindRegisteredFont("My Font", path, face));
    EXPECT_EQ(path.ToUtf8(), Fixture("mono-italic.ttf").ToUtf8());
    EXPECT_FALSE(FontFamilyRegistry::Instance().Find("MyFont").has_value());

    // Not fonts: nothing is registered.
    const size_t before = FontFamilyRegistry::Instance().FamilyCount();
    EXPECT_FALSE(Fnt::RegisterFontFile("Broken", Fixture("system/fonts.conf")));
    EXPECT_FALSE(Fnt::RegisterFontFile("Missing", Fixture("no-such-file.ttf")));
    EXPECT_EQ(FontFamilyRegistry::Instance().FamilyCount(), before);
}

} // namespace
} // namespace vqz::PDF
