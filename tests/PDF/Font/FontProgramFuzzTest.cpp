// Damaged font programs through the font code, as the font fuzz target runs
// them: every fixture as every font kind, cut short at many lengths and with
// bytes overwritten. Errors are fine; crashes and hangs are not.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Font/FontTestUtil.h"

// The routine the fuzz target runs, built into this test as well.
#include "../../../fuzz/FontProgramInput.cpp"

namespace vqz::PDF::testing {
namespace {

size_t Load(char kind, const std::string& program) {
    const std::string bytes = std::string(1, kind) + program;
    return fuzz::LoadFontProgram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(FontProgramFuzzTest, FixturesDrawAsEveryKind) {
    // The right kind draws all five glyphs of each fixture (and the code-as-
    // glyph pass draws them again).
    EXPECT_GE(Load(0, FontFixture("glyphs.t1")), 5u);
    EXPECT_GE(Load(1, FontFixture("glyphs.ttf")), 5u);
    EXPECT_GE(Load(2, FontFixture("glyphs.cff")), 5u);
    EXPECT_GE(Load(3, FontFixture("glyphs.otf")), 5u);
    for (const char* file : {"glyphs.t1", "glyphs.ttf", "glyphs.cff", "glyphs.otf", "bad-fpgm.ttf"})
        for (char kind = 0; kind < 8; ++kind)
            Load(kind, FontFixture(file));
}

TEST(FontProgramFuzzTest, TruncatedAndOverwrittenProgramsFailCleanly) {
    // cid-keyed-fd-matrix.otf: the font matrices of its CFF table are read
    // by the font code as well as by FreeType.
    for (const char* file :
         {"glyphs.t1", "glyphs.ttf", "glyphs.cff", "glyphs.otf", "cid-keyed-fd-matrix.otf"}) {
        SCOPED_TRACE(file);
        const std::string whole = FontFixture(file);
        const char kind = std::string(file).ends_with(".t1")    ? 0
                          : std::string(file).ends_with(".ttf") ? 1
                          : std::string(file).ends_with(".cff") ? 2
                                                                : 3;
        for (size_t n = 0; n < whole.size(); n += 7)
            Load(kind, whole.substr(0, n));
        // Bytes overwritten from a fixed pseudo-random sequence.
        uint32_t state = 0x12345678;
        for (int round = 0; round < 200; ++round) {
            std::string damaged = whole;
            for (int k = 0; k < 4; ++k) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                damaged[state % damaged.size()] = static_cast<char>(state >> 24);
            }
            Load(kind, damaged);
        }
    }
}

} // namespace
} // namespace vqz::PDF::testing
