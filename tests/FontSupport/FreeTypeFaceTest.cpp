// Faces on the process-wide library: the charmap rule, the box font, the
// character size, and what corrupt programs and out-of-range glyphs give.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontBuffer.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "support/TestFiles.h"

namespace vqz::FT {
namespace {

// The iterator pair converts each char to uint8_t, so bytes above 0x7F keep their bit pattern even
// where char is signed.
std::shared_ptr<FontSupport::FontBuffer> Program(const std::string& bytes) {
    return std::make_shared<FontSupport::FontBuffer>(
        std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::shared_ptr<FontSupport::FontBuffer> Fixture(const std::string& name) {
    return Program(test::ReadFileBytes(test::DataPath("Fonts/" + name)));
}

// gtest builds a new fixture object for each test, so a test may drop or reset m_library without
// affecting the next one.
class FreeTypeFaceTest : public ::testing::Test {
protected:
    std::shared_ptr<FreeTypeLibrary> m_library =
        std::make_shared<FreeTypeLibrary>(UString(), nullptr);
};

TEST_F(FreeTypeFaceTest, CharmapRulePrefersUnicodeThenSymbol) {
    struct Case {
        const char* file;
        int charmap;  // index of the selected charmap
        uint16_t platform, encoding;
    } cases[] = {
        {"glyphs.ttf", 0, 0, 3},           // (0,3) before (3,1): the first one wins
        {"cmap-mac-win.ttf", 1, 3, 1},     // (1,0) and (3,1)
        {"cmap-mac-symbol.ttf", 1, 3, 0},  // (1,0) and (3,0), no Unicode map
    };
    for (const Case& c : cases) {
        // Sizes are in 64ths: 12 * 64 at 72 dpi asks for 12 pixels per em.
        FreeTypeFace face(m_library, Fixture(c.file), 12 * 64, 72);
        const int selected = face.GetHandle()->GetCurrentCharmap();
        EXPECT_EQ(selected, c.charmap) << c.file;
        const FaceHandle::Charmap map = face.GetHandle()->GetCharmap(selected);
        EXPECT_EQ(map.platform, c.platform) << c.file;
        EXPECT_EQ(map.encoding, c.encoding) << c.file;
    }
    // The symbol map answers in its private-use row.
    FreeTypeFace symbol(m_library, Fixture("cmap-mac-symbol.ttf"), 12 * 64, 72);
    // The character 'A' (0x41) sits at 0xF000 + 0x41 in the symbol map. The plain code gives 0,
    // the missing glyph, so at this level nobody folds 0x41 into the private-use row; a caller has
    // to do that itself.
    EXPECT_EQ(symbol.GetHandle()->GetCharIndex(0xF041), 1u);
    EXPECT_EQ(symbol.GetHandle()->GetCharIndex(0x41), 0u);

    try {
        FreeTypeFace mac_only(m_library, Fixture("cmap-mac.ttf"), 12 * 64, 72);
        // Reached only if the constructor returns, which makes a missing exception a failure
        // instead of a silent pass.
        ADD_FAILURE() << "a Macintosh-only face was accepted";
    } catch (const FreeTypeException& e) {
        EXPECT_EQ(e.GetMessage(), "Unable to select UC2 or symbol Charmap");
        // Code 0 tells this refusal by the charmap rule apart from a program that FreeType cannot
        // open, where a nonzero code is expected.
        EXPECT_EQ(e.GetErrorCode(), 0);
    }
}

TEST_F(FreeTypeFaceTest, BoxFontIsTheExactWindowsDescription) {
    struct Case {
        const char* file;
        bool box;
    } cases[] = {
        {"box-font.ttf", true},
        {"box-font-case.ttf", false},  // other letter case
        {"box-font-mac.ttf", false},   // Macintosh record only
        {"glyphs.ttf", false},
    };
    for (const Case& c : cases) {
        // Construction has to succeed for all four files: a description that does not match only
        // clears the flag.
        FreeTypeFace face(m_library, Fixture(c.file), 12 * 64, 72);
        EXPECT_EQ(face.IsBoxFont(), c.box) << c.file;
    }
}

TEST_F(FreeTypeFaceTest, CorruptProgramsThrowWithFreeTypesCode) {
    const std::string whole = test::ReadFileBytes(test::DataPath("Fonts/glyphs.ttf"));
    // The second input starts as a real font. Its 40 bytes hold the 12-byte header and one 16-byte
    // table record, then end inside the second record, so a valid beginning alone must not be
    // enough.
    for (const std::string& bytes : {std::string("not a font at all"), whole.substr(0, 40)}) {
        try {
            FreeTypeFace face(m_library, Program(bytes), 12 * 64, 72);
            ADD_FAILURE() << "corrupt program accepted";
        } catch (const FreeTypeException& e) {
            EXPECT_EQ(e.GetMessage(), "Error loading font file ");
            EXPECT_NE(e.GetErrorCode(), 0);
        }
    }
}

TEST_F(FreeTypeFaceTest, SizeAndGlyphsOfAFace) {
    // With 1000 units per em, 1000 pixels per em makes one font unit one pixel, so expected
    // advances can be read straight from the design widths.
    FreeTypeFace face(m_library, Fixture("glyphs.ttf"), 1000 * 64, 72);
    FaceHandle& handle = *face.GetHandle();
    ASSERT_EQ(handle.GetGlyphCount(), 6u);
    // At 1000 pixels per em the advance of A (700 units) is 700 pixels.
    const uint32_t a = handle.GetCharIndex('A');
    ASSERT_EQ(handle.LoadGlyph(a, e_load_default), 0);
    // Slot metrics are in 64ths of a pixel too: 700 pixels are reported as 44800.
    EXPECT_EQ(handle.GetSlotMetrics().hori_advance, 700 * 64);
    // The slot keeps the metrics of the last load, so the glyph has to be loaded again after the
    // size changes. The advance becomes 700 * 500 / 1000 = 350 pixels, or 22400 in 64ths.
    face.SetCharSize(500 * 64, 500 * 64);
    ASSERT_EQ(handle.LoadGlyph(a, e_load_default), 0);
    EXPECT_EQ(handle.GetSlotMetrics().hori_advance, 350 * 64);
    // Indices at or past the glyph count never reach FreeType.
    EXPECT_NE(handle.LoadGlyph(handle.GetGlyphCount(), e_load_no_scale), 0);
    // The largest 32-bit index would turn into -1 in a signed comparison and slip below the glyph
    // count.
    EXPECT_NE(handle.LoadGlyph(0xFFFFFFFFu, e_load_no_scale), 0);
    EXPECT_EQ(face.GetBuffer()->GetSize(), test::ReadFileBytes(test::DataPath("Fonts/glyphs.ttf")).size());
}

TEST_F(FreeTypeFaceTest, FacesOutliveTheLibraryObject) {
    // Held by pointer so that the face can be destroyed at a chosen moment, after the library
    // references are gone.
    auto face = std::make_unique<FreeTypeFace>(m_library, Fixture("glyphs.ttf"), 12 * 64, 72);
    SetGlobalFreeTypeLibrary(m_library);
    EXPECT_EQ(GetGlobalFreeTypeLibrary(), m_library);
    // The global reference has to go before m_library is reset, or it would keep the library alive
    // and the test would prove nothing. Clearing it also leaves no library behind for later tests.
    SetGlobalFreeTypeLibrary(nullptr);
    EXPECT_EQ(GetGlobalFreeTypeLibrary(), nullptr);
    m_library.reset();
    // The face holds its library: closing it later is safe.
    EXPECT_EQ(face->GetHandle()->GetUnitsPerEm(), 1000);
    face.reset();
}

TEST_F(FreeTypeFaceTest, FaceHandlesOpenFilesAndCountFaces) {
    int error = 0;
    const std::string path = test::DataPath("Fonts/glyphs.otf");
    // FreeType takes a negative face index as a request to examine the file and report how many
    // faces it has; a face meant for use is opened by its index, from 0.
    std::unique_ptr<FaceHandle> count = FaceHandle::OpenFile(m_library->GetHandle(), path, -1, error);
    ASSERT_TRUE(count) << error;
    EXPECT_EQ(count->GetFaceCount(), 1);
    std::unique_ptr<FaceHandle> face = FaceHandle::OpenFile(m_library->GetHandle(), path, 0, error);
    ASSERT_TRUE(face);
    EXPECT_STREQ(face->GetFamilyName(), "Test Sans Face");
    EXPECT_STREQ(face->GetFormat(), "CFF");
    std::string name;
    EXPECT_TRUE(face->GetGlyphName(1, name));
    EXPECT_EQ(name, "A");
    EXPECT_EQ(face->GetNameIndex("x"), 5u);
    // A failed open shows twice: as a null pointer and as a nonzero code in the out parameter.
    EXPECT_FALSE(FaceHandle::OpenFile(m_library->GetHandle(), path + ".absent", 0, error));
    EXPECT_NE(error, 0);
}

} // namespace
} // namespace vqz::FT
